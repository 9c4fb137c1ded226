// Keyboard shortcuts: the action text (written and read back, a string value with blanks
// included), the 14 built-in shortcuts, the keyboard map file (an empty list writes
// nothing, a write that fails is told, hostile files are refused), key capture, and the
// page in the settings window: its Ok and Cancel, import and learning.

#include "settings_support.h"

#include "app/app_settings.h"
#include "app/settings_window_host.h"
#include "settings/KeyboardShortcutWidget.h"
#include "settings/keyboard_actions.h"
#include "settings/settings_keyboard_control.h"
#include "settings/settings_window.h"

#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace dj;

namespace {

// Builds a list entry from texts, for the expected side of a comparison or for a map written to
// disk before a page starts. The value passes through the program's own parser, so "auto" or "+1"
// gets the kind it has in use. The key is read in Qt's portable form, which does not depend on the
// platform or the interface language; with no key given the sequence is empty, like that of a
// newly added row.
KeyboardShorcut shortcut(UIActionEnum action, int channel, const QString& value, const QString& key = QString())
{
    KeyboardShorcut s;
    s.action = action;
    s.channel = channel;
    s.value = get_value_by_string_value(value);
    s.key = QKeySequence::fromString(key, QKeySequence::PortableText);
    return s;
}

// Reduces a list to its key names in list order, so one comparison checks length, order and keys
// together. An entry without a key appears as an empty string and is not dropped: "P" followed by
// a new row gives {"P", ""}.
QStringList keys(const QList<KeyboardShorcut>& list)
{
    QStringList out;
    for (const KeyboardShorcut& s : list)
        out << s.key.toString(QKeySequence::PortableText);
    return out;
}

// The file that save_keyboard_map writes when it is given an empty path, and that a newly
// constructed page reads.
QString userMap()
{
    return get_keyboard_map_path(true);
}

// Creates the folder first, because QFile makes the file but not the folders above it. The file is
// closed on return, so a page constructed next reads the full text.
void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
}

TEST(KeyboardActionText, WritesTheKnownFormAndReadsEveryValueBack)
{
    KeyboardShorcut play = shortcut(UI_play, 1, "auto");
    EXPECT_EQ(keyboard_action_text(play), "chann=1  action=play value=\"auto\"");

    // Covers fixed words, relative and absolute numbers, a range, free text with blanks, and the
    // "temporary" ending on a word and on a number.
    const char* const values[] = {"auto", "reset", "+1", "-2.5", "0", "range:0.1-0.9", "auto temporary",
                                  "a string with blanks", "3 temporary"};
    for (const char* v : values) {
        SCOPED_TRACE(v);
        const KeyboardShorcut written = shortcut(UI_BPM_tap, -1, v);
        // The results start at values other than the expected ones, so a reader that returned true
        // without filling them would fail. Channel -1 must come back as CHANNEL_active.
        UIActionEnum action = UI_nothing;
        UIChannelIdEnum channel = CHANNEL_default;
        control_value value;
        ASSERT_TRUE(get_keyboard_action_from_string(keyboard_action_text(written), action, channel, value));
        EXPECT_EQ(action, UI_BPM_tap);
        EXPECT_EQ(channel, CHANNEL_active);
        // Values are compared by their text form, which takes in the kind, the number and the
        // temporary ending at once.
        EXPECT_EQ(get_string_value_by_value(value), get_string_value_by_value(written.value));
    }
}

