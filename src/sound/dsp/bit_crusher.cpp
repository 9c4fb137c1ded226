/*
 * Sample-holds and quantises planar audio frame by frame. Setters write into the shared KitState,
 * and process() reads it once per block into local constants, so a whole block is crushed with one
 * set of values. The held samples and the countdown carry over between blocks, so a hold may span
 * a block boundary.
 */
#include "sound/dsp/bit_crusher.h"

#include "sound/dsp/kit_state.h"

#include <cmath>
#include <vector>

namespace snd::dsp {

namespace {
constexpr detail::ParamRange kRanges[4] = {{1.f, 32.f}, {1.f, 128.f}, {-100.f, 0.f}, {0.f, 1.f}};
constexpr float kInitial[4] = {16.f, 1.f, 0.f, 0.f};
} // namespace

struct BitCrusher::Impl {
    Impl() : state(kRanges, kInitial) {}
    detail::KitState<4> state;
    float fs = 44100.f;
    int ch = 2;
    // render-thread state
    std::vector<float> held;  // the sample each channel holds
    double countdown = 0.0;   // frames left of the current hold
};

BitCrusher::BitCrusher(std::unique_ptr<Impl> impl) : d(std::move(impl))
{
    bindSwitches(&d->state);
}
BitCrusher::~BitCrusher() = default;

int BitCrusher::create(std::unique_ptr<BitCrusher>& out, float sampleRate, int channels)
{
    out.reset();
    if (!detail::acceptableFormat(sampleRate, channels))
        return Refused;
    auto p = std::make_unique<Impl>();
    p->fs = sampleRate;
    p->ch = channels;
    p->held.assign(size_t(channels), 0.f);
    out.reset(new BitCrusher(std::move(p)));
    return Ok;
}

int BitCrusher::process(float* const* in, float* const* out, int frames)
{
    if (!detail::validBuffers(in, out, d->ch, frames))
        return Refused;
    auto& s = d->state;
    if (s.takeReset()) {
        std::fill(d->held.begin(), d->held.end(), 0.f);
        d->countdown = 0.0;
    }
    if (s.bypass.load(std::memory_order_relaxed)) {
        detail::passThrough(in, out, d->ch, frames);
        return Ok;
    }
    // Quantiser: a signed integer of the given depth over the full scale, midtread.
    const double bits = s[BitDepth];
    const double half = std::exp2(bits - 1.0);   // levels on each side of zero
    const double step = 1.0 / half;
    const double bottom = -std::floor(half);
    // Depth 2 gives half 2, step 0.5, bottom -2 and top 1, so the outputs are -1, -0.5, 0 and 0.5:
    // zero is a level, and the positive side has one level fewer.
    const double top = bottom + std::floor(2.0 * half) - 1.0; // floor(2^b) levels in all
    const double factor = s[Downsample];
    const double thr = std::pow(10.0, double(s[Threshold]) / 20.0);
    const bool wrap = s[Overflow] >= 0.5f;

    auto crush = [&](double x) {
        if (wrap) {
            if (x > thr || x < -thr) {
                // values past the threshold come back in from the other side
                const double span = 2.0 * thr;
                // With thr 1, an input of 1.25 becomes 2.25 - 2 * 1 - 1 = -0.75. The lowest
                // threshold, -100 dB, still leaves a span above zero to divide by.
                x = x + thr - span * std::floor((x + thr) / span) - thr;
            }
        } else {
            x = std::clamp(x, -thr, thr);
        }
        double k = std::floor(x * half + 0.5);
        k = std::clamp(k, bottom, top);
        return float(k * step);
    };

    const int ch = d->ch;
    double countdown = d->countdown;
    for (int i = 0; i < frames; ++i) {
        if (countdown <= 0.0) {
            for (int c = 0; c < ch; ++c)
                d->held[size_t(c)] = crush(in[c][i]);
            // Adding the factor keeps the fraction left over: at 1.5 the countdown runs 0.5, -0.5,
            // 0, so holds alternate between two frames and one. Assigning the factor instead would
            // make each hold two frames long.
            countdown += factor;
        }
        countdown -= 1.0;
        for (int c = 0; c < ch; ++c)
            out[c][i] = d->held[size_t(c)];
    }
    d->countdown = countdown;
    return Ok;
}

int BitCrusher::setParam(int index, float value) { return d->state.set(index, value); }
float BitCrusher::getParam(int index) const { return d->state.get(index); }

} // namespace snd::dsp
