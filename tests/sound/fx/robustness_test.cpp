// Every effect under hostile parameters and inputs: finite output, no denormals,
// refused records, channel selection, reset and the factory's limits.

#include "fx_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace snd::fx;

namespace {

// Drives the sound effects with random, malformed and poisoned input and checks what comes out of
// them. The list of types below feeds the sweep, the channel test, the poison test and the factory
// test, so a type added to it is covered there once randomRecord has a case for it. Each test
// makes its own effects through create and shares none with the others. Buffers are interleaved
// and processed in place, so a test copies its input wherever it needs the original again.
const Type AllTypes[] = {Type::Biquad, Type::LowPass, Type::PeakEq, Type::Echo, Type::Flanger,
                         Type::Reverb, Type::Chorus, Type::AutoWah, Type::Compressor, Type::Rotate};

// A random record for the effect's type, with values well outside the working ranges.
Params randomRecord(Type t, std::mt19937& rng)
{
    // Draws in double and narrows to float. The records below are built with braces, which
    // evaluate their members from left to right, so the draws are taken from rng in a fixed order.
    auto u = [&](double lo, double hi) { return float(std::uniform_real_distribution<double>(lo, hi)(rng)); };
    // About one draw in three gives random channel bits; the others select all channels.
    auto mask = [&]() -> ChannelMask { return rng() % 3 == 0 ? ChannelMask(rng()) : AllChannels; };
    switch (t) {
    case Type::Biquad:
        // Two of the fields are plain zero on about half the draws, so zero is met as well as odd
        // values.
        return BiquadParams{BiquadKind(rng() % 8), u(-100, 40000), u(-60, 60), rng() % 2 ? 0.0f : u(-1, 20),
                            u(-1, 200), rng() % 2 ? 0.0f : u(-1, 20), mask()};
    case Type::LowPass: return LowPassParams{u(-5, 100), u(-100, 50000), mask()};
    case Type::PeakEq:
        return PeakEqParams{int(rng() % 2), u(-100, 40000), u(-1, 20), u(-1, 200), u(-60, 30), mask()};
    // The cast to int has to come before the subtraction, because the generator's result is
    // unsigned and would wrap instead of going below zero. The first field runs from -100 to
    // 29899.
    case Type::Echo: return EchoParams{int(rng() % 30000) - 100, u(-1, 2), u(-1, 2), mask()};
    case Type::Flanger: return FlangerParams{u(-1, 1000), u(-1, 2), u(-1, 2), mask()};
    case Type::Reverb: return ReverbParams{int(rng() % 40000) - 100, u(-1, 2), u(-1, 2), u(-1, 2), mask()};
    case Type::Chorus: return ChorusParams{u(-1, 3), u(-1, 3), u(-2, 2), u(-10, 9000), u(-10, 9000), u(-10, 1000), mask()};
    case Type::AutoWah: return AutoWahParams{u(-1, 100), u(-10, 30000), u(-1, 60), u(-1, 3), u(-1, 5), u(-1, 50), mask()};
    case Type::Compressor: return CompressorParams{u(-100, 30), u(-1, 200), u(-1, 2000), u(-1, 9000), u(-80, 80), mask()};
    case Type::Rotate: return RotateParams{u(-10, 100), mask()};
    }
    // Reached just for a value that has no case above.
    return BiquadParams{};
}

} // namespace

