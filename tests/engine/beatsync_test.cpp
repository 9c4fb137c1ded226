// Beat distance between the decks and the beats-in-sync indicators of the monitor tick.

#include "engine_support.h"

#include <gtest/gtest.h>

#include <memory>

using namespace enginetest;
using dj::audio::BassStream;

namespace {

class BeatSync : public RigTest {
protected:
    void loadWithGrid(int n, float bpm, double first) { ASSERT_TRUE(rig->loadWithGrid(n, bpm, first)); }
    int lastSync(int channel)
    {
        int v = -1;
        for (const Report& r : rig->reports)
            if (r.property == dj::AUDIO_beats_in_sync && r.channel == channel)
                v = r.value.toBool() ? 1 : 0;
        return v;
    }
};

TEST_F(BeatSync, DistanceIsTheNearestPairOfSurroundingBeats)
{
    // Deck 1: beats every 0.5 s from 0.1; deck 2: every 0.5 s from 0.2.
    loadWithGrid(1, 120, 0.1);
    loadWithGrid(2, 120, 0.2);
    struct Case {
        double posA, posB, expected;
    } cases[] = {
        {1.15, 1.15, 0.1},   // b's beat 0.1 s after a's
        {1.15, 1.05, 0.2},   // a and b both past their beats, b later in its bar
        {1.35, 1.15, -0.2},  // the nearest pair puts b's beat before a's
        {1.1, 1.2, 0.0},     // on the beat of both
    };
    for (const Case& c : cases) {
        double d = 99;
        onEngine([&] { d = rig->engine->getDistanceBetweenBeats(rig->deck(1), rig->deck(2), c.posA, c.posB); });
        EXPECT_NEAR(d, c.expected, 1e-9) << c.posA << " " << c.posB;
    }
}

TEST_F(BeatSync, IndicatorsLightWhenThePlayingDecksMeetOnTheBeat)
{
    loadWithGrid(1, 120, 0.1);
    loadWithGrid(2, 120, 0.1);
    onEngine([&] {
        rig->deck(1)->play();
        rig->deck(2)->play();
    });
    rig->measure(4096);
    for (int i = 0; i < 20 && (lastSync(1) != 1 || lastSync(2) != 1); ++i)
        rig->pump(40);
    EXPECT_EQ(lastSync(2), 1);
    EXPECT_EQ(lastSync(1), 1);

    // A quarter of a beat apart: both go out.
    onEngine([&] { rig->deck(2)->setSecPosition(rig->deck(2)->getOriginalSecPosition() + 0.125, 0); });
    rig->measure(4096);
    for (int i = 0; i < 20 && (lastSync(1) != 0 || lastSync(2) != 0); ++i)
        rig->pump(40);
    EXPECT_EQ(lastSync(2), 0);
    EXPECT_EQ(lastSync(1), 0);
}

} // namespace
