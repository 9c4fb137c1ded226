// The factory keyboard shortcuts, typed on the program's main window (fresh profile, so
// the keyboard page started with its built-in map): the arrows move the sequencer's step
// cursor over the default skin's grid and the digits switch the step under it (1 to 4 on
// deck 1's rows, 5 to 8 on deck 2's), the space bar taps the tempo of a listening deck,
// and S switches the jogs' scratch mode, which both VINYL buttons show. A digit typed into
// the search line stays in the search line.

#include "app_folder.h"
#include "program_rig.h"

#include "audio/BassControl.h"
#include "audio/deck/BassStream.h"
#include "dbase/ui/LibraryBrowser.h"
#include "testkit/testkit.h"
#include "view/browser_view.h"
#include "view/button_view.h"
#include "view/panel_view.h"
#include "view/skin_view.h"
#include "view/textzone_view.h"
#include "view/visual_view.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QWindow>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace dj;

namespace {

class KeyboardRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig::useInstalledFolder()) << "the factory kits are not in this build";
        program = std::make_unique<rig::Program>();
        ASSERT_TRUE(program->started());
        view::skin_view* w = program->window();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w, 5000));
        // Both decks' sequencer pages.
        for (int deck = 1; deck <= 2; ++deck) {
            const QString id = QStringLiteral("deck%1_sequencer").arg(deck);
            for (view::button_view* tab : program->buttons(UI_show_panel, deck))
                if (tab->defaultValue().text == id)
                    program->click(tab);
            ASSERT_TRUE(rig::waitFor([&] { return step(deck * 10000 + 1, 1) != nullptr; }, 3000)) << id.toStdString();
        }
    }
    void TearDown() override { program.reset(); }

    // A key typed on the main window, as the window system delivers it.
    void type(Qt::Key key)
    {
        QTest::keyClick(program->window()->windowHandle(), key);
        rig::onEngine([] {});
        QCoreApplication::processEvents();
    }
    view::button_view* step(int row, int number)
    {
        for (view::button_view* b : program->buttons(UI_arranger_toggle_beat, row))
            if (int(b->defaultValue().number) == number)
                return b;
        return nullptr;
    }
    view::visual_view* cursor(int deck)
    {
        for (view::visual_view* v : program->window()->findChildren<view::visual_view*>())
            if (v->channel() == deck * 10000 && v->isVisible())
                return v;
        return nullptr;
    }
    // The step the cursor frames: the one whose middle is nearest its middle (within a
    // pixel or two once the window is scaled).
    int cursorStep(int deck)
    {
        view::visual_view* c = cursor(deck);
        if (!c)
            return -1;
        int best = -1, distance = 1 << 20;
        for (int n = 1; n <= 16; ++n) {
            view::button_view* s = step(deck * 10000 + 1, n);
            const int d = s ? std::abs(s->geometry().center().x() - c->geometry().center().x()) : distance;
            if (d < distance) {
                distance = d;
                best = n - 1;
            }
        }
        return distance <= 2 ? best : -100;
    }
    int lastCursorReport() const
    {
        for (int i = program->reports.size() - 1; i >= 0; --i)
            if (program->reports[i].first == AUDIO_arranger_selected_step)
                return int(program->payloads[i].value<control_value>().number);
        return -1;
    }

    kt::TempHome home;
    std::unique_ptr<rig::Program> program;
};