TEST(KeyboardActionText, ReadsPartsInAnyOrderAndRefusesWhatIsNotUnderstood)
{
    // Action and channel are checked for refused texts too. "chann=1  action=play" fails for lack
    // of a value but still delivers play and 1; a missing or refused channel reads as 0. Action
    // names are case-sensitive, so "Nothing" is refused where "nothing" is accepted, and a channel
    // 0 has to be written as "default". Words after the last part are ignored.
    struct Case { const char* text; bool ok; int action; int channel; };
    const Case cases[] = {
        {"value=\"auto\" action=play chann=1", true, UI_play, 1},
        {"chann=1 action=play value=auto", true, UI_play, 1},
        {"chann=default  action=nothing value=\"auto\"", true, UI_nothing, 0},
        {"chann=default  action=Nothing value=\"auto\"", false, UI_nothing, 0},
        {"chann=0  action=play value=\"auto\"", false, UI_play, 0},
        {"chann=active  action=play value=\"auto\"", true, UI_play, -1},
        {"chann=1  action=play", false, UI_play, 1},
        {"action=play value=\"auto\"", false, UI_play, 0},
        {"chann=2  action=play value=\"auto\" trailing words", true, UI_play, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // BPM_tap and 7 occur in none of the expected results, so the checks below prove that both
        // outputs are set even when the text is refused.
        UIActionEnum action = UI_BPM_tap;
        UIChannelIdEnum channel = UIChannelIdEnum(7);
        control_value value;
        value.text = "untouched";
        EXPECT_EQ(get_keyboard_action_from_string(c.text, action, channel, value), c.ok);
        EXPECT_EQ(int(action), c.action);
        EXPECT_EQ(int(channel), c.channel);
    }
    control_value value;
    value.text = "untouched";
    UIActionEnum action;
    UIChannelIdEnum channel;
    get_keyboard_action_from_string("chann=1 action=play", action, channel, value);
    EXPECT_EQ(value.text, "untouched") << "no value part leaves the value as it was";
}

// Tests that need Ok and Cancel go through openPage, which puts the page in a real settings
// window. The others construct a page on its own, which is enough for reading the map and filling
// the table. Either way the shortcut list lives in global_settings and not in the page, so a test
// can look at it after the page has changed it.
class KeyboardPage : public ::testing::Test {
protected:
    // The page in the settings window, as the program registers it.
    settings_keyboard_control* openPage()
    {
        auto* page = new settings_keyboard_control; // the store owns it
        // Registered before the window is shown, so that opening the window includes this page;
        // Cancel later goes back to the list as it was at that opening.
        fixture.store()->register_settings_panel(SETTINGS_KEYBOARD, page);
        fixture.store()->show_settings_window(true);
        return page;
    }
    settings_window* window() const { return qobject_cast<settings_window*>(fixture.store()->window()); }
    // Presses a button of the settings window, every message box of it answered; their texts.
    QStringList press(QPushButton* button)
    {
        // The answerer must exist before the press: a message box opened by the button's handler
        // runs its own event loop, and mousePress would not return until it was closed. Only
        // message boxes are accepted here, and an empty result means that none appeared.
        st::ModalAnswerer answer([](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w))
                box->accept();
        });
        QTest::mousePress(button, Qt::LeftButton);
        return answer.texts();
    }

    st::Store fixture;
};

