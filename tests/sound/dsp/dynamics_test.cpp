#include "sound/dsp/dynamics.h"
#include "signals_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using snd::dsp::Dynamics;
using namespace dsptest;

namespace {

constexpr float kRate = 44100.f;

std::unique_ptr<Dynamics> make(int mode, float thr, float ratio, int channels = 1)
{
    std::unique_ptr<Dynamics> d;
    EXPECT_EQ(Dynamics::create(d, kRate, channels), 0);
    EXPECT_EQ(d->setMode(mode), 0);
    EXPECT_EQ(d->setParam(Dynamics::Threshold, thr), 0);
    EXPECT_EQ(d->setParam(Dynamics::Ratio, ratio), 0);
    return d;
}

// Runs planar channels through in 512-frame blocks, in place.
void run(Dynamics& d, std::vector<std::vector<float>>& ch, const std::vector<std::vector<float>>* det = nullptr)
{
    const size_t n = ch[0].size();
    for (size_t at = 0; at < n; at += 512) {
        const int frames = int(std::min<size_t>(512, n - at));
        std::vector<float*> p;
        std::vector<const float*> q;
        for (auto& c : ch)
            p.push_back(c.data() + at);
        if (det)
            for (auto& c : *det)
                q.push_back(c.data() + at);
        ASSERT_EQ(d.process(p.data(), det ? q.data() : nullptr, p.data(), frames), 0);
    }
}

double tailPeakDb(const std::vector<float>& x, double seconds = 0.2)
{
    const int64_t n = int64_t(seconds * kRate);
    return dB(peak(x.data() + x.size() - size_t(n), n));
}

} // namespace

// The steady-state curve of each mode, for a tone at a steady level.
TEST(Dynamics, StaticCurvesOfTheFourModes)
{
    struct Case { int mode; float thr, ratio, post, inDb, outDb, tol; } cases[] = {
        {Dynamics::Compressor, -20, 4, 0, -8, -17, 0.5},
        {Dynamics::Compressor, -20, 4, 6, -8, -11, 0.5},
        {Dynamics::Compressor, -20, 4, 0, -30, -30, 0.1},
        {Dynamics::Limiter, -10, 2, 0, -2, -10, 0.5},
        {Dynamics::Limiter, -10, 2, 0, -14, -14, 0.1},
        {Dynamics::Expander, -30, 2, 0, -40, -50, 0.7},
        {Dynamics::Expander, -30, 2, 0, -20, -20, 0.1},
        {Dynamics::NoiseGate, -30, 1, 0, -40, -200, 0},
        {Dynamics::NoiseGate, -30, 1, 0, -20, -20, 0.1},
    };
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " in " << c.inDb << " post " << c.post);
        auto d = make(c.mode, c.thr, c.ratio);
        ASSERT_EQ(d->setParam(Dynamics::PostGain, c.post), 0);
        std::vector<std::vector<float>> x{sine(1000, 1.5, kRate, std::pow(10.0, c.inDb / 20.0))};
        run(*d, x);
        if (c.outDb < -150)
            EXPECT_LT(tailPeakDb(x[0]), -100.0);
        else
            EXPECT_NEAR(tailPeakDb(x[0]), c.outDb, c.tol);
    }
}

// The gain moves with the attack time when the level jumps over the threshold, and
// with the release time when it falls back.
TEST(Dynamics, AttackAndReleaseTimes)
{
    auto d = make(Dynamics::Limiter, -10, 1);
    d->setParam(Dynamics::Attack, 0.01f);
    d->setParam(Dynamics::Release, 0.1f);
    std::vector<std::vector<float>> quiet{std::vector<float>(4410, 0.01f)};
    run(*d, quiet);
    EXPECT_NEAR(d->currentGainDb(0), 0.f, 0.01);
    // full scale for one attack time: 63 % of the 10 dB reduction
    std::vector<std::vector<float>> loud{std::vector<float>(441, 1.f)};
    run(*d, loud);
    EXPECT_NEAR(d->currentGainDb(0), -10.f * (1 - std::exp(-1.f)), 0.4);
    std::vector<std::vector<float>> settle{std::vector<float>(44100, 1.f)};
    run(*d, settle);
    EXPECT_NEAR(d->currentGainDb(0), -10.f, 0.05);
    // quiet again: after one release time (plus the detector's short fall) the gain is
    // back by about 63 %
    std::vector<std::vector<float>> back{std::vector<float>(size_t(0.1 * kRate + 0.02 * kRate), 0.01f)};
    run(*d, back);
    EXPECT_GT(d->currentGainDb(0), -10.f * std::exp(-1.f) - 1.5f);
    EXPECT_LT(d->currentGainDb(0), -10.f * std::exp(-1.f) + 1.5f);
}

