/*
 * Runs a modulated delay line with feedback, one frame at a time across the channels. Setters
 * change only the shared state and the oscillator settings; at the start of a block process()
 * takes a pending reset, then pickUp() turns changed parameters into smoother targets, and the
 * frame loop glides towards them. Within a frame the taps of all channels are read first, then
 * each channel is filtered, fed back, written and mixed, and last the line and the oscillator
 * advance together.
 */
#include "sound/dsp/chorus_flanger.h"

#include "sound/dsp/kit_state.h"
#include "sound/dsp/lfo.h"
#include "sound/dsp/tap_line.h"

#include <cmath>
#include <vector>

namespace snd::dsp {

namespace {
using snd::fx::detail::Smoother;
constexpr detail::ParamRange kRanges[9] = {{0.f, 0.1f},     {0.f, 20.f}, {0.f, 0.15f},
                                           {-0.9999f, 0.9999f}, {0.f, 1.f}, {0.f, 1.f},
                                           {0.f, 0.9999f},  {0.f, 1.f},  {0.f, 1.f}};
// Each row is in the order of the parameter indices, as in kRanges. setPreset() drops the result
// of set(), so a value outside its range would go unnoticed.
constexpr float kPresets[5][9] = {
    {0.002f, 1.5f, 0.002f, 0.f, 0.707107f, 1.f, 0.f, 0.f, 1.f},
    {0.002f, 1.5f, 0.002f, -0.707107f, 1.f, 0.707107f, 0.5f, 0.f, 1.f},
    {0.002f, 0.2f, 0.f, 0.f, 0.707107f, 0.707107f, 0.f, 0.f, 1.f},
    {0.005f, 0.1f, 0.f, 0.707107f, 0.707107f, 0.707107f, 0.3f, 0.f, 1.f},
    {0.003f, 3.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f},
};
constexpr double kGlide = 0.01;      // gains
constexpr double kTimeGlide = 0.05;  // delay and sweep width: a jump would click
} // namespace

struct ChorusFlanger::Impl {
    Impl() : state(kRanges, kPresets[0]) {}
    detail::KitState<9> state;
    detail::LfoSettings lfoSettings;
    float fs = 44100.f;
    int ch = 2;

    // render-thread state
    detail::TapLine line;
    detail::Lfo lfo;
    detail::DenormalNoise noise;
    unsigned seen = 0;
    bool primed = false;
    Smoother range, delay, feedback, feedforward, blend, lowpass, cross, amount;
    std::vector<float> lp, tap;

    // These point into this very object, so an Impl has to stay where it was built; the class
    // holds it by unique_ptr.
    Smoother* all[8] = {&range, &delay, &feedback, &feedforward, &blend, &lowpass, &cross, &amount};

