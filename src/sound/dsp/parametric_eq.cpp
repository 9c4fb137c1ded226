#include "sound/dsp/parametric_eq.h"

#include "sound/dsp/kit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <vector>

namespace snd::dsp {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDenormalOffset = 1e-20;

struct Coeffs {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    bool pass = true; // the section leaves the signal as it is
};

// First-order analogue prototype H(s) = (n1 s + n0) / (d1 s + d0), s normalised to the
// cut-off, through the bilinear transform with pre-warping (k = tan(w0 / 2)).
Coeffs firstOrder(double k, double n1, double n0, double d1, double d0)
{
    Coeffs c;
    const double a0 = d1 + d0 * k;
    c.b0 = (n1 + n0 * k) / a0;
    c.b1 = (-n1 + n0 * k) / a0;
    c.a1 = (-d1 + d0 * k) / a0;
    c.pass = false;
    return c;
}

Coeffs design(int type, double fs, double f, double q, double gainDb)
{
    Coeffs c;
    if (type < 0 || type > 12)
        return c;
    // A shelf or a peak at 0 dB is the identity: the section passes the signal as it is.
    if (gainDb == 0.0 && (type == ParametricEq::LowShelf1 || type == ParametricEq::LowShelf2 ||
                          type == ParametricEq::HighShelf1 || type == ParametricEq::HighShelf2 ||
                          type == ParametricEq::Peak2))
        return c;
    f = std::clamp(f, 1.0, 0.48 * fs);
    q = std::max(q, 0.01);
    const double w0 = 2 * kPi * f / fs;
    const double cw = std::cos(w0), sw = std::sin(w0);
    const double alpha = sw / (2 * q);
    const double A = std::pow(10.0, gainDb / 40.0); // amplitude square root (RBJ)
    const double G = A * A;                          // linear gain
    const double k = std::tan(w0 / 2);
    double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    switch (type) {
    case ParametricEq::LowPass1:
        return firstOrder(k, 0, 1, 1, 1);
    case ParametricEq::HighPass1:
        return firstOrder(k, 1, 0, 1, 1);
    case ParametricEq::AllPass1:
        return firstOrder(k, -1, 1, 1, 1);
    case ParametricEq::LowShelf1:
        // boost: (s + G) / (s + 1); cut: the inverse of the boost by 1/G
        return G >= 1 ? firstOrder(k, 1, G, 1, 1) : firstOrder(k, 1, 1, 1, 1 / G);
    case ParametricEq::HighShelf1:
        return G >= 1 ? firstOrder(k, G, 1, 1, 1) : firstOrder(k, 1, 1, 1 / G, 1);
    case ParametricEq::LowPass2:
        b0 = (1 - cw) / 2, b1 = 1 - cw, b2 = (1 - cw) / 2;
        a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
        break;
    case ParametricEq::HighPass2:
        b0 = (1 + cw) / 2, b1 = -(1 + cw), b2 = (1 + cw) / 2;
        a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
        break;
    case ParametricEq::BandPass2:
        b0 = alpha, b1 = 0, b2 = -alpha;
        a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
        break;
    case ParametricEq::Notch2:
        b0 = 1, b1 = -2 * cw, b2 = 1;
        a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
        break;
    case ParametricEq::AllPass2:
        b0 = 1 - alpha, b1 = -2 * cw, b2 = 1 + alpha;
        a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
        break;
    case ParametricEq::Peak2:
        b0 = 1 + alpha * A, b1 = -2 * cw, b2 = 1 - alpha * A;
        a0 = 1 + alpha / A, a1 = -2 * cw, a2 = 1 - alpha / A;
        break;
    case ParametricEq::LowShelf2: {
        const double s = 2 * std::sqrt(A) * alpha;
        b0 = A * ((A + 1) - (A - 1) * cw + s);
        b1 = 2 * A * ((A - 1) - (A + 1) * cw);
        b2 = A * ((A + 1) - (A - 1) * cw - s);
        a0 = (A + 1) + (A - 1) * cw + s;
        a1 = -2 * ((A - 1) + (A + 1) * cw);
        a2 = (A + 1) + (A - 1) * cw - s;
        break;
    }
    case ParametricEq::HighShelf2: {
        const double s = 2 * std::sqrt(A) * alpha;
        b0 = A * ((A + 1) + (A - 1) * cw + s);
        b1 = -2 * A * ((A - 1) + (A + 1) * cw);
        b2 = A * ((A + 1) + (A - 1) * cw - s);
        a0 = (A + 1) - (A - 1) * cw + s;
        a1 = 2 * ((A - 1) - (A + 1) * cw);
        a2 = (A + 1) - (A - 1) * cw - s;
        break;
    }
    default:
        return c;
    }
    c.b0 = b0 / a0, c.b1 = b1 / a0, c.b2 = b2 / a0, c.a1 = a1 / a0, c.a2 = a2 / a0;
    c.pass = false;
    return c;
}

struct Range {
    float lo, hi;
};
constexpr Range kRanges[3] = {{20.f, 20000.f}, {0.1f, 24.f}, {-24.f, 24.f}};

} // namespace

struct ParametricEq::Impl {
    float fs = 44100.f;
    int ch = 2;
    std::atomic<float> param[3];
    std::atomic<int> type{Peak2};
    std::atomic<bool> bypass{false}, noise{false}, resetPending{false};
    std::atomic<unsigned> version{1};

