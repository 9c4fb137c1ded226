// The default skin's deck controls through the whole program: a double click on the pitch
// fader puts the deck back to exactly 0 % after a drag that did not come back to it (with
// key lock on, the stretcher back at the track's own tempo), and a touch on a skin button
// acts as a click (skin buttons take no touch events: the toolkit makes the touch a mouse
// click, and no touch begin reaches a button to mark the touch screen used).

#include "program_rig.h"

#include "app/app_settings.h"
#include "audio/deck/BassStream.h"
#include "view/button_view.h"
#include "view/skin_view.h"
#include "view/slider_view.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointingDevice>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace dj;

namespace {

struct DeckSpeed {
    float pitch = 1, tempo = 1, rate = 1; // percent: pitch, stretch, resampling
    bool keyLock = false;
};

DeckSpeed speedOf(rig::Program& p, int n)
{
    DeckSpeed s;
    rig::onEngine([&] {
        audio::BassStream* d = p.deck(n);
        s.pitch = d->getPitch();
        s.tempo = d->getTempo();
        s.rate = d->getPercentSamplerate();
        s.keyLock = d->getKeylock();
    });
    return s;
}

// The engine has taken every action the window sent, and the window every report.
void settle(rig::Program& p)
{
    for (int i = 0; i < 3; ++i) {
        rig::onEngine([] {});
        QCoreApplication::processEvents();
    }
    (void)p;
}

// The fader's thumb pressed and moved by `pixels` (upwards when positive) one pixel at a
// time, as a hand moves a mouse, then let go.
void dragBy(view::slider_view* fader, int pixels)
{
    const QPoint grip = fader->thumbRect().center();
    QTest::mousePress(fader, Qt::LeftButton, Qt::NoModifier, grip);
    const int step = pixels > 0 ? -1 : 1;
    QPoint at = grip;
    for (int i = 0; i < std::abs(pixels); ++i) {
        at += QPoint(0, step);
        QTest::mouseMove(fader, at, 1);
    }
    QTest::mouseRelease(fader, Qt::LeftButton, Qt::NoModifier, at);
}

// A double click as the window system delivers it: press, release, double click, release.
void doubleClick(QWidget* w, QPoint at)
{
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at);
}

class DeckControlsRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = std::make_unique<rig::Program>();
        ASSERT_TRUE(program->started());
        // The skin at its own size (the test screen is smaller): one pixel of the pitch
        // fader is a pixel of the skin.
        program->window()->resize(program->window()->skinSize());
        QCoreApplication::processEvents();
        ASSERT_EQ(program->window()->xScale(), 1.0);
        const QString track = QDir(home.path()).filePath(QStringLiteral("groove.wav"));
        ASSERT_TRUE(rig::writeMusicWav(track, 20));
        ASSERT_TRUE(program->drop(1, track));
        ASSERT_TRUE(program->waitLoaded(1));
    }
    void TearDown() override { program.reset(); }
    kt::TempHome home;
    std::unique_ptr<rig::Program> program;
};

TEST_F(DeckControlsRoad, ADoubleClickOnThePitchFaderPutsTheDeckBackToZero)
{
    rig::Program& p = *program;
    view::slider_view* fader = p.slider(UI_pitch, 1);
    ASSERT_NE(fader, nullptr) << "deck 1 has no pitch fader";
    const QList<view::button_view*> keys = p.buttons(UI_toggle_keylock, 1);
    ASSERT_EQ(keys.size(), 1);
    for (bool keyLock : {true, false}) {
        SCOPED_TRACE(keyLock ? "key lock on" : "key lock off");
        if (speedOf(p, 1).keyLock != keyLock) {
            p.click(keys.first());
            ASSERT_TRUE(rig::waitFor([&] { return speedOf(p, 1).keyLock == keyLock; }, 3000));
        }
        // Up and back down by the same distance: each step of the drag is truncated towards
        // zero, so the deck does not come back to 0 %.
        dragBy(fader, 42);
        settle(p);
        const float up = speedOf(p, 1).pitch;
        EXPECT_GT(up, 3.0f) << "the drag moved the pitch up";
        dragBy(fader, -42);
        settle(p);
        const DeckSpeed back = speedOf(p, 1);
        EXPECT_NEAR(back.pitch, 0.0f, 0.5f);
        EXPECT_NE(back.pitch, 0.0f) << "the drag came back to exactly 0 % by itself";
        EXPECT_NE(keyLock ? back.tempo : back.rate, 0.0f) << "the deck still plays off its own tempo";

        doubleClick(fader, fader->thumbRect().center());
        ASSERT_TRUE(rig::waitFor([&] { return speedOf(p, 1).pitch == 0.0f; }, 3000))
            << "pitch after the double click: " << speedOf(p, 1).pitch;
        settle(p);
        const DeckSpeed reset = speedOf(p, 1);
        EXPECT_EQ(reset.pitch, 0.0f);
        // Key-locked, the stretcher is back at the track's own tempo (where it passes the
        // audio through); without key lock the resampling is.
        EXPECT_EQ(reset.tempo, 0.0f);
        EXPECT_EQ(reset.rate, 0.0f);
        EXPECT_EQ(reset.keyLock, keyLock) << "the reset leaves key lock as it was";
        EXPECT_TRUE(rig::waitFor([&] { return fader->value() == 16383; }, 3000))
            << "the fader shows the centre: " << fader->value();
    }
}

TEST_F(DeckControlsRoad, ATouchOnASkinButtonActsAsAClick)
{
    rig::Program& p = *program;
    const QList<view::button_view*> keys = p.buttons(UI_toggle_keylock, 1);
    ASSERT_EQ(keys.size(), 1);
    view::button_view* key = keys.first();
    ASSERT_FALSE(global_settings.touch_used) << "no touch yet";
    const bool before = speedOf(p, 1).keyLock;

    static QPointingDevice* screen = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
    QWidget* window = p.window();
    const QPoint at = key->mapTo(window, key->rect().center());
    QTest::touchEvent(window, screen).press(0, at, window);
    QTest::touchEvent(window, screen).release(0, at, window);
    QCoreApplication::processEvents();

    EXPECT_FALSE(global_settings.touch_used) << "the button took the touch itself";
    EXPECT_TRUE(rig::waitFor([&] { return speedOf(p, 1).keyLock != before; }, 3000))
        << "the touch did not press the button";
}

} // namespace
