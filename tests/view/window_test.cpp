// The main window hub: which actions stay in the window, panel state, the quit question,
// the after-recording answer and the keyboard shortcuts.

#include "view_support.h"

#include "app/app_settings.h"
#include "app/settings_manager.h"
#include "app/bus/engine_reports.h"
#include "audio/ui/recording/Encoding_options.h"
#include "testkit/testkit.h"
#include "online/UploadDialog.h"
#include "view/GUIView.h"
#include "view/SkinShortcut.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace dj;
using view::GUIView;
using view_test::Recorder;

namespace {

// `window` is declared before the recorders and so is destroyed after them. A recorder's
// destruction cuts its connections, so a signal the window emits while it goes down reaches no
// dead object.
struct Hub : ::testing::Test {
    GUIView window;
    Recorder engine;
    Recorder widgets;
    Hub()
    {
        QObject::connect(&window, &GUIView::send_ui_action, &engine, &Recorder::take);
        QObject::connect(&window, &GUIView::send_private_ui_action, &widgets, &Recorder::take);
    }
    ~Hub() override
    {
        // The answerers are set through static functions and outlast one test's window, while a
        // test's lambda may capture its locals by reference. Setting empty ones here keeps the
        // next test from calling into a finished one.
        GUIView::setQuitAnswerer({});
        GUIView::setRecordingAnswerer({});
    }
};

control_value text(const QString& t)
{
    control_value v;
    v.kind = VALUE_string;
    v.text = t;
    return v;
}

// Sends four actions in and reads both recorders as it goes: UI_nothing reaches neither, UI_zoom
// the widgets, UI_play and UI_show_panel the engine. The lists are not cleared between steps, so
// the sizes are running totals and a message that leaked earlier breaks a later check too.
TEST_F(Hub, WindowActionsStayAndEverythingElseReachesTheEngineUnchanged)
{
    window.receive_action(UI_nothing, 1, {});
    EXPECT_TRUE(engine.sent.isEmpty());
    EXPECT_TRUE(widgets.sent.isEmpty());

    control_value zoom;
    zoom.kind = VALUE_increment;
    zoom.number = 100;
    window.receive_action(UI_zoom, 2, zoom);
    EXPECT_TRUE(engine.sent.isEmpty());
    // ASSERT rather than EXPECT, because the next line indexes the list; with nothing recorded the
    // test has to stop here instead of reading out of range.
    ASSERT_EQ(widgets.sent.size(), 1);
    EXPECT_EQ(widgets.sent[0].channel, 2);

    // The engine's zoom echo reaches the widgets as the private action.
    window.received_audio_property_changed(AUDIO_zoom, 1, QVariant::fromValue(zoom));
    ASSERT_EQ(widgets.sent.size(), 2);
    EXPECT_EQ(widgets.sent[1].action, UI_zoom);

    // The number and the temporary flag must both survive the trip, since the release of a key or
    // button depends on the flag to know what to undo.
    control_value v = view_test::temporaryValue(1234);
    window.receive_action(UI_play, 1, v);
    ASSERT_EQ(engine.sent.size(), 1);
    EXPECT_EQ(engine.sent[0].action, UI_play);
    EXPECT_EQ(engine.sent[0].value.number, 1234);
    EXPECT_TRUE(engine.sent[0].value.temporary);

    // The panel name goes in as plain text and comes out as the `operation` of a Panel_info
    // carried in `value.extra`. Channel 3 is passed through as it was.
    window.receive_action(UI_show_panel, 3, text(QStringLiteral("fx")));
    ASSERT_EQ(engine.sent.size(), 2);
    EXPECT_EQ(engine.sent[1].channel, 3);
    EXPECT_EQ(engine.sent[1].value.extra.value<Panel_info>().operation, QStringLiteral("fx"));
}

TEST_F(Hub, HidePanelHidesEveryWidgetOfThePanel)
{
    QWidget a(&window), b(&window), c(&window), other(&window);
    // Comes after the four children are created, because showing a parent shows the children it
    // already has. Without it isVisible() would be false for all of them, and the checks for
    // hidden widgets would prove nothing.
    window.show();
    // The panel widgets are registered by the skin window; emulate its registration here.
    struct Access : GUIView {
        using GUIView::panel_widgets;
        using GUIView::visible_panels;
    };
    auto& panels = static_cast<Access&>(window).panel_widgets;
    panels[QStringLiteral("mixer")] = {&a, &b, &c};
    panels[QStringLiteral("fx")] = {&other};
    // Two panels are listed as visible although one is hidden, so the test also catches code that
    // clears the whole list or hides widgets by anything but the panel's name.
    static_cast<Access&>(window).visible_panels = {QStringLiteral("mixer"), QStringLiteral("fx")};
    window.receive_action(UI_hide_panel, 5, text(QStringLiteral("mixer")));
    EXPECT_FALSE(a.isVisible() || b.isVisible() || c.isVisible());
    EXPECT_TRUE(other.isVisible());
    EXPECT_EQ(window.visiblePanels(), QStringList{QStringLiteral("fx")});
    // One private action goes out for each widget of the panel, here three. They carry channel 0
    // although the request came in on channel 5.
    ASSERT_EQ(widgets.sent.size(), 3);
    for (const auto& s : widgets.sent)
        EXPECT_EQ(s.channel, 0);
    EXPECT_TRUE(engine.sent.isEmpty());
}

// The installed answerer stands in for the message box: it keeps the text that would be shown and
// returns `answer`, true meaning quit. The sent value tells who asked, 1.0 for the skin's close
// button and -1.0 for the window manager.
TEST_F(Hub, QuitQuestionMentionsPlayingDecksAndTellsWhoAsked)
{
    QString shownText;
    bool answer = false;
    GUIView::setQuitAnswerer([&](QMessageBox& box) {
        shownText = box.text();
        return answer;
    });
    window.received_audio_property_changed(AUDIO_play, 2, {});
    window.received_audio_property_changed(AUDIO_play, 2001, {}); // a sampler slot: not a deck
    EXPECT_TRUE(window.deckPlaying(2));
    // `answer` is still false, so the question is asked but UI_close must not reach the engine.
    // The window nevertheless remembers that its button asked, which the next step relies on.
    window.receive_action(UI_close, 0, {});
    EXPECT_TRUE(shownText.contains(QStringLiteral("Decks are playing")));
    EXPECT_TRUE(engine.sent.isEmpty()) << "cancelled";

    // Once the close button asked, a later close counts as asked by it, the window
    // manager's too.
    answer = true;
    window.close();
    ASSERT_EQ(engine.sent.size(), 1);
    EXPECT_EQ(engine.sent[0].value.number, 1.0);
    engine.sent.clear();

    // With deck 2 paused, no deck counts as playing although the sampler slot was never paused.
    // The question is asked again and `shownText` overwritten, this time without the warning.
    window.received_audio_property_changed(AUDIO_pause, 2, {});
    window.receive_action(UI_close, 0, {});
    EXPECT_FALSE(shownText.contains(QStringLiteral("Decks are playing")));
    ASSERT_EQ(engine.sent.size(), 1);
    EXPECT_EQ(engine.sent[0].action, UI_close);
    EXPECT_EQ(engine.sent[0].value.number, 1.0);

    // A second window is needed because the first one remembers its close button. The answerer is
    // shared by all windows and still returns true, so this close goes through as well.
    GUIView fresh;
    Recorder freshEngine;
    QObject::connect(&fresh, &GUIView::send_ui_action, &freshEngine, &Recorder::take);
    fresh.close(); // the window manager's close, not the skin's button
    ASSERT_EQ(freshEngine.sent.size(), 1);
    EXPECT_EQ(freshEngine.sent[0].value.number, -1.0);
}

TEST_F(Hub, AfterRecordingAnswersAndEveryPropertyIsPassedOn)
{
    int count = 0;
    // Counts what the window passes on. It must reach 6, one for each row of the table below,
    // including the rows where no encoding is started.
    QObject::connect(&window, &GUIView::send_audio_property_changed, [&](AUDIOEnum, int, QVariant) { ++count; });
    // Save sends nothing; nor does a dialog the program's end closed.
    for (auto [answer, sends] : {std::pair{0, true}, {1, false}, {2, true}, {3, true}, {7, false},
                                 {dj::audio::Encoding_options::kUnanswered, false}}) {
        // Emptied for each row, so that the size check is 0 or 1 for this answer alone. Answers 0,
        // 2 and 3 start an encode and carry the answer in `value.extra`; 1, the unknown 7 and
        // kUnanswered send nothing.
        engine.sent.clear();
        // The init capture copies the answer into the lambda, since a structured binding can't be
        // captured directly before C++20.
        GUIView::setRecordingAnswerer([a = answer] { return a; });
        window.received_audio_property_changed(AUDIO_recording_finished, 0, {});
        ASSERT_EQ(engine.sent.size(), sends ? 1 : 0) << answer;
        if (sends) {
            EXPECT_EQ(engine.sent[0].action, UI_encode_start);
            EXPECT_EQ(engine.sent[0].value.extra.toInt(), answer);
        }
    }
    EXPECT_EQ(count, 6);
}

// Without a test answerer the window asks with the recorder's own dialog: its four answers,
// and closing it without a button keeps the recording and sends nothing.
TEST_F(Hub, AfterRecordingAsksWithTheRecordersDialogAndClosingItKeepsTheRecording)
{
    // The first round picks a button, the second, with an empty name, closes the dialog without
    // one. No answerer is installed here, which is what makes the window open its real dialog.
    for (const QString& pick : {QStringLiteral("Save Compressed"), QString()}) {
        SCOPED_TRACE(pick.toStdString());
        engine.sent.clear();
        QStringList buttons;
        QTimer answer;
        // The property call further down blocks while the modal dialog is open, so the answer has
        // to come from inside the dialog's own event loop. The timer is started before the call
        // and looks every 10 ms until the dialog is the active modal widget.
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<dj::audio::Encoding_options*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Stopped before the dialog is answered, so a later tick can't read the buttons twice
            // or answer again.
            answer.stop();
            for (QPushButton* b : {dialog->saveButton(), dialog->saveCompressedButton(),
                                   dialog->saveShareButton(), dialog->cancelButton()})
                buttons << b->text();
            if (pick.isEmpty())
                dialog->reject(); // closed without an answer
            else
                dialog->saveCompressedButton()->click();
        });
        answer.start();
        window.received_audio_property_changed(AUDIO_recording_finished, 0, {});
        // Sorted, so that the check covers which buttons there are and not the order they are
        // listed in.
        buttons.sort();
        EXPECT_EQ(buttons, (QStringList{"Cancel", "Save", "Save And Share", "Save Compressed"}));
        // Closed without a button: the recording is kept as Save keeps it, and nothing is sent.
        if (pick.isEmpty()) {
            EXPECT_TRUE(engine.sent.isEmpty());
            continue;
        }
        ASSERT_EQ(engine.sent.size(), 1);
        EXPECT_EQ(engine.sent[0].action, UI_encode_start);
        EXPECT_EQ(engine.sent[0].value.extra.toInt(), 2);
    }
}

