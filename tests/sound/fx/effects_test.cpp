// What each time-based effect does to simple signals.

#include "fx_support.h"

#include <gtest/gtest.h>

using namespace snd::fx;

namespace {
constexpr int Rate = 44100;

// Samples are interleaved, so frame 0 is simply the first `channels` values; frames must be at
// least 1.
std::vector<float> impulse(int frames, int channels)
{
    std::vector<float> v(std::size_t(frames) * channels, 0.0f);
    for (int c = 0; c < channels; ++c)
        v[std::size_t(c)] = 1.0f;
    return v;
}
} // namespace

// The delay counts frames, so the first stereo repeat is at index 3000 * 2. It has the level 0.5,
// and each later one is multiplied by the feedback again: 0.125 at frame 6000, 0.03125 at 9000.
// Blocks of 100 frames make the effect carry the repeats across many process() calls.
TEST(Echo, RepeatsAtTheDelayInFramesScaledByLevelAndFeedback)
{
    auto fx = create(Type::Echo, Rate, 2);
    ASSERT_TRUE(fx->setParams(EchoParams{3000, 0.5f, 0.25f, AllChannels}));
    std::vector<float> v = impulse(10000, 2);
    fxt::processAll(*fx, v, 2, 100);
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_FLOAT_EQ(v[0 + ch], 1.0f);
        EXPECT_FLOAT_EQ(v[3000 * 2 + ch], 0.5f);
        EXPECT_FLOAT_EQ(v[6000 * 2 + ch], 0.5f * 0.25f);
        EXPECT_FLOAT_EQ(v[9000 * 2 + ch], 0.5f * 0.25f * 0.25f);
        // A delay one frame off, or smeared over neighbouring frames, fails here.
        EXPECT_FLOAT_EQ(v[2999 * 2 + ch], 0.0f);
        EXPECT_FLOAT_EQ(v[3001 * 2 + ch], 0.0f);
    }
}

TEST(Echo, DelayBeyondTheLineIsHeldAtItsEnd)
{
    auto fx = create(Type::Echo, Rate, 1);
    auto* echo = dynamic_cast<Echo*>(fx.get());
    ASSERT_TRUE(echo);
    ASSERT_TRUE(fx->setParams(EchoParams{1 << 30, 1.0f, 0.0f, AllChannels}));
    // Only the delay in use is held; the record still reads back as written.
    EXPECT_EQ(getAs<EchoParams>(*fx).delay, 1 << 30);
    const int d = echo->maxDelay();
    // Ten frames more than the delay, so that index d exists.
    std::vector<float> v = impulse(d + 10, 1);
    fxt::processAll(*fx, v, 1, 512);
    EXPECT_FLOAT_EQ(v[std::size_t(d)], 1.0f);
}

TEST(Effects, NeutralSettingsLeaveTheSignalAlone)
{
    // Each effect at a setting that should do nothing, after its glides settle.
    struct Case { const char* name; Type type; Params params; double tolerance; };
    // A tolerance of 0.0 demands equal samples; the compressor rows leave 1e-6 for rounding. In
    // the second of those, noise within 0.7 stays below the 0 dB threshold, so the ratio of 5 has
    // nothing to act on.
    const Case cases[] = {
        {"echo level 0", Type::Echo, EchoParams{5000, 0.0f, 0.5f, AllChannels}, 0.0},
        {"flanger dry", Type::Flanger, FlangerParams{0.0035f, 0.0f, 0.0f, AllChannels}, 0.0},
        {"reverb level 0", Type::Reverb, ReverbParams{4000, 0.0f, 0.8f, 0.3f, AllChannels}, 0.0},
        {"chorus dry", Type::Chorus, ChorusParams{1.0f, 0.0f, 0.0f, 1, 5, 1, AllChannels}, 0.0},
        {"compressor ratio 1", Type::Compressor, CompressorParams{-24, 1, 10, 200, 0, AllChannels}, 1e-6},
        {"compressor above peak", Type::Compressor, CompressorParams{0, 5, 10, 200, 0, AllChannels}, 1e-6},
        {"rotate standing", Type::Rotate, RotateParams{0.0f, AllChannels}, 0.0},
        {"auto-wah dry", Type::AutoWah, AutoWahParams{1, 200, 4, 1, 0, 2.5f, AllChannels}, 0.0},
    };
    for (const Case& c : cases) {
        auto fx = create(c.type, Rate, 2);
        ASSERT_TRUE(fx->setParams(c.params)) << c.name;
        const std::vector<float> in = fxt::noise(20000, 2, 0.7f, 3);
        std::vector<float> out = in;
        fxt::processAll(*fx, out, 2, 256);
        double worst = 0;
        // Compared from the first sample on, so a glide at the start would count too.
        for (std::size_t i = 0; i < in.size(); ++i)
            worst = std::max(worst, double(std::fabs(in[i] - out[i])));
        EXPECT_LE(worst, c.tolerance) << c.name;
    }
}