TEST_F(KeyboardPage, WithoutAMapTheFourteenBuiltInShortcutsComeInReverseOrder)
{
    settings_keyboard_control page;
    // A reference to the list in use, not a copy, so the later size check sees what
    // addDefaultShortcuts does.
    const QList<KeyboardShorcut>& list = global_settings.keyboard_shortcuts;
    EXPECT_EQ(keys(list), (QStringList{"S", "8", "7", "6", "5", "4", "3", "2", "1", "Right", "Left", "Down", "Up",
                                       "Space"}));
    EXPECT_EQ(keyboard_action_text(list.last()), "chann=default  action=BPM_tap value=\"1\"");
    // Entry 9 is "Right". In the order above entry 1 is the key "8" on channel 2 and entry 8 is
    // the key "1" on channel 1.
    EXPECT_EQ(keyboard_action_text(list.at(9)), "chann=default  action=arrow_pressed value=\"+1\"");
    EXPECT_EQ(list.at(1).channel, 2);
    EXPECT_EQ(list.at(8).channel, 1);
    EXPECT_EQ(page.table()->rowCount(), 14);
    page.addDefaultShortcuts();
    EXPECT_EQ(list.size(), 14) << "adding them again adds nothing";

    // Written and read back: the same 14 entries.
    ASSERT_TRUE(page.save_keyboard_map(QString()));
    // The file is read into a separate list, so the comparison is between the file and the list in
    // use, not of one list with itself.
    QList<KeyboardShorcut> read;
    ASSERT_TRUE(settings_keyboard_control::read_keyboard_map(userMap(), read));
    ASSERT_EQ(read.size(), 14);
    for (int i = 0; i < 14; ++i) {
        EXPECT_TRUE(equalsKey(read.at(i), list.at(i))) << i;
        EXPECT_EQ(get_string_value_by_value(read.at(i).value), get_string_value_by_value(list.at(i).value));
    }
    const QByteArray text = settings_keyboard_control::keyboard_map_text(list);
    EXPECT_TRUE(text.startsWith("<!DOCTYPE KeyboardML>")) << text.left(40).constData();
    // The action text contains quotation marks of its own, which must be escaped inside the XML
    // attribute.
    EXPECT_TRUE(text.contains("action=\"chann=default  action=BPM_tap value=&quot;1&quot;\""));
}

// Free-text values and key names the program does not know come back from "keyboard.xml"
// exactly as they were, and the file stays the same from one save to the next; a text the
// plain form carries is still written in it.
TEST_F(KeyboardPage, FreeTextsAndUnknownKeyNamesComeBackAsTheyWere)
{
    struct Row {
        const char* text;
        bool temporary;
        const char* key;
    };
    // Nearly all of these texts would change meaning if written plainly: a quotation mark would
    // end the value early, a text ending in "temporary" would lose that word to the flag, and
    // "-5", "range:1-2" or "auto" would come back as something other than a string. The last row
    // has no such trouble and checks that the plain form is still used.
    const Row rows[] = {
        {"say \"hi\"", false, "Foo"},
        {"a\"b", false, "Ctrl+Blah"},
        {"take it temporary", false, "F5"},
        {"the end", true, "ü"},
        {"-5", false, "Shift+F35"},
        {"+3", false, "Launch0"},
        {"range:1-2", false, "Q"},
        {"auto", false, "W"},
        {"", false, "E"},
        {"it's a \\ back\\slash'", true, "R"},
        {"a string with blanks", false, "T"},
    };
    QList<KeyboardShorcut> list;
    for (const Row& r : rows) {
        KeyboardShorcut s;
        s.action = UI_show_panel;
        s.channel = 1;
        // Filled in field by field, because the parser behind shortcut() would turn texts such as
        // "+3" or "auto" into other kinds of value.
        s.value.kind = VALUE_string;
        s.value.text = QString::fromUtf8(r.text);
        s.value.temporary = r.temporary;
        s.value.recognised = true;
        // The name is kept beside the key sequence, since a name Qt does not know, such as "Foo",
        // cannot be recovered from the sequence.
        s.keyName = QString::fromUtf8(r.key);
        s.key = QKeySequence::fromString(s.keyName, QKeySequence::PortableText);
        list << s;
    }
    global_settings.update([&](app_settings_values& v) { v.keyboard_shortcuts = list; });
    settings_keyboard_control page;
    // Set a second time because constructing a page without a map brings in the built-in
    // shortcuts. This way exactly the eleven rows above are saved.
    global_settings.update([&](app_settings_values& v) { v.keyboard_shortcuts = list; });
    ASSERT_TRUE(page.save_keyboard_map(QString()));
    QFile file(userMap());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    file.close();
    EXPECT_TRUE(written.contains("action=\"chann=1  action=show_panel value=&quot;a string with blanks&quot;\""))
        << "the plain form where it reads back";

    // A second page constructed on the saved file plays the part of the next program start.
    settings_keyboard_control restarted;
    const QList<KeyboardShorcut>& read = global_settings.keyboard_shortcuts;
    ASSERT_EQ(read.size(), list.size());
    for (int i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(rows[i].text);
        EXPECT_EQ(read.at(i).value.kind, VALUE_string);
        EXPECT_EQ(read.at(i).value.text, list.at(i).value.text);
        EXPECT_EQ(read.at(i).value.temporary, list.at(i).value.temporary);
        EXPECT_EQ(read.at(i).action, UI_show_panel);
        // Looks at the raw bytes, so the name must stand in the file as the user wrote it, "ü" as
        // UTF-8 included.
        EXPECT_TRUE(written.contains(QByteArray("name=\"") + rows[i].key + "\"")) << rows[i].key;
    }
    ASSERT_TRUE(restarted.save_keyboard_map(QString()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), written) << "a second save writes the same file";
    file.close();

    // A key captured anew is written under its own name.
    global_settings.update([](app_settings_values& v) { v.keyboard_shortcuts[0].key = QKeySequence(Qt::Key_F6); });
    ASSERT_TRUE(restarted.save_keyboard_map(QString()));
    QList<KeyboardShorcut> again;
    ASSERT_TRUE(settings_keyboard_control::read_keyboard_map(userMap(), again));
    // Entry 0 came from the file with the name "Foo". Once its key is replaced, the new key
    // decides what is written; if the old name won, the capture would be lost at the next save.
    EXPECT_EQ(again.value(0).key, QKeySequence(Qt::Key_F6));
}