TEST_F(Hub, ShareOpensTheUploadDialogAndANewOneReplacesIt)
{
    window.received_audio_property_changed(AUDIO_recording_share, 0, QStringLiteral("/rec/a.ogg"));
    window.received_audio_property_changed(AUDIO_recording_share, 0, QStringLiteral("/rec/b.ogg"));
    // Objects given to deleteLater() go away when an event loop handles the request, and this test
    // runs none. Delivering those events by hand lets findChildren() count just the dialogs that
    // are really left.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto dialogs = window.findChildren<UploadDialog*>();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(window.shareDialog(), dialogs.first());
    EXPECT_EQ(dialogs.first()->path(), QStringLiteral("/rec/b.ogg"));
    EXPECT_FALSE(dialogs.first()->isVisible()) << "without an account it waits for the Connect page";
}

TEST(HubPanels, VisiblePanelsAreRestoredAndStored)
{
    kt::TempHome home;
    settings_manager* store = settings_manager::instance();
    // Splitting at the semicolons gives "a", "", "b" and "", and the window keeps the empty
    // entries while it lives. What it leaves in the store is "a;b;": empty names dropped and a
    // semicolon after each remaining one.
    store->set_property(SETTINGS_SKIN, QStringLiteral("visible-panels"), QStringLiteral("a;;b;"));
    {
        GUIView window;
        EXPECT_EQ(window.visiblePanels(), (QStringList{"a", "", "b", ""}));
    }
    EXPECT_EQ(store->get_property(SETTINGS_SKIN, QStringLiteral("visible-panels")), QStringLiteral("a;b;"));
    // A leading semicolon is a case of its own: the list comes back empty although "a" follows,
    // and an empty string is stored. Each window lives in its own braces so that the store is read
    // after the window is gone.
    store->set_property(SETTINGS_SKIN, QStringLiteral("visible-panels"), QStringLiteral(";a;"));
    {
        GUIView window;
        EXPECT_TRUE(window.visiblePanels().isEmpty());
    }
    EXPECT_EQ(store->get_property(SETTINGS_SKIN, QStringLiteral("visible-panels")), QString());
    store->release();
}

