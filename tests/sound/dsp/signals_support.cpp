/*
 * Synthesises test signals by formula and measures the level of sample buffers. The generators
 * truncate seconds times rate to whole frames, then fill that buffer; the beat-driven ones add
 * overlapping voices into zeros. Noise starts from the same seed in each call, so equal arguments
 * repeat the same samples. Planar copies a mono result into separate channels and hands out
 * pointers into those copies.
 */
#include "signals_support.h"

#include <algorithm>
#include <cmath>

namespace dsptest {

namespace {
constexpr double kPi = 3.14159265358979323846;

// A small deterministic noise source (xorshift), values in [-1, 1).
struct Noise {
    // The seed must not be zero: the shifts and xors would keep it zero and next() would return -1
    // for ever.
    uint32_t s = 0x12345678u;
    float next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return float(double(s) / 2147483648.0 - 1.0);
    }
};
} // namespace

std::vector<float> sine(double freq, double seconds, double rate, double amp, double phase)
{
    std::vector<float> out(size_t(seconds * rate));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = float(amp * std::sin(2 * kPi * freq * double(i) / rate + phase));
    return out;
}

std::vector<float> clickTrack(double bpm, double seconds, double rate, double firstBeat)
{
    std::vector<float> out(size_t(seconds * rate), 0.f);
    Noise n;
    const double period = 60.0 / bpm * rate;
    const size_t len = size_t(0.03 * rate);
    // t keeps its fraction and is rounded only to place a click, so errors don't add up: 128 BPM
    // at 44100 Hz gives a period of 20671.875 frames. bpm must be above zero, or t never reaches
    // the end.
    for (double t = firstBeat * rate; t < double(out.size()); t += period) {
        size_t s = size_t(std::llround(t));
        for (size_t i = 0; i < len && s + i < out.size(); ++i) {
            // The 30 ms click spans six time constants of 5 ms, so it is cut off at about 0.25 %
            // of its starting level.
            double env = std::exp(-double(i) / (0.005 * rate));
            out[s + i] += float(env * (0.5 * n.next() + 0.4 * std::sin(2 * kPi * 1000.0 * double(i) / rate)));
        }
    }
    return out;
}

std::vector<float> drumMix(double bpm, double seconds, double rate, double firstBeat)
{
    std::vector<float> out(size_t(seconds * rate), 0.f);
    Noise n;
    const double period = 60.0 / bpm * rate;
    int beat = 0;
    for (double t = firstBeat * rate; t < double(out.size()); t += period, ++beat) {
        size_t s = size_t(std::llround(t));
        // kick: a falling sine
        for (size_t i = 0; i < size_t(0.15 * rate) && s + i < out.size(); ++i) {
            double ti = double(i) / rate;
            // Since f multiplies ti in the phase, the pitch heard falls faster than f: at 1/30 s f
            // is about 87 Hz, but the phase advances at 50 Hz.
            double f = 50.0 + 100.0 * std::exp(-ti * 30.0);
            out[s + i] += float(0.7 * std::exp(-ti * 18.0) * std::sin(2 * kPi * f * ti));
        }
        // hi-hat on the off-beat
        size_t h = size_t(std::llround(t + period / 2));
        for (size_t i = 0; i < size_t(0.04 * rate) && h + i < out.size(); ++i)
            out[h + i] += float(0.15 * std::exp(-double(i) / (0.008 * rate)) * n.next());
        // bass note at each bar start
        if (beat % 4 == 0) {
            for (size_t i = 0; i < size_t(period * 2) && s + i < out.size(); ++i) {
                double ti = double(i) / rate;
                out[s + i] += float(0.2 * std::exp(-ti * 2.0) * std::sin(2 * kPi * 55.0 * ti));
            }
        }
    }
    return out;
}

std::vector<float> chordWithBass(int root, bool minor, double seconds, double rate, double a4)
{
    std::vector<float> out(size_t(seconds * rate), 0.f);
    auto freqOf = [&](int midi) { return a4 * std::pow(2.0, (midi - 69) / 12.0); };
    const int base = 60 + root; // the chord around middle C
    // Root 9 minor gives notes 69, 72 and 76, the lowest sounding at exactly a4.
    const int notes[3] = {base, base + (minor ? 3 : 4), base + 7};
    const double beat = 0.5 * rate;
    for (size_t i = 0; i < out.size(); ++i) {
        double t = double(i) / rate;
        double v = 0;
        for (int k = 0; k < 3; ++k) {
            double f = freqOf(notes[k]);
            v += 0.12 * std::sin(2 * kPi * f * t) + 0.04 * std::sin(2 * kPi * 2 * f * t);
        }
        // bass: root and fifth alternating every half second, an octave and two below
        int bassNote = (size_t(double(i) / beat) % 2 == 0) ? base - 24 : base - 17;
        // bt restarts the decay at each bass note, while the sines run on t from the buffer's
        // start.
        double bt = std::fmod(double(i), beat) / rate;
        double fb = freqOf(bassNote);
        v += 0.2 * std::exp(-bt * 3.0) * (std::sin(2 * kPi * fb * t) + 0.3 * std::sin(4 * kPi * fb * t));
        out[i] = float(v);
    }
    return out;
}

Planar::Planar(const std::vector<float>& mono, int channels)
{
    // ptrs point into these copies, so whoever replaces a channel in data must refresh its
    // pointer.
    data.assign(size_t(channels), mono);
    for (auto& d : data)
        ptrs.push_back(d.data());
}

// Built from data, not ptrs; `at` must lie within 0..frames().
std::vector<const float*> Planar::at(int64_t at) const
{
    std::vector<const float*> p;
    for (auto& d : data)
        p.push_back(d.data() + at);
    return p;
}

// For one channel of interleaved stereo, pass x plus the channel and stride 2; n counts frames.
double rms(const float* x, int64_t n, int stride)
{
    double s = 0;
    for (int64_t i = 0; i < n; ++i)
        s += double(x[i * stride]) * x[i * stride];
    return n > 0 ? std::sqrt(s / double(n)) : 0.0;
}

double peak(const float* x, int64_t n, int stride)
{
    double p = 0;
    for (int64_t i = 0; i < n; ++i)
        p = std::max(p, double(std::fabs(x[i * stride])));
    return p;
}

// The floor keeps silence finite, at -600 dB; 0.5 gives about -6.02.
double dB(double linear) { return 20.0 * std::log10(std::max(linear, 1e-30)); }

} // namespace dsptest
