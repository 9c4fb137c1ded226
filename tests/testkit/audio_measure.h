#pragma once
// Measurements of rendered or captured audio (interleaved stereo float) for the tests
// that check what a listener hears: band levels by FFT, the frequency of a held note,
// runs of digital silence, and a groove to measure them on.

#include <array>
#include <complex>
#include <cstdint>
#include <vector>

namespace kt::measure {

// In-place radix-2 FFT (the size a power of two), forward, unscaled.
void fft(std::vector<std::complex<double>>& a);

// The held note of the groove.
constexpr double kNote = 1000.0;

// One bar of the groove at 120 BPM.
constexpr int barFrames(int rate) { return rate * 2; }

// `bars` bars of a groove at 120 BPM, interleaved stereo: a kick on every beat, a snare
// left of centre on two and four, hats on the eighths right of centre, a bass line, a
// chord, a held note of kNote Hz (louder on the left), a lead above 3 kHz, the second half
// of each bar 6 dB quieter, and a noise floor at -80 dBFS so that no frame is digital
// silence. Every bar is the same, peaks stay below -6 dBFS. A note of a whole number of
// half-hertz keeps the bars seamless.
std::vector<float> grooveBars(int bars, int rate, double note = kNote);

struct Band {
    double low, high;
};
// Two-octave bands, each carrying a part of the groove: the kick and the bass; the snare's
// body and the chord; the held note; the hats and the lead.
constexpr std::array<Band, 4> kBands = {{{40, 160}, {160, 630}, {630, 2500}, {2500, 10000}}};

// Level of each band of kBands, per channel, in dB (power averaged over Hann windows of
// 8192 frames, each a quarter window after the last).
using BandLevels = std::vector<std::array<double, 2>>;
BandLevels bandLevels(const std::vector<float>& stereo, int rate);

// The frequency of the strongest partial of one channel between 0.8 and 1.2 x kNote, from
// the FFT peak interpolated over its neighbours (to about 0.1 Hz for a held note of a
// second); 0 when there is too little audio.
double noteFrequency(const std::vector<float>& stereo, int channel, int rate);

// The level in dB (of full scale) of a sine of `freq` Hz in one channel: the amplitude
// that the power within 15 Hz of it stands for (at least 8192 frames; other partials and
// noise farther away count for little).
double toneLevelDb(const std::vector<float>& stereo, int channel, int rate, double freq);

// The longest run of frames in which both channels are exactly 0, and where it starts.
int64_t longestSilence(const std::vector<float>& stereo);
int64_t longestSilenceAt(const std::vector<float>& stereo);

// RMS level in dB of one channel.
double levelDb(const std::vector<float>& stereo, int channel);

// One channel pair out of interleaved audio of `channels` channels.
std::vector<float> pairOf(const std::vector<float>& interleaved, int channels, int first);

// Hits in interleaved stereo: 10 ms windows whose level rises above a third of the
// loudest window after at least 30 ms below a sixth of it (the kit's kick stays above
// that for its first 200 ms and falls below it long before the next kick of a sequencer
// at eight steps a beat). Their times in seconds from the start, and their count.
std::vector<double> hitTimes(const std::vector<float>& stereo, int rate);
int countHits(const std::vector<float>& stereo, int rate);
// The median time between two hits, 0 with fewer than two. On a machine so loaded that a
// test's own paced rendering falls behind, a late turn renders several blocks at once and
// the hits handed over meanwhile start together; the median stays the clock's period.
double medianHitInterval(const std::vector<float>& stereo, int rate);

// The largest magnitude of any sample.
float peakOf(const std::vector<float>& samples);

// A tone and a click grid to hear a loop or a jump by: a tone of `toneHz` (0.25 on the left,
// 0.18 on the right) under a click on every beat of a `bpm` grid from `firstBeat` seconds on,
// a Hann-windowed 5 kHz burst of 1 ms (kClickFrames at 44.1 kHz), in phase on the left and
// inverted on the right. Interleaved stereo.
constexpr int kClickFrames = 44;
std::vector<float> toneAndClicks(double seconds, int rate, double bpm, double firstBeat, double toneHz = kNote);

// Where the clicks of that grid are heard, in frames after the deck plays `from` seconds
// of the track, at `tempo`, with the loop `loopStart` .. `loopEnd` (seconds; once the
// track passes the loop's end it goes on from its start; a click counts where the whole of
// it is played), for `heardFrames` frames. With `wraps`, where each turn of the loop is.
std::vector<double> loopClicksHeard(double from, double tempo, int rate, double bpm, double firstBeat,
                                    double loopStart, double loopEnd, double heardFrames,
                                    std::vector<double>* wraps = nullptr);

// One channel of interleaved audio of `channels` channels, as doubles.
std::vector<double> channelOf(const std::vector<float>& interleaved, int channels, int channel);

// Where the clicks are: the energy of the second difference (a tone's is tiny) over a
// click's length, and in each run of it above a quarter of its peak, the frame where it is
// highest.
std::vector<long long> clickOnsets(const std::vector<double>& x);

// Levels of 5 ms frames in dB; a frame holding a click (from its onset up to 2 ms later)
// is marked, and the dip check leaves it out.
struct FrameLevels {
    std::vector<double> db;
    std::vector<bool> click;
};
FrameLevels frameLevels(const std::vector<double>& x, const std::vector<long long>& onsets, int rate);

// The level in dB of the tone of `toneHz` Hz alone in each 5 ms frame: the amplitude of the
// sine of that frequency that fits the frame best (least squares). A jump in the tone's
// phase lowers it in the frame it falls in (by 3 dB at 90 degrees in the frame's middle),
// where the frame's RMS level hardly moves; a click (as in toneAndClicks) hardly counts,
// so no frame is marked.
FrameLevels toneFrameLevels(const std::vector<double>& x, double toneHz, int rate);

// The frames of the tone more than `db` under the median of the frames 50 ms either side
// (clicks left out).
std::vector<size_t> dippedFrames(const FrameLevels& levels, double db = 1.0);

} // namespace kt::measure