// ---- keyboard --------------------------------------------------------------------------

struct Keys : Hub {
    // Builds one entry of the keyboard list. A temporary entry gets a value that the window has to
    // undo on release; the other kind gets a default value and is sent once per press.
    KeyboardShorcut map(UIActionEnum action, int channel, QKeySequence key, bool temporary)
    {
        KeyboardShorcut k;
        k.action = action;
        k.channel = channel;
        k.key = key;
        k.value = temporary ? view_test::temporaryValue(1) : control_value();
        return k;
    }
    void load(const QList<KeyboardShorcut>& list)
    {
        // The window reads its shortcuts from the global settings, so the list must be in place
        // before the change is announced. Each call replaces the earlier list.
        global_settings.keyboard_shortcuts = list;
        window.app_settings_changed(SETTINGS_KEYBOARD);
    }
    // Runs before the Hub part is destroyed and empties the global list, which would otherwise
    // carry this test's keys into the next window built.
    ~Keys() override { global_settings.keyboard_shortcuts.clear(); }
    void release(Qt::Key key, Qt::KeyboardModifiers mods)
    {
        QKeyEvent e(QEvent::KeyRelease, key, mods);
        QApplication::sendEvent(&window, &e);
    }
};

TEST_F(Keys, OneShortcutPerKeyPressSendsAllAndReleaseUndoesTheTemporaryOnes)
{
    load({map(UI_play, 1, QKeySequence(Qt::Key_A), false), map(UIActionEnum(16), 2, QKeySequence(Qt::Key_A), true),
          map(UI_pause, 1, QKeySequence(Qt::Key_B), false)});
    // Three entries but two keys, so two shortcuts: A holds the first two entries and B the third.
    ASSERT_EQ(window.keyboardShortcuts().size(), 2);
    view::SkinShortcut* a = window.keyboardShortcuts().at(0);
    emit a->activated();
    ASSERT_EQ(engine.sent.size(), 2);
    EXPECT_EQ(engine.sent[0].action, UI_play);
    EXPECT_EQ(engine.sent[1].channel, 2);
    EXPECT_TRUE(engine.sent[0].value.pressed && engine.sent[1].value.pressed);

    release(Qt::Key_B, Qt::NoModifier);
    EXPECT_EQ(engine.sent.size(), 2) << "another key's release";
    // Key A carries UI_play and a temporary action, and its release sends one message, not two:
    // the temporary action with `pressed` false.
    release(Qt::Key_A, Qt::NoModifier);
    ASSERT_EQ(engine.sent.size(), 3);
    EXPECT_EQ(engine.sent[2].action, UIActionEnum(16));
    EXPECT_FALSE(engine.sent[2].value.pressed);
    release(Qt::Key_A, Qt::NoModifier);
    EXPECT_EQ(engine.sent.size(), 3) << "released once";

    // A settings change of another category keeps the shortcuts and their state.
    emit a->activated();
    window.app_settings_changed(SETTINGS_SKIN);
    EXPECT_EQ(window.keyboardShortcuts().at(0), a);
    EXPECT_TRUE(a->pressed);

    // A rebuild while the key is held undoes its temporary mapping first.
    const int before = int(engine.sent.size());
    // Five messages were recorded before this: two for the press, one for the release, two for the
    // second press. The empty list adds a sixth, the undo. The old shortcut `a` must not be used
    // after this call.
    load({});
    EXPECT_TRUE(window.keyboardShortcuts().isEmpty());
    ASSERT_EQ(engine.sent.size(), before + 1);
    EXPECT_FALSE(engine.sent.last().value.pressed);
}

