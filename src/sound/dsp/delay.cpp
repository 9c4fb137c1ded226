/*
 * Plays echoes from a delay line that is fed with the input plus its own filtered output.
 * Level-type parameters glide through smoothers, while a new mean delay takes another route:
 * pickUp() parks it in pending, and the frame loop starts a crossfade between two read positions
 * once no other fade is running. All channels share the fade and the smoothers, and each has its
 * own low-pass state. A frame reads all taps before writing, then advances the line and the
 * oscillator.
 */
#include "sound/dsp/delay.h"

#include "sound/dsp/kit_state.h"
#include "sound/dsp/lfo.h"
#include "sound/dsp/tap_line.h"

#include <array>
#include <cmath>
#include <vector>

namespace snd::dsp {

namespace {
using snd::fx::detail::Smoother;
constexpr float kInitial[9] = {0.f, 1.f, 0.5f, 0.5f, 1.f, 0.5f, 0.f, 0.f, 1.f};
constexpr double kGlide = 0.01;      // level-type parameters glide over about 10 ms
constexpr double kFadeSeconds = 0.02; // crossfade to a new delay time
} // namespace

struct Delay::Impl {
    explicit Impl(const detail::ParamRange (&r)[9]) : state(r, kInitial) {}
    detail::KitState<9> state;
    detail::LfoSettings lfoSettings;
    float fs = 44100.f;
    int ch = 2;
    float maxDelay = 8.f;

    // render-thread state
    detail::TapLine line;
    detail::Lfo lfo;
    detail::DenormalNoise noise;
    unsigned seen = 0;
    bool primed = false;
    Smoother dry, wet, wetness, feedback, lowpass, cross;
    // delayNow is the tap in use or being faded to, delayFrom the one being faded out; pending is
    // a delay waiting for its turn, negative when there is none.
    double delayNow = 0, delayFrom = 0, pending = -1; // frames
    int fadeLeft = 0, fadeLength = 1;
    std::vector<float> lp;   // feedback low-pass state per channel
    std::vector<float> tap;  // this frame's echo per channel

