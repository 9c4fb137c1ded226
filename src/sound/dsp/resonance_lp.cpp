#include "sound/dsp/resonance_lp.h"

#include "sound/dsp/kit_state.h"
#include "sound/dsp/lfo.h"
#include "sound/fx/dsp_util.h"

#include <cmath>
#include <vector>

namespace snd::dsp {

namespace {
using snd::fx::detail::BiquadCoeffs;
using snd::fx::detail::BiquadDesign;
using snd::fx::detail::BiquadState;
using snd::fx::detail::Smoother;
constexpr detail::ParamRange kRanges[4] = {{20.f, 19980.f}, {0.f, 20.f}, {20.f, 20000.f}, {0.f, 4.f}};
constexpr float kInitial[4] = {5000.f, 0.2f, 1000.f, 3.f};
constexpr int kStep = 16;        // frames between recomputations of the swept filter
constexpr double kGlide = 0.03;  // the base frequencies and the resonance glide
} // namespace

struct ResonanceLp::Impl {
    Impl() : state(kRanges, kInitial) {}
    detail::KitState<4> state;
    detail::LfoSettings lfoSettings;
    float fs = 44100.f;
    int ch = 2;
    std::unique_ptr<std::atomic<float>[]> shown;

    // render-thread state
    detail::Lfo lfo;
    unsigned seen = 0;
    bool primed = false;
    Smoother cutoffOct, depthOct, q; // frequencies in octaves, so that they glide evenly
    std::vector<BiquadState> filt;
    std::vector<BiquadCoeffs> coeffs;
    int phase = 0;                   // frames since the last recomputation

    void pickUp()
    {
        const unsigned v = state.version();
        if (v == seen && primed)
            return;
        seen = v;
        lfo.setRate(state[Rate], fs);
        cutoffOct.setTarget(std::log2(double(state[Cutoff])));
        depthOct.setTarget(std::log2(double(state[Depth])));
        q.setTarget(0.70710678 * std::exp2(double(state[Resonance])));
        if (!primed)
            for (Smoother* s : {&cutoffOct, &depthOct, &q})
                s->snap(s->target());
        primed = true;
    }

    void recompute()
    {
        const double c = cutoffOct.step(1e-9), dp = depthOct.step(1e-9), qq = q.step(1e-9);
        const bool still = lfo.shape() == detail::Lfo::None;
        for (int k = 0; k < ch; ++k) {
            const double u = still ? 0.0 : 0.5 + 0.5 * lfo.value(k);
            BiquadDesign des;
            des.kind = snd::fx::BiquadKind::LowPass;
            des.centreHz = std::min(std::exp2(c + (dp - c) * u), 0.49 * fs);
            des.q = qq;
            coeffs[size_t(k)] = snd::fx::detail::designBiquad(des, fs);
            shown[size_t(k)].store(float(des.centreHz), std::memory_order_relaxed);
        }
    }
};

ResonanceLp::ResonanceLp(std::unique_ptr<Impl> impl) : d(std::move(impl))
{
    bindSwitches(&d->state);
    bindOscillator(&d->lfoSettings);
}
ResonanceLp::~ResonanceLp() = default;

int ResonanceLp::create(std::unique_ptr<ResonanceLp>& out, float sampleRate, int channels)
{
    out.reset();
    if (!detail::acceptableFormat(sampleRate, channels))
        return Refused;
    auto p = std::make_unique<Impl>();
    p->fs = sampleRate;
    p->ch = channels;
    // The two frequencies must stay below half the rate.
    const float nyq = 0.5f * sampleRate;
    p->state.setRange(Depth, {20.f, std::min(19980.f, nyq)});
    p->state.setRange(Cutoff, {20.f, std::min(20000.f, nyq)});
    p->filt.assign(size_t(channels), BiquadState{});
    p->coeffs.assign(size_t(channels), BiquadCoeffs{});
    p->shown.reset(new std::atomic<float>[size_t(channels)]);
    for (int c = 0; c < channels; ++c)
        p->shown[size_t(c)].store(kInitial[Cutoff]);
    const double perStep = double(kStep);
    for (Smoother* s : {&p->cutoffOct, &p->depthOct, &p->q})
        s->setup(sampleRate, kGlide, int(perStep));
    p->lfoSettings.setShape(detail::Lfo::None);
    p->lfoSettings.setPhase(1);
    p->state.noise.store(true);
    out.reset(new ResonanceLp(std::move(p)));
    return Ok;
}

int ResonanceLp::process(float* const* in, float* const* out, int frames)
{
    if (!detail::validBuffers(in, out, d->ch, frames))
        return Refused;
    snd::fx::detail::DenormalGuard guard;
    Impl& s = *d;
    if (s.state.takeReset()) {
        for (auto& f : s.filt)
            f.clear();
        s.lfo.reset();
    }
    s.pickUp();
    s.lfoSettings.applyTo(s.lfo);
    if (s.state.bypass.load(std::memory_order_relaxed)) {
        detail::passThrough(in, out, s.ch, frames);
        return Ok;
    }
    const float offset = s.state.noise.load(std::memory_order_relaxed) ? 1e-20f : 0.f;
    for (int i = 0; i < frames;) {
        if (s.phase == 0)
            s.recompute();
        const int n = std::min(frames - i, kStep - s.phase);
        for (int c = 0; c < s.ch; ++c) {
            BiquadState& f = s.filt[size_t(c)];
            const BiquadCoeffs& k = s.coeffs[size_t(c)];
            for (int j = i; j < i + n; ++j)
                out[c][j] = f.tick(k, in[c][j] + offset);
        }
        s.lfo.advance(n);
        s.phase = (s.phase + n) % kStep;
        i += n;
    }
    return Ok;
}

int ResonanceLp::setParam(int index, float value) { return d->state.set(index, value); }
float ResonanceLp::getParam(int index) const { return d->state.get(index); }

float ResonanceLp::currentFrequency(int channel) const
{
    return channel >= 0 && channel < d->ch ? d->shown[size_t(channel)].load(std::memory_order_relaxed) : 0.f;
}

} // namespace snd::dsp
