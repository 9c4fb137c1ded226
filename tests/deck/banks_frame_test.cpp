// The dry/wet frame around an effect bank, driven directly: the mix at several wetness
// values, a wetness change, a block longer than the buffer and denormal tails.

#include "audio/deck/EffectBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using dj::audio::EffectBankFrame;

namespace {

// One block through the frame: the dry DSP sees `in`, the bank turns it into `processed`.
std::vector<float> runBlock(EffectBankFrame& f, const std::vector<float>& in, const std::vector<float>& processed)
{
    std::vector<float> buf = in;
    EffectBankFrame::DryStreamDSPProc(0, 0, buf.data(), int(buf.size() / 2), 2, &f);
    buf = processed;
    EffectBankFrame::WetStreamDSPProc(0, 0, buf.data(), int(buf.size() / 2), 2, &f);
    return buf;
}

std::vector<float> constant(int frames, float v)
{
    return std::vector<float>(size_t(frames) * 2, v);
}

} // namespace

TEST(EffectBankFrame, DryBufferHoldsOneTenthOfASecondOfStereo)
{
    struct Row { int rate; int floats; };
    for (const Row r : {Row{22050, 8820}, Row{44100, 8820}, Row{48000, 9600}, Row{96000, 19200}})
        EXPECT_EQ(EffectBankFrame(r.rate).size(), r.floats) << r.rate;
}

TEST(EffectBankFrame, MixesDryAndProcessedByTheWetness)
{
    struct Row { float wetness; float expected; };
    // dry 0.2, processed 1.0
    for (const Row r : {Row{0.f, 0.2f}, Row{0.5f, 0.6f}, Row{1.f, 1.0f}}) {
        EffectBankFrame f(44100);
        f.setWetness(r.wetness);
        const auto out = runBlock(f, constant(256, 0.2f), constant(256, 1.0f));
        for (float v : out)
            ASSERT_NEAR(v, r.expected, 1e-6) << "wetness " << r.wetness;
    }
}

// The wetness is read at every frame: a change is heard from the next frame on.
TEST(EffectBankFrame, WetnessChangeTakesEffectAtOnce)
{
    EffectBankFrame f(44100);
    f.setWetness(0.f);
    EXPECT_FLOAT_EQ(runBlock(f, constant(256, 0.f), constant(256, 1.f)).back(), 0.f);
    f.setWetness(1.f);
    const auto out = runBlock(f, constant(1024, 0.f), constant(1024, 1.f));
    EXPECT_FLOAT_EQ(out.front(), 1.f);
    EXPECT_FLOAT_EQ(out.back(), 1.f);
    f.setWetness(0.25f);
    EXPECT_FLOAT_EQ(runBlock(f, constant(16, 0.f), constant(16, 1.f)).front(), 0.25f);
}

// A block longer than the buffer: the buffer's worth is mixed, the rest stays processed,
// and nothing is written beyond the buffer (the frame's size bounds the copy).
TEST(EffectBankFrame, BlockLongerThanTheBufferIsBounded)
{
    EffectBankFrame f(44100);
    f.setWetness(0.f);
    const int frames = 6000; // 12000 floats against 8820
    const auto out = runBlock(f, constant(frames, 0.25f), constant(frames, 1.f));
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    EXPECT_FLOAT_EQ(out[size_t(f.size()) - 1], 0.25f);
    EXPECT_FLOAT_EQ(out[size_t(f.size())], 1.f);
    EXPECT_FLOAT_EQ(out.back(), 1.f);
    // The next ordinary block mixes normally again.
    const auto next = runBlock(f, constant(128, 0.25f), constant(128, 1.f));
    EXPECT_FLOAT_EQ(next.back(), 0.25f);
}

TEST(EffectBankFrame, DenormalTailsEndAtTheMix)
{
    EffectBankFrame f(44100);
    f.setWetness(1.f);
    const auto out = runBlock(f, constant(64, 0.f), constant(64, 1e-39f));
    for (float v : out)
        EXPECT_EQ(v, 0.f);
}