TEST(Compressor, SteadyLevelAboveThresholdIsReducedByTheRatio)
{
    struct Case { float threshold, ratio, makeup; double inDb, wantDb; };
    // The excess over the threshold is divided by the ratio: 0 dB in is 12 dB over -12, which
    // leaves 3 and gives -9 dB. In the second row 18 dB over becomes 9, giving -15 dB.
    const Case cases[] = {
        {-12, 4, 0, 0, -12 + 12 / 4.0},
        {-24, 2, 0, -6, -24 + 18 / 2.0},
        {-24, 5, 6, -30, -30 + 6},   // below the threshold only the make-up gain acts
    };
    for (const Case& c : cases) {
        auto fx = create(Type::Compressor, Rate, 2);
        ASSERT_TRUE(fx->setParams(CompressorParams{c.threshold, c.ratio, 1, 50, c.makeup, AllChannels}));
        // A square wave keeps the peak detector steady, so the gain is exact.
        const float amp = float(std::pow(10.0, c.inDb / 20));
        std::vector<float> v(Rate * 2 * 2);
        // i / 2 is the frame, and the sign flips every 50 frames. Every sample has magnitude amp,
        // so RMS equals peak and the measured level compares directly with wantDb.
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = ((i / 2 / 50) % 2) ? amp : -amp;
        fxt::processAll(*fx, v, 2, 512);
        // Only the last of the two seconds is measured, leaving the first for the gain to settle.
        const double outDb = 20 * std::log10(fxt::rms(v, 2, 1, Rate, 2 * Rate));
        EXPECT_NEAR(outDb, c.wantDb, 0.1) << c.threshold << " " << c.ratio;
    }
}

TEST(Reverb, ImpulseLeavesADecayingTailNoLongerThanTheDecayAllows)
{
    auto fx = create(Type::Reverb, Rate, 2);
    ASSERT_TRUE(fx->setParams(ReverbParams{4000, 0.5f, 0.7f, 0.3f, AllChannels}));
    std::vector<float> v = impulse(Rate * 4, 2);
    fxt::processAll(*fx, v, 2, 512);
    // Starting at frame 2000 leaves out the impulse itself. The last second must lie at least 60
    // dB (a factor of 1e-3) below this window.
    const double early = fxt::rms(v, 2, 0, 2000, Rate / 2);
    const double late = fxt::rms(v, 2, 0, 3 * Rate, 4 * Rate);
    EXPECT_GT(early, 1e-3);
    EXPECT_LT(late, early * 1e-3);
    // The two channels of a pair differ (spread), so the tail is wide.
    double diff = 0;
    // Both channels got the same impulse, so a difference here comes from the effect.
    for (int i = 2000; i < Rate / 2; ++i)
        diff += std::fabs(v[std::size_t(i) * 2] - v[std::size_t(i) * 2 + 1]);
    EXPECT_GT(diff, 1e-3);
}

TEST(Rotate, PairTradesPlacesAtConstantPower)
{
    auto fx = create(Type::Rotate, Rate, 2);
    ASSERT_TRUE(fx->setParams(RotateParams{1.0f, AllChannels}));
    std::vector<float> v(std::size_t(Rate) * 2);
    for (int i = 0; i < Rate; ++i)
        v[std::size_t(i) * 2] = 1.0f;   // everything on the left
    fxt::processAll(*fx, v, 2, 128);
    for (int i = 0; i < Rate; i += 441)
        EXPECT_NEAR(v[std::size_t(i) * 2] * v[std::size_t(i) * 2] + v[std::size_t(i) * 2 + 1] * v[std::size_t(i) * 2 + 1],
                    1.0, 1e-5);
    // The sum of squares above hides the sign; this also checks that the signal arrives with its
    // polarity kept.
    EXPECT_NEAR(v[std::size_t(Rate / 2) * 2 + 1], 1.0, 1e-3) << "half a turn later it is on the right";
    EXPECT_NEAR(v[std::size_t(Rate / 2) * 2], 0.0, 1e-3);
}

TEST(AutoWah, StandingSweepIsABandPassAtItsFrequency)
{
    auto fx = create(Type::AutoWah, Rate, 1);
    ASSERT_TRUE(fx->setParams(AutoWahParams{0, 1000, 0, 0, 1, 4, AllChannels}));
    EXPECT_NEAR(fxt::measureGainDb(*fx, 1000, Rate), 0.0, 0.1);
    // 125 and 8000 Hz lie three octaves below and above the centre.
    EXPECT_LT(fxt::measureGainDb(*fx, 125, Rate), -20);
    EXPECT_LT(fxt::measureGainDb(*fx, 8000, Rate), -20);
}

TEST(Flanger, SweepMakesAMovingComb)
{
    // A steady sine through the flanger changes level as the delay sweeps past it.
    auto fx = create(Type::Flanger, Rate, 1);
    ASSERT_TRUE(fx->setParams(FlangerParams{0.004f, 0.5f, 0.0f, AllChannels}));
    std::vector<float> v = fxt::sine(3000, Rate, Rate * 2, 1);
    fxt::processAll(*fx, v, 1);
    double lo = 1, hi = 0;
    // 441 frames hold exactly 30 periods of 3 kHz, so the RMS does not ripple with phase. The
    // input's RMS is about 0.354: hi must come near it, and lo must show a deep cancellation.
    for (int b = 0; b < 2 * Rate / 441; ++b) {
        const double r = fxt::rms(v, 1, 0, b * 441, b * 441 + 441);
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    EXPECT_GT(hi, 0.3);
    EXPECT_LT(lo, 0.1);
}

TEST(Chorus, WetSignalIsTheInputDelayedWithinTheSweep)
{
    // rate 0: the delay rests at the middle of the sweep (3 ms here).
    auto fx = create(Type::Chorus, Rate, 1);
    ASSERT_TRUE(fx->setParams(ChorusParams{0, 1, 0, 2, 4, 0, AllChannels}));
    std::vector<float> v = impulse(2000, 1);
    fxt::processAll(*fx, v, 1);
    // With no dry part, the largest sample is the delayed copy. 3 ms is 132.3 frames, so the peak
    // may land on a neighbouring whole frame.
    const int at = int(std::max_element(v.begin(), v.end()) - v.begin());
    EXPECT_NEAR(at, 0.003 * Rate, 1.5);
}
