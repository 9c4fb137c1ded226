// The jog and the bend buttons of the default skin, measured by how far they move the
// track: the VINYL lamp shows the jog's mode; in vinyl mode one turn of the platter moves
// the track as far as a turn of a record at 33 1/3 rpm (1.8 s), on a stopped and on a
// playing deck; otherwise the jog nudges a playing deck by a few percent; a bend button
// held moves the beat by 40 ms a second, with key lock on and off.

#include "program_rig.h"

#include "audio/BassControl.h"
#include "audio/deck/BassCircularBuffer.h"
#include "audio/deck/BassStream.h"
#include "sound/core/sound.h"
#include "testkit/testkit.h"
#include "view/button_view.h"
#include "view/scratch_view.h"
#include "view/skin_view.h"

#include <QDir>
#include <QElapsedTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 512;

double position(rig::Program& p, int deck)
{
    double v = 0;
    rig::onEngine([&] { v = p.deck(deck)->getOriginalSecPosition(); });
    return v;
}

// Renders whole blocks, the deck's decoder kept ahead; answers the seconds rendered.
double render(rig::Program& p, double seconds)
{
    dj::audio::BassCircularBuffer* b = nullptr;
    rig::onEngine([&] { b = p.deck(1)->playBuffer(); });
    const int blocks = std::max(1, int(std::lround(seconds * kRate / kBlock)));
    for (int i = 0; i < blocks; ++i) {
        if (b)
            b->waitForData(32768, 2000);
        snd::renderNull(kBlock);
    }
    return double(blocks) * kBlock / kRate;
}

dj::view::scratch_view* jogOf(rig::Program& p, int deck)
{
    for (auto* j : p.window()->findChildren<dj::view::scratch_view*>())
        if (j->channel() == deck && j->isVisible())
            return j;
    return nullptr;
}

// The platter grabbed, turned by `turns` (clockwise positive) in small moves over about
// `seconds` of audio, and let go. Answers the seconds rendered. Paced, the moves come at
// the pace of the audio in real time too (the jog's bend ticks run on a real clock).
double turn(rig::Program& p, dj::view::scratch_view* jog, double turns, double seconds, bool paced = false)
{
    QElapsedTimer clock;
    clock.start();
    const int steps = 90;
    const QPoint c(jog->width() / 2, jog->height() / 2);
    const double r = jog->width() * 0.4;
    auto at = [&](double a) { return c + QPoint(int(std::lround(r * std::cos(a))), int(std::lround(r * std::sin(a)))); };
    QTest::mousePress(jog, Qt::LeftButton, Qt::NoModifier, at(0));
    double rendered = 0;
    for (int i = 1; i <= steps; ++i) {
        QTest::mouseMove(jog, at(2 * M_PI * turns * i / steps));
        rig::onEngine([] {});
        rendered += render(p, seconds / steps);
        while (paced && clock.elapsed() < qint64(rendered * 1000))
            kt::spin(2);
    }
    QTest::mouseRelease(jog, Qt::LeftButton, Qt::NoModifier, at(2 * M_PI * turns));
    rig::onEngine([] {});
    return rendered;
}

// The last bend the deck reported (0 when none ran or the last one ended).
double lastBend(rig::Program& p, int deck)
{
    for (int i = int(p.reports.size()) - 1; i >= 0; --i)
        if (p.reports[i] == qMakePair(dj::AUDIO_pitch_bend, deck))
            return p.payloads[i].toDouble();
    return 0;
}

bool bendIs(rig::Program& p, int deck, bool on)
{
    return rig::waitFor([&] { return (lastBend(p, deck) != 0) == on; }, 3000);
}

void playPause(rig::Program& p, int deck, bool play)
{
    bool now = false;
    rig::onEngine([&] { now = p.deck(deck)->isPlaying(); });
    if (now != play)
        p.click(p.buttons(dj::UI_play_pause, deck).first());
    ASSERT_TRUE(rig::waitFor([&] {
        rig::onEngine([&] { now = p.deck(deck)->isPlaying(); });
        return now == play;
    }, 5000));
}

class JogRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString track = QDir(home.path()).filePath(QStringLiteral("music.wav"));
        ASSERT_TRUE(rig::writeMusicWav(track, 120, kRate));
        program = std::make_unique<rig::Program>();
        ASSERT_TRUE(program->started());
        ASSERT_TRUE(program->drop(1, track));
        ASSERT_TRUE(program->waitLoaded(1));
        jog = jogOf(*program, 1);
        ASSERT_NE(jog, nullptr);
        vinyl = program->buttons(dj::UI_scratch_mode, 1);
        ASSERT_FALSE(vinyl.isEmpty());
        // Away from the track's start, so that a turn backwards has room.
        rig::onEngine([&] { program->deck(1)->setSecPosition(30.0, 0); });
        render(*program, 0.1);
    }
    void TearDown() override { program.reset(); }

    // The VINYL lamp put on or off by clicking it.
    void setVinyl(bool on)
    {
        ASSERT_TRUE(rig::waitFor([&] { return vinyl.first()->isChecked(); }, 2000)) << "vinyl mode at the start";
        if (!on)
            program->click(vinyl.first());
        ASSERT_TRUE(rig::waitFor([&] { return vinyl.first()->isChecked() == on; }, 2000));
    }

    kt::TempHome home;
    std::unique_ptr<rig::Program> program;
    dj::view::scratch_view* jog = nullptr;
    QList<dj::view::button_view*> vinyl;
};

