// The gain-control, compressor and limiter processor: its fast level, parameters and
// presets, and the steady states and timing of each mode.

#include "audio/deck/CEffectDynamics.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

using dj::audio::CEffectDynamics;

namespace {

constexpr float kRate = 44100.0f;

using Frames = std::vector<std::array<float, 2>>;

Frames constant(int n, float l, float r) { return Frames(size_t(n), {l, r}); }

Frames square(int n, int halfPeriod, float amplitude)
{
    Frames f{size_t(n)};
    for (int i = 0; i < n; ++i) {
        const float v = (i / halfPeriod) % 2 ? -amplitude : amplitude;
        f[size_t(i)] = {v, v};
    }
    return f;
}

Frames sine(int n, double freq, float amplitude)
{
    Frames f{size_t(n)};
    for (int i = 0; i < n; ++i) {
        const float v = amplitude * float(std::sin(2 * M_PI * freq * i / kRate));
        f[size_t(i)] = {v, v};
    }
    return f;
}

void run(CEffectDynamics& d, Frames& f, int block = 512)
{
    for (size_t done = 0; done < f.size(); done += size_t(block)) {
        const int n = int(std::min<size_t>(size_t(block), f.size() - done));
        d.process(reinterpret_cast<float(*)[2]>(f[done].data()), n, 0.0f);
    }
}

float peak(const Frames& f, size_t from)
{
    float p = 0;
    for (size_t i = from; i < f.size(); ++i)
        p = std::max({p, std::fabs(f[i][0]), std::fabs(f[i][1])});
    return p;
}

double db(double x) { return 20 * std::log10(x); }

} // namespace

TEST(DynamicsLevel, FastLogarithmAndLinearValue)
{
    struct Case {
        float value, dB, tolerance;
    } cases[] = {{1.0f, 0.0f, 1e-5f}, {2.0f, 6.04f, 0.01f}, {0.5f, -6.04f, 0.01f},
                 {0.1f, -20.0f, 0.1f}, {0.001f, -60.0f, 0.3f}, {0.0f, -766.8f, 0.1f}};
    // log2(10) taken as 3.3125 puts an octave at 6.04 dB.
    for (const Case& c : cases)
        EXPECT_NEAR(CEffectDynamics::fastDb(c.value), c.dB, c.tolerance) << c.value;
    EXPECT_FLOAT_EQ(CEffectDynamics::linear(-20.0f), 0.1f);
    EXPECT_FLOAT_EQ(CEffectDynamics::linear(0.0f), 1.0f);
    EXPECT_EQ(CEffectDynamics::linear(-318.8f), 0.0f);
    EXPECT_GT(CEffectDynamics::linear(-318.7f), 0.0f);
}

TEST(DynamicsParams, PresetsAndSettersFollowTheirTable)
{
    CEffectDynamics d(nullptr, kRate);
    // A new processor is the stopped AGC preset.
    EXPECT_FALSE(d.isRunning());
    EXPECT_TRUE(d.agcMode());
    EXPECT_FLOAT_EQ(d.inputGain(), 1.9952623f);
    EXPECT_EQ(d.threshold(), -42.0f);
    EXPECT_EQ(d.attack(), 5000.0f);
    EXPECT_EQ(d.release(), 35000.0f);
    EXPECT_EQ(d.targetLevel(), -12.0f);
    EXPECT_EQ(d.value7(), 15.0f);

    d.setparam(0, 1);
    EXPECT_FALSE(d.agcMode());
    EXPECT_FALSE(d.limiterMode());
    EXPECT_EQ(d.inputGain(), 1.0f);
    EXPECT_EQ(d.threshold(), -9.0f);
    EXPECT_EQ(d.ratio(), 9.0f);
    EXPECT_EQ(d.attack(), 1.0f);
    EXPECT_EQ(d.release(), 300.0f);
    EXPECT_NEAR(d.makeup(), 2.5118864f, 1e-5f);

    // Threshold and ratio recompute the makeup outside AGC mode: x = -thr/ratio + thr.
    d.setparam(4, -20);
    d.setparam(5, 2);
    EXPECT_NEAR(d.makeup(), std::pow(10.0f, 10.0f / 20.0f), 1e-4f);

    d.setparam(0, 2);
    EXPECT_TRUE(d.limiterMode());
    EXPECT_EQ(d.threshold(), -1.5f);
    EXPECT_EQ(d.ratio(), 500.0f);
    EXPECT_FLOAT_EQ(d.attack(), 0.3f);
    EXPECT_EQ(d.release(), 100.0f);
    EXPECT_EQ(d.makeup(), 1.0f);

    // Unknown presets and ids change nothing; a very low input gain is exactly 0.
    d.setparam(0, 3);
    d.setparam(8, 77);
    d.setparam(-1, 77);
    EXPECT_TRUE(d.limiterMode());
    EXPECT_EQ(d.threshold(), -1.5f);
    d.setparam(3, -400);
    EXPECT_EQ(d.inputGain(), 0.0f);
    d.setparam(3, -6);
    EXPECT_NEAR(d.inputGain(), 0.501187f, 1e-5f);
    d.setparam(7, 3);
    EXPECT_EQ(d.value7(), 3.0f);

    // In AGC mode the makeup is left alone.
    d.setparam(0, 0);
    const float makeup = d.makeup();
    d.setparam(4, -30);
    EXPECT_EQ(d.makeup(), makeup);
}