    void pickUp()
    {
        const unsigned v = state.version();
        if (v == seen && primed)
            return;
        seen = v;
        lfo.setRate(state[ModFrequency], fs);
        dry.setTarget(state[Dry]);
        wet.setTarget(state[Wet]);
        wetness.setTarget(state[Wetness]);
        feedback.setTarget(state[Feedback]);
        lowpass.setTarget(state[LowPass]);
        cross.setTarget(state[CrossFeedback]);
        const double want = double(state[MeanDelay]) * fs;
        if (!primed) {
            for (Smoother* s : {&dry, &wet, &wetness, &feedback, &lowpass, &cross})
                s->snap(s->target());
            // The first delay is taken at once, with nothing to fade from.
            delayNow = delayFrom = want;
            primed = true;
        } else if (want != delayNow || fadeLeft > 0) {
            // During a fade the wish is stored even if it equals delayNow, so that it replaces an
            // earlier one. When fading to B with C waiting, a return to B overwrites C, and the
            // frame loop then drops it as no change.
            pending = want;
        }
    }
};

Delay::Delay(std::unique_ptr<Impl> impl) : d(std::move(impl))
{
    bindSwitches(&d->state);
    bindOscillator(&d->lfoSettings);
}
Delay::~Delay() = default;

int Delay::create(std::unique_ptr<Delay>& out, float sampleRate, int channels, float maxDelaySeconds,
                  float maxModulation)
{
    out.reset();
    // The limits are written as negated comparisons so that NaN, for which each comparison is
    // false, is refused too.
    if (!detail::acceptableFormat(sampleRate, channels) || !(maxDelaySeconds >= 0.001f) ||
        !(maxDelaySeconds <= 60.f) || !(maxModulation >= 0.f) || !(maxModulation <= 1.f))
        return Refused;
    const detail::ParamRange ranges[9] = {{0.f, maxModulation}, {0.1f, 10.f}, {0.f, maxDelaySeconds},
                                          {0.f, 0.9999f},       {0.f, 1.f},   {0.f, 1.f},
                                          {0.f, 0.9999f},       {0.f, 1.f},   {0.f, 1.f}};
    auto p = std::make_unique<Impl>(ranges);
    p->fs = sampleRate;
    p->ch = channels;
    p->line.allocate(channels, size_t(std::ceil(double(maxDelaySeconds) * (1.0 + maxModulation) * sampleRate)) + 2);
    // The line is allocated in a power of two: the mean delay may use all of it.
    const float usable = float((p->line.longest() - 1.0) / (1.0 + maxModulation) / sampleRate);
    p->maxDelay = std::max(maxDelaySeconds, usable);
    // The range passed to the constructor ended at maxDelaySeconds, because the line's real length
    // was not known yet.
    p->state.setRange(MeanDelay, {0.f, p->maxDelay});
    p->lp.assign(size_t(channels), 0.f);
    p->tap.assign(size_t(channels), 0.f);
    for (Smoother* s : {&p->dry, &p->wet, &p->wetness, &p->feedback, &p->lowpass, &p->cross})
        s->setup(sampleRate, kGlide);
    // About 882 frames at 44100 Hz. It is at least 1 because process() divides by it.
    p->fadeLength = std::max(1, int(kFadeSeconds * sampleRate));
    out.reset(new Delay(std::move(p)));
    return Ok;
}

int Delay::process(float* const* in, float* const* out, int frames)
{
    if (!detail::validBuffers(in, out, d->ch, frames))
        return Refused;
    snd::fx::detail::DenormalGuard guard;
    Impl& s = *d;
    // Reset empties the line and the filters and restarts the oscillator, but leaves the glides
    // and a running crossfade as they are.
    if (s.state.takeReset()) {
        s.line.clear();
        std::fill(s.lp.begin(), s.lp.end(), 0.f);
        s.lfo.reset();
    }
    s.pickUp();
    s.lfoSettings.applyTo(s.lfo);
    s.noise.enable(s.state.noise.load(std::memory_order_relaxed));
    // The line, the glides and any crossfade stand still while bypassed.
    if (s.state.bypass.load(std::memory_order_relaxed)) {
        detail::passThrough(in, out, s.ch, frames);
        return Ok;
    }
    const double range = s.state[ModRange];
    const int ch = s.ch;
    for (int i = 0; i < frames; ++i) {
        // A running fade is finished before the next delay is taken, so at most two taps are ever
        // mixed. Several changes during one fade collapse into the last.
        if (s.fadeLeft == 0 && s.pending >= 0) {
            if (s.pending != s.delayNow) {
                s.delayFrom = s.delayNow;
                s.delayNow = s.pending;
                s.fadeLeft = s.fadeLength;
            }
            s.pending = -1;
        }
        // The fade's first frame gives 0, the old tap alone, and its last gives 1 - 1/fadeLength;
        // from the next frame on it is 1 and the second read is skipped.
        const float toNew = s.fadeLeft > 0 ? 1.f - float(s.fadeLeft) / float(s.fadeLength) : 1.f;
        if (s.fadeLeft > 0)
            --s.fadeLeft;
        const float dry = float(s.dry.step()), wet = float(s.wet.step()), wetness = float(s.wetness.step());
        const float fb = float(s.feedback.step()), lp = float(s.lowpass.step()), cross = float(s.cross.step());
        for (int c = 0; c < ch; ++c) {
            // Modulation scales the delay, and both taps of a fade alike: 0.5 s with a range of
            // 0.1 swings between 0.45 and 0.55 s.
            const double mod = 1.0 + range * s.lfo.value(c);
            float e = s.line.read(c, s.delayNow * mod);
            if (toNew < 1.f) {
                const float old = s.line.read(c, s.delayFrom * mod);
                e = old + (e - old) * toNew;
            }
            s.tap[size_t(c)] = e;
        }
        for (int c = 0; c < ch; ++c) {
            const float own = s.tap[size_t(c)];
            // Neighbours are paired 0 with 1, 2 with 3; an odd last channel wraps to channel 0,
            // and mono uses its own tap.
            const float other = s.tap[size_t(ch > 1 ? (c ^ 1) % ch : c)];
            float& z = s.lp[size_t(c)];
            z = snd::fx::detail::flush(z + (1.f - lp) * ((own + cross * (other - own)) - z));
            const float x = in[c][i];
            s.line.write(c, snd::fx::detail::flush(x + fb * z + s.noise.next()));
            out[c][i] = x + wetness * ((dry * x + wet * own) - x);
        }
        s.line.advance();
        s.lfo.advance();
    }
    return Ok;
}

int Delay::setParam(int index, float value) { return d->state.set(index, value); }
float Delay::getParam(int index) const { return d->state.get(index); }
float Delay::maxDelay() const { return d->maxDelay; }

} // namespace snd::dsp
