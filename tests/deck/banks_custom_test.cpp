// The custom effects in a deck's banks on the null device: a reverb from the list rings on
// after the input stops, and removing it from the list leaves both banks consistent.

#include "banks_support.h"

#include "audio/effects/EffectConfig.h"
#include "audio/effects/CAudioEffectZPEffect.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace deckobj;
using namespace banks;
using dj::audio::BassStream;

TEST(CustomEffects, ReverbHallTailSoundsAfterTheInputStopsAndLeavesCleanly)
{
    DeckRig rig;
    BassStream& d = rig.deck();
    dj::audio::EffectConfig list;
    ASSERT_EQ(list.count(), 16);
    d.updateCustomEffects(&list);
    const int builtins = 9;
    const int hall = builtins + list.getEffectIndex(QStringLiteral("Reverb Hall"));
    for (int b = 0; b < 2; ++b) {
        ASSERT_EQ(d.effectCount(b), builtins + 16);
        EXPECT_EQ(d.effectEntry(hall, b)->info.name, QStringLiteral("Reverb Hall"));
        // the sixteen follow the nine built-in effects, in list order
        EXPECT_EQ(d.effectEntry(builtins, b)->info.name, QStringLiteral("Flanger"));
    }

    for (int b = 0; b < 2; ++b) {
        d.effectSlots(b).clear();
        for (int i = 0; i < d.effectCount(b); ++i)
            d.effectSlots(b).append(i);
    }
    Tone tone(d, 220);
    d.setEffectBankWetness(0, 1.f);
    d.effectSlots(0)[0] = hall;
    ASSERT_TRUE(d.ActivateEffect(1, 1, 0));
    rig.renderBlocks(44100);
    tone.setAmplitude(0);
    rig.renderBlocks(2048); // the tone's last cycle
    const auto tail = rig.renderBlocks(22050);
    EXPECT_GT(rms(tail), 1e-3) << "the hall's tail";
    for (float v : tail)
        ASSERT_TRUE(std::isfinite(v));

    // Without the effect the same silence is silent.
    ASSERT_TRUE(d.ActivateEffect(1, 0, 0));
    rig.renderBlocks(44100 * 3);
    EXPECT_LT(rms(rig.renderBlocks(8192)), 1e-6);

    // Removed from the list while its copies play: both banks lose it, the slots and the
    // current effect stay inside the banks, and the deck keeps rendering.
    ASSERT_TRUE(d.ActivateEffect(1, 1, 0));
    tone.setAmplitude(0.5f);
    rig.renderBlocks(8192);
    d.setCurrentEffect(hall);
    list.removeEffect(list.getEffectIndex(QStringLiteral("Reverb Hall")));
    for (int b = 0; b < 2; ++b) {
        EXPECT_EQ(d.effectCount(b), builtins + 15);
        for (int i = 0; i < d.effectCount(b); ++i)
            EXPECT_NE(d.effectEntry(i, b)->info.name, QStringLiteral("Reverb Hall"));
        for (int s : d.effectSlots(b))
            EXPECT_LT(s, d.effectCount(b));
    }
    EXPECT_LT(d.currentEffect(), d.effectCount(0));
    const auto after = rig.renderBlocks(8192);
    for (float v : after)
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_GT(rms(after), 0.05);
}
