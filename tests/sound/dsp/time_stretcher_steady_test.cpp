// Steady tones keep a steady pitch through the time stretcher: no warble at the usual
// key-lock tempos, for bass, mid and two-note signals, also after a tempo move and with
// a key shift on top. Pitch is read per period from zero crossings (single tones) and
// per partial by complex demodulation (two tones).
#include "sound/dsp/time_stretcher.h"
#include "signals_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

using snd::dsp::TimeStretcher;
using dsptest::sine;

namespace {

constexpr double kRate = 44100.0;
constexpr int kStep = 128;
constexpr double kSettle = 0.1; // seconds of output left out: the stretcher's start-up
constexpr double kBound = 10.0; // cents

double cents(double f, double ref) { return 1200.0 * std::log2(f / ref); }

// Drives a stretcher as the deck does (ask, feed that many frames, take a step) through
// a list of (stretch, pitch, seconds of output) legs; answers the left channel of the
// last leg.
struct Leg {
    float stretch, pitch;
    double seconds;
};
std::vector<float> render(const std::vector<float>& in, const std::vector<Leg>& legs)
{
    std::unique_ptr<TimeStretcher> ts;
    EXPECT_EQ(TimeStretcher::create(ts, kStep, 2, float(kRate)), 0);
    if (!ts)
        return {};
    std::vector<float> l(kStep), r(kStep), out;
    float* outp[2] = {l.data(), r.data()};
    int64_t used = 0;
    for (size_t k = 0; k < legs.size(); ++k) {
        float pitch = legs[k].pitch;
        EXPECT_EQ(ts->setStretchPitchQFactor(legs[k].stretch, pitch), 0);
        if (k == 0)
            ts->reset();
        out.clear();
        for (int s = 0; s < int(legs[k].seconds * kRate / kStep); ++s) {
            const int need = ts->framesNeeded();
            if (used + need > int64_t(in.size())) {
                ADD_FAILURE() << "input too short";
                return {};
            }
            const float* inp[2] = {in.data() + used, in.data() + used};
            used += need;
            EXPECT_EQ(ts->process(inp, need, outp), 0);
            out.insert(out.end(), l.begin(), l.end());
        }
    }
    EXPECT_EQ(ts->shortfallFrames(), 0);
    return out;
}

// Worst deviation, in cents from `ref`, of the period between successive rising zero
// crossings (interpolated), over the periods after the start-up.
double worstPeriodCents(const std::vector<float>& y, double ref, size_t* periods = nullptr)
{
    std::vector<double> zc;
    for (size_t i = size_t(kSettle * kRate) + 1; i < y.size(); ++i)
        if (y[i - 1] < 0.f && y[i] >= 0.f)
            zc.push_back(double(i - 1) + double(y[i - 1]) / double(y[i - 1] - y[i]));
    double worst = 0;
    for (size_t i = 1; i < zc.size(); ++i) {
        const double c = cents(kRate / (zc[i] - zc[i - 1]), ref);
        if (std::fabs(c) > std::fabs(worst))
            worst = c;
    }
    if (periods)
        *periods = zc.size() > 0 ? zc.size() - 1 : 0;
    return worst;
}

// Worst deviation, in cents, of the instantaneous frequency of the partial near `f0`:
// the signal is shifted down by f0, Hann-weighted over 18 ms (which keeps a partial
// 220 Hz away out) and its phase followed in 64-frame hops.
double worstPartialCents(const std::vector<float>& y, double f0)
{
    constexpr int kWin = 802, kHop = 64;
    std::vector<double> w(kWin);
    for (int i = 0; i < kWin; ++i)
        w[size_t(i)] = 0.5 - 0.5 * std::cos(2.0 * M_PI * (i + 0.5) / kWin);
    auto at = [&](size_t t) {
        std::complex<double> z = 0;
        for (int i = 0; i < kWin; ++i)
            z += w[size_t(i)] * double(y[t + size_t(i)]) *
                 std::polar(1.0, -2.0 * M_PI * f0 * double(t + size_t(i)) / kRate);
        return z;
    };
    double worst = 0;
    size_t t = size_t(kSettle * kRate);
    if (y.size() < t + kWin + kHop)
        return 1e9;
    std::complex<double> prev = at(t);
    for (t += kHop; t + kWin < y.size(); t += kHop) {
        const std::complex<double> z = at(t);
        const double f = f0 + std::arg(z * std::conj(prev)) / (2.0 * M_PI * kHop) * kRate;
        prev = z;
        const double c = cents(f, f0);
        if (std::fabs(c) > std::fabs(worst))
            worst = c;
    }
    return worst;
}

constexpr double kTempos[] = {0.92, 0.96, 1.04, 1.08};

} // namespace

// Key lock at -8 % .. +8 %: a bass note and a 440 Hz tone hold their pitch over every
// period after the start-up. (Phase resets at falsely detected onsets used to make the
// 440 Hz tone jump by several hundred cents every few thousand frames.)
TEST(TimeStretcherSteady, KeyLockedTonesHoldTheirPitchEveryPeriod)
{
    for (double freq : {60.0, 440.0}) {
        const auto in = sine(freq, 6.0, kRate, 0.5);
        for (double tempo : kTempos) {
            SCOPED_TRACE(testing::Message() << freq << " Hz at tempo " << tempo);
            const auto y = render(in, {{float(1.0 / tempo), 1.f, 4.0}});
            size_t periods = 0;
            EXPECT_LT(std::fabs(worstPeriodCents(y, freq, &periods)), kBound);
            EXPECT_GT(periods, size_t(3.5 * freq)); // the tone is there all along
        }
    }
}

// Two notes a fifth apart: each partial keeps its frequency on its own.
TEST(TimeStretcherSteady, KeyLockedFifthKeepsBothPartials)
{
    auto in = sine(440.0, 6.0, kRate, 0.3);
    const auto upper = sine(660.0, 6.0, kRate, 0.3);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] += upper[i];
    for (double tempo : kTempos) {
        SCOPED_TRACE(testing::Message() << "tempo " << tempo);
        const auto y = render(in, {{float(1.0 / tempo), 1.f, 4.0}});
        EXPECT_LT(std::fabs(worstPartialCents(y, 440.0)), kBound);
        EXPECT_LT(std::fabs(worstPartialCents(y, 660.0)), kBound);
    }
}

// A tempo move during playback (no reset) and a key shift on top of a tempo change:
// once the move has settled the tone is steady again at the pitch asked for.
TEST(TimeStretcherSteady, PitchStaysSteadyAfterATempoMoveAndUnderAKeyShift)
{
    const auto in = sine(440.0, 12.0, kRate, 0.5);
    struct Case {
        const char* name;
        std::vector<Leg> legs;
        double expected;
    } cases[] = {
        {"+4 % then -8 %", {{1.f / 1.04f, 1.f, 1.0}, {1.f / 0.92f, 1.f, 3.0}}, 440.0},
        {"-4 % then +8 %", {{1.f / 0.96f, 1.f, 1.0}, {1.f / 1.08f, 1.f, 3.0}}, 440.0},
        {"key +1 at unity tempo", {{1.f, 1.0595f, 3.0}}, 440.0 * 1.0595},
        {"key -1 at unity tempo", {{1.f, 0.9439f, 3.0}}, 440.0 * 0.9439},
        {"key +1 at +8 %", {{1.f / 1.08f, 1.0595f, 3.0}}, 440.0 * 1.0595},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto y = render(in, c.legs);
        EXPECT_LT(std::fabs(worstPeriodCents(y, c.expected)), kBound);
    }
}
