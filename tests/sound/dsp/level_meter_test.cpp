/*
 * Feeds known signals to a level meter in peak programme mode and compares the levels it writes,
 * one per input sample. The helpers build a meter, interleave a mono signal into channels and push
 * it through in blocks; a meter keeps its state between calls, so a test can play a signal first
 * and silence afterwards. Return codes are checked too: 0 for success, 2 for refused arguments.
 */
#include "sound/dsp/level_meter.h"
#include "signals_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using snd::dsp::LevelMeter;
using namespace dsptest;

namespace {

constexpr float kRate = 44100.f;

std::unique_ptr<LevelMeter> meter(int channels = 2)
{
    std::unique_ptr<LevelMeter> m;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so do
    // not compile in a function that returns one.
    EXPECT_EQ(LevelMeter::create(m, kRate, channels, LevelMeter::PeakProgramme), 0);
    m->reset(true);
    m->setAddDenormalNoise(true);
    m->setOutputInDb(false);
    return m;
}

// Interleaves a mono signal into `channels` channels, channel c scaled by gains[c].
std::vector<float> interleave(const std::vector<float>& mono, std::vector<float> gains)
{
    std::vector<float> out(mono.size() * gains.size());
    for (size_t i = 0; i < mono.size(); ++i)
        for (size_t c = 0; c < gains.size(); ++c)
            out[i * gains.size() + c] = mono[i] * gains[c];
    return out;
}

std::vector<float> run(LevelMeter& m, const std::vector<float>& inter)
{
    const int ch = m.channels();
    std::vector<float> out(inter.size());
    // in blocks of 512 frames, as the split's DSP receives them
    for (size_t at = 0; at < inter.size(); at += size_t(512 * ch)) {
        // `at` counts samples, not frames, hence the division by the channel count. The last block
        // may be short: 4410 mono samples make eight blocks of 512 and one of 314.
        int frames = int(std::min<size_t>(512, (inter.size() - at) / size_t(ch)));
        EXPECT_EQ(m.process(inter.data() + at, out.data() + at, frames), 0);
    }
    return out;
}

} // namespace

TEST(LevelMeter, BallisticsOfAPeakProgrammeMeter)
{
    // steady tone: the level sits at the tone's peak, per channel
    auto m = meter();
    auto tone = interleave(sine(1000, 0.3, kRate, 0.5), {1.f, 0.25f});
    auto lv = run(*m, tone);
    // Index of the first channel in the last stereo frame; the second channel follows it. The
    // second gain of 0.25 turns the 0.5 peak into 0.125.
    const size_t last = lv.size() - 2;
    EXPECT_NEAR(lv[last], 0.5, 0.5 * 0.06);
    EXPECT_NEAR(lv[last + 1], 0.125, 0.125 * 0.06);

    // a 5 ms burst reads about 2 dB below its level
    auto m2 = meter(1);
    std::vector<float> burst(size_t(0.005 * kRate), 1.f);
    auto lb = run(*m2, burst);
    EXPECT_NEAR(dB(lb.back()), -2.0, 0.3);

    // after the signal stops, 20 dB down in 1.7 s
    auto m3 = meter(1);
    m3->setOutputInDb(true);
    std::vector<float> held(size_t(0.2 * kRate), 1.f);
    held.resize(held.size() + size_t(1.7 * kRate), 0.f);
    auto lf = run(*m3, held);
    // Last sample of the held part: 0.2 s is 8820 samples, so index 8819. The fall is measured
    // from here to the end of the 74970 zeros.
    const size_t stop = size_t(0.2 * kRate) - 1;
    EXPECT_NEAR(lf[stop], 0.0, 0.05);
    EXPECT_NEAR(lf.back() - lf[stop], -20.0, 0.3);
}

TEST(LevelMeter, ResetSilenceAndBadArguments)
{
    auto m = meter(2);
    run(*m, interleave(sine(200, 0.1, kRate, 0.9), {1.f, 1.f}));
    m->reset(true);
    std::vector<float> zeros(2 * 64, 0.f), out(2 * 64, -1.f);
    ASSERT_EQ(m->process(zeros.data(), out.data(), 64), 0);
    for (float v : out)
        EXPECT_LT(v, 1e-9f);
    m->setOutputInDb(true);
    ASSERT_EQ(m->process(zeros.data(), out.data(), 64), 0);
    // Exact equality: silence reads as the fixed floor, not as minus infinity.
    for (float v : out)
        EXPECT_EQ(v, LevelMeter::kMinDb);

    // minutes of silence leave no denormal numbers behind, with or without the noise
    for (bool noise : {true, false}) {
        auto q = meter(1);
        q->setAddDenormalNoise(noise);
        run(*q, std::vector<float>(4410, 0.8f));
        auto lv = run(*q, std::vector<float>(size_t(kRate * 120), 0.f));
        // A decaying level may end at zero or at a normal number; a subnormal one fails.
        EXPECT_TRUE(lv.back() == 0.f || std::fpclassify(lv.back()) == FP_NORMAL) << noise;
        EXPECT_LT(lv.back(), 1e-9f);
    }

    std::unique_ptr<LevelMeter> bad;
    EXPECT_EQ(LevelMeter::create(bad, kRate, 0), 2);
    EXPECT_EQ(LevelMeter::create(bad, 0.f, 2), 2);
    EXPECT_EQ(LevelMeter::create(bad, kRate, 2, 3), 2);
    EXPECT_EQ(m->process(nullptr, out.data(), 4), 2);
    EXPECT_EQ(m->process(zeros.data(), nullptr, 4), 2);
    EXPECT_EQ(m->process(zeros.data(), out.data(), -1), 2);
    // Zero frames is a successful call here, whereas a negative count is refused.
    EXPECT_EQ(m->process(zeros.data(), out.data(), 0), 0);
}