TEST_F(KeyboardPage, OkWritesTheMapAtOnceAndCancelPutsBackTheListAsOpened)
{
    writeFile(userMap(), settings_keyboard_control::keyboard_map_text({shortcut(UI_play, 1, "auto", "P")}));
    const QByteArray before = settings_keyboard_control::keyboard_map_text({shortcut(UI_play, 1, "auto", "P")});
    settings_keyboard_control* page = openPage();
    ASSERT_EQ(keys(global_settings.keyboard_shortcuts), QStringList{"P"});
    // Adds a row without a key, so the list is {"P", ""} until Cancel takes it back to {"P"}.
    page->on__addKeyboardMapPushButton_clicked();
    EXPECT_TRUE(press(window()->cancelButton()).isEmpty());
    EXPECT_EQ(keys(global_settings.keyboard_shortcuts), QStringList{"P"});
    EXPECT_EQ(page->table()->rowCount(), 1);
    QFile file(userMap());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before) << "Cancel writes nothing";
    file.close();

    // Opening the window again sets a new starting point for Cancel.
    fixture.store()->show_settings_window(true);
    page->on__addKeyboardMapPushButton_clicked();
    QList<int> notices;
    QObject::connect(&global_settings, &app_settings::settings_changed, page,
                     [&](SettingsCategory_enum c) { notices << int(c); });
    // Filled from inside the notice, so it holds what the file contained at that very moment.
    // Reading the file after the Ok could not tell whether the write came before or after the
    // announcement.
    QList<KeyboardShorcut> onDisk;
    QObject::connect(&global_settings, &app_settings::settings_changed, page, [&](SettingsCategory_enum c) {
        if (c == SETTINGS_KEYBOARD)
            settings_keyboard_control::read_keyboard_map(userMap(), onDisk);
    });
    EXPECT_TRUE(press(window()->okButton()).isEmpty());
    EXPECT_EQ(notices.count(SETTINGS_KEYBOARD), 1);
    EXPECT_EQ(keys(onDisk), (QStringList{"P", ""})) << "written before the keyboard category is announced";
    EXPECT_EQ(QDir(QFileInfo(userMap()).absolutePath()).entryList(QDir::Files), QStringList{"keyboard.xml"})
        << "no file left aside";

    // Cancel after an Ok goes back to the list the Ok applied.
    fixture.store()->show_settings_window(true);
    // Delete works on the current row, so a row has to be chosen first.
    page->table()->setCurrentCell(0, 0);
    page->on__delKeyboardMapPushButton_clicked();
    press(window()->cancelButton());
    // The keyless row survives because it was part of the list when the window was last opened;
    // going back to {"P"} would undo an Ok.
    EXPECT_EQ(keys(global_settings.keyboard_shortcuts), (QStringList{"P", ""}));
}