// With look-ahead the audio is delayed by that time and the gain is down before the
// peak arrives: no sample passes far above the threshold.
TEST(Dynamics, LookAheadCatchesTheEdge)
{
    for (float la : {0.f, 0.005f}) {
        auto d = make(Dynamics::Limiter, -12, 1);
        d->setParam(Dynamics::Attack, 0.001f);
        d->setParam(Dynamics::LookAhead, la);
        std::vector<float> x(size_t(0.5 * kRate), 0.f);
        x[100] = 0.1f; // an impulse below the threshold shows the delay
        for (size_t i = size_t(0.2 * kRate); i < x.size(); ++i)
            x[i] = float(0.9 * std::sin(2 * M_PI * 500 * double(i) / kRate));
        std::vector<std::vector<float>> y{x};
        run(*d, y);
        const size_t delay = size_t(std::lround(double(la) * kRate));
        EXPECT_EQ(y[0][100 + delay], 0.1f) << "delay " << delay;
        double overshoot = dB(peak(y[0].data() + size_t(0.2 * kRate), int64_t(0.05 * kRate)));
        if (la > 0)
            EXPECT_LT(overshoot, -12 + 1.0);
        else
            EXPECT_GT(overshoot, -12 + 3.0); // without look-ahead the first peaks pass
    }
}

TEST(Dynamics, ChannelLinkAndDetectorInput)
{
    auto loudLeft = [] {
        return std::vector<std::vector<float>>{sine(1000, 1.0, kRate, 1.0), sine(1000, 1.0, kRate, 0.1)};
    };
    for (bool linked : {false, true}) {
        auto d = make(Dynamics::Limiter, -20, 1, 2);
        d->setChannelLink(linked);
        EXPECT_EQ(d->getChannelLink(), linked);
        auto x = loudLeft();
        run(*d, x);
        EXPECT_NEAR(tailPeakDb(x[0]), -20, 0.5);
        // the quiet right channel (-20 dB) is below the threshold on its own; linked,
        // it takes the left channel's 20 dB reduction
        EXPECT_NEAR(tailPeakDb(x[1]), linked ? -40 : -20, 0.5) << linked;
    }
    // a loud detector signal drives the gain of a quiet input
    auto d = make(Dynamics::Compressor, -30, 100, 1);
    std::vector<std::vector<float>> x{sine(440, 1.0, kRate, 0.01)}; // -40 dB
    std::vector<std::vector<float>> det{sine(440, 1.0, kRate, 1.0)};
    run(*d, x, &det);
    EXPECT_NEAR(tailPeakDb(x[0]), -40 - 29.7, 0.7);
}

TEST(Dynamics, PassThroughCasesAndRefusals)
{
    auto src = sine(700, 0.3, kRate, 0.9);
    auto d = make(Dynamics::Limiter, -20, 1);
    d->setBypass(true);
    std::vector<std::vector<float>> x{src};
    run(*d, x);
    EXPECT_EQ(x[0], src);
    d->setBypass(false);
    EXPECT_EQ(d->setMode(7), 0); // unknown mode: audio untouched, success
    EXPECT_EQ(d->getMode(), 7);
    run(*d, x);
    EXPECT_EQ(x[0], src);

    std::unique_ptr<Dynamics> fresh;
    ASSERT_EQ(Dynamics::create(fresh, kRate, 2), 0);
    const float initial[6] = {-6, 2, 0.001f, 0.2f, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(fresh->getParam(i), initial[i]) << i;
    EXPECT_EQ(fresh->getMode(), Dynamics::Compressor);
    EXPECT_FALSE(fresh->getChannelLink());
    struct Bad { int index; float value; } bad[] = {{0, 0.5f}, {0, -121}, {1, 0.5f}, {1, 101}, {2, 0},
                                                    {2, 0.2f}, {3, 0.0005f}, {3, 5}, {4, 81}, {4, -81},
                                                    {5, -0.001f}, {5, 0.02f}, {6, 0}, {1, NAN}};
    for (auto b : bad)
        EXPECT_EQ(fresh->setParam(b.index, b.value), 2) << b.index << " " << b.value;
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(fresh->getParam(i), initial[i]) << i;
    EXPECT_EQ(fresh->setParam(0, -120), 0);
    EXPECT_EQ(fresh->setParam(0, 0), 0);

    std::unique_ptr<Dynamics> none;
    EXPECT_EQ(Dynamics::create(none, kRate, 0), 2);
    float* p[2] = {x[0].data(), nullptr};
    EXPECT_EQ(fresh->process(p, nullptr, p, 64), 2);
    float* q[2] = {x[0].data(), x[0].data()};
    EXPECT_EQ(fresh->process(q, nullptr, q, 0), 2);
    EXPECT_EQ(fresh->process(nullptr, nullptr, q, 64), 2);
    // reset clears the running gain
    auto e = make(Dynamics::Limiter, -20, 1);
    std::vector<std::vector<float>> loud{std::vector<float>(4410, 1.f)};
    run(*e, loud);
    EXPECT_LT(e->currentGainDb(0), -10.f);
    e->reset();
    std::vector<std::vector<float>> silent{std::vector<float>(16, 0.f)};
    run(*e, silent);
    EXPECT_NEAR(e->currentGainDb(0), 0.f, 0.01);
}
