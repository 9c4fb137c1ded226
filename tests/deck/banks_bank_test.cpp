// A deck's effect banks on the null device's manual clock: the built state, switching
// rules, what reaches the sound (wetness, parameters, bank routing), switching while the
// bank sounds, limits, macro store and restore, and random sweeps that must stay clean.

#include "banks_support.h"

#include "audio/effects/EffectConfig.h"
#include "audio/effects/CAudioEffectZPEffect.h"
#include "audio/effects/effect_descriptions.h"

#include <QDomDocument>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace deckobj;
using namespace banks;
using dj::audio::BassStream;

namespace {
constexpr int kHighPass = 7;
constexpr int kLowPass = 8;

void fillSlots(BassStream& deck)
{
    for (int b = 0; b < 2; ++b) {
        deck.effectSlots(b).clear();
        for (int i = 0; i < deck.effectCount(b); ++i)
            deck.effectSlots(b).append(i);
    }
}

dj::AUDIOEffectBankReport lastEffects(const DeckRig& rig, int channel)
{
    for (auto it = rig.reports.rbegin(); it != rig.reports.rend(); ++it)
        if (it->property == dj::AUDIO_effects && it->channel == channel)
            return it->value.value<dj::AUDIOEffectBankReport>();
    return {};
}

// Renders and returns the RMS of the last `frames` (after a block that lets filters settle).
double level(DeckRig& rig, int frames = 8192)
{
    rig.renderBlocks(2048);
    return rms(rig.renderBlocks(frames));
}
} // namespace

TEST(EffectBanks, StartStateAndTheRangesFile)
{
    DeckRig one(false, 1);
    DeckRig two(false, 2);
    EXPECT_TRUE(one.deck().effectBankOn(0));
    EXPECT_FALSE(one.deck().effectBankOn(1));
    EXPECT_FALSE(two.deck().effectBankOn(0));
    EXPECT_TRUE(two.deck().effectBankOn(1));

    BassStream& d = one.deck();
    const char* names[] = {"echo", "flanger", "reverb", "chorus", "autowah",
                           "compressor", "rotate", "high-pass", "low-pass"};
    for (int b = 0; b < 2; ++b) {
        EXPECT_EQ(d.effectBankWetness(b), 0.f);
        ASSERT_EQ(d.effectCount(b), 9);
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(d.effectEntry(i, b)->info.name, QString::fromLatin1(names[i]));
            EXPECT_EQ(d.effectEntry(i, b)->info.id, i);
            EXPECT_FALSE(d.effectEntry(i, b)->info.on);
        }
    }
    // The file's ranges win over the effects' own; names stay the effects'.
    struct Range { int effect, param; double min, max, def; };
    const Range ranges[] = {
        {kHighPass, 1, 2000, 10000, 10000}, {kHighPass, 0, 0, 0, 0}, {kLowPass, 0, 1, 1, 1},
        {kLowPass, 1, 200, 7000, 200},      {5, 0, 0, -24, 0},      {1, 0, 0.003, 0.004, 0.0035},
        {4, 2, 0, 10, 50},
    };
    for (const Range& r : ranges) {
        const auto& p = d.effectEntry(r.effect, 0)->params[r.param];
        EXPECT_NEAR(p.min, r.min, 1e-6) << r.effect << "/" << r.param;
        EXPECT_NEAR(p.max, r.max, 1e-6) << r.effect << "/" << r.param;
        EXPECT_NEAR(p.centre, r.def, 1e-6) << r.effect << "/" << r.param;
        EXPECT_NEAR(d.effectEntry(r.effect, 0)->info.params[size_t(r.param)].defaultValue, r.def, 1e-6);
    }
    EXPECT_EQ(d.effectEntry(kHighPass, 0)->effect->GetParamName(1), QStringLiteral("Cutoff freq"));
    EXPECT_EQ(d.effectEntry(6, 0)->effect->GetNumParams(), 0);
    // A default above the maximum shows at the top of the scale.
    EXPECT_EQ(d.effectEntry(4, 0)->info.params[2].uiValue, 32766);

    // Bank 1 is reported on channel 2 from either deck, with its slots and current effect.
    fillSlots(two.deck());
    two.deck().sendEffects(1);
    const auto report = lastEffects(two, 2);
    EXPECT_EQ(report.effects.size(), 9);
    EXPECT_EQ(report.slotList.size(), 9);
    EXPECT_EQ(report.current, 0);
}

