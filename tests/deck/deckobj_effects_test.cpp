// The built-in deck effects behind the effect interface: parameter tables, activation on
// a channel, values kept while off and passed on when switched on.

#include "audio/deck/BuiltinAudioEffect.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace dj::audio;
namespace fx = snd::fx;

namespace {

struct Channel {
    snd::Handle h = snd::createMixer(44100, 2);
    ~Channel() { snd::freeChannel(h); }
};

template <typename T>
T params(BuiltinAudioEffect& e)
{
    fx::Params p;
    EXPECT_TRUE(snd::getFxParams(e.effectHandle(), p));
    const T* r = std::get_if<T>(&p);
    EXPECT_NE(r, nullptr);
    return r ? *r : T{};
}

struct Entry {
    const char* name;
    std::function<BuiltinAudioEffect*()> make;
    int count;
    float min0, max0, def0;
};

} // namespace

class BuiltinEffect : public ::testing::TestWithParam<Entry> {};

// Name, parameter count and table, and the answers beyond the parameters.
TEST_P(BuiltinEffect, DescribesItsParameters)
{
    std::unique_ptr<BuiltinAudioEffect> e(GetParam().make());
    EXPECT_EQ(e->GetName(), QString::fromLatin1(GetParam().name));
    EXPECT_EQ(e->GetNumParams(), GetParam().count);
    EXPECT_EQ(e->EffectType(), 0);
    EXPECT_EQ(e->SetSampleRate(48000), 1);
    if (GetParam().count > 0) {
        EXPECT_FLOAT_EQ(e->GetParamMin(0), GetParam().min0);
        EXPECT_FLOAT_EQ(e->GetParamMax(0), GetParam().max0);
        EXPECT_FLOAT_EQ(e->GetParamDefault(0), GetParam().def0);
        EXPECT_EQ(e->GetParamMin(7), 100000.0f);
        EXPECT_EQ(e->GetParamMax(-1), 100000.0f);
        EXPECT_EQ(e->GetParamDefault(7), 0.0f);
    } else {
        EXPECT_EQ(e->GetParamMin(0), 0.0f);
        EXPECT_EQ(e->GetParamMax(3), 0.0f);
    }
    EXPECT_TRUE(e->GetParamName(9).isNull());

    // Switched on twice it is set once; switched off it is gone, and off again fails.
    Channel ch;
    e->SetChannel(ch.h);
    ASSERT_TRUE(e->ActivateEffect(true, 1000));
    const snd::Handle first = e->effectHandle();
    ASSERT_NE(first, 0u);
    ASSERT_TRUE(e->ActivateEffect(true, 1000));
    EXPECT_EQ(e->effectHandle(), first);
    EXPECT_TRUE(e->ActivateEffect(false, 1000));
    EXPECT_EQ(e->effectHandle(), 0u);
    EXPECT_FALSE(e->ActivateEffect(false, 1000));
}

INSTANTIATE_TEST_SUITE_P(
    All, BuiltinEffect,
    ::testing::Values(
        Entry{"high-pass", [] { return new CAudioEffectHighpass; }, 2, 0, 0, 0},
        Entry{"low-pass", [] { return new CAudioEffectLowpass; }, 2, 5, 5, 5},
        Entry{"rotate", [] { return new CAudioEffectRotate; }, 0, 0, 0, 0},
        Entry{"flanger", [] { return new CAudioEffectFlanger; }, 2, 0.001f, 0.006f, 0.002f},
        Entry{"reverb", [] { return new CAudioEffectReverb; }, 2, 1200, 10000, 5000},
        Entry{"chorus", [] { return new CAudioEffectChorus; }, 5, 0.3f, 1.0f, 0.9f},
        Entry{"autowah", [] { return new CAudioEffectAutowah; }, 3, 0, 10, 1},
        Entry{"echo", [] { return new CAudioEffectEcho; }, 2, 1200, 10000, 7000},
        Entry{"compressor", [] { return new CAudioEffectCompressor; }, 2, 0, -24, 0}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& c : n)
            if (c == '-')
                c = '_';
        return n;
    });