TEST_F(KeyboardPage, AnEmptyListWritesNothingSoTheNextStartReadsTheMapAgain)
{
    writeFile(userMap(), settings_keyboard_control::keyboard_map_text({shortcut(UI_play, 1, "auto", "P")}));
    {
        settings_keyboard_control* page = openPage();
        while (page->table()->rowCount() > 0) {
            // The current cell is set again in each round, as the rows move up when one is
            // removed.
            page->table()->setCurrentCell(0, 0);
            page->on__delKeyboardMapPushButton_clicked();
        }
        EXPECT_TRUE(press(window()->okButton()).isEmpty()) << "the Ok reports nothing";
        const QString exported = fixture.home() + "/exported.xml";
        // Any dialog other than the file dialog would be accepted and counted as well, so a count
        // of 1 shows that the export of an empty list brings up no message.
        st::ModalAnswerer answer([&](QWidget* w) {
            if (qobject_cast<QFileDialog*>(w))
                st::chooseFile(w, exported);
            else
                static_cast<QDialog*>(w)->accept();
        });
        page->on__ExportKeyboardMapPushButton_clicked();
        EXPECT_EQ(answer.answered(), 1) << "the file dialog only";
        EXPECT_FALSE(QFileInfo::exists(exported)) << "an empty list exports no file";
        // Takes the old page out of the store before a new one is constructed on the same global
        // settings.
        fixture.store()->unregister_settings_panel(SETTINGS_KEYBOARD);
    }
    settings_keyboard_control restarted;
    // "P" is back because the Ok with an empty list left the file alone. Had it written an empty
    // map, the user's shortcuts would be gone at the next start.
    EXPECT_EQ(keys(global_settings.keyboard_shortcuts), QStringList{"P"});
}

TEST_F(KeyboardPage, AMapThatCannotBeWrittenIsToldAndTheOkGoesOn)
{
    settings_keyboard_control* page = openPage();
    // A folder where the map should be: no file can take its place.
    QDir().mkpath(userMap());
    page->on__addKeyboardMapPushButton_clicked();
    QSignalSpy changed(&global_settings, &app_settings::settings_changed);
    const QStringList told = press(window()->okButton());
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().contains("could not be written")) << told.first().toStdString();
    EXPECT_FALSE(window()->isVisible()) << "the rest of the Ok goes on";
    // 14 built-in shortcuts and the row just added: the failed write does not undo the change in
    // memory.
    EXPECT_EQ(global_settings.keyboard_shortcuts.size(), 15) << "the shortcuts hold for the session";
    EXPECT_TRUE(QFileInfo(userMap()).isDir());
    // Clears the path, so that a map can be written there again.
    QDir(userMap()).removeRecursively();
}