TEST_F(Keys, AKeyboardFileCannotStartOrDeleteRecordings)
{
    // Key E has a refused and an allowed action, key R a refused one alone. So R gets no shortcut
    // at all, while E keeps one that sends just UI_play.
    load({map(UI_encode_start, 1, QKeySequence(Qt::Key_E), false),
          map(UI_sample_renamed, 1, QKeySequence(Qt::Key_R), false),
          map(UI_play, 1, QKeySequence(Qt::Key_E), false)});
    ASSERT_EQ(window.keyboardShortcuts().size(), 1);
    emit window.keyboardShortcuts().at(0)->activated();
    ASSERT_EQ(engine.sent.size(), 1);
    EXPECT_EQ(engine.sent[0].action, UI_play);
}

TEST_F(Keys, TemporaryValueIsUndoneWhenTheModifierGoesFirstOrTheWindowLosesTheKeyboard)
{
    load({map(UIActionEnum(16), 1, QKeySequence(Qt::SHIFT | Qt::Key_C), true)});
    view::SkinShortcut* s = window.keyboardShortcuts().at(0);
    emit s->activated();
    // Shift goes up while C is still down. That already ends the shortcut, so the release of C
    // afterwards finds nothing left to undo and the count stays at 2.
    release(Qt::Key_Shift, Qt::NoModifier);
    ASSERT_EQ(engine.sent.size(), 2);
    EXPECT_FALSE(engine.sent[1].value.pressed);
    release(Qt::Key_C, Qt::NoModifier);
    EXPECT_EQ(engine.sent.size(), 2);

    emit s->activated();
    // This window was never shown and so is not active, which makes the event read as a loss of
    // the keyboard. No key release may follow in that case, so the undo has to happen here.
    QEvent change(QEvent::ActivationChange);
    QApplication::sendEvent(&window, &change); // the window is not active
    ASSERT_EQ(engine.sent.size(), 4);
    EXPECT_FALSE(engine.sent[3].value.pressed);
}

TEST_F(Keys, RealKeyPressFiresTheShortcutOnceWhileHeld)
{
    load({map(UI_play, 1, QKeySequence(Qt::Key_P), false)});
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    // Without an active window the press can't be expected to reach a shortcut, so the test is
    // skipped there rather than failed.
    if (!window.isActiveWindow())
        GTEST_SKIP() << "no active window on this platform";
    QKeyEvent press(QEvent::KeyPress, Qt::Key_P, Qt::NoModifier, QStringLiteral("p"));
    QApplication::sendEvent(&window, &press);
    // The last argument marks the event as auto-repeat, as a held key produces it. It must not
    // send UI_play again.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_P, Qt::NoModifier, QStringLiteral("p"), true);
    QApplication::sendEvent(&window, &repeat);
    QCoreApplication::processEvents();
    EXPECT_EQ(engine.sent.size(), 1);
}

} // namespace