TEST(EffectBanks, ActivateEffectRules)
{
    DeckRig rig;
    BassStream& d = rig.deck();
    fillSlots(d);
    d.effectSlots(0)[2] = kHighPass; // slot 3 shows the high-pass

    EXPECT_FALSE(d.ActivateEffect(1, 1, 2));
    EXPECT_FALSE(d.ActivateEffect(1, 1, -1));

    ASSERT_TRUE(d.ActivateEffect(3, 1, 0));
    EXPECT_EQ(d.currentEffect(), kHighPass);
    EXPECT_TRUE(d.effectEntry(kHighPass, 0)->info.on);
    EXPECT_TRUE(installed(d, kHighPass, 0));

    // Slot 0, a negative slot or one past the end act on the current effect.
    for (int slot : {0, -4, 10}) {
        ASSERT_TRUE(d.ActivateEffect(slot, 0, 0)) << slot;
        EXPECT_FALSE(d.effectEntry(kHighPass, 0)->info.on);
        EXPECT_FALSE(installed(d, kHighPass, 0));
        ASSERT_TRUE(d.ActivateEffect(slot, 1, 0)) << slot;
        EXPECT_TRUE(installed(d, kHighPass, 0));
    }
    // Off twice: the second finds nothing to take off and the flag stays.
    ASSERT_TRUE(d.ActivateEffect(3, 0, 0));
    EXPECT_FALSE(d.ActivateEffect(3, 0, 0));
    EXPECT_FALSE(d.effectEntry(kHighPass, 0)->info.on);

    // A current index past the list fails.
    d.setCurrentEffect(42);
    EXPECT_FALSE(d.ActivateEffect(0, 1, 0));

    // On a bank that is off only the flag changes; switching the bank on installs it,
    // switching it off takes it away again and keeps the flag.
    ASSERT_TRUE(d.ActivateEffect(2, 1, 1));
    EXPECT_TRUE(d.effectEntry(1, 1)->info.on);
    EXPECT_FALSE(installed(d, 1, 1));
    rig.clear();
    d.toggleEffectBank(1);
    EXPECT_TRUE(installed(d, 1, 1));
    ASSERT_EQ(rig.reports.size(), 1u);
    EXPECT_EQ(rig.reports[0].property, dj::AUDIO_effect_bank_status);
    EXPECT_EQ(rig.reports[0].channel, 1);
    EXPECT_TRUE(rig.reports[0].value.value<dj::AUDIOEffectBankActivationStatus>().on2);
    d.toggleEffectBank(1);
    EXPECT_FALSE(installed(d, 1, 1));
    EXPECT_TRUE(d.effectEntry(1, 1)->info.on);
}

// A high-pass at 10 kHz on a 200 Hz tone removes nearly all of it: what is left shows
// the share of the processed signal.
class EffectBankSound : public ::testing::TestWithParam<int> {};

TEST_P(EffectBankSound, WetnessRoutingAndParametersReachTheSound)
{
    const int bank = GetParam();
    DeckRig rig;
    BassStream& d = rig.deck();
    fillSlots(d);
    // Only the bank under test routes the deck (deck 1 starts on bank 0 alone).
    if (bank == 1) {
        d.toggleEffectBank(0);
        d.toggleEffectBank(1);
    }
    ASSERT_TRUE(d.effectBankOn(bank));
    ASSERT_FALSE(d.effectBankOn(1 - bank));
    Tone tone(d, 200);
    const double dry = level(rig);
    ASSERT_GT(dry, 0.2);

    ASSERT_TRUE(d.ActivateEffect(kHighPass + 1, 1, bank));
    struct Row { float wetness; double lo, hi; };
    for (const Row r : {Row{1.f, 0, 0.05}, Row{0.5f, 0.45, 0.55}, Row{0.f, 0.98, 1.02}}) {
        d.setEffectBankWetness(bank, r.wetness);
        const double ratio = level(rig) / dry;
        EXPECT_GT(ratio, r.lo) << "wetness " << r.wetness;
        EXPECT_LT(ratio, r.hi) << "wetness " << r.wetness;
    }

    // The deck taken off the unit: the tone passes whole whatever the wetness.
    d.setEffectBankWetness(bank, 1.f);
    d.toggleEffectBank(bank);
    EXPECT_NEAR(level(rig) / dry, 1.0, 0.02);
    d.toggleEffectBank(bank);
    EXPECT_LT(level(rig) / dry, 0.05);

    // The cut-off moved down to 150 Hz lets the tone through.
    ASSERT_TRUE(d.ModifyEffectParam(kHighPass, 1, 150.f, bank));
    EXPECT_GT(level(rig) / dry, 0.6);
    EXPECT_EQ(d.effectEntry(kHighPass, bank)->info.params[1].value, 150.0);
    EXPECT_EQ(d.effectEntry(kHighPass, bank)->info.params[1].uiValue, 0.0); // below the range

    // Switched off, the tone is back.
    ASSERT_TRUE(d.ModifyEffectParam(kHighPass, 1, 10000.f, bank));
    ASSERT_TRUE(d.ActivateEffect(kHighPass + 1, 0, bank));
    EXPECT_NEAR(level(rig) / dry, 1.0, 0.02);
}