// The jog's mode is one for both decks and starts in vinyl mode: both decks' VINYL lamps
// show it from the start and follow a click on either (what each mode does, the tests
// below measure).
TEST_F(JogRoad, VinylLampsShowTheJogMode)
{
    const QList<dj::view::button_view*> other = program->buttons(dj::UI_scratch_mode, 2);
    ASSERT_FALSE(other.isEmpty());
    EXPECT_TRUE(rig::waitFor([&] { return vinyl.first()->isChecked() && other.first()->isChecked(); }, 2000));
    program->click(vinyl.first());
    EXPECT_TRUE(rig::waitFor([&] { return !vinyl.first()->isChecked() && !other.first()->isChecked(); }, 2000));
    program->click(other.first());
    EXPECT_TRUE(rig::waitFor([&] { return vinyl.first()->isChecked() && other.first()->isChecked(); }, 2000));
}

// In vinyl mode a slow turn of the platter moves the track by 1.8 s, the turn of a record
// at 33 1/3 rpm, whether the deck stands or plays (the hand holds the record).
TEST_F(JogRoad, OneTurnInVinylModeMovesTheTrackLikeARecord)
{
    setVinyl(true);
    struct Case {
        bool playing;
        double turns;
    } cases[] = {{false, 1.0}, {false, -1.0}, {true, 1.0}, {true, -1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.playing ? "playing" : "stopped") << ", " << c.turns << " turn");
        playPause(*program, 1, c.playing);
        render(*program, 0.2);
        const double before = position(*program, 1);
        turn(*program, jog, c.turns, 2.0);
        EXPECT_NEAR(position(*program, 1) - before, 1.8 * c.turns, 0.15);
    }
    playPause(*program, 1, false);
}

// Out of vinyl mode the jog nudges a playing deck: turned forwards for two seconds it runs
// a few percent fast, backwards a few percent slow; it never races off.
TEST_F(JogRoad, NormalJogNudgesAPlayingDeck)
{
    setVinyl(false);
    playPause(*program, 1, true);
    render(*program, 0.5);
    for (double turns : {1.0, -1.0}) {
        SCOPED_TRACE(testing::Message() << turns << " turn");
        const double before = position(*program, 1);
        const double elapsed = turn(*program, jog, turns, 2.0, true);
        const double speed = (position(*program, 1) - before) / elapsed;
        if (turns > 0) {
            EXPECT_GT(speed, 1.01);
            EXPECT_LT(speed, 1.25);
        } else {
            EXPECT_LT(speed, 0.99);
            EXPECT_GT(speed, 0.75);
        }
        // Let go, the deck plays at its speed again (once no jog tick came for 40 ms).
        ASSERT_TRUE(bendIs(*program, 1, false));
        const double at = position(*program, 1);
        const double t = render(*program, 1.0);
        EXPECT_NEAR((position(*program, 1) - at) / t, 1.0, 0.01);
    }
}

// A bend button held for two seconds moves the beat by 80 ms, ahead for +, behind for -,
// with key lock on and off; let go, the deck plays at its pitch again.
TEST_F(JogRoad, HeldBendButtonMovesTheBeatByFortyMillisecondsASecond)
{
    const QList<dj::view::button_view*> bends = program->buttons(dj::UI_pitch_bend, 1);
    ASSERT_EQ(bends.size(), 2);
    // In reading order: the minus button, then the plus button.
    playPause(*program, 1, true);
    for (bool keyLock : {true, false}) {
        rig::onEngine([&] { program->deck(1)->setKeylock(keyLock); });
        for (int b = 0; b < 2; ++b) {
            SCOPED_TRACE(testing::Message() << "key lock " << keyLock << ", button " << (b ? "+" : "-"));
            render(*program, 0.2);
            const double before = position(*program, 1);
            QTest::mousePress(bends[b], Qt::LeftButton, Qt::NoModifier, bends[b]->rect().center());
            ASSERT_TRUE(bendIs(*program, 1, true));
            const double held = render(*program, 2.0);
            QTest::mouseRelease(bends[b], Qt::LeftButton, Qt::NoModifier, bends[b]->rect().center());
            ASSERT_TRUE(bendIs(*program, 1, false));
            const double moved = position(*program, 1) - before - held;
            EXPECT_NEAR(moved, (b ? 0.04 : -0.04) * held, 0.005);
            // Back at pitch 0 with key lock on, the deck leaves the stretcher for the
            // unstretched track where the two sound alike (a few milliseconds from where
            // the stretcher's position was): the speed is measured after that.
            render(*program, 0.1);
            const double at = position(*program, 1);
            const double t = render(*program, 1.0);
            EXPECT_NEAR((position(*program, 1) - at) / t, 1.0, 0.002);
        }
    }
    playPause(*program, 1, false);
}

} // namespace