// One generator runs through the whole sweep, so adding a type or a rate shifts the records that
// later ones receive.
TEST(Robustness, RandomParameterSweepsStayFiniteAndDecayWithoutDenormals)
{
    // The test thread keeps the default floating-point mode: the effects must keep their
    // own tails clean.
    std::mt19937 rng(12345);
    for (Type t : AllTypes) {
        for (int rate : {22050, 44100, 96000}) {
            auto fx = create(t, rate, 6);
            ASSERT_TRUE(fx);
            std::vector<float> v = fxt::noise(rate / 4, 6, 1.0f, 99);
            bool finite = true;
            double peak = 0;
            // The effect is kept across the rounds, so a new record meets the state that the one
            // before it left behind.
            for (int round = 0; round < 40; ++round) {
                // Values out of range but finite must be accepted; the next test holds the kinds
                // of record that are refused.
                ASSERT_TRUE(fx->setParams(randomRecord(t, rng)));
                std::vector<float> block = v;
                const int frames = int(block.size() / 6);
                fxt::processAll(*fx, block, 6, 1 + int(rng() % 700));
                finite = finite && fxt::allFinite(block);
                // std::max keeps the old peak when the sample is NaN, since the comparison is then
                // false. The finite flag has to catch that case.
                for (float s : block)
                    peak = std::max(peak, double(std::fabs(s)));
                (void)frames;
            }
            // Gains up to +60 dB at Q 100 are allowed, so only runaway growth fails here.
            EXPECT_TRUE(finite) << int(t) << " at " << rate;
            // +60 dB is a factor of 1000, so the limit leaves another factor of 1000 above that.
            EXPECT_LT(peak, 1e6) << int(t) << " at " << rate;
            // Ten seconds of silence: the tails fade without ever turning subnormal.
            bool subnormal = false;
            for (int s = 0; s < 40; ++s) {
                // A new buffer of zeros for each pass, because the effect writes its tail into it.
                // The last random record stays in force.
                std::vector<float> silence(std::size_t(rate / 4) * 6, 0.0f);
                fxt::processAll(*fx, silence, 6, 256);
                // A sample that is not finite raises the same flag, so a failure here can mean
                // either.
                subnormal = subnormal || fxt::anySubnormal(silence) || !fxt::allFinite(silence);
            }
            EXPECT_FALSE(subnormal) << int(t) << " at " << rate;
        }
    }
}

TEST(Robustness, BadRecordsAreRefusedAndChangeNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The effect is created from type and then handed bad, whose own type may differ.
    struct Case { Type type; Params bad; };
    // Kind 42 lies outside the 0 to 7 that the random sweep draws and expects to be accepted.
    const Case cases[] = {
        {Type::Biquad, BiquadParams{BiquadKind::LowPass, nan, 0, 0, 0.7f, 0, AllChannels}},
        {Type::Biquad, BiquadParams{BiquadKind(42), 100, 0, 0, 0.7f, 0, AllChannels}},
        {Type::Echo, EchoParams{3000, inf, 0.5f, AllChannels}},
        {Type::Chorus, ChorusParams{1, 1, 0, nan, 5, 1, AllChannels}},
        {Type::Compressor, CompressorParams{-12, nan, 10, 100, 0, AllChannels}},
        {Type::Echo, ReverbParams{}},   // another effect's record
        {Type::Rotate, BiquadParams{}},
    };
    for (const Case& c : cases) {
        auto fx = create(c.type, 44100, 2);
        Params before{BiquadParams{}};
        ASSERT_TRUE(fx->getParams(before));
        EXPECT_FALSE(fx->setParams(c.bad)) << int(c.type);
        Params after{BiquadParams{}};
        fx->getParams(after);
        EXPECT_EQ(before.index(), after.index());
        EXPECT_EQ(typeOf(after), c.type);
    }
}

// The effect has four channels and the buffer six: 0 and 1 are selected, 2 and 3 are known to the
// effect but not selected, 4 and 5 lie beyond its maximum.
TEST(Robustness, UnselectedChannelsAndChannelsBeyondTheMaximumPassUntouched)
{
    for (Type t : AllTypes) {
        auto fx = create(t, 44100, 4);
        Params p{BiquadParams{}};
        fx->getParams(p);
        // Select channels 0 and 1 only (rotate needs a pair); give the effect something to do.
        std::visit([](auto& r) { r.channels = channelBit(0) | channelBit(1); }, p);
        // get_if gives null unless p holds that record, so at most one of these four changes
        // applies; the other types keep their default values.
        if (auto* b = std::get_if<BiquadParams>(&p))
            b->centreHz = 300;
        if (auto* e = std::get_if<PeakEqParams>(&p))
            e->gainDb = -12;
        if (auto* r = std::get_if<LowPassParams>(&p))
            r->cutoffHz = 300;
        if (auto* c = std::get_if<CompressorParams>(&p))
            c->thresholdDb = -20, c->ratio = 4;
        ASSERT_TRUE(fx->setParams(p));
        const std::vector<float> in = fxt::noise(8000, 6, 0.8f, 5);
        std::vector<float> out = in;
        fxt::processAll(*fx, out, 6, 300);
        bool changed01 = false, changedOthers = false;
        for (std::size_t i = 0; i < in.size(); ++i) {
            // Untouched means equal samples, with no tolerance, so even a multiplication that
            // rounds would show.
            const bool diff = in[i] != out[i];
            // The remainder is the channel: sample 13 belongs to channel 1, sample 14 to channel
            // 2.
            if (i % 6 < 2)
                changed01 = changed01 || diff;
            else
                changedOthers = changedOthers || diff;
        }
        EXPECT_TRUE(changed01) << int(t);
        EXPECT_FALSE(changedOthers) << int(t);
    }
}

