// The deck's gradual pitch reset and its timed and instant pitch bends. The timer slots
// are called directly in place of their timers' ticks.

#include "deckobj_support.h"

#include "audio/deck/Scratcher.h"
#include "testkit/audio_fixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace deckobj;
using namespace dj;
using dj::audio::BassStream;

namespace {

QString toneWav(const QTemporaryDir& dir)
{
    const QString path = dir.path() + "/tone.wav";
    std::vector<float> s(size_t(44100 * 2) * 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = 0.25f * float(std::sin(double(i / 2) * 0.06));
    kt::writeTestWav(path, s, 44100, 2, true);
    return path;
}

std::vector<double> bends(const DeckRig& rig) { return rig.numbers(AUDIO_pitch_bend); }

class DeckGlide : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.load(toneWav(dir)));
        ASSERT_TRUE(deck().play());
    }
    BassStream& deck() { return rig.deck(); }
    double tempo() { return deck().proxy().getScratcher()->tempo(); }
    double rate() { return deck().proxy().getScratcher()->pitch(); }
    QTemporaryDir dir;
    DeckRig rig;
};

} // namespace

// From +8 % (and from -3.2 %) the reset glides by 0.5 % a tick and ends at exactly 0 %
// after 16 (7) ticks, announcing its start and end once each; a second start while it
// runs changes nothing.
TEST_F(DeckGlide, PitchResetGlidesToZero)
{
    struct Case {
        bool keyLock;
        float from;
        int ticks;
    };
    for (const Case c : {Case{true, 8, 16}, Case{false, 8, 16}, Case{true, -3.2f, 7}}) {
        deck().setKeylock(c.keyLock);
        ASSERT_TRUE(deck().setPitch(c.from, false));
        rig.clear();
        deck().pitchReset_start();
        deck().pitchReset_start();
        int ticks = 0;
        while (deck().isPitchReseting() && ticks < 40) {
            deck().onTimer_pitch_reset();
            ++ticks;
        }
        EXPECT_EQ(ticks, c.ticks) << c.from << " key lock " << c.keyLock;
        EXPECT_EQ(rig.count(AUDIO_pitch_reset_start), 1);
        EXPECT_EQ(rig.count(AUDIO_pitch_reset_stop), 1);
        EXPECT_DOUBLE_EQ(deck().pitchProperty()->value, 0.0);
        EXPECT_NEAR(deck().proxy().getStrechRatio(), 1.0, 1e-6);
        deck().pitchReset_stop();
        EXPECT_EQ(rig.count(AUDIO_pitch_reset_stop), 1) << "stop without a reset is silent";
    }
}

// A timed bend (jog ticks): the first tick applies base + amount, calls within the
// interval accumulate, the first tick without a call restores the base and stops.
TEST_F(DeckGlide, TimedBendLastsWhileCallsKeepComing)
{
    rig.clear();
    EXPECT_TRUE(deck().setPitchBend(0.02, 60000));
    EXPECT_DOUBLE_EQ(tempo(), 1.0) << "the tempo follows at the tick";
    deck().onTimer_pitch_bend();
    EXPECT_NEAR(tempo(), 1.02, 1e-6);
    EXPECT_FALSE(deck().setPitchBend(0.01, 60000)) << "added to the running bend";
    EXPECT_FALSE(deck().setPitchBend(0.01, 60000));
    deck().onTimer_pitch_bend();
    EXPECT_NEAR(tempo(), 1.04, 1e-6);
    deck().onTimer_pitch_bend();
    EXPECT_DOUBLE_EQ(tempo(), 1.0);
    ASSERT_EQ(bends(rig).size(), 3u);
    EXPECT_NEAR(bends(rig)[0], 0.02, 1e-12);
    EXPECT_NEAR(bends(rig)[1], 0.04, 1e-12);
    EXPECT_DOUBLE_EQ(bends(rig)[2], 0.0);

    // Key lock off: the accumulated bend moves the rate as well, and the end restores it;
    // the bend cannot take the pitch past 100 %.
    deck().setKeylock(false);
    ASSERT_TRUE(deck().setPitch(95, false));
    EXPECT_TRUE(deck().setPitchBend(0.02, 60000));
    EXPECT_FALSE(deck().setPitchBend(0.08, 60000));
    EXPECT_NEAR(deck().timedBendAmount(), 0.05, 1e-12);
    EXPECT_NEAR(rate(), 2.0, 1e-4);
    deck().onTimer_pitch_bend();
    deck().onTimer_pitch_bend();
    EXPECT_NEAR(rate(), 1.95, 1e-4);
    EXPECT_DOUBLE_EQ(tempo(), 1.0);
}

// An instant bend (a held button) applies at once and ends with an amount of 0; it may
// not take the pitch past 100 %. A bend on a deck that is not playing does nothing.
TEST_F(DeckGlide, InstantBendAndItsLimits)
{
    rig.clear();
    EXPECT_TRUE(deck().setPitchBend(0.03, 0));
    EXPECT_NEAR(tempo(), 1.03, 1e-6);
    EXPECT_TRUE(deck().setPitchBend(0, 0));
    EXPECT_DOUBLE_EQ(tempo(), 1.0);
    EXPECT_TRUE(deck().setPitchBend(0, 0)) << "no bend to end";
    EXPECT_EQ(bends(rig), (std::vector<double>{0.03, 0.0}));

    ASSERT_TRUE(deck().setPitch(99, false));
    const double base = tempo();
    EXPECT_TRUE(deck().setPitchBend(0.02, 0));
    EXPECT_NEAR(deck().instantBendAmount(), 0.01, 1e-6);
    deck().setPitchBend(0, 0);
    EXPECT_DOUBLE_EQ(tempo(), base);

    ASSERT_TRUE(deck().setPitch(0, false));
    deck().pause();
    rig.clear();
    EXPECT_TRUE(deck().setPitchBend(0.05, 0));
    EXPECT_TRUE(deck().setPitchBend(0.05, 40));
    EXPECT_DOUBLE_EQ(tempo(), 1.0);
    EXPECT_TRUE(bends(rig).empty());
}