TEST_F(KeyboardPage, ImportTakesAReadableMapAndLeavesAnEmptyListForOneThatIsNot)
{
    settings_keyboard_control* page = openPage();
    // A copy, because the imports below replace the list in global_settings.
    const QList<KeyboardShorcut> before = global_settings.keyboard_shortcuts;
    QByteArray deep = "<keyboard>";
    for (int i = 0; i < 200; ++i)
        deep += "<map>";
    // Each entry fails in its own way: an element left open, a character XML does not allow, 200
    // nested elements, 5,242,880 blanks, bytes that are not text, and an entity declared in the
    // document. The binary one needs an explicit length, since it begins with a zero byte at which
    // a plain string would end.
    const struct { const char* name; QByteArray content; } hostile[] = {
        {"broken.xml", "<keyboard><map name=\"S\" action=\"chann=1  action=play value=&quot;auto&quot;\">"},
        {"control.xml", "<keyboard><map name=\"S\" action=\"chann=1  action=play value=&quot;a&#x1;&quot;\"/>"
                        "</keyboard>"},
        {"deep.xml", deep},
        {"huge.xml", "<keyboard>" + QByteArray(5 << 20, ' ') + "</keyboard>"},
        {"binary.xml", QByteArray("\x00\xff\xfe garbage", 12)},
        {"entity.xml", "<!DOCTYPE k [<!ENTITY a \"aaaaaaaaaa\">]><keyboard><map name=\"&a;\"/></keyboard>"},
    };
    for (const auto& h : hostile) {
        SCOPED_TRACE(h.name);
        const QString path = fixture.home() + "/" + h.name;
        writeFile(path, h.content);
        QList<KeyboardShorcut> read;
        EXPECT_FALSE(settings_keyboard_control::read_keyboard_map(path, read));
        st::ModalAnswerer answer([&](QWidget* w) {
            if (qobject_cast<QFileDialog*>(w))
                st::chooseFile(w, path);
            else
                static_cast<QDialog*>(w)->accept();
        });
        page->on__ImportKeyboardMapPushButton_clicked();
        // No message follows a failed import; the emptied list and table are the whole result,
        // which the next two checks confirm.
        EXPECT_EQ(answer.answered(), 1) << "the file dialog only";
        EXPECT_TRUE(global_settings.keyboard_shortcuts.isEmpty());
        EXPECT_EQ(page->table()->rowCount(), 0);
    }
    // A readable map whose entries do not parse, a comment and another tag name.
    const QString odd = fixture.home() + "/odd.xml";
    // Entry "A" has no action or value and is dropped, while the rest of the map is still taken.
    // The element's tag name does not matter, so "B" counts, and an entry without a name is kept
    // with an empty key.
    writeFile(odd, "<!DOCTYPE KeyboardML><x><!-- c --><map name=\"A\" action=\"chann=1\"/>"
                   "<key name=\"B\" action=\"chann=2  action=play value=&quot;auto&quot;\"/>"
                   "<map action=\"chann=1  action=play value=&quot;auto&quot;\"/></x>");
    {
        st::ModalAnswerer answer([&](QWidget* w) { st::chooseFile(w, odd); });
        page->on__ImportKeyboardMapPushButton_clicked();
    }
    EXPECT_EQ(keys(global_settings.keyboard_shortcuts), (QStringList{"B", ""}));
    EXPECT_EQ(page->table()->rowCount(), 2);

    press(window()->cancelButton());
    // Cancel goes back to the list from when the window was opened, past all the imports in
    // between and not just the last one.
    EXPECT_EQ(keys(global_settings.keyboard_shortcuts), keys(before)) << "Cancel brings the list back";
}

