// Auto-wah, compressor and rotate.

#include "sound/fx/effects.h"

namespace snd::fx {

using detail::clampv;
using detail::flush;
using detail::selected;

// ---- Auto-wah -----------------------------------------------------------------------

namespace {
constexpr int WahStep = 16;   // frames between recomputations of the swept filter
}

AutoWah::AutoWah(int sampleRate, int maxChannels)
    : TypedEffect(Type::AutoWah, sampleRate, maxChannels)
{
    dry_.setup(sampleRate, 0.01);
    wet_.setup(sampleRate, 0.01);
    base_.setup(sampleRate, 0.02, WahStep);
    range_.setup(sampleRate, 0.02, WahStep);
    p_ = AutoWahParams{};
    dry_.snap(p_.dryMix);
    wet_.snap(p_.wetMix);
    base_.snap(std::log2(clampv(double(p_.freq), 20.0, 0.45 * sampleRate)));
    range_.snap(clampv(double(p_.range), 0.0, 10.0));
}

void AutoWah::run(float* buf, int frames, int stride, int channels)
{
    bool snap = false;
    if (const AutoWahParams* p = pickUp(&snap)) {
        p_ = *p;
        dry_.setTarget(clampv(double(p->dryMix), 0.0, 2.0));
        wet_.setTarget(clampv(double(p->wetMix), 0.0, 4.0));
        base_.setTarget(std::log2(clampv(double(p->freq), 20.0, 0.45 * sampleRate())));
        range_.setTarget(clampv(double(p->range), 0.0, 10.0));
        mask_ = p->channels;
        if (snap)
            for (detail::Smoother* s : {&dry_, &wet_, &base_, &range_})
                s->snap(s->target());
    }
    const double rate = sampleRate();
    const double inc = clampv(double(p_.rate), 0.0, 50.0) / rate;
    const double q = clampv(double(p_.resonance), 0.5, 20.0);
    const double topOctave = std::log2(0.45 * rate);
    // Centre of the band-pass for the next WahStep frames (topology-preserving
    // state-variable filter, stable while its frequency moves).
    auto retune = [&] {
        const double lfo = 0.5 + 0.5 * std::sin(2.0 * detail::Pi * phase_);
        const double oct = std::min(base_.step(1e-6) + range_.step(1e-6) * lfo, topOctave);
        const double g = std::tan(detail::Pi * std::exp2(oct) / rate);
        k_ = 1.0 / q;
        a1_ = 1.0 / (1.0 + g * (g + k_));
        a2_ = g * a1_;
        a3_ = g * a2_;
    };

    // Silence into a silent filter: v1 is +0.0 and dry x + wet k v1 is +0.0 unless both
    // levels are -0.0. The oscillator, the glides and the retuning move on; of the band's
    // coefficients only the last retuning of the block stays, so the earlier ones only
    // step their glides.
    bool quiet = silentInput();
    for (int ch = 0; ch < channels && quiet; ++ch)
        quiet = !selected(mask_, ch) || (ic1_[std::size_t(ch)] == 0.0 && ic2_[std::size_t(ch)] == 0.0);
    const bool negativeZero = (std::signbit(dry_.value()) || std::signbit(dry_.target()))
        && (std::signbit(wet_.value()) || std::signbit(wet_.target()));
    if (quiet && !negativeZero) {
        for (int i = 0; i < frames; ++i) {
            if (step_ == 0) {
                if (i + WahStep >= frames) {
                    retune();
                } else {
                    base_.step(1e-6);
                    range_.step(1e-6);
                }
            }
            step_ = (step_ + 1) % WahStep;
            phase_ += inc;
            phase_ -= std::floor(phase_);
            dry_.step();
            wet_.step();
        }
        tookShortWay();
        return;
    }

    for (int i = 0; i < frames; ++i) {
        if (step_ == 0)
            retune();
        step_ = (step_ + 1) % WahStep;
        phase_ += inc;
        phase_ -= std::floor(phase_);
        const float dry = float(dry_.step()), wet = float(wet_.step());
        float* frame = buf + std::size_t(i) * stride;
        for (int ch = 0; ch < channels; ++ch) {
            if (!selected(mask_, ch))
                continue;
            const double x = frame[ch];
            const double v3 = x - ic2_[ch];
            const double v1 = a1_ * ic1_[ch] + a2_ * v3;
            const double v2 = ic2_[ch] + a2_ * ic1_[ch] + a3_ * v3;
            ic1_[ch] = flush(2.0 * v1 - ic1_[ch]);
            ic2_[ch] = flush(2.0 * v2 - ic2_[ch]);
            frame[ch] = float(dry * x + wet * k_ * v1);   // k * v1: band-pass with 0 dB peak
        }
    }
}

void AutoWah::clearState()
{
    ic1_.fill(0.0);
    ic2_.fill(0.0);
}

// ---- Compressor ---------------------------------------------------------------------

Compressor::Compressor(int sampleRate, int maxChannels)
    : TypedEffect(Type::Compressor, sampleRate, maxChannels)
{
    for (detail::Smoother* s : {&threshold_, &slope_, &makeup_})
        s->setup(sampleRate, 0.01);
    const CompressorParams d;
    threshold_.snap(d.thresholdDb);
    slope_.snap(1.0 - 1.0 / d.ratio);
    makeup_.snap(d.gainDb);
    attack_ = std::exp(-1.0 / (d.attackMs * 0.001 * sampleRate));
    release_ = std::exp(-1.0 / (d.releaseMs * 0.001 * sampleRate));
}

void Compressor::run(float* buf, int frames, int stride, int channels)
{
    bool snap = false;
    if (const CompressorParams* p = pickUp(&snap)) {
        threshold_.setTarget(clampv(double(p->thresholdDb), -80.0, 24.0));
        slope_.setTarget(1.0 - 1.0 / clampv(double(p->ratio), 1.0, 100.0));
        makeup_.setTarget(clampv(double(p->gainDb), -60.0, 60.0));
        attack_ = std::exp(-1.0 / (clampv(double(p->attackMs), 0.01, 1000.0) * 0.001 * sampleRate()));
        release_ = std::exp(-1.0 / (clampv(double(p->releaseMs), 1.0, 5000.0) * 0.001 * sampleRate()));
        mask_ = p->channels;
        if (snap)
            for (detail::Smoother* s : {&threshold_, &slope_, &makeup_})
                s->snap(s->target());
    }
    // Silence: a gain on +0.0 gives +0.0, whatever the envelope; only the envelope and
    // the glides move on, as the full loop moves them with a peak of zero.
    if (silentInput()) {
        for (int i = 0; i < frames; ++i) {
            const double peak = 0;
            const double a = peak > env_ ? attack_ : release_;
            env_ = flush(a * env_ + (1.0 - a) * peak);
            threshold_.step(1e-6);
            slope_.step(1e-9);
            makeup_.step(1e-6);
        }
        tookShortWay();
        return;
    }

    for (int i = 0; i < frames; ++i) {
        float* frame = buf + std::size_t(i) * stride;
        // One detector for all selected channels, so the stereo image stays put.
        double peak = 0;
        for (int ch = 0; ch < channels; ++ch)
            if (selected(mask_, ch))
                peak = std::max(peak, double(std::fabs(frame[ch])));
        const double a = peak > env_ ? attack_ : release_;
        env_ = flush(a * env_ + (1.0 - a) * peak);
        const double thr = threshold_.step(1e-6);
        const double slope = slope_.step(1e-9);
        const double makeup = makeup_.step(1e-6);
        double gainDb = makeup;
        if (env_ > 1e-9) {
            const double levelDb = 20.0 * std::log10(env_);
            if (levelDb > thr)
                gainDb -= (levelDb - thr) * slope;
        }
        const float g = gainDb == 0.0 ? 1.0f : float(std::pow(10.0, gainDb / 20.0));
        for (int ch = 0; ch < channels; ++ch)
            if (selected(mask_, ch))
                frame[ch] *= g;
    }
}

void Compressor::clearState()
{
    env_ = 0;
}

// ---- Rotate -------------------------------------------------------------------------

Rotate::Rotate(int sampleRate, int maxChannels)
    : TypedEffect(Type::Rotate, sampleRate, maxChannels)
{
    rate_ = RotateParams{}.rate;
}

void Rotate::run(float* buf, int frames, int stride, int channels)
{
    if (const RotateParams* p = pickUp(nullptr)) {
        rate_ = clampv(double(p->rate), 0.0, 50.0);
        mask_ = p->channels;
    }
    const double inc = rate_ / sampleRate();
    // Silence: a l + b r of zeros is +0.0 (a, b >= 0); the turn moves on.
    if (silentInput()) {
        for (int i = 0; i < frames; ++i) {
            phase_ += inc;
            phase_ -= std::floor(phase_);
        }
        tookShortWay();
        return;
    }
    for (int i = 0; i < frames; ++i) {
        // The two channels of a pair trade places and back once per turn, at constant
        // power: (a, b) = (cos, sin) of half the turn's angle.
        const double half = detail::Pi * phase_;
        const float a = float(std::fabs(std::cos(half)));
        const float b = float(std::fabs(std::sin(half)));
        phase_ += inc;
        phase_ -= std::floor(phase_);
        float* frame = buf + std::size_t(i) * stride;
        for (int ch = 0; ch + 1 < channels; ch += 2) {
            if (!selected(mask_, ch) || !selected(mask_, ch + 1))
                continue;
            const float l = frame[ch], r = frame[ch + 1];
            frame[ch] = a * l + b * r;
            frame[ch + 1] = a * r + b * l;
        }
    }
}

void Rotate::clearState()
{
    phase_ = 0;
}

} // namespace snd::fx
