#include "sound/fx/effects.h"

#include <new>

namespace snd::fx {

Effect::Effect(Type type, int sampleRate, int maxChannels)
    : type_(type), sampleRate_(sampleRate), maxChannels_(maxChannels)
{
}

void Effect::process(float* interleaved, int frames, int channels)
{
    if (!interleaved || frames <= 0 || channels <= 0)
        return;
    detail::DenormalGuard guard;
    if (resetRequested_.load(std::memory_order_acquire) && resetRequested_.exchange(false))
        clearState();
    run(interleaved, frames, channels, channels < maxChannels_ ? channels : maxChannels_);
}

PeakEqParams getBand(const Effect& fx, int band)
{
    PeakEqParams b;
    b.band = band;
    Params p{b};
    if (fx.getParams(p))
        if (const PeakEqParams* q = std::get_if<PeakEqParams>(&p))
            return *q;
    return b;
}

Type typeOf(const Params& params)
{
    struct V {
        Type operator()(const BiquadParams&) const { return Type::Biquad; }
        Type operator()(const LowPassParams&) const { return Type::LowPass; }
        Type operator()(const PeakEqParams&) const { return Type::PeakEq; }
        Type operator()(const EchoParams&) const { return Type::Echo; }
        Type operator()(const FlangerParams&) const { return Type::Flanger; }
        Type operator()(const ReverbParams&) const { return Type::Reverb; }
        Type operator()(const ChorusParams&) const { return Type::Chorus; }
        Type operator()(const AutoWahParams&) const { return Type::AutoWah; }
        Type operator()(const CompressorParams&) const { return Type::Compressor; }
        Type operator()(const RotateParams&) const { return Type::Rotate; }
    };
    return std::visit(V{}, params);
}

std::unique_ptr<Effect> create(Type type, int sampleRate, int maxChannels)
{
    if (sampleRate < 1000 || sampleRate > 768000 || maxChannels < 1 || maxChannels > 32)
        return nullptr;
    try {
        switch (type) {
        case Type::Biquad: return std::make_unique<BiquadFilter>(sampleRate, maxChannels);
        case Type::LowPass: return std::make_unique<LegacyLowPass>(sampleRate, maxChannels);
        case Type::PeakEq: return std::make_unique<PeakEq>(sampleRate, maxChannels);
        case Type::Echo: return std::make_unique<Echo>(sampleRate, maxChannels);
        case Type::Flanger: return std::make_unique<Flanger>(sampleRate, maxChannels);
        case Type::Reverb: return std::make_unique<Reverb>(sampleRate, maxChannels);
        case Type::Chorus: return std::make_unique<Chorus>(sampleRate, maxChannels);
        case Type::AutoWah: return std::make_unique<AutoWah>(sampleRate, maxChannels);
        case Type::Compressor: return std::make_unique<Compressor>(sampleRate, maxChannels);
        case Type::Rotate: return std::make_unique<Rotate>(sampleRate, maxChannels);
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return nullptr;
}

namespace detail {

bool validRecord(const BiquadParams& p)
{
    return int(p.kind) >= 0 && int(p.kind) <= int(BiquadKind::HighShelf)
        && allFinite(p.centreHz, p.gainDb, p.bandwidthOct, p.q, p.shelfSlope);
}
bool validRecord(const LowPassParams& p) { return allFinite(p.resonance, p.cutoffHz); }
bool validRecord(const PeakEqParams& p)
{
    return p.band >= 0 && p.band < PeakEqMaxBands && allFinite(p.centreHz, p.bandwidthOct, p.q, p.gainDb);
}
bool validRecord(const EchoParams& p) { return allFinite(p.level, p.feedback); }
bool validRecord(const FlangerParams& p) { return allFinite(p.speed, p.wetDry, p.feedback); }
bool validRecord(const ReverbParams& p) { return allFinite(p.level, p.decay, p.damping); }
bool validRecord(const ChorusParams& p)
{
    return allFinite(p.dryMix, p.wetMix, p.feedback, p.minSweep, p.maxSweep, p.rate);
}
bool validRecord(const AutoWahParams& p)
{
    return allFinite(p.rate, p.freq, p.range, p.dryMix, p.wetMix, p.resonance);
}
bool validRecord(const CompressorParams& p)
{
    return allFinite(p.thresholdDb, p.ratio, p.attackMs, p.releaseMs, p.gainDb);
}
bool validRecord(const RotateParams& p) { return allFinite(p.rate); }

BiquadCoeffs designBiquad(const BiquadDesign& d, double sampleRate)
{
    const double f = clampv(d.centreHz, 1.0, 0.4999 * sampleRate);
    const double w0 = 2.0 * Pi * f / sampleRate;
    const double cw = std::cos(w0);
    const double sw = std::sin(w0);
    const double A = std::pow(10.0, clampv(d.gainDb, -120.0, 120.0) / 40.0);
    const double q = clampv(d.q, 0.01, 100.0);

    double alpha;
    const bool shelf = d.kind == BiquadKind::LowShelf || d.kind == BiquadKind::HighShelf;
    if (shelf && d.shelfSlope > 0) {
        const double S = clampv(d.shelfSlope, 0.01, 10.0);
        const double r = (A + 1.0 / A) * (1.0 / S - 1.0) + 2.0;
        alpha = sw / 2.0 * std::sqrt(std::max(r, 0.0));
    } else if (!shelf && d.bandwidthOct > 0) {
        const double bw = clampv(d.bandwidthOct, 0.01, 12.0);
        alpha = sw * std::sinh(std::log(2.0) / 2.0 * bw * w0 / sw);
    } else {
        alpha = sw / (2.0 * q);
    }

    double b0, b1, b2, a0, a1, a2;
    switch (d.kind) {
    case BiquadKind::LowPass:
        b0 = (1 - cw) / 2; b1 = 1 - cw; b2 = (1 - cw) / 2;
        a0 = 1 + alpha; a1 = -2 * cw; a2 = 1 - alpha;
        break;
    case BiquadKind::HighPass:
        b0 = (1 + cw) / 2; b1 = -(1 + cw); b2 = (1 + cw) / 2;
        a0 = 1 + alpha; a1 = -2 * cw; a2 = 1 - alpha;
        break;
    case BiquadKind::BandPass:
        b0 = alpha; b1 = 0; b2 = -alpha;
        a0 = 1 + alpha; a1 = -2 * cw; a2 = 1 - alpha;
        break;
    case BiquadKind::Notch:
        b0 = 1; b1 = -2 * cw; b2 = 1;
        a0 = 1 + alpha; a1 = -2 * cw; a2 = 1 - alpha;
        break;
    case BiquadKind::AllPass:
        b0 = 1 - alpha; b1 = -2 * cw; b2 = 1 + alpha;
        a0 = 1 + alpha; a1 = -2 * cw; a2 = 1 - alpha;
        break;
    case BiquadKind::Peaking:
        b0 = 1 + alpha * A; b1 = -2 * cw; b2 = 1 - alpha * A;
        a0 = 1 + alpha / A; a1 = -2 * cw; a2 = 1 - alpha / A;
        break;
    case BiquadKind::LowShelf: {
        const double sa = 2 * std::sqrt(A) * alpha;
        b0 = A * ((A + 1) - (A - 1) * cw + sa);
        b1 = 2 * A * ((A - 1) - (A + 1) * cw);
        b2 = A * ((A + 1) - (A - 1) * cw - sa);
        a0 = (A + 1) + (A - 1) * cw + sa;
        a1 = -2 * ((A - 1) + (A + 1) * cw);
        a2 = (A + 1) + (A - 1) * cw - sa;
        break;
    }
    case BiquadKind::HighShelf:
    default: {
        const double sa = 2 * std::sqrt(A) * alpha;
        b0 = A * ((A + 1) + (A - 1) * cw + sa);
        b1 = -2 * A * ((A - 1) + (A + 1) * cw);
        b2 = A * ((A + 1) + (A - 1) * cw - sa);
        a0 = (A + 1) - (A - 1) * cw + sa;
        a1 = 2 * ((A - 1) - (A + 1) * cw);
        a2 = (A + 1) - (A - 1) * cw - sa;
        break;
    }
    }
    BiquadCoeffs c;
    c.b0 = b0 / a0;
    c.b1 = b1 / a0;
    c.b2 = b2 / a0;
    c.a1 = a1 / a0;
    c.a2 = a2 / a0;
    return c;
}

// Glide times: about 20 ms to settle a change of centre, gain or width.
void GlidingBiquad::setup(double sampleRate)
{
    rate_ = sampleRate;
    octave_.setup(sampleRate, 0.005, StepFrames);
    gain_.setup(sampleRate, 0.005, StepFrames);
    width_.setup(sampleRate, 0.005, StepFrames);
    setTarget(target_, true);
}

static double octaveOf(double hz, double rate) { return std::log2(clampv(hz, 1.0, 0.4999 * rate)); }

void GlidingBiquad::setTarget(const BiquadDesign& d, bool snap)
{
    const bool shelf = d.kind == BiquadKind::LowShelf || d.kind == BiquadKind::HighShelf;
    const bool useBw = shelf ? d.shelfSlope > 0 : d.bandwidthOct > 0;
    const double width = std::log(useBw ? clampv(shelf ? d.shelfSlope : d.bandwidthOct, 0.01, 12.0)
                                        : clampv(d.q, 0.01, 100.0));
    // A change of shape or of the width's meaning cannot be glided.
    if (d.kind != target_.kind || useBw != useBandwidth_)
        snap = true;
    target_ = d;
    useBandwidth_ = useBw;
    octave_.setTarget(octaveOf(d.centreHz, rate_));
    gain_.setTarget(clampv(d.gainDb, -120.0, 120.0));
    width_.setTarget(width);
    if (snap) {
        octave_.snap(octave_.target());
        gain_.snap(gain_.target());
        width_.snap(width_.target());
    }
    moving_ = true;   // the next step recomputes
    if (snap)
        step();
}

bool GlidingBiquad::step()
{
    if (!moving_)
        return false;
    octave_.step(1e-5);
    gain_.step(1e-4);
    width_.step(1e-5);
    recompute();
    moving_ = !(octave_.settled() && gain_.settled() && width_.settled());
    return true;
}

void GlidingBiquad::recompute()
{
    BiquadDesign d = target_;
    d.centreHz = std::exp2(octave_.value());
    d.gainDb = gain_.value();
    const double w = std::exp(width_.value());
    const bool shelf = d.kind == BiquadKind::LowShelf || d.kind == BiquadKind::HighShelf;
    if (useBandwidth_) {
        if (shelf)
            d.shelfSlope = w;
        else
            d.bandwidthOct = w;
    } else {
        d.q = w;
        d.bandwidthOct = 0;
        d.shelfSlope = 0;
    }
    coeffs_ = designBiquad(d, rate_);
}

} // namespace detail
} // namespace snd::fx
