#include "sound/fx/effects.h"
#include "sound/fx/sample_guard.h"

#include <complex>
#include <limits>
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
    silentInput_ = silenceShortcuts() && isSilent(interleaved, std::size_t(frames) * std::size_t(channels));
    shortWay_ = false;
    run(interleaved, frames, channels, channels < maxChannels_ ? channels : maxChannels_);
    if (shortWay_)
        return; // zeros came in and zeros stay: nothing to bound
    if (silentInput_)
        countFullRunOnSilence();
    // An effect whose state is no longer finite would give nothing else for ever: it
    // starts again from silence, and what it gave of this block that is not a number
    // becomes silence.
    if (boundSamples(interleaved, std::size_t(frames) * std::size_t(channels), std::numeric_limits<float>::max()))
        clearState();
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
    const double A = std::pow(10.0, clampv(d.gainDb, -120.0, 60.0) / 40.0);
    const bool shelf = d.kind == BiquadKind::LowShelf || d.kind == BiquadKind::HighShelf;

    // Damping 1/Q, from Q, the bandwidth in octaves or the shelf slope.
    double k;
    if (shelf && d.shelfSlope > 0) {
        const double S = clampv(d.shelfSlope, 0.01, 10.0);
        k = std::sqrt(std::max((A + 1.0 / A) * (1.0 / S - 1.0) + 2.0, 0.0));
    } else if (!shelf && d.bandwidthOct > 0) {
        // Near Nyquist w0 / sin(w0) grows without bound; past an argument of 8 the band
        // already covers the whole spectrum.
        const double bw = clampv(d.bandwidthOct, 0.01, 12.0);
        k = 2.0 * std::sinh(std::min(std::log(2.0) / 2.0 * bw * w0 / std::sin(w0), 8.0));
    } else {
        k = 1.0 / clampv(d.q, 0.01, 100.0);
    }
    // Never narrower than Q 100: a shelf slope too steep for its gain would otherwise
    // leave no damping at all.
    k = std::max(k, 0.01);

    double g = std::tan(w0 / 2.0);
    BiquadCoeffs c;
    switch (d.kind) {
    case BiquadKind::LowPass: c.m0 = 0; c.m1 = 0; c.m2 = 1; break;
    case BiquadKind::HighPass: c.m0 = 1; c.m1 = -k; c.m2 = -1; break;
    case BiquadKind::BandPass: c.m0 = 0; c.m1 = k; c.m2 = 0; break;
    case BiquadKind::Notch: c.m0 = 1; c.m1 = -k; c.m2 = 0; break;
    case BiquadKind::AllPass: c.m0 = 1; c.m1 = -2 * k; c.m2 = 0; break;
    case BiquadKind::Peaking:
        k = k / A;
        c.m0 = 1; c.m1 = k * (A * A - 1); c.m2 = 0;
        break;
    case BiquadKind::LowShelf:
        g = g / std::sqrt(A);
        c.m0 = 1; c.m1 = k * (A - 1); c.m2 = A * A - 1;
        break;
    case BiquadKind::HighShelf:
    default:
        g = g * std::sqrt(A);
        c.m0 = A * A; c.m1 = k * (1 - A) * A; c.m2 = 1 - A * A;
        break;
    }
    c.g = g;
    c.k = k;
    c.a1 = 1.0 / (1.0 + g * (g + k));
    c.a2 = g * c.a1;
    c.a3 = g * c.a2;
    return c;
}

double magnitudeDb(const BiquadCoeffs& c, double hz, double sampleRate)
{
    // The analog equivalent: band = s / D, low = 1 / D, D = s^2 + k s + 1, with s
    // normalised to the prewarped frequency.
    const std::complex<double> s(0.0, std::tan(Pi * hz / sampleRate) / c.g);
    const std::complex<double> D = s * s + c.k * s + 1.0;
    const std::complex<double> h = c.m0 + (c.m1 * s + c.m2) / D;
    return 20.0 * std::log10(std::max(std::abs(h), 1e-30));
}

// Glide times: about 50 ms to settle a change of centre, gain or width.
void GlidingBiquad::setup(double sampleRate)
{
    rate_ = sampleRate;
    octave_.setup(sampleRate, 0.01, StepFrames);
    gain_.setup(sampleRate, 0.01, StepFrames);
    width_.setup(sampleRate, 0.01, StepFrames);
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
    gain_.setTarget(clampv(d.gainDb, -120.0, 60.0));
    width_.setTarget(width);
    if (snap) {
        octave_.snap(octave_.target());
        gain_.snap(gain_.target());
        width_.snap(width_.target());
    }
    moving_ = true;   // the next step recomputes
    if (snap) {
        step();
        prev_ = coeffs_;
        ramping_ = false;
    }
}

