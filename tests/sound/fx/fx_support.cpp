/*
 * Generates repeatable test signals, runs effects over them in place and reduces the result to
 * numbers a test can compare. Buffers are interleaved, with frame i of channel ch at i * channels
 * + ch. Measuring a gain ties the parts together: a sine is made, a copy goes through the effect
 * block by block, and the RMS of both is compared.
 */
#include "fx_support.h"

#include <algorithm>

namespace fxt {

std::vector<float> sine(double hz, double rate, int frames, int channels, float amp, double phase)
{
    std::vector<float> v(std::size_t(frames) * channels);
    for (int i = 0; i < frames; ++i) {
        const float s = amp * float(std::sin(2.0 * Pi * hz * i / rate + phase));
        for (int c = 0; c < channels; ++c)
            v[std::size_t(i) * channels + c] = s;
    }
    return v;
}

std::vector<float> noise(int frames, int channels, float amp, std::uint32_t seed)
{
    std::vector<float> v(std::size_t(frames) * channels);
    // Xorshift never leaves zero, so a seed of 0 is replaced by 1.
    std::uint32_t x = seed ? seed : 1;
    for (float& s : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s = amp * (float(x) / 2147483648.0f - 1.0f);
    }
    return v;
}

double rms(const std::vector<float>& v, int channels, int ch, int from, int to)
{
    double sum = 0;
    for (int i = from; i < to; ++i) {
        const double s = v[std::size_t(i) * channels + ch];
        sum += s * s;
    }
    // An empty range gives 0 instead of dividing by zero.
    return std::sqrt(sum / std::max(1, to - from));
}

void processAll(snd::fx::Effect& fx, std::vector<float>& v, int channels, int block)
{
    // The last block may be shorter: 1000 frames in blocks of 512 run as 512 and 488. block must
    // be positive or the loop never ends.
    const int frames = int(v.size() / channels);
    for (int i = 0; i < frames; i += block)
        fx.process(v.data() + std::size_t(i) * channels, std::min(block, frames - i), channels);
}

double measureGainDb(snd::fx::Effect& fx, double hz, double rate)
{
    // Settle for 0.5 s (low filters ring long), then measure over about 0.25 s of whole periods.
    const int settle = int(rate / 2);
    // At 125 Hz and a rate of 44100 this gives 31 periods, or 10937 frames after rounding; below 4
    // Hz one period is still measured.
    const int periods = std::max(1, int(0.25 * hz));
    const int span = int(std::lround(periods * rate / hz));
    const int frames = settle + span;
    std::vector<float> in = sine(hz, rate, frames, 1);
    std::vector<float> out = in;
    fx.requestReset();
    processAll(fx, out, 1, 512);
    const double a = rms(in, 1, 0, settle, frames);
    const double b = rms(out, 1, 0, settle, frames);
    // The floor keeps a silent output from reaching log10(0).
    return 20.0 * std::log10(std::max(b, 1e-12) / a);
}

double maxStep(const std::vector<float>& v, int channels, int ch, int from)
{
    double m = 0;
    const int frames = int(v.size() / channels);
    // Frame 0 has no predecessor, so the scan starts at 1 at the earliest.
    for (int i = std::max(from, 1); i < frames; ++i)
        m = std::max(m, double(std::fabs(v[std::size_t(i) * channels + ch] - v[std::size_t(i - 1) * channels + ch])));
    return m;
}

bool allFinite(const std::vector<float>& v)
{
    return std::all_of(v.begin(), v.end(), [](float s) { return std::isfinite(s); });
}

bool anySubnormal(const std::vector<float>& v)
{
    return std::any_of(v.begin(), v.end(), [](float s) { return std::fpclassify(s) == FP_SUBNORMAL; });
}

} // namespace fxt