// Values given while the effect is off are kept and the first two are passed on when it
// is switched on; an integer field takes the value cut toward zero.
TEST(BuiltinEffects, ValuesWhileOffReachTheEffectWhenSwitchedOn)
{
    Channel ch;
    CAudioEffectReverb reverb;
    reverb.SetChannel(ch.h);
    reverb.ModifyParam(0, 3000.7f);
    reverb.ModifyParam(1, 0.25f);
    ASSERT_TRUE(reverb.ActivateEffect(true, 1000));
    EXPECT_EQ(params<fx::ReverbParams>(reverb).delay, 3000);
    EXPECT_FLOAT_EQ(params<fx::ReverbParams>(reverb).level, 0.25f);

    // The chorus rate is parameter 2: turned while off it is lost, turned while on it acts.
    CAudioEffectChorus chorus;
    chorus.SetChannel(ch.h);
    chorus.ModifyParam(2, 7.0f);
    ASSERT_TRUE(chorus.ActivateEffect(true, 1000));
    EXPECT_NE(params<fx::ChorusParams>(chorus).rate, 7.0f);
    chorus.ModifyParam(2, 9.0f);
    EXPECT_FLOAT_EQ(params<fx::ChorusParams>(chorus).rate, 9.0f);

    // A fresh high-pass passes its current cut-off (0) and only parameter 1 acts.
    CAudioEffectHighpass hp;
    hp.SetChannel(ch.h);
    ASSERT_TRUE(hp.ActivateEffect(true, 1000));
    EXPECT_EQ(params<fx::BiquadParams>(hp).kind, fx::BiquadKind::HighPass);
    hp.ModifyParam(1, 2500);
    EXPECT_FLOAT_EQ(params<fx::BiquadParams>(hp).centreHz, 2500);

    CAudioEffectLowpass lp;
    lp.SetChannel(ch.h);
    ASSERT_TRUE(lp.ActivateEffect(true, 1000));
    lp.ModifyParam(0, 2.0f);
    lp.ModifyParam(1, 800.0f);
    EXPECT_FLOAT_EQ(params<fx::LowPassParams>(lp).resonance, 2.0f);
    EXPECT_FLOAT_EQ(params<fx::LowPassParams>(lp).cutoffHz, 800.0f);

    // A new channel forgets the effect set on the old one.
    Channel other;
    lp.SetChannel(other.h);
    EXPECT_EQ(lp.effectHandle(), 0u);
}

// The ranges file replaces the built-in ranges; restoring brings them back and keeps the
// current values. The low-pass resonance is a fixed value set only as a whole.
TEST(BuiltinEffects, RangesCanBeReplacedAndRestored)
{
    CAudioEffectLowpass lp;
    lp.ModifyDataValue(0, 0, 3);
    lp.ModifyDataValue(1, 0, 3);
    EXPECT_EQ(lp.GetParamMin(0), 5.0f);
    lp.ModifyDataValue(2, 0, 3);
    EXPECT_EQ(lp.GetParamMin(0), 3.0f);
    EXPECT_EQ(lp.GetParamMax(0), 3.0f);
    EXPECT_EQ(lp.GetParamDefault(0), 3.0f);
    lp.ModifyDataValue(0, 1, 200);
    lp.ModifyDataValue(1, 1, 7000);
    lp.ModifyParam(1, 1234);
    EXPECT_EQ(lp.GetParamMax(1), 7000.0f);
    lp.restoreDefaults();
    EXPECT_EQ(lp.GetParamMin(0), 5.0f);
    EXPECT_EQ(lp.GetParamMin(1), 14.0f);
    EXPECT_EQ(lp.GetParamMax(1), 20000.0f);
    EXPECT_EQ(lp.currentValue(1), 1234.0f);

    CAudioEffectEcho echo;
    echo.ModifyDataValue(2, 1, 0.9f);
    echo.ModifyDataValue(3, 1, 0.1f); // no such table
    echo.ModifyDataValue(2, 4, 0.1f); // no such parameter
    EXPECT_FLOAT_EQ(echo.GetParamDefault(1), 0.9f);
    EXPECT_FLOAT_EQ(echo.GetParamMin(1), 0.0f);
}