bool GlidingBiquad::step()
{
    prev_ = coeffs_;
    ramping_ = false;
    if (!moving_)
        return false;
    octave_.step(1e-5);
    gain_.step(1e-4);
    width_.step(1e-5);
    recompute();
    moving_ = !(octave_.settled() && gain_.settled() && width_.settled());
    ramping_ = true;
    return true;
}

namespace {
// The coefficients a fraction t of the way through a glide step.
inline BiquadCoeffs between(const BiquadCoeffs& from, const BiquadCoeffs& to, double t)
{
    BiquadCoeffs c;
    c.a1 = from.a1 + (to.a1 - from.a1) * t;
    c.a2 = from.a2 + (to.a2 - from.a2) * t;
    c.a3 = from.a3 + (to.a3 - from.a3) * t;
    c.m0 = from.m0 + (to.m0 - from.m0) * t;
    c.m1 = from.m1 + (to.m1 - from.m1) * t;
    c.m2 = from.m2 + (to.m2 - from.m2) * t;
    return c;
}

// Both channels of an interleaved stereo stretch of n frames inside one glide step.
void runPair(const GlidingBiquad& f, BiquadState* states, int phase, float* p, int n)
{
    constexpr int N = GlidingBiquad::StepFrames;
    BiquadState& l = states[0];
    BiquadState& r = states[1];
    const BiquadCoeffs& to = f.coeffs();
    if (!f.ramping()) {
        for (int k = 0; k < n; ++k, p += 2) {
            p[0] = l.tick(to, p[0]);
            p[1] = r.tick(to, p[1]);
        }
        return;
    }
    const BiquadCoeffs& from = f.previous();
    for (int k = 0; k < n; ++k, p += 2) {
        const BiquadCoeffs c = between(from, to, double(phase + k + 1) / N);
        p[0] = l.tick(c, p[0]);
        p[1] = r.tick(c, p[1]);
    }
}
} // namespace

void runGliding(GlidingBiquad& f, BiquadState* states, ChannelMask mask, int& phase, float* buf,
                int frames, int stride, int channels)
{
    constexpr int N = GlidingBiquad::StepFrames;
    int i = 0;
    while (i < frames) {
        if (phase == 0)
            f.step();
        const int n = std::min(frames - i, N - phase);
        const BiquadCoeffs& to = f.coeffs();
        if (channels == 2 && stride == 2 && selected(mask, 0) && selected(mask, 1)) {
            // A stereo pair runs in one pass: the two channels' recurrences are
            // independent and interleave, with the same arithmetic as one at a time.
            runPair(f, states, phase, buf + std::size_t(i) * 2, n);
            i += n;
            phase = (phase + n) % N;
            continue;
        }
        for (int ch = 0; ch < channels; ++ch) {
            if (!selected(mask, ch))
                continue;
            BiquadState& s = states[ch];
            float* p = buf + std::size_t(i) * stride + ch;
            if (!f.ramping()) {
                for (int k = 0; k < n; ++k, p += stride)
                    *p = s.tick(to, *p);
                continue;
            }
            // The state-variable core stays stable under per-sample coefficient changes,
            // so a glide moves smoothly instead of in steps of N frames.
            const BiquadCoeffs& from = f.previous();
            for (int k = 0; k < n; ++k, p += stride) {
                *p = s.tick(between(from, to, double(phase + k + 1) / N), *p);
            }
        }
        i += n;
        phase = (phase + n) % N;
    }
}

// With the input and the state at zero, a tick gives zero and leaves zero: v3, v1 and v2
// are products of zeros (the core's coefficients are positive), the states take 2 v - s
// through flush (which gives +0.0 for any zero), and the output mix starts from m0 v0
// with m0 >= 0 for every shape, so that it is +0.0 whatever the signs of the other terms.
void skipGliding(GlidingBiquad& f, int& phase, int frames)
{
    constexpr int N = GlidingBiquad::StepFrames;
    if (!f.moving()) {
        // A step of a filter at rest only copies its coefficients into the previous ones
        // and ends the ramp: the steps of the block come to one, if the block has any.
        if (phase == 0 || frames > N - phase)
            f.step();
        phase = int((phase + (long long)frames) % N);
        return;
    }
    int i = 0;
    while (i < frames) {
        if (phase == 0)
            f.step();
        const int n = std::min(frames - i, N - phase);
        i += n;
        phase = (phase + n) % N;
    }
}

bool quietStates(const BiquadState* states, ChannelMask mask, int channels)
{
    for (int ch = 0; ch < channels; ++ch)
        if (selected(mask, ch) && (states[ch].ic1 != 0.0 || states[ch].ic2 != 0.0))
            return false;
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
