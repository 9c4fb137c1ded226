#include "sound/dsp/phaser.h"

#include "sound/dsp/kit_state.h"
#include "sound/dsp/lfo.h"
#include "sound/fx/dsp_util.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace snd::dsp {

namespace {
using snd::fx::detail::Smoother;
constexpr detail::ParamRange kRanges[8] = {{0.f, 1.f}, {0.f, 20.f},    {0.f, 0.9999f}, {0.f, 1.f},
                                           {0.f, 1.f}, {0.f, 0.9999f}, {0.f, 1.f},     {0.f, 1.f}};
constexpr float kInitial[8] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.f, 0.f, 1.f};
constexpr int kStep = 16;           // frames between recomputations of the all-pass coefficient
constexpr double kLowestHz = 200.0; // bottom of the sweep
constexpr double kOctaves = 6.0;    // sweep width at range 1
constexpr double kGlide = 0.01;
} // namespace

struct Phaser::Impl {
    Impl() : state(kRanges, kInitial) {}
    detail::KitState<8> state;
    detail::LfoSettings lfoSettings;
    std::atomic<int> stages{4};
    float fs = 44100.f;
    int ch = 2;

    // render-thread state
    detail::Lfo lfo;
    detail::DenormalNoise noise;
    unsigned seen = 0;
    bool primed = false;
    Smoother range, feedback, feedforward, blend, lowpass, cross, wetness;
    Smoother* all[7] = {&range, &feedback, &feedforward, &blend, &lowpass, &cross, &wetness};
    std::vector<double> x1, y1;   // per channel and stage
    std::vector<double> coeff;    // per channel
    std::vector<float> lp, last;  // feedback low-pass and last chain output, per channel
    int phase = 0;

    void pickUp()
    {
        const unsigned v = state.version();
        if (v == seen && primed)
            return;
        seen = v;
        lfo.setRate(state[Rate], fs);
        range.setTarget(state[ModRange]);
        feedback.setTarget(state[Feedback]);
        feedforward.setTarget(state[Feedforward]);
        blend.setTarget(state[Blend]);
        lowpass.setTarget(state[LowPass]);
        cross.setTarget(state[CrossFeedback]);
        wetness.setTarget(state[Wetness]);
        if (!primed)
            for (Smoother* s : all)
                s->snap(s->target());
        primed = true;
    }
    // The all-pass coefficient of each channel from the oscillator, at every kStep-th frame.
    void updateCoefficients(int channels, double rangeNow)
    {
        const double topHz = 0.45 * fs;
        for (int c = 0; c < channels; ++c) {
            const double u = 0.5 + 0.5 * lfo.value(c);
            const double f = std::min(kLowestHz * std::exp2(rangeNow * kOctaves * u), topHz);
            const double t = std::tan(snd::fx::detail::Pi * f / fs);
            coeff[size_t(c)] = (t - 1.0) / (t + 1.0);
        }
    }

    void processSteadyStereo(float* const* in, float* const* out, int frames, int stages);

    void clear()
    {
        std::fill(x1.begin(), x1.end(), 0.0);
        std::fill(y1.begin(), y1.end(), 0.0);
        std::fill(lp.begin(), lp.end(), 0.f);
        std::fill(last.begin(), last.end(), 0.f);
        lfo.reset();
    }
};

Phaser::Phaser(std::unique_ptr<Impl> impl) : d(std::move(impl))
{
    bindSwitches(&d->state);
    bindOscillator(&d->lfoSettings);
}
Phaser::~Phaser() = default;

int Phaser::create(std::unique_ptr<Phaser>& out, float sampleRate, int channels)
{
    out.reset();
    if (!detail::acceptableFormat(sampleRate, channels))
        return Refused;
    auto p = std::make_unique<Impl>();
    p->fs = sampleRate;
    p->ch = channels;
    p->x1.assign(size_t(channels) * MaxStages, 0.0);
    p->y1.assign(size_t(channels) * MaxStages, 0.0);
    p->coeff.assign(size_t(channels), 0.0);
    p->lp.assign(size_t(channels), 0.f);
    p->last.assign(size_t(channels), 0.f);
    for (Smoother* s : p->all)
        s->setup(sampleRate, kGlide);
    out.reset(new Phaser(std::move(p)));
    return Ok;
}