TEST_F(KeyboardRoad, ArrowsMoveTheStepCursorAndDigitsSwitchTheStepUnderIt)
{
    ASSERT_NE(cursor(1), nullptr) << "the sequencer page has no step cursor";
    EXPECT_EQ(cursorStep(1), 0);
    for (int i = 0; i < 3; ++i)
        type(Qt::Key_Right);
    EXPECT_EQ(lastCursorReport(), 3);
    EXPECT_TRUE(rig::waitFor([&] { return cursorStep(1) == 3 && cursorStep(2) == 3; }, 2000))
        << "the cursors stand on " << cursorStep(1) << " and " << cursorStep(2);

    // "2" switches row 2 of deck 1 at the cursor (step 4, counted from 1); "6" row 2 of deck 2.
    type(Qt::Key_2);
    type(Qt::Key_6);
    EXPECT_TRUE(rig::waitFor([&] { return step(10002, 4)->isChecked() && step(20002, 4)->isChecked(); }, 2000));
    for (int row : {10001, 10003, 10004, 20001})
        EXPECT_FALSE(step(row, 4)->isChecked()) << row;
    EXPECT_FALSE(step(10002, 3)->isChecked());

    // Left and Up step back, Down forward; "1" switches row 1 where the cursor stands.
    type(Qt::Key_Left);
    type(Qt::Key_Up);
    type(Qt::Key_Down);
    EXPECT_EQ(lastCursorReport(), 2);
    type(Qt::Key_1);
    EXPECT_TRUE(rig::waitFor([&] { return step(10001, 3)->isChecked(); }, 2000));
    EXPECT_TRUE(rig::waitFor([&] { return cursorStep(1) == 2; }, 2000));
    // A second "2" on the same step switches it off again.
    type(Qt::Key_Right);
    type(Qt::Key_2);
    EXPECT_TRUE(rig::waitFor([&] { return !step(10002, 4)->isChecked(); }, 2000));

    // Typed into the search line, a digit is text, not a step.
    auto* browser = program->window()->findChild<view::browser_view*>();
    ASSERT_NE(browser, nullptr);
    browser->searchEdit()->setFocus();
    QTest::keyClick(program->window()->windowHandle(), Qt::Key_3);
    QCoreApplication::processEvents();
    EXPECT_EQ(browser->searchEdit()->text(), QStringLiteral("3"));
    EXPECT_FALSE(step(10003, 4)->isChecked());
}

TEST_F(KeyboardRoad, SpaceTapsTheTempoOfTheListeningDeck)
{
    rig::Program& p = *program;
    const QString track = home.path() + QStringLiteral("/taps.wav");
    ASSERT_TRUE(rig::writeMusicWav(track, 30));
    ASSERT_TRUE(p.drop(1, track));
    ASSERT_TRUE(p.waitLoaded(1));
    const QList<view::button_view*> tap = p.buttons(UI_BPM_tap_listen_toggle, 1);
    ASSERT_EQ(tap.size(), 1) << "deck 1 has no TAP button";
    p.click(tap.first());
    EXPECT_TRUE(rig::waitFor([&] { return tap.first()->isChecked(); }, 2000)) << "TAP does not light";
    // Five taps half a second apart: 120 BPM.
    for (int i = 0; i < 5; ++i) {
        if (i)
            QTest::qWait(500);
        type(Qt::Key_Space);
    }
    // Two seconds after the last tap the deck takes the tempo and stops listening.
    EXPECT_TRUE(rig::waitFor([&] { return !tap.first()->isChecked(); }, 4000)) << "TAP stays lit";
    view::textzone_view* tempo = nullptr;
    for (view::textzone_view* z : p.window()->findChildren<view::textzone_view*>())
        if (z->channel() == 1 && z->currentFormat().startsWith(QLatin1String("%Pbpm")))
            tempo = z;
    ASSERT_NE(tempo, nullptr);
    EXPECT_TRUE(rig::waitFor(
        [&] {
            tempo->repaint();
            return std::abs(tempo->lastText().toDouble() - 120.0) < 1.5;
        },
        3000))
        << tempo->lastText().toStdString();
    EXPECT_FALSE(tempo->lastText().contains(QLatin1Char('\n'))) << "the tempo zone shows the pitch line too";
}

TEST_F(KeyboardRoad, SSwitchesTheScratchModeThatBothVinylButtonsShow)
{
    rig::Program& p = *program;
    QList<view::button_view*> vinyl = p.buttons(UI_scratch_mode, 1) + p.buttons(UI_scratch_mode, 2);
    ASSERT_EQ(vinyl.size(), 2);
    auto lit = [&](bool on) { return vinyl[0]->isChecked() == on && vinyl[1]->isChecked() == on; };
    EXPECT_TRUE(rig::waitFor([&] { return lit(true); }, 3000)) << "the jogs scratch at start; VINYL shows it";
    type(Qt::Key_S);
    EXPECT_TRUE(rig::waitFor([&] { return lit(false); }, 2000));
    type(Qt::Key_S);
    EXPECT_TRUE(rig::waitFor([&] { return lit(true); }, 2000));
    // A click on deck 2's VINYL switches the one mode: deck 1's button follows.
    p.click(vinyl[1]);
    EXPECT_TRUE(rig::waitFor([&] { return lit(false); }, 2000));
}

} // namespace
