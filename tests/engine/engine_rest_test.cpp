// A deck at rest: after a long silence its chain stops running, and the deck started
// after the rest gives at the output, from its first block, the samples of a deck that
// never rested; what still sounds (a playing deck, a tail) keeps it awake.

#include "engine_support.h"

#include "testkit/audio_fixtures.h"
#include "testkit/manual_clock.h"

#include "audio/deck/BassCircularBuffer.h"
#include "sound/core/sound.h"

#include <QTemporaryDir>
#include <QThread>

using namespace enginetest;

namespace {
constexpr int kRate = 44100;
constexpr int kBlock = 512;

class Rest : public RigTest {
protected:
    void SetUp() override
    {
        RigTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        path = dir.path() + QStringLiteral("/music.wav");
        kt::AudioFixtureSpec shape;
        shape.seconds = 20;
        shape.signal = kt::AudioSignal::Music;
        ASSERT_TRUE(kt::writeTestWav(path, kt::musicSignal(shape), kRate, 2, true));
        ASSERT_TRUE(rig->load(1, path));
        onEngine([&] {
            rig->deck(1)->setBass(800);
            rig->deck(1)->setTreble(250);
        });
    }

    // Renders `seconds` of silence from deck 1 (stopped); `keepAwake` acts on the deck
    // every second as a DJ touching it would, so that it never comes to rest.
    void idle(double seconds, bool keepAwake)
    {
        const int frames = int(seconds * kRate);
        for (int done = 0; done < frames; done += kBlock) {
            snd::renderNull(kBlock);
            if (keepAwake && done % kRate < kBlock)
                onEngine([&] { rig->deck(1)->wake(); });
        }
        onEngine([&] { rig->deck(1)->updateRest(); });
    }

    // Stops deck 1 at 2 s, lets it stand `seconds`, starts it and captures what follows.
    std::vector<float> startAfter(double seconds, bool keepAwake, bool& rested)
    {
        rig->action(dj::UI_pause, 1);
        onEngine([&] { rig->deck(1)->setSecPosition(2.0, 0); });
        EXPECT_TRUE(waitFor([&] { return fromEngine([&] { return !rig->deck(1)->is_timer_seeking(); }); }, 5000));
        EXPECT_TRUE(rig->deck(1)->playBuffer()->waitForData(8192, 5000));
        idle(seconds, keepAwake);
        rested = fromEngine([&] { return rig->deck(1)->isResting(); });
        rig->action(dj::UI_play, 1);
        return kt::renderCaptured(kRate / 2, kBlock, 200);
    }

    QTemporaryDir dir;
    QString path;
};

double peak(const std::vector<float>& v, size_t from, size_t to)
{
    double m = 0;
    for (size_t i = from; i < std::min(to, v.size()); ++i)
        m = std::max(m, double(std::abs(v[i])));
    return m;
}
} // namespace

TEST_F(Rest, DeckStartedAfterALongRestGivesTheSamplesOfADeckThatNeverRested)
{
    bool rested = true;
    startAfter(1, true, rested); // the same history before both runs
    const std::vector<float> awake = startAfter(12, true, rested);
    EXPECT_FALSE(rested);
    const std::vector<float> afterRest = startAfter(12, false, rested);
    EXPECT_TRUE(rested) << "a stopped, silent deck keeps running its chain";

    ASSERT_EQ(awake.size(), afterRest.size());
    ASSERT_GT(peak(awake, 0, awake.size()), 0.05);
    // The first sounding frame is the same in both, and so is every frame after it.
    auto firstSounding = [](const std::vector<float>& v) {
        size_t i = 0;
        while (i < v.size() && !(std::abs(v[i]) > 1e-4f))
            ++i;
        return i;
    };
    const size_t first = firstSounding(awake);
    EXPECT_EQ(firstSounding(afterRest), first);
    ASSERT_LT(first, size_t(kRate / 4) * 4) << "the deck did not start";
    for (size_t i = 0; i < awake.size(); ++i)
        ASSERT_NEAR(afterRest[i], awake[i], 1e-6) << "frame " << i / 4 << ", the first sounding at " << first / 4;
}

TEST_F(Rest, PlayingOrSoundingDeckNeverRests)
{
    rig->action(dj::UI_play, 1);
    idle(12, false);
    EXPECT_FALSE(fromEngine([&] { return rig->deck(1)->isResting(); }));
    EXPECT_GT(rig->measure(4096).master(), 0.01);

    // Stopped, the deck rests only once its output has been silent for long; while at
    // rest the outputs carry silence, and any action wakes it.
    rig->action(dj::UI_pause, 1);
    idle(5, false);
    EXPECT_FALSE(fromEngine([&] { return rig->deck(1)->isResting(); }));
    idle(7, false);
    EXPECT_TRUE(fromEngine([&] { return rig->deck(1)->isResting(); }));
    EXPECT_EQ(rig->measure(4096).master(), 0.0);
    rig->action(dj::UI_play, 1);
    EXPECT_FALSE(fromEngine([&] { return rig->deck(1)->isResting(); }));
    EXPECT_GT(rig->measure(4096).master(), 0.01);
}