    // audio-thread state
    unsigned seen = 0;
    bool wasBypassed = false;
    Coeffs co;
    std::vector<double> s1, s2;

    Impl()
    {
        param[0].store(1000.f);
        param[1].store(0.70710678f);
        param[2].store(0.f);
    }

    Coeffs current() const
    {
        return design(type.load(std::memory_order_relaxed), fs, param[0].load(std::memory_order_relaxed),
                      param[1].load(std::memory_order_relaxed), param[2].load(std::memory_order_relaxed));
    }
    void touch() { version.fetch_add(1, std::memory_order_release); }
    void clearState()
    {
        std::fill(s1.begin(), s1.end(), 0.0);
        std::fill(s2.begin(), s2.end(), 0.0);
    }
};

ParametricEq::ParametricEq(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
ParametricEq::~ParametricEq() = default;

int ParametricEq::create(std::unique_ptr<ParametricEq>& out, float sampleRate, int channels)
{
    out.reset();
    if (channels < 1 || !(sampleRate > 0.f) || !std::isfinite(sampleRate))
        return Refused;
    auto p = std::make_unique<Impl>();
    p->fs = sampleRate;
    p->ch = channels;
    p->s1.assign(size_t(channels), 0.0);
    p->s2.assign(size_t(channels), 0.0);
    out.reset(new ParametricEq(std::move(p)));
    return Ok;
}

int ParametricEq::process(float* const* in, float* const* out, int frames)
{
    if (!in || !out || frames < 1)
        return Refused;
    for (int c = 0; c < d->ch; ++c)
        if (!in[c] || !out[c])
            return Refused;
    // A plain read first: the exchange writes the flag's line on every block otherwise.
    if (d->resetPending.load(std::memory_order_acquire) && d->resetPending.exchange(false, std::memory_order_acq_rel))
        d->clearState();
    const bool bypassed = d->bypass.load(std::memory_order_relaxed);
    if (bypassed) {
        d->wasBypassed = true;
        for (int c = 0; c < d->ch; ++c)
            if (out[c] != in[c])
                std::copy(in[c], in[c] + frames, out[c]);
        return Ok;
    }
    if (d->wasBypassed) {
        // coming back from bypass: the old history does not belong to this signal
        d->clearState();
        d->wasBypassed = false;
    }
    const unsigned v = d->version.load(std::memory_order_acquire);
    if (v != d->seen) {
        const bool wasPassing = d->co.pass;
        d->co = d->current();
        d->seen = v;
        // Into the pass the history is left behind, so that the section starts clean
        // when it leaves the pass again.
        if (d->co.pass && !wasPassing)
            d->clearState();
    }
    const Coeffs& k = d->co;
    if (k.pass) {
        for (int c = 0; c < d->ch; ++c)
            if (out[c] != in[c])
                std::copy(in[c], in[c] + frames, out[c]);
        return Ok;
    }
    const double offset = d->noise.load(std::memory_order_relaxed) ? kDenormalOffset : 0.0;
    for (int c = 0; c < d->ch; ++c) {
        double z1 = d->s1[size_t(c)], z2 = d->s2[size_t(c)];
        const float* x = in[c];
        float* y = out[c];
        for (int i = 0; i < frames; ++i) {
            const double xi = double(x[i]) + offset;
            const double yi = k.b0 * xi + z1;
            z1 = k.b1 * xi - k.a1 * yi + z2;
            z2 = k.b2 * xi - k.a2 * yi;
            y[i] = float(yi);
        }
        d->s1[size_t(c)] = z1;
        d->s2[size_t(c)] = z2;
    }
    return Ok;
}

int ParametricEq::setParam(int index, float value)
{
    if (index < 0 || index > 2 || !std::isfinite(value) || value < kRanges[index].lo ||
        value > kRanges[index].hi)
        return Refused;
    d->param[index].store(value, std::memory_order_relaxed);
    d->touch();
    return Ok;
}

float ParametricEq::getParam(int index) const
{
    if (index < 0 || index > 2)
        return 0.f;
    return d->param[index].load(std::memory_order_relaxed);
}

int ParametricEq::setType(int type)
{
    d->type.store(type, std::memory_order_relaxed);
    d->touch();
    return Ok;
}

int ParametricEq::getType() const { return d->type.load(std::memory_order_relaxed); }

float ParametricEq::getMagnitudeInDb(float frequency) const
{
    const Coeffs k = d->current();
    if (k.pass)
        return 0.f;
    const double w = 2 * kPi * double(frequency) / d->fs;
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
    const std::complex<double> h = (k.b0 + k.b1 * z1 + k.b2 * z2) / (1.0 + k.a1 * z1 + k.a2 * z2);
    return float(20.0 * std::log10(std::max(std::abs(h), 1e-12)));
}

int ParametricEq::setBypass(bool on)
{
    d->bypass.store(on, std::memory_order_relaxed);
    return Ok;
}
bool ParametricEq::getBypass() const { return d->bypass.load(std::memory_order_relaxed); }

int ParametricEq::reset()
{
    d->resetPending.store(true, std::memory_order_release);
    return Ok;
}

int ParametricEq::setAddDenormalNoise(bool on)
{
    d->noise.store(on, std::memory_order_relaxed);
    return Ok;
}
bool ParametricEq::getAddDenormalNoise() const { return d->noise.load(std::memory_order_relaxed); }

float ParametricEq::sampleRate() const { return d->fs; }
int ParametricEq::channels() const { return d->ch; }

} // namespace snd::dsp
