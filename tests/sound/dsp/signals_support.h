#pragma once
// Deterministic test signals for the DSP kit, generated in memory.

#include <cstdint>
#include <vector>

namespace dsptest {

// Mono buffers; `rate` in Hz, times in seconds.
std::vector<float> sine(double freq, double seconds, double rate, double amp = 0.5, double phase = 0.0);

// Short decaying noise-and-tone clicks at a steady tempo, the first at `firstBeat`.
std::vector<float> clickTrack(double bpm, double seconds, double rate, double firstBeat = 0.0);

// A beat-driven mix: kick on every beat, hi-hat on the off-beats, a bass note per bar.
std::vector<float> drumMix(double bpm, double seconds, double rate, double firstBeat = 0.0);

// A sustained chord with a bass line on its root: `root` as a pitch class counted from C
// (0..11), major or minor, tuned to `a4` Hz.
std::vector<float> chordWithBass(int root, bool minor, double seconds, double rate, double a4 = 440.0);

// Planar views of a mono buffer repeated over `channels` channels.
struct Planar {
    std::vector<std::vector<float>> data;
    std::vector<const float*> ptrs;
    explicit Planar(const std::vector<float>& mono, int channels = 2);
    int64_t frames() const { return data.empty() ? 0 : int64_t(data[0].size()); }
    // Pointers starting at frame `at`.
    std::vector<const float*> at(int64_t at) const;
};

double rms(const float* x, int64_t n, int stride = 1);
double peak(const float* x, int64_t n, int stride = 1);
double dB(double linear);

} // namespace dsptest