INSTANTIATE_TEST_SUITE_P(Banks, EffectBankSound, ::testing::Values(0, 1));

// In a bank that sounds an effect goes on and off the channel with the call: the block
// after it is processed (or not) already.
TEST(EffectBanks, SwitchingInASoundingBankActsAtOnce)
{
    DeckRig rig;
    BassStream& d = rig.deck();
    fillSlots(d);
    Tone tone(d, 200);
    d.setEffectBankWetness(0, 1.f);
    const double open = level(rig);
    ASSERT_GT(open, 0.1);
    ASSERT_TRUE(d.ActivateEffect(kHighPass + 1, 1, 0));
    EXPECT_TRUE(installed(d, kHighPass, 0));
    rig.renderBlocks(512); // the filter's own settling
    EXPECT_LT(rms(rig.renderBlocks(2048)), open * 0.1);
    ASSERT_TRUE(d.ActivateEffect(kHighPass + 1, 0, 0));
    EXPECT_FALSE(installed(d, kHighPass, 0));
    EXPECT_NEAR(rms(rig.renderBlocks(2048)), open, open * 0.05);
    // The bank switched off for this deck takes its effects away with it.
    ASSERT_TRUE(d.ActivateEffect(kHighPass + 1, 1, 0));
    d.toggleEffectBank(0);
    EXPECT_FALSE(installed(d, kHighPass, 0));
    EXPECT_NEAR(rms(rig.renderBlocks(2048)), open, open * 0.05);
}

TEST(EffectBanks, WetnessClampAndParameterLimits)
{
    DeckRig rig;
    BassStream& d = rig.deck();
    struct Row { float start, a, b, expected; bool reported; };
    const Row rows[] = {
        {0.9f, 0.8f, 0.2f, 0.8f, true}, {0.5f, 0.8f, 0.2f, 0.5f, false}, {0.1f, 0.8f, 0.2f, 0.2f, true},
        {0.1f, 0.2f, 0.8f, 0.2f, true}, {0.9f, 0.2f, 0.8f, 0.8f, true},  {0.5f, 0.2f, 0.8f, 0.5f, false},
    };
    for (const Row& r : rows) {
        d.setEffectBankWetness(0, r.start);
        rig.clear();
        d.clampEffectBankWetness(0, r.a, r.b);
        EXPECT_FLOAT_EQ(d.effectBankWetness(0), r.expected) << r.start << " " << r.a << " " << r.b;
        EXPECT_EQ(rig.reports.size(), r.reported ? 1u : 0u);
    }

    // Echo delay 1200..10000, default 7000 (UI about 21221).
    const double ui = d.effectEntry(0, 0)->info.params[0].uiValue;
    EXPECT_FALSE(d.ModifyEffectParamLimits(0, 0, 0, 32766, 0));
    ASSERT_TRUE(d.ModifyEffectParamLimits(0, 0, 0, 16383, 0));
    EXPECT_NEAR(d.effectEntry(0, 0)->params[0].value, 1200 + 0.5 * 8800, 1.0);
    EXPECT_NEAR(d.effectEntry(0, 0)->info.params[0].uiValue, 16383, 1.0);
    EXPECT_LT(d.effectEntry(0, 0)->info.params[0].uiValue, ui);
}