    // Does nothing while the state's version is unchanged. The first call snaps the smoothers to
    // their targets, so a new instance starts at its settings instead of gliding to them; later
    // calls only move the targets.
    void pickUp()
    {
        const unsigned v = state.version();
        if (v == seen && primed)
            return;
        seen = v;
        lfo.setRate(state[Rate], fs);
        range.setTarget(state[ModRange]);
        delay.setTarget(state[DelayTime]);
        feedback.setTarget(state[Feedback]);
        feedforward.setTarget(state[Feedforward]);
        blend.setTarget(state[Blend]);
        lowpass.setTarget(state[LowPass]);
        cross.setTarget(state[CrossFeedback]);
        amount.setTarget(state[Amount]);
        if (!primed)
            for (Smoother* s : all)
                s->snap(s->target());
        primed = true;
    }
};

ChorusFlanger::ChorusFlanger(std::unique_ptr<Impl> impl) : d(std::move(impl))
{
    bindSwitches(&d->state);
    bindOscillator(&d->lfoSettings);
}
ChorusFlanger::~ChorusFlanger() = default;

int ChorusFlanger::create(std::unique_ptr<ChorusFlanger>& out, float sampleRate, int channels)
{
    out.reset();
    if (!detail::acceptableFormat(sampleRate, channels))
        return Refused;
    auto p = std::make_unique<Impl>();
    p->fs = sampleRate;
    p->ch = channels;
    // Room for the longest delay plus the full sweep: 0.15 s + 0.1 s is about 11025 frames at
    // 44100 Hz, with two frames to spare.
    p->line.allocate(channels, size_t(std::ceil((kRanges[DelayTime].hi + kRanges[ModRange].hi) * sampleRate)) + 2);
    p->lp.assign(size_t(channels), 0.f);
    p->tap.assign(size_t(channels), 0.f);
    for (Smoother* s : p->all)
        s->setup(sampleRate, kGlide);
    // Has to follow the loop, which gives these two the shorter glide as well.
    p->range.setup(sampleRate, kTimeGlide);
    p->delay.setup(sampleRate, kTimeGlide);
    p->state.noise.store(true);
    p->lfoSettings.setShape(detail::Lfo::Sine);
    p->lfoSettings.setPhase(1);
    out.reset(new ChorusFlanger(std::move(p)));
    return Ok;
}

int ChorusFlanger::process(float* const* in, float* const* out, int frames)
{
    if (!detail::validBuffers(in, out, d->ch, frames))
        return Refused;
    snd::fx::detail::DenormalGuard guard;
    Impl& s = *d;
    if (s.state.takeReset()) {
        s.line.clear();
        std::fill(s.lp.begin(), s.lp.end(), 0.f);
        s.lfo.reset();
    }
    s.pickUp();
    s.lfoSettings.applyTo(s.lfo);
    s.noise.enable(s.state.noise.load(std::memory_order_relaxed));
    // Settings changed during bypass have already become targets here, but the smoothers are not
    // stepped, so the glide happens once processing resumes.
    if (s.state.bypass.load(std::memory_order_relaxed)) {
        detail::passThrough(in, out, s.ch, frames);
        return Ok;
    }
    const int ch = s.ch;
    const double fs = s.fs;
    for (int i = 0; i < frames; ++i) {
        const double range = s.range.step(1e-9), delay = s.delay.step(1e-9);
        const float fb = float(s.feedback.step()), ff = float(s.feedforward.step());
        const float blend = float(s.blend.step()), lp = float(s.lowpass.step());
        const float cross = float(s.cross.step()), amount = float(s.amount.step());
        // The oscillator's -1..1 is mapped onto 0..1, so the sweep only lengthens the delay: 2 ms
        // with a 2 ms range moves between 2 and 4 ms. Reading all taps before the write loop gives
        // cross feedback the neighbour's tap of this same frame.
        for (int c = 0; c < ch; ++c)
            s.tap[size_t(c)] = s.line.read(c, (delay + range * (0.5 + 0.5 * s.lfo.value(c))) * fs);
        for (int c = 0; c < ch; ++c) {
            const float own = s.tap[size_t(c)];
            // Pairs channels 0 and 1, 2 and 3, and so on. With three channels the last one takes
            // channel 0 (3 % 3), and mono is its own neighbour.
            const float other = s.tap[size_t(ch > 1 ? (c ^ 1) % ch : c)];
            float& z = s.lp[size_t(c)];
            // One-pole low-pass: at lp 0 the state simply equals the mixed tap, and the closer lp
            // is to 1, the more slowly it follows.
            z = snd::fx::detail::flush(z + (1.f - lp) * ((own + cross * (other - own)) - z));
            // Copied before out is written, since both may be the same buffer.
            const float x = in[c][i];
            const float v = x + fb * z;
            s.line.write(c, snd::fx::detail::flush(v + s.noise.next()));
            out[c][i] = x + amount * ((blend * v + ff * own) - x);
        }
        s.line.advance();
        s.lfo.advance();
    }
    return Ok;
}

int ChorusFlanger::setParam(int index, float value) { return d->state.set(index, value); }
float ChorusFlanger::getParam(int index) const { return d->state.get(index); }

int ChorusFlanger::setPreset(int preset)
{
    if (preset < 0 || preset > 4)
        return Refused;
    for (int i = 0; i < 9; ++i)
        d->state.set(i, kPresets[preset][i]);
    d->lfoSettings.setShape(detail::Lfo::Sine);
    d->lfoSettings.setPhase(1);
    return Ok;
}


} // namespace snd::dsp