int Phaser::process(float* const* in, float* const* out, int frames)
{
    if (!detail::validBuffers(in, out, d->ch, frames))
        return Refused;
    snd::fx::detail::DenormalGuard guard;
    Impl& s = *d;
    if (s.state.takeReset())
        s.clear();
    s.pickUp();
    s.lfoSettings.applyTo(s.lfo);
    s.noise.enable(s.state.noise.load(std::memory_order_relaxed));
    if (s.state.bypass.load(std::memory_order_relaxed)) {
        detail::passThrough(in, out, s.ch, frames);
        return Ok;
    }
    const int ch = s.ch;
    const int stages = std::clamp(s.stages.load(std::memory_order_relaxed), 0, MaxStages);
    if (ch == 2 && std::all_of(std::begin(s.all), std::end(s.all), [](const Smoother* m) { return m->settled(); })) {
        s.processSteadyStereo(in, out, frames, stages);
        return Ok;
    }
    for (int i = 0; i < frames; ++i) {
        const double range = s.range.step(1e-9);
        if (s.phase == 0)
            s.updateCoefficients(ch, range);
        s.phase = (s.phase + 1) % kStep;
        const float fb = float(s.feedback.step()), ff = float(s.feedforward.step());
        const float blend = float(s.blend.step()), lp = float(s.lowpass.step());
        const float cross = float(s.cross.step()), wet = float(s.wetness.step());
        for (int c = 0; c < ch; ++c) {
            const float own = s.last[size_t(c)];
            const float other = s.last[size_t(ch > 1 ? (c ^ 1) % ch : c)];
            float& z = s.lp[size_t(c)];
            z = snd::fx::detail::flush(z + (1.f - lp) * ((own + cross * (other - own)) - z));
            const float x = in[c][i];
            const float v = x + fb * z;
            double a = double(v) + s.noise.next();
            const double k = s.coeff[size_t(c)];
            double* xs = s.x1.data() + size_t(c) * MaxStages;
            double* ys = s.y1.data() + size_t(c) * MaxStages;
            for (int st = 0; st < stages; ++st) {
                const double y = k * a + (xs[st] - k * ys[st]);
                xs[st] = a;
                ys[st] = snd::fx::detail::flush(y);
                a = y;
            }
            const float ap = float(a);
            out[c][i] = x + wet * ((blend * v + ff * ap) - x);
        }
        // The feedback takes this frame's chain output in the next frame.
        for (int c = 0; c < ch; ++c) {
            const double* ys = s.y1.data() + size_t(c) * MaxStages;
            s.last[size_t(c)] = stages > 0 ? float(ys[stages - 1]) : 0.f;
        }
        s.lfo.advance();
    }
    return Ok;
}

// Two channels with every smoother at its target: the frame loop of process() with the
// parameters held and the state in locals for the block.
void Phaser::Impl::processSteadyStereo(float* const* in, float* const* out, int frames, int stages)
{
    using snd::fx::detail::flush;
    const double rangeNow = range.value();
    const float fb = float(feedback.value()), ff = float(feedforward.value());
    const float bl = float(blend.value()), lpv = float(lowpass.value());
    const float cr = float(cross.value()), wet = float(wetness.value());
    double xs[2][MaxStages], ys[2][MaxStages];
    for (int c = 0; c < 2; ++c)
        for (int st = 0; st < MaxStages; ++st) {
            xs[c][st] = x1[size_t(c) * MaxStages + size_t(st)];
            ys[c][st] = y1[size_t(c) * MaxStages + size_t(st)];
        }
    float held[2] = {last[0], last[1]}, z[2] = {lp[0], lp[1]};
    for (int i = 0; i < frames; ++i) {
        if (phase == 0)
            updateCoefficients(2, rangeNow);
        phase = (phase + 1) % kStep;
        // Both channels' chains side by side, so that their recursions overlap.
        float x[2], v[2];
        double a[2];
        for (int c = 0; c < 2; ++c) {
            const float own = held[c];
            const float other = held[c ^ 1];
            z[c] = flush(z[c] + (1.f - lpv) * ((own + cr * (other - own)) - z[c]));
            x[c] = in[c][i];
            v[c] = x[c] + fb * z[c];
            a[c] = double(v[c]) + noise.next();
        }
        const double k0 = coeff[0], k1 = coeff[1];
        for (int st = 0; st < stages; ++st) {
            const double y0 = k0 * a[0] + (xs[0][st] - k0 * ys[0][st]);
            const double y1 = k1 * a[1] + (xs[1][st] - k1 * ys[1][st]);
            xs[0][st] = a[0];
            xs[1][st] = a[1];
            ys[0][st] = flush(y0);
            ys[1][st] = flush(y1);
            a[0] = y0;
            a[1] = y1;
        }
        for (int c = 0; c < 2; ++c) {
            const float ap = float(a[c]);
            out[c][i] = x[c] + wet * ((bl * v[c] + ff * ap) - x[c]);
        }
        for (int c = 0; c < 2; ++c)
            held[c] = stages > 0 ? float(ys[c][stages - 1]) : 0.f;
        lfo.advance();
    }
    for (int c = 0; c < 2; ++c) {
        for (int st = 0; st < MaxStages; ++st) {
            x1[size_t(c) * MaxStages + size_t(st)] = xs[c][st];
            y1[size_t(c) * MaxStages + size_t(st)] = ys[c][st];
        }
        last[size_t(c)] = held[c];
        lp[size_t(c)] = z[c];
    }
}

int Phaser::setParam(int index, float value) { return d->state.set(index, value); }
float Phaser::getParam(int index) const { return d->state.get(index); }

int Phaser::setNumOfStages(int stages)
{
    if (stages < 0 || stages > MaxStages)
        return Refused;
    d->stages.store(stages, std::memory_order_relaxed);
    return Ok;
}
int Phaser::getNumOfStages() const { return d->stages.load(std::memory_order_relaxed); }

} // namespace snd::dsp