TEST_F(KeyboardPage, KeyCaptureStoresKeyAndModifiersButNeverMetaAndEndsOnRelease)
{
    settings_keyboard_control page;
    // The 0 is the row being edited. The page is constructed first so that the list has that row:
    // the built-in "S".
    KeyboardShortcutWidget editor(0);
    QSignalSpy finished(&editor, &KeyboardShortcutWidget::editingFinished);
    QTest::keyPress(&editor, Qt::Key_Shift, Qt::ShiftModifier);
    QTest::keyRelease(&editor, Qt::Key_Shift, Qt::NoModifier);
    // Releasing Shift ends the editing even though no key was captured, and row 0 keeps "S".
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(global_settings.keyboard_shortcuts.at(0).key.toString(QKeySequence::PortableText), "S");
    QTest::keyPress(&editor, Qt::Key_K, Qt::ControlModifier | Qt::MetaModifier);
    // Meta was held as well, but is left out of the stored shortcut.
    EXPECT_EQ(global_settings.keyboard_shortcuts.at(0).key.toString(QKeySequence::PortableText), "Ctrl+K");
    QTest::keyRelease(&editor, Qt::Key_K, Qt::ControlModifier | Qt::MetaModifier);
    EXPECT_GE(finished.size(), 2);
    EXPECT_EQ(global_settings.keyboard_shortcuts.at(0).key.toString(QKeySequence::PortableText), "Ctrl+K")
        << "releasing the modifiers afterwards changes nothing";
    QTest::keyPress(&editor, Qt::Key_Escape);
    // Escape is a key like others here and is stored; it does not cancel the capture.
    EXPECT_EQ(global_settings.keyboard_shortcuts.at(0).key.toString(QKeySequence::PortableText), "Esc");
    QTest::keyPress(&editor, Qt::Key_Enter, Qt::KeypadModifier);
    // Enter on the number pad leaves the earlier shortcut in place.
    EXPECT_EQ(global_settings.keyboard_shortcuts.at(0).key.toString(QKeySequence::PortableText), "Esc");
}

TEST_F(KeyboardPage, LearningTakesExactlyOneControl)
{
    auto* page = new settings_keyboard_control; // the store owns it
    fixture.store()->register_settings_panel(SETTINGS_KEYBOARD, page);
    fixture.store()->show_settings_window(true);
    const int rows = page->table()->rowCount();
    // With no row selected, the learned action is appended as a new row. The end of this test
    // covers the other case, a selected row.
    page->table()->clearSelection();
    page->on__learnKeyboardMapPushButton_clicked();
    page->on__learnKeyboardMapPushButton_clicked(); // a second press starts nothing more
    EXPECT_TRUE(global_settings.learnModeNow());
    // The window hides while learning is on and comes back once a control has been taken.
    EXPECT_FALSE(fixture.store()->window()->isVisible());
    const control_value set = get_value_by_string_value("5");
    emit global_settings.control_learned(UI_play, 2, set);
    // Sent straight after the first, when learning has already ended. If the page still listened,
    // the table would have two new rows, or the last entry would be BPM_tap on channel 1.
    emit global_settings.control_learned(UI_BPM_tap, 1, set);
    EXPECT_EQ(page->table()->rowCount(), rows + 1) << "exactly one control is learned";
    EXPECT_EQ(global_settings.keyboard_shortcuts.last().action, UI_play);
    EXPECT_EQ(global_settings.keyboard_shortcuts.last().channel, 2);
    EXPECT_TRUE(global_settings.keyboard_shortcuts.last().key.isEmpty());
    EXPECT_FALSE(global_settings.learnModeNow());
    EXPECT_TRUE(fixture.store()->window()->isVisible());

    // Later controls reach no learning: the list stays as it is.
    emit global_settings.control_learned(UI_play, 1, set);
    EXPECT_EQ(page->table()->rowCount(), rows + 1);

    // With a row selected the learned action replaces that row's and keeps its key.
    page->table()->setCurrentCell(0, 1);
    // Copied before learning starts, so the check compares with the key the row had and not with
    // itself.
    const QKeySequence key = global_settings.keyboard_shortcuts.at(0).key;
    page->on__learnKeyboardMapPushButton_clicked();
    emit global_settings.control_learned(UI_scratch_mode, 1, set);
    EXPECT_EQ(global_settings.keyboard_shortcuts.at(0).action, UI_scratch_mode);
    EXPECT_EQ(global_settings.keyboard_shortcuts.at(0).key, key);
    // Column 1 of the table shows the action text, and it must follow the replaced entry.
    EXPECT_EQ(page->table()->item(0, 1)->text(), keyboard_action_text(global_settings.keyboard_shortcuts.at(0)));
    fixture.store()->hide_settings_window(true);
}

} // namespace