TEST(DynamicsProcess, PassesUntouchedUnlessRunning)
{
    CEffectDynamics d(nullptr, kRate);
    Frames f = sine(1000, 440, 0.9f), in = f;
    run(d, f);
    EXPECT_EQ(f, in);
    d.start();
    run(d, f);
    EXPECT_NE(f, in);
    d.stop();
    f = in;
    run(d, f);
    EXPECT_EQ(f, in);
    d.start();
    d.process(reinterpret_cast<float(*)[2]>(f[0].data()), 0, 0.0f);
    d.process(reinterpret_cast<float(*)[2]>(f[0].data()), -5, 0.0f);
    EXPECT_EQ(f, in);
}

// The compressor preset on a full-scale square: 8 dB of gain reduction, cancelled by the
// makeup of 2.5118864, so the output settles at 0 dB.
TEST(DynamicsProcess, CompressorOnAFullScaleSquareSettlesAtZeroDb)
{
    CEffectDynamics d(nullptr, kRate);
    d.start();
    d.setparam(0, 1);
    Frames f = square(int(kRate), 100, 1.0f);
    run(d, f);
    EXPECT_NEAR(d.currentGain(), std::pow(10.0, -8.0 / 20.0), 1e-3);
    EXPECT_NEAR(db(peak(f, size_t(kRate / 2))), 0.0, 0.02);
    // A quieter square below the threshold passes at the makeup gain.
    Frames quiet = square(int(kRate), 100, 0.1f);
    run(d, quiet);
    EXPECT_NEAR(d.currentGain(), 1.0, 1e-6);
    EXPECT_NEAR(peak(quiet, size_t(kRate / 2)), 0.1f * d.makeup(), 1e-4);
}

// The limiter holds a loud sine near its threshold of -1.5 dB, and its gain falls from
// the frame that sits 12 frames before a peak.
TEST(DynamicsProcess, LimiterHoldsItsCeilingAndLooksTwelveFramesAhead)
{
    for (float gainDb : {0.0f, 6.0f, 12.0f}) {
        CEffectDynamics d(nullptr, kRate);
        d.start();
        d.setparam(0, 2);
        d.setparam(3, int(gainDb));
        Frames f = sine(int(kRate), 1000, 1.0f);
        run(d, f);
        const double p = db(peak(f, size_t(kRate / 2)));
        // (within the error of the fast logarithm)
        EXPECT_LE(p, -1.5 + 0.25) << gainDb;
        EXPECT_GE(p, -1.5 - 0.3) << gainDb;
    }

    CEffectDynamics d(nullptr, kRate);
    d.start();
    d.setparam(0, 2);
    Frames f = constant(100, 0.1f, 0.1f);
    for (size_t i = 50; i < f.size(); ++i)
        f[i] = {0.9f, 0.9f};
    run(d, f, 100);
    EXPECT_EQ(f[37][0], 0.1f) << "13 frames before the step the gain is still 1";
    EXPECT_LT(f[38][0], 0.1f) << "12 frames before, it falls";
    EXPECT_NEAR(db(f[99][0]), -1.5, 0.1);

    // In the last 12 frames of a block the look-ahead stops at the block's last frame.
    CEffectDynamics e(nullptr, kRate);
    e.start();
    e.setparam(0, 2);
    Frames g = constant(40, 0.1f, 0.1f);
    g[39] = {0.9f, 0.9f};
    run(e, g, 40);
    EXPECT_EQ(g[26][0], 0.1f);
    EXPECT_LT(g[27][0], 0.1f);
    EXPECT_LT(g[38][0], g[30][0]);
}

