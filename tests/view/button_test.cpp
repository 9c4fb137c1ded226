// The skin button: what a click sends, held values, pictures, scaling and engine state.

#include "view_support.h"

#include "app/bus/UIDJError.h"
#include "app/app_settings.h"
#include "app/bus/engine_reports.h"
#include "app/bus/sampler_reports.h"
#include "app/bus/AudioAnalyzeData.h"
#include "model/button.h"
#include "view/GUIView.h"
#include "view/button_view.h"
#include "view/textzone_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace dj;
using view_test::Recorder;
using view_test::buttonModel;
using view_test::mouse;

namespace {

// The models made here have no lit look unless a test sets one, so tests that read the checked
// state fill in m->selected first. Each button made is connected to the one recorder.
struct Fixture : ::testing::Test {
    QImage tex = view_test::texture();
    QWidget host;
    Recorder rec;
    std::unique_ptr<view::button_view> make(const model::button& m)
    {
        auto b = std::make_unique<view::button_view>(&host, &m, &tex);
        QObject::connect(b.get(), &view::button_view::do_action, &rec, &Recorder::take);
        return b;
    }
    // Learn mode lives in a global object shared by the whole program. Resetting it here also
    // covers a test that an ASSERT left early, which would otherwise leave later tests in learn
    // mode.
    void TearDown() override { global_settings.setLearnMode(false); }
};

using ButtonClicks = Fixture;
using ButtonLooks = Fixture;
using ButtonState = Fixture;

TEST_F(ButtonClicks, PressSendsWithPressedFlagAndATemporaryValueIsUndoneAtRelease)
{
    auto m = buttonModel(UI_play, 1);
    auto plain = make(*m);
    mouse(plain.get(), QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    mouse(plain.get(), QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
    // An ordinary value goes out once, at the press; its release sends nothing.
    ASSERT_EQ(rec.sent.size(), 1);
    EXPECT_EQ(rec.sent[0].action, UI_play);
    EXPECT_EQ(rec.sent[0].channel, 1);
    EXPECT_TRUE(rec.sent[0].value.pressed);

    rec.sent.clear();
    auto tm = buttonModel(UI_cue_play, 2, view_test::temporaryValue(1));
    auto held = make(*tm);
    mouse(held.get(), QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    mouse(held.get(), QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
    // The temporary value goes out twice, with pressed true at the press and false at the release.
    // The second message keeps the temporary flag and the action, which tells the receiver what to
    // undo.
    ASSERT_EQ(rec.sent.size(), 2);
    EXPECT_TRUE(rec.sent[0].value.pressed);
    EXPECT_FALSE(rec.sent[1].value.pressed);
    EXPECT_TRUE(rec.sent[1].value.temporary);
    EXPECT_EQ(rec.sent[1].action, UI_cue_play);
}

// However a held press ends, a temporary value is put back exactly once.
TEST_F(ButtonClicks, TemporaryValueIsUndoneWhenThePressEndsElsewhere)
{
    enum Ending { ReleaseOutside, OtherButtonFirst, WindowDeactivated, Hidden };
    for (Ending ending : {ReleaseOutside, OtherButtonFirst, WindowDeactivated, Hidden}) {
        SCOPED_TRACE(int(ending));
        rec.sent.clear();
        auto m = buttonModel(UI_cue_play, 1, view_test::temporaryValue(1));
        auto b = make(*m);
        // The widgets must be visible, because hide() delivers a hide event only to a widget that
        // was shown.
        host.show();
        b->show();
        mouse(b.get(), QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
        switch (ending) {
        case ReleaseOutside: {
            // The pointer leaves before the button is let go, and the release then comes from a
            // point far outside the button.
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(b.get(), &leave);
            mouse(b.get(), QEvent::MouseButtonRelease, {300, 300}, Qt::LeftButton, Qt::NoButton);
            break;
        }
        case OtherButtonFirst:
            // The right button goes down and up while the left one stays held. Neither event may
            // add a message, so the total is still one press and one undo.
            mouse(b.get(), QEvent::MouseButtonPress, {5, 5}, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
            mouse(b.get(), QEvent::MouseButtonRelease, {5, 5}, Qt::RightButton, Qt::LeftButton);
            mouse(b.get(), QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
            break;
        case WindowDeactivated: {
            QEvent e(QEvent::WindowDeactivate);
            QApplication::sendEvent(b.get(), &e);
            // The release that follows the deactivation must not undo the value a second time.
            mouse(b.get(), QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
            break;
        }
        case Hidden:
            b->hide();
            break;
        }
        // Two messages for each ending: fewer would leave the temporary value in force, more would
        // undo it twice.
        ASSERT_EQ(rec.sent.size(), 2);
        EXPECT_TRUE(rec.sent[0].value.pressed);
        EXPECT_FALSE(rec.sent[1].value.pressed);
        EXPECT_FALSE(b->isHeld());
    }
}

// A click on the caption is the button's: the caption's zone passes it on.
TEST_F(ButtonClicks, AClickOnTheCaptionPressesTheButton)
{
    auto m = buttonModel(UI_cue_play, 1, view_test::temporaryValue(1));
    m->text.text = QStringLiteral("CUE");
    m->text.width = 40;
    m->text.font.setPixelSize(10);
    auto b = make(*m);
    host.show();
    b->show();
    view::textzone_view* caption = b->captionWidget();
    ASSERT_NE(caption, nullptr);
    // The events below are handed to the caption directly, so this check shows that a real click
    // at (20, 10) would land on it as well.
    ASSERT_EQ(b->childAt(QPoint(20, 10)), caption) << "the caption covers the middle";
    mouse(caption, QEvent::MouseButtonPress, {20, 10}, Qt::LeftButton, Qt::LeftButton);
    // The button must count as held as soon as the caption is pressed, not just once the click is
    // complete.
    EXPECT_TRUE(b->isHeld());
    mouse(caption, QEvent::MouseButtonRelease, {20, 10}, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(rec.sent.size(), 2);
    EXPECT_TRUE(rec.sent[0].value.pressed);
    EXPECT_FALSE(rec.sent[1].value.pressed) << "the release undid the temporary value";
}

TEST_F(ButtonClicks, GesturesChooseTheirBindingAndOtherMouseButtonsDoNothing)
{
    // The right click and the double click get numbers of their own, 7 and 9, while the left click
    // keeps 0. The number received therefore tells which binding was used.
    auto m = buttonModel(UI_loop, 1);
    m->rightclick.value.number = 7;
    m->dblclick.value.number = 9;
    auto b = make(*m);
    mouse(b.get(), QEvent::MouseButtonPress, {5, 5}, Qt::MiddleButton, Qt::MiddleButton);
    mouse(b.get(), QEvent::MouseButtonRelease, {5, 5}, Qt::MiddleButton, Qt::NoButton);
    EXPECT_TRUE(rec.sent.isEmpty());

    mouse(b.get(), QEvent::MouseButtonPress, {5, 5}, Qt::RightButton, Qt::RightButton);
    mouse(b.get(), QEvent::MouseButtonRelease, {5, 5}, Qt::RightButton, Qt::NoButton);
    mouse(b.get(), QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    mouse(b.get(), QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
    // Qt delivers a double click as press, release, double click, release. The plain click before
    // it has already sent its own value, so the recorder holds 7, 0 and 9 in that order.
    mouse(b.get(), QEvent::MouseButtonDblClick, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    mouse(b.get(), QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(rec.sent.size(), 3);
    EXPECT_EQ(rec.sent[0].value.number, 7);
    EXPECT_EQ(rec.sent[1].value.number, 0);
    EXPECT_EQ(rec.sent[2].value.number, 9);
}

// A window action waits for the release, unlike the play button above, which sends at the press.
// In learn mode the same click reaches the control_learned signal and not the recorder.
TEST_F(ButtonClicks, WindowActionsFireAtTheReleaseAndLearnModeOnlyLearnsThem)
{
    auto m = buttonModel(UI_minimize, 0);
    auto b = make(*m);
    QList<UIActionEnum> learned;
    auto c = QObject::connect(&global_settings, &app_settings::control_learned,
                              [&](UIActionEnum a, int, control_value) { learned << a; });
    mouse(b.get(), QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(rec.sent.isEmpty());
    mouse(b.get(), QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(rec.sent.size(), 1);
    EXPECT_EQ(rec.sent[0].action, UI_minimize);

    global_settings.setLearnMode(true);
    mouse(b.get(), QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    mouse(b.get(), QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
    // Still the one message from before learn mode was switched on.
    EXPECT_EQ(rec.sent.size(), 1);
    // One entry for a press and a release together, and none from the click made before learn
    // mode.
    EXPECT_EQ(learned, QList<UIActionEnum>{UI_minimize});

    // An unlearnable button ignores the press entirely in learn mode.
    auto sm = buttonModel(UI_sample_load, 1);
    auto sample = make(*sm);
    mouse(sample.get(), QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(sample->isHeld());
    // global_settings outlives the test while the lambda writes to a local list, so the connection
    // has to end before the list does.
    QObject::disconnect(c);
}

TEST_F(ButtonClicks, ClickAfterAModalMenuIsNotLost)
{
    auto m = buttonModel(UI_loop_select, 1);
    auto b = make(*m);
    b->show();
    // The menu takes the release; choose the "1" entry (2^3 eighths) from inside it.
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        // Entries count from 0, so entry 3 sends 8 as the loop length.
        menu->setActiveAction(menu->actions().at(3));
        QTest::keyClick(menu, Qt::Key_Return);
    });
    mouse(b.get(), QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    ASSERT_EQ(rec.sent.size(), 1);
    EXPECT_EQ(rec.sent[0].value.kind, VALUE_set);
    EXPECT_EQ(rec.sent[0].value.number, 8);
    // No release was delivered to the button here, so it has to drop the held state by itself when
    // the menu closes.
    EXPECT_FALSE(b->isHeld());

    QTimer::singleShot(0, [] {
        // If the second click were swallowed, no menu would open. The test for null lets the count
        // below report that instead of a crash.
        if (auto* menu = QApplication::activePopupWidget())
            menu->close();
    });
    mouse(b.get(), QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    // A dismissed loop menu still sends a message, so the count rises to 2.
    EXPECT_EQ(rec.sent.size(), 2) << "the second click was swallowed";
}

// A menu takes the release of the press that opened it: a temporary value the press sent
// is undone once the press has sent it, whether an entry was chosen or the menu dismissed.
TEST_F(ButtonClicks, ATemporaryValueSentAfterAMenuIsUndoneAtOnce)
{
    // Both ways of closing the menu must give a pair of messages, the value and its undo, within
    // the single press event.
    for (bool choose : {true, false}) {
        SCOPED_TRACE(choose ? "entry chosen" : "menu dismissed");
        rec.sent.clear();
        auto m = buttonModel(UI_loop_select, 1, view_test::temporaryValue(4));
        auto b = make(*m);
        b->show();
        QTimer::singleShot(0, [choose] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            if (!choose) {
                menu->close();
                return;
            }
            menu->setActiveAction(menu->actions().at(3));
            QTest::keyClick(menu, Qt::Key_Return);
        });
        mouse(b.get(), QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
        ASSERT_EQ(rec.sent.size(), 2);
        EXPECT_TRUE(rec.sent[0].value.pressed);
        EXPECT_FALSE(rec.sent[1].value.pressed) << "the undo";
        for (const auto& sent : rec.sent) {
            EXPECT_EQ(sent.action, UI_loop_select);
            EXPECT_TRUE(sent.value.temporary);
            // The chosen entry replaces the binding's 4 with 8, and a dismissal sends the 4 as it
            // is. The undo carries the same number as the press, so the receiver can match the
            // two.
            EXPECT_EQ(sent.value.number, choose ? 8 : 4);
        }
        EXPECT_FALSE(b->isHeld());
        // The release the menu took is not sent again when it comes after all.
        mouse(b.get(), QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
        // The undo has already gone out, so a late release must not repeat it.
        EXPECT_EQ(rec.sent.size(), 2);
    }
}

// The binding's text is cut at the bars, and the chosen entry picks its part, counted from 0. The
// entry also sets the channel: for deck 2, entries 1, 2 and 3 send on 2000, 20000 and 200000.
TEST_F(ButtonClicks, SourceMenuSendsTheChosenLevelAndItsPanel)
{
    struct Case {
        QString text;
        int entry;
        // The channel expected in the message, not the button's own, which is 2 in each case.
        int channel;
        QString sent;
    };
    const Case cases[] = {{"a|b|c|d", 1, 2000, "b"}, {"a|b", 2, 20000, ""}, {"a||c|d", 1, 2000, ""}, {"a|b|c|d", 3, 200000, "d"}};
    // "a|b" has no part for entry 2, yet the message still goes out on channel 20000. In "a||c|d"
    // the blank middle part keeps its place, so later parts do not move up.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        rec.sent.clear();
        control_value v;
        v.kind = VALUE_string;
        v.text = c.text;
        auto m = buttonModel(UI_panel_select_menu, 2, v);
        auto b = make(*m);
        QTimer::singleShot(0, [entry = c.entry] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            menu->setActiveAction(menu->actions().at(entry));
            QTest::keyClick(menu, Qt::Key_Return);
        });
        mouse(b.get(), QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
        ASSERT_EQ(rec.sent.size(), 1);
        EXPECT_EQ(rec.sent[0].action, UI_panel_select_menu);
        EXPECT_EQ(rec.sent[0].channel, c.channel);
        EXPECT_EQ(rec.sent[0].value.kind, VALUE_string);
        EXPECT_EQ(rec.sent[0].value.text, c.sent);
    }
    // Dismissed: nothing is sent.
    rec.sent.clear();
    auto b = make(*buttonModel(UI_panel_select_menu, 1));
    QTimer::singleShot(0, [] { QApplication::activePopupWidget()->close(); });
    mouse(b.get(), QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(rec.sent.isEmpty());
}

// This pop-up does not hold up the click as the menus above do: no answer is queued, and its
// entries are read and triggered after the mouse calls have returned.
TEST_F(ButtonClicks, SamplePopupListsTheLibrarySamplesAndSendsTheChoice)
{
    auto m = buttonModel(UIActionEnum(109), 1);
    auto b = make(*m);
    mouse(b.get(), QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    mouse(b.get(), QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(b->sampleMenu()->isVisible()) << "no samples, no pop-up";

    // The provider is set for the class, not for one button, and it is asked at the click: the
    // same button that showed nothing before now lists two samples.
    view::button_view::setSampleListProvider([] { return QStringList{"/s/kick.wav", "/s/snare.wav"}; });
    mouse(b.get(), QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    mouse(b.get(), QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
    // Cleared before the first ASSERT, so that a failure cannot leave this list in place for later
    // tests.
    view::button_view::setSampleListProvider({});
    ASSERT_EQ(b->sampleMenu()->actions().size(), 2);
    // The press was at (5, 5), so the pop-up's corner belongs 25 pixels to the right of that point
    // at the same height.
    EXPECT_EQ(b->sampleMenu()->pos(), b->mapToGlobal(QPoint(5, 5)) + QPoint(25, 0))
        << "the pop-up opens right of the pointer";
    EXPECT_TRUE(rec.sent.isEmpty());
    // Triggering an entry sends a different action from the button's own, with the sample's path
    // in both text and extra.
    b->sampleMenu()->actions().at(1)->trigger();
    ASSERT_EQ(rec.sent.size(), 1);
    EXPECT_EQ(rec.sent[0].action, UI_arranger_sample_load);
    EXPECT_EQ(rec.sent[0].value.text, QStringLiteral("/s/snare.wav"));
    EXPECT_EQ(rec.sent[0].value.extra.toString(), QStringLiteral("/s/snare.wav"));
}

// The button is built from a text with fields between semicolons, and no test code connects it. A
// message that arrives through the window's send_ui_action shows that the button made the
// connection itself.
TEST_F(ButtonClicks, DescriptorButtonWiresItselfToTheNamedHub)
{
    Recorder viaHub;
    view::GUIView window;
    // The name must be set before the buttons are built, as they look for their hub by it.
    window.setObjectName(QStringLiteral("resizable_skin"));
    QObject::connect(&window, &view::GUIView::send_ui_action, &viaHub, &Recorder::take);
    // The buttons are children of the window but live on the stack. Declared after it, they are
    // destroyed first; in the other order the window would try to delete them.
    view::button_view few(&window, QStringLiteral("pic;1;play"));
    EXPECT_EQ(few.getDefaultAction(), UI_nothing);
    // With three fields the descriptor above gives no action, while these twelve are enough.
    // Fields 8 and 9 are the caption's width and height, 10 and 11 its position, hence the
    // rectangle at (2, 3) of 30 by 10.
    view::button_view full(&window, QStringLiteral("pic;1;play;;Play;white;Sans;30;10;2;3;center"));
    EXPECT_EQ(full.getDefaultAction(), UI_play);
    ASSERT_NE(full.captionWidget(), nullptr);
    EXPECT_EQ(full.captionWidget()->geometry(), QRect(2, 3, 30, 10));
    mouse(&full, QEvent::MouseButtonPress, {1, 1}, Qt::LeftButton, Qt::LeftButton);
    ASSERT_EQ(viaHub.sent.size(), 1);
    EXPECT_EQ(viaHub.sent[0].channel, 1);
}

// The button learns whether the deck plays from the engine's reports, so each report has to arrive
// before the click that it should affect.
TEST_F(ButtonClicks, FirstBeatResetIsRefusedWhileTheDeckPlays)
{
    auto m = buttonModel(UI_reset_first_beat_notPlaying, 1);
    auto b = make(*m);
    QList<UIDJError> errors;
    // The error travels as a UIDJError inside a QVariant, so it is unpacked here to compare its
    // text and priority.
    QObject::connect(b.get(), &view::button_view::send_error,
                     [&](DJErrorEnum, int, QVariant v) { errors << v.value<UIDJError>(); });
    b->received_audio_property_changed(AUDIO_play, 1, {});
    mouse(b.get(), QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    mouse(b.get(), QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(rec.sent.isEmpty());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].text, QStringLiteral("Playing Deck 1, Stop deck to set First Beat position!"));
    EXPECT_EQ(errors[0].priority, 95);

    b->received_audio_property_changed(AUDIO_stop, 1, {});
    mouse(b.get(), QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    // After the stop report the press alone sends the action, and the release is not needed.
    EXPECT_EQ(rec.sent.size(), 1);
}

TEST_F(ButtonClicks, ZoomFactorFollowsTheBroadcastAndScalesGridMoves)
{
    control_value step;
    step.kind = VALUE_set;
    step.number = 0.25;
    auto m = buttonModel(UI_moveGrid, 1, step);
    auto b = make(*m);
    // Delivers a zoom broadcast as another control would send it, and returns the factor that the
    // button keeps from it.
    auto zoom = [&](UIValueEnum kind, double number) {
        control_value v;
        v.kind = kind;
        v.number = number;
        b->received_private_ui_action(UI_zoom, 0, v);
        return b->zoomFactor();
    };
    EXPECT_FLOAT_EQ(zoom(VALUE_increment, 16383), 1.5f);
    EXPECT_FLOAT_EQ(zoom(VALUE_decrement, 32766), 0.8f);
    // 8000 lies below the middle of the range, 16383, and gives a factor of 1.
    EXPECT_FLOAT_EQ(zoom(VALUE_set, 8000), 1.0f);
    EXPECT_FLOAT_EQ(zoom(VALUE_set, 32766), 10.0f);
    EXPECT_FLOAT_EQ(zoom(VALUE_increment, 1), 3.0f);
    // Both set values above the middle fit 1 + 18 × (value / 32766 − 0.5): the full 32766 gives 1
    // + 9 = 10, and this one gives 1 + 18 / 18 = 2.
    zoom(VALUE_set, 32766 * 0.5 + 32766 / 18.0); // 2.0
    mouse(b.get(), QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    ASSERT_EQ(rec.sent.size(), 1);
    // The step of 0.25 times the factor of 2 gives 0.5. The tolerance allows for rounding in the
    // calculation.
    EXPECT_NEAR(rec.sent[0].value.number, 0.5, 1e-6);
}

TEST_F(ButtonLooks, PicturesFollowTheStateAndFallBack)
{
    auto m = buttonModel(UI_nothing, 0);
    // One negative coordinate is enough to make a picture absent, although the other one is valid.
    m->hover = QPoint(-1, 5); // absent: falls back to the normal picture
    m->pressed = QPoint(-1, -1);
    auto onlyNormal = make(*m);
    EXPECT_FALSE(onlyNormal->isCheckable());
    EXPECT_EQ(onlyNormal->currentPicture().pixel(0, 0), view_test::colourAt(0, 0).rgba());
    // setDown() shows the pressed look without a click, so nothing is sent and no release is
    // needed.
    onlyNormal->setDown(true);
    EXPECT_EQ(onlyNormal->currentPicture().pixel(0, 0), view_test::colourAt(0, 0).rgba());

    auto sm = buttonModel(UI_play, 1);
    sm->selected = view_test::slot(3, 1);
    auto sel = make(*sm);
    ASSERT_TRUE(sel->isCheckable());
    sel->setChecked(true);
    EXPECT_EQ(sel->currentPicture().pixel(0, 0), view_test::colourAt(3, 1).rgba());
    sel->setDown(true);
    // A checked button keeps its lit picture while it is held down.
    EXPECT_EQ(sel->currentPicture().pixel(0, 0), view_test::colourAt(3, 1).rgba());

    auto settingsModel = buttonModel(UI_settings, 0);
    settingsModel->selected = view_test::slot(3, 1);
    // For the settings action a lit look does not make the button checkable, while the tap toggle
    // in the next check is checkable without one being set here.
    EXPECT_FALSE(make(*settingsModel)->isCheckable());
    EXPECT_TRUE(make(*buttonModel(UI_BPM_tap_listen_toggle, 1))->isCheckable());
}

TEST_F(ButtonLooks, RescaleTruncatesAndAppliesTheShapeMask)
{
    auto m = buttonModel(UI_play, 1);
    // The position and size are odd on purpose: half of 101, 51, 33 and 21 is not whole, so
    // truncating to 50, 25, 16 and 10 differs from rounding up.
    m->pos = QPoint(101, 51);
    m->size = QSize(33, 21);
    m->mask_rect = QRect(0, 0, 33, 21);
    m->elliptic = true;
    auto b = make(*m);
    EXPECT_EQ(b->geometry(), QRect(101, 51, 33, 21));
    ASSERT_FALSE(b->clipMask().isNull());
    const QImage mask = b->clipMask().toImage();
    // (16, 10) is the centre of the 33 by 21 shape. A bitmap turned into an image shows its set
    // pixels, the visible part, as black.
    EXPECT_EQ(mask.pixelColor(16, 10), QColor(Qt::black)); // inside the ellipse
    EXPECT_EQ(mask.pixelColor(0, 0), QColor(Qt::white));   // corner outside it
    b->resize_received(0.5f, 0.5f);
    EXPECT_EQ(b->geometry(), QRect(50, 25, 16, 10));
    // The mask must follow the new size. An empty region would mean that the widget has no mask at
    // all, so this is checked before the corner.
    EXPECT_FALSE(b->mask().isEmpty());
    EXPECT_FALSE(b->mask().contains(QPoint(0, 0)));
}

TEST_F(ButtonLooks, ObjectNameNamesTheGestureActions)
{
    // The name is the class name followed by each gesture with its action. The shared model gives
    // all three gestures the same action, so "stop" appears three times.
    EXPECT_EQ(make(*buttonModel(UI_stop, 1))->objectName(),
              QStringLiteral("button_view leftclickstoprightclickstopdblclickstop"));
}

TEST_F(ButtonState, PlayStateLightsTheMatchingButtonsOfTheDeckOnly)
{
    struct Case {
        UIActionEnum action;
        // The button's own channel; propertyChannel is the one that the report is sent for. Where
        // they differ, only the sync rows expect the button to light.
        int channel;
        AUDIOEnum property;
        int propertyChannel;
        bool before;
        bool after;
    };
    const Case cases[] = {
        {UI_play, 1, AUDIO_play, 1, false, true},
        {UI_play, 2, AUDIO_play, 1, false, false},
        {UI_play, 1, AUDIO_pause, 1, true, false},
        {UI_pause, 1, AUDIO_pause, 1, false, true},
        {UI_stop, 1, AUDIO_play, 1, true, false},
        {UI_play, 1, AUDIO_loaded_file, 1, true, false},
        {UIActionEnum(37), 2, AUDIO_kill_low, 2, false, true}, // kill_bass
        {UIActionEnum(113), 1, AUDIO_key_lock, 1, true, false},
        {UIActionEnum(13), 1, AUDIO_deck_in_sync, 2, false, true},  // sync buttons take either deck's
        {UIActionEnum(13), 1, AUDIO_deck_in_sync, 1, false, true},
        {UIActionEnum(13), 0, AUDIO_deck_in_sync, 2, false, true},  // a sync for either deck
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.action << " " << c.property);
        auto m = buttonModel(c.action, c.channel);
        m->selected = view_test::slot(3, 1);
        auto b = make(*m);
        // Rows that expect a change start in the opposite state, so a report without effect cannot
        // pass them.
        b->setChecked(c.before);
        // Play, pause and load reports go out without a payload, since the property itself says
        // what happened. The kill, key lock and sync reports carry their state.
        QVariant payload;
        if (c.property == AUDIO_kill_low)
            payload = 1;
        if (c.property == AUDIO_key_lock)
            payload = false;
        if (c.property == AUDIO_deck_in_sync)
            payload = true;
        b->received_audio_property_changed(c.property, c.propertyChannel, payload);
        EXPECT_EQ(b->isChecked(), c.after);
    }
    EXPECT_TRUE(rec.sent.isEmpty()) << "an engine report never travels back";
}

TEST_F(ButtonState, SelectingADeckUnlightsTheOtherSelectButton)
{
    // Two buttons with the same action and different decks, as the two select buttons of a skin
    // would be.
    auto m1 = buttonModel(UIActionEnum(20), 1);
    auto m2 = buttonModel(UIActionEnum(20), 2);
    m1->selected = m2->selected = view_test::slot(3, 1);
    auto b1 = make(*m1);
    auto b2 = make(*m2);
    b1->setChecked(true);
    // Both buttons get the same report for deck 2, which has no payload. Each decides from the
    // channel alone: deck 1's button goes dark and deck 2's lights up.
    b1->received_audio_property_changed(AUDIO_deck_selected, 2, {});
    b2->received_audio_property_changed(AUDIO_deck_selected, 2, {});
    EXPECT_FALSE(b1->isChecked());
    EXPECT_TRUE(b2->isChecked());
}

} // namespace

namespace {

using ButtonReports = Fixture;

TEST_F(ButtonReports, LoopButtonsLightForTheirLoop)
{
    // Packs a loop the way the engine reports it. A length of 0 seconds stands for a loop that has
    // a start but no end yet.
    auto loopOf = [](double start, double seconds, double beats) {
        AUDIOLoop l;
        l.start = start;
        l.length = seconds;
        l.beats = beats;
        return QVariant::fromValue(l);
    };
    control_value four;
    four.number = 4;
    auto m = buttonModel(UI_loop, 1, four);
    m->selected = view_test::slot(3, 1);
    auto loop4 = make(*m);
    // The length in beats may be slightly off: 3.999 still counts as 4, but 3.99 does not. The
    // failing value comes last, so it also shows that a lit button goes dark again.
    for (auto [beats, lit] : {std::pair{4.0, true}, {3.999, true}, {3.99, false}}) {
        loop4->received_audio_property_changed(AUDIO_loop, 1, loopOf(0, 2, beats));
        EXPECT_EQ(loop4->isChecked(), lit) << beats;
    }
    auto inModel = buttonModel(UIActionEnum(50), 1);
    inModel->selected = view_test::slot(3, 1);
    auto loopIn = make(*inModel);
    // The beats field is 1 although the length is 0, so a start without an end has to be
    // recognised by the length.
    loopIn->received_audio_property_changed(AUDIO_loop, 1, loopOf(3, 0, 1));
    loop4->received_audio_property_changed(AUDIO_loop, 1, loopOf(3, 0, 1));
    EXPECT_TRUE(loopIn->isChecked());
    EXPECT_FALSE(loop4->isChecked()) << "only a start is set";

}

// The recorder button takes its state from the record's second field, 1 while recording and 0 when
// stopped. The step buttons read one step each from a sequencer pattern.
TEST_F(ButtonReports, RecordAndStepButtonsLightFromTheRecorderAndSequencerReports)
{
    auto recModel = buttonModel(UI_record, 0);
    recModel->selected = view_test::slot(3, 1);
    auto rec0 = make(*recModel);
    rec0->received_audio_property_changed(AUDIO_record_state, 0, QVariant::fromValue(AudioRecord{"/r/mix.wav", 1}));
    EXPECT_TRUE(rec0->isChecked());
    rec0->received_audio_property_changed(AUDIO_record_state, 1, QVariant::fromValue(AudioRecord{"/r/mix.wav", 0}));
    EXPECT_TRUE(rec0->isChecked()) << "another channel's report";
    rec0->received_audio_property_changed(AUDIO_record_state, 0, QVariant::fromValue(AudioRecord{"/r/mix.wav", 0}));
    EXPECT_FALSE(rec0->isChecked());
    // Lit again by hand, so that the next report has something to change. Its plain 1 must not be
    // taken for the recording state of the same number.
    rec0->setChecked(true);
    rec0->received_audio_property_changed(AUDIO_record_state, 0, QVariant(1));
    EXPECT_FALSE(rec0->isChecked()) << "a payload of another type reads as a stopped recorder";

    // Sample 2 of deck 1's sequencer reports on 10000 + 2.
    AUDIOArrangerSampleConfig pattern;
    // The pattern counts samples from 0 while the channel counts them from 1, so sample 1 goes
    // with channel 10002.
    pattern.sample = 1;
    // The first and the last of the 16 steps are on. Step buttons count from 1, so these are the
    // buttons with numbers 1 and 16.
    pattern.steps[0] = pattern.steps[15] = true;
    const QVariant report = QVariant::fromValue(pattern);
    struct Case {
        double number;
        int channel;
        bool before;
        bool after;
    };
    const Case cases[] = {
        {1, 10002, false, true}, {16.7, 10002, false, true}, {2, 10002, true, false},
        {1, 10003, false, false}, {0, 10002, true, true}, {17, 10002, true, true},
    };
    // 16.7 is cut to 16 and lights; rounded to 17 it would fall outside the pattern. Numbers 0 and
    // 17 name no step and leave the button as it was, and channel 10003 belongs to another sample.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.number << " on " << c.channel);
        control_value step;
        step.number = c.number;
        auto m = buttonModel(UIActionEnum(131), c.channel, step);
        m->selected = view_test::slot(3, 1);
        auto b = make(*m);
        b->setChecked(c.before);
        b->received_audio_property_changed(AUDIO_arranger_pattern, 10002, report);
        EXPECT_EQ(b->isChecked(), c.after);
    }
    EXPECT_TRUE(rec.sent.isEmpty());
}

// The BPM button sends the track's media record, so it has to keep that record and update it when
// an analysis ends.
TEST_F(ButtonReports, FinishedAnalysisGivesTheBpmButtonsTheNewBpm)
{
    auto m = buttonModel(UIActionEnum(153), 1); // modify_bpm
    auto b = make(*m);
    AudioMediaInfo info;
    info.path = QStringLiteral("/t/track.mp3");
    info.bpm = 120;
    // Kind 1 is a progress message and kind 2 a finished result. Both carry a BPM here, so using
    // the wrong one would show up as 99.
    auto analysis = [](int kind, float bpm) {
        AudioAnalyzeData d;
        d.kind = kind;
        d.bpm = bpm;
        return QVariant::fromValue(d);
    };
    // Clicks the button and returns the BPM it sent, or -1 when nothing came, so that an empty
    // list is not indexed. EXPECT is used because ASSERT cannot leave a function that returns a
    // value.
    auto sentBpm = [&] {
        rec.sent.clear();
        mouse(b.get(), QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
        mouse(b.get(), QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(rec.sent.size(), 1);
        return rec.sent.isEmpty() ? -1.0f : rec.sent[0].value.extra.toFloat();
    };
    // The record has to arrive first: the analysis changes its BPM, and the path checked at the
    // end comes from here.
    b->received_audio_property_changed(AUDIO_media_info, 1, QVariant::fromValue(info));
    b->received_audio_property_changed(AUDIO_analysis_message, 1, analysis(1, 99));
    b->received_audio_property_changed(AUDIO_analysis_message, 2, analysis(2, 99));
    EXPECT_FLOAT_EQ(sentBpm(), 120) << "progress and another deck's result change nothing";
    b->received_audio_property_changed(AUDIO_analysis_message, 1, analysis(2, 128.5f));
    EXPECT_FLOAT_EQ(sentBpm(), 128.5f);
    // rec.sent still holds the message of the last click, because sentBpm() clears the list at its
    // start and not at its end.
    EXPECT_EQ(rec.sent[0].value.text, info.path) << "the rest of the record stays";
}

TEST_F(ButtonReports, MidiSignalBlinksForAFewTenthsOfASecond)
{
    auto m = buttonModel(UI_midi_signal, 0);
    m->selected = view_test::slot(3, 1);
    auto b = make(*m);
    // Times on the test's own clock, bounded from below only: a busy machine can only
    // make the blink end later.
    QElapsedTimer clock;
    clock.start();
    b->received_audio_property_changed(AUDIO_midi_signal, 0, {});
    EXPECT_TRUE(b->isChecked());
    // The gap makes a restart visible: a blink still timed from the first signal would end about
    // 70 ms after the second, below the 95 required.
    QTest::qWait(30);
    // Read before the signal is sent, so the measured time can come out longer than the blink but
    // not shorter.
    const qint64 second = clock.elapsed();
    b->received_audio_property_changed(AUDIO_midi_signal, 0, {});
    EXPECT_TRUE(b->isChecked());
    qint64 ended = -1;
    QObject::connect(b.get(), &QAbstractButton::toggled, b.get(), [&](bool on) {
        // Keeps the moment of the first switch to unlit and ignores later ones.
        if (!on && ended < 0)
            ended = clock.elapsed();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b->isChecked(); }, 10000)) << "the blink never ended";
    // 100 ms from the last signal (a coarse timer may fire 5 % early).
    EXPECT_GE(ended - second, 95) << "a new signal restarts the blink";
}

} // namespace