TEST(EffectBanks, MacroModeStoresAndRestoresTheBank)
{
    DeckRig rig;
    BassStream& d = rig.deck();
    // A restore with nothing stored changes nothing.
    d.ModifyEffectParam(0, 1, 0.25f, 0);
    d.StoreRestoreNonMacroVal(false, 0);
    EXPECT_FLOAT_EQ(float(d.effectEntry(0, 0)->params[1].value), 0.25f);

    d.setEffectBankWetness(0, 0.3f);
    d.StoreRestoreNonMacroVal(true, 0);
    d.ModifyEffectParam(0, 1, 0.9f, 0);
    d.ModifyEffectParam(kHighPass, 1, 3000.f, 0);
    d.setEffectBankWetness(0, 1.f);
    d.StoreRestoreNonMacroVal(false, 0);
    EXPECT_FLOAT_EQ(float(d.effectEntry(0, 0)->params[1].value), 0.25f);
    EXPECT_FLOAT_EQ(float(d.effectEntry(kHighPass, 0)->params[1].value), 10000.f);
    EXPECT_FLOAT_EQ(d.effectBankWetness(0), 0.3f);
}

// Every effect on in both banks of a deck routed through both units, parameters swept at
// random over their ranges on noise; then silence: the output stays finite and settles
// without denormal tails.
TEST(EffectBanks, RandomSweepsStayFiniteAndSettleInSilence)
{
    DeckRig rig;
    BassStream& d = rig.deck();
    fillSlots(d);
    d.toggleEffectBank(1);
    Tone tone(d, 330, 0.8f);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int b = 0; b < 2; ++b)
        for (int i = 0; i < 9; ++i)
            ASSERT_TRUE(d.ActivateEffect(i + 1, 1, b));
    auto clean = [](const std::vector<float>& out) {
        for (float v : out)
            if (!std::isfinite(v) || (v != 0.f && std::fabs(v) < 1e-30f))
                return false;
        return true;
    };
    for (int round = 0; round < 40; ++round) {
        for (int b = 0; b < 2; ++b) {
            d.setEffectBankWetness(b, float(unit(rng)));
            for (int i = 0; i < 9; ++i) {
                const auto* e = d.effectEntry(i, b);
                for (int p = 0; p < e->effect->GetNumParams(); ++p) {
                    const auto& r = e->params[p];
                    d.ModifyEffectParam(i, p, float(r.min + unit(rng) * (r.max - r.min)), b);
                }
            }
        }
        ASSERT_TRUE(clean(rig.render(1024))) << "round " << round;
    }
    tone.setAmplitude(0);
    for (int s = 0; s < 20; ++s)
        ASSERT_TRUE(clean(rig.render(4410))) << "silence block " << s;
}

TEST(EffectBanks, CustomEffectsJoinBothBanksAndLeave)
{
    DeckRig rig;
    BassStream& d = rig.deck();
    fillSlots(d);
    dj::audio::initEffectDescriptions();
    QDomDocument doc;
    ASSERT_TRUE(dj::audio::loadEffectDescription(QStringLiteral("fx.xml"), doc));
    auto* owned = new dj::audio::CAudioEffectZPEffect(0);
    owned->LoadConfig(doc.documentElement().firstChildElement(QStringLiteral("effect")), false);
    dj::audio::CAudioEffectZPEffect& source = *owned;

    dj::audio::EffectConfig list{QString()}; // no file: an empty list
    list.addEffect(owned);
    rig.clear();
    d.updateCustomEffects(&list);
    for (int b = 0; b < 2; ++b) {
        ASSERT_EQ(d.effectCount(b), 10);
        EXPECT_EQ(d.effectEntry(9, b)->info.name, source.GetName());
        EXPECT_EQ(d.effectEntry(9, b)->info.id, 9);
        EXPECT_FALSE(d.effectEntry(9, b)->info.on);
    }
    EXPECT_EQ(rig.values(1).size() + rig.values(2).size(), 2u);

    source.SetName(QStringLiteral("Renamed"));
    list.elementEdit(0);
    EXPECT_EQ(d.effectEntry(9, 1)->info.name, QStringLiteral("Renamed"));

    // Slot 9 shows it and it is current: the removal points both at what remains.
    d.effectSlots(0)[8] = 9;
    d.setCurrentEffect(9);
    list.removeEffect(0);
    EXPECT_EQ(d.effectCount(0), 9);
    EXPECT_EQ(d.effectSlots(0).size(), 8);
    EXPECT_EQ(d.currentEffect(), 0);
    for (int s : d.effectSlots(0))
        EXPECT_LT(s, 9);
}