// A falling gain jumps to its target at the first sign change of the left channel
// when the attack is shorter than 5 ms, and glides on otherwise.
TEST(DynamicsProcess, ShortAttackSnapsAtTheZeroCrossing)
{
    for (int attack : {4, 6}) {
        CEffectDynamics d(nullptr, kRate);
        d.start();
        d.setparam(0, 1);
        d.setparam(1, attack);
        Frames first = constant(50, 1.0f, 1.0f);
        run(d, first, 50);
        const double target = d.targetGain();
        EXPECT_GT(d.currentGain(), target * 1.1) << attack;
        Frames flip = constant(1, -1.0f, -1.0f);
        run(d, flip, 1);
        if (attack < 5) {
            EXPECT_EQ(d.currentGain(), d.targetGain());
        } else {
            EXPECT_GT(d.currentGain(), d.targetGain() * 1.05);
        }
    }
}

// AGC: a steady mid level of -30 dB is brought to the target of -12 dB (about +18 dB of
// gain) with the release time; in silence the target holds for four seconds and then
// goes back to 1.
TEST(DynamicsProcess, AgcRaisesQuietInputAndReturnsToUnityAfterFourSeconds)
{
    CEffectDynamics d(nullptr, kRate);
    d.start();
    d.setparam(3, 0);    // no input gain
    d.setparam(2, 100);  // release 100 ms
    d.setparam(1, 20);   // attack 20 ms
    const float level = CEffectDynamics::linear(-30.0f);
    Frames quiet = constant(int(kRate / 20), level, level);
    run(d, quiet);
    EXPECT_LT(db(d.currentGain()), 17.0) << "still rising after 50 ms";
    quiet = constant(int(kRate), level, level);
    run(d, quiet);
    EXPECT_NEAR(db(d.currentGain()), 18.0, 0.2);
    EXPECT_NEAR(db(quiet.back()[0]), -12.0, 0.2);

    // The envelope dies away within a few frames; the target it last gave stays.
    Frames silence = constant(int(4 * kRate) - 10, 0.0f, 0.0f);
    run(d, silence);
    const double held = d.targetGain();
    EXPECT_GT(held, 7.9);
    EXPECT_EQ(d.currentGain(), held);
    Frames more = constant(int(kRate / 10), 0.0f, 0.0f);
    run(d, more);
    EXPECT_EQ(d.targetGain(), 1.0);
    EXPECT_EQ(d.currentGain(), 1.0);

    // clear() resets the smoothing without stopping.
    run(d, quiet);
    d.clear();
    EXPECT_EQ(d.currentGain(), 1.0);
    EXPECT_EQ(d.envelope(), 0.0f);
    EXPECT_TRUE(d.isRunning());
}

// With an input gain of 0 the output is silence, never a NaN, whatever the mode.
TEST(DynamicsProcess, ZeroInputGainGivesSilence)
{
    for (int preset : {0, 1, 2}) {
        CEffectDynamics d(nullptr, kRate);
        d.start();
        d.setparam(0, preset);
        d.setparam(3, -400);
        Frames f = sine(4096, 300, 1.0f);
        run(d, f);
        for (const auto& fr : f)
            ASSERT_EQ(fr[0], 0.0f) << preset;
    }
}