TEST(Robustness, ResetClearsTheTail)
{
    for (Type t : {Type::Echo, Type::Reverb, Type::Chorus, Type::Flanger, Type::Biquad}) {
        auto fx = create(t, 44100, 2);
        std::vector<float> loud = fxt::noise(20000, 2, 1.0f, 11);
        fxt::processAll(*fx, loud, 2);
        // Requested between two runs, so the first sample of silence must already be free of the
        // noise.
        fx->requestReset();
        std::vector<float> silence(2000 * 2, 0.0f);
        fxt::processAll(*fx, silence, 2);
        EXPECT_TRUE(std::all_of(silence.begin(), silence.end(), [](float s) { return s == 0.0f; })) << int(t);
    }
}

// An effect whose state is no longer a number (a damaged file's samples, a filter driven
// beyond its limits) starts again from silence: the block that poisoned it gives silence
// where it held no number, and what follows is finite and sounds as a fresh effect's does.
TEST(Robustness, AnEffectWhoseStateIsNoLongerFiniteStartsAgain)
{
    const float poisons[] = {std::nanf(""), INFINITY, -INFINITY};
    for (Type t : AllTypes) {
        for (float poison : poisons) {
            SCOPED_TRACE(testing::Message() << int(t) << " " << poison);
            // The second effect never sees the poisoned block and serves as the reference for what
            // follows it.
            auto fx = create(t, 44100, 2), fresh = create(t, 44100, 2);
            ASSERT_TRUE(fx && fresh);
            // Noise with level changes, the channels apart; the poison in the first block.
            std::vector<float> sound = fxt::noise(44100, 2, 0.6f, 21);
            // i / 2 is the frame, and the level changes every 4410 frames, a tenth of a second:
            // frames 0 to 4409 at full level, 4410 to 8819 at a fifth, then full again.
            for (size_t i = 0; i < sound.size(); ++i)
                sound[i] *= ((i / 2) / 4410) % 2 ? 0.2f : 1.0f;
            std::vector<float> first(sound.begin(), sound.begin() + 2 * 256);
            // The odd step reaches both channels: sample 0 is on the left, 17 on the right, 34 on
            // the left.
            for (size_t i = 0; i < first.size(); i += 17)
                first[i] = poison;
            // A single call, so that the poison and the recovery from it fall within one block.
            fx->process(first.data(), 256, 2);
            EXPECT_TRUE(fxt::allFinite(first));
            std::vector<float> rest(sound.begin() + 2 * 256, sound.end()), expected = rest;
            fxt::processAll(*fx, rest, 2);
            fxt::processAll(*fresh, expected, 2);
            ASSERT_TRUE(fxt::allFinite(rest));
            // Levels are compared over the second half, which leaves both effects the first half
            // to settle. The small constant keeps the tolerance above zero if the expected level
            // is zero.
            const int frames = int(rest.size() / 2);
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_NEAR(fxt::rms(rest, 2, ch, frames / 2, frames), fxt::rms(expected, 2, ch, frames / 2, frames),
                            0.02 * fxt::rms(expected, 2, ch, frames / 2, frames) + 1e-6);
        }
    }
}

TEST(Robustness, FactoryRefusesImpossibleSetups)
{
    // The rate and the channel count are each tried at and beyond a limit; 33 channels is already
    // too many.
    EXPECT_FALSE(create(Type::Echo, 0));
    EXPECT_FALSE(create(Type::Echo, -44100));
    EXPECT_FALSE(create(Type::Echo, 44100, 0));
    EXPECT_FALSE(create(Type::Echo, 44100, 33));
    EXPECT_FALSE(create(Type(0), 44100));
    for (Type t : AllTypes) {
        auto fx = create(t, 48000, 2);
        ASSERT_TRUE(fx);
        EXPECT_EQ(fx->type(), t);
        Params p{BiquadParams{}};
        ASSERT_TRUE(fx->getParams(p));
        // p starts as a Biquad record, so for the other types this also shows that getParams
        // replaced it.
        EXPECT_EQ(typeOf(p), t) << "each effect reports its own record";
        // Degenerate blocks are ignored.
        fx->process(nullptr, 10, 2);
        // Real storage, so that in the two calls below just the frame count or the channel count
        // is degenerate.
        float one[2] = {0.5f, 0.5f};
        fx->process(one, 0, 2);
        fx->process(one, 1, 0);
    }
}
