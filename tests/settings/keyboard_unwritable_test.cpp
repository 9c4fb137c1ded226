// A keyboard map that cannot be written whole (a text XML cannot carry: an unpaired
// surrogate, a control character) is not written by the settings window's Ok nor by Export:
// the user is told, "keyboard.xml" keeps what it held, and the next start reads it again.

#include "settings_support.h"

#include "app/app_settings.h"
#include "settings/keyboard_actions.h"
#include "settings/settings_keyboard_control.h"
#include "settings/settings_window.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace dj;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// A document in UTF-16 (little endian, with its byte-order mark), as another editor saves it.
QByteArray utf16(const QString& text)
{
    QByteArray out("\xFF\xFE");
    out.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return out;
}

QStringList keyNames(const QList<KeyboardShorcut>& list)
{
    QStringList out;
    for (const KeyboardShorcut& s : list)
        out << (s.keyName.isNull() ? s.key.toString(QKeySequence::PortableText) : s.keyName);
    return out;
}

class KeyboardUnwritable : public ::testing::Test {
protected:
    // The keyboard page in the settings window, as the program registers it.
    settings_keyboard_control* openPage()
    {
        auto* page = new settings_keyboard_control; // the store owns it
        fixture.store()->register_settings_panel(SETTINGS_KEYBOARD, page);
        fixture.store()->show_settings_window(true);
        return page;
    }
    settings_window* window() const { return qobject_cast<settings_window*>(fixture.store()->window()); }
    // Ok in the settings window, every message box of it answered; their texts.
    QStringList pressOk()
    {
        st::ModalAnswerer answer([](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w))
                box->accept();
        });
        QTest::mousePress(window()->okButton(), Qt::LeftButton);
        return answer.texts();
    }

    st::Store fixture;
};

// A UTF-16 map whose F2 entry holds an unpaired surrogate: the four shortcuts show, the Ok
// tells and writes nothing, and the next start has the same four, not the built-in ones.
TEST_F(KeyboardUnwritable, AnUnpairedSurrogateKeepsTheUsersFileThroughOkAndTheNextStart)
{
    const QString path = get_keyboard_map_path(true);
    const QString lone = QString(QChar(0xD800));
    const QString doc = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<!DOCTYPE KeyboardML>\n<keyboard>\n")
        + QStringLiteral(" <map name=\"F2\" action=\"chann=1  action=show_panel value=&quot;x") + lone
        + QStringLiteral("y&quot;\"/>\n")
        + QStringLiteral(" <map name=\"P\" action=\"chann=1  action=play value=&quot;auto&quot;\"/>\n")
        + QStringLiteral(" <map name=\"Ctrl+Q\" action=\"chann=2  action=play value=&quot;auto&quot;\"/>\n")
        + QStringLiteral(" <map name=\"Space\" action=\"chann=default  action=BPM_tap value=&quot;1&quot;\"/>\n")
        + QStringLiteral("</keyboard>\n");
    const QByteArray original = utf16(doc);
    writeAll(path, original);

    settings_keyboard_control* page = openPage();
    const QStringList four{"F2", "P", "Ctrl+Q", "Space"};
    ASSERT_EQ(keyNames(global_settings.keyboard_shortcuts), four);
    ASSERT_EQ(page->table()->rowCount(), 4);
    EXPECT_EQ(global_settings.keyboard_shortcuts.at(0).value.text, QStringLiteral("x") + lone + QStringLiteral("y"));

    QSignalSpy changed(&global_settings, &app_settings::settings_changed);
    const QStringList told = pressOk();
    EXPECT_EQ(told.size(), 1);
    EXPECT_TRUE(told.value(0).contains("cannot carry")) << told.value(0).toStdString();
    EXPECT_TRUE(told.value(0).contains("keeps what it held"));
    EXPECT_FALSE(window()->isVisible()) << "the rest of the Ok goes on";
    EXPECT_EQ(readAll(path), original) << "the file stays as it was";
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList{"keyboard.xml"})
        << "nothing left aside";
    EXPECT_EQ(changed.count(), 1) << "the shortcuts hold for the session";
    EXPECT_EQ(keyNames(global_settings.keyboard_shortcuts), four);
    fixture.store()->unregister_settings_panel(SETTINGS_KEYBOARD); // deletes the page

    // The next start reads the user's four shortcuts again.
    global_settings.update([](app_settings_values& v) { v.keyboard_shortcuts.clear(); });
    settings_keyboard_control restarted;
    EXPECT_EQ(keyNames(global_settings.keyboard_shortcuts), four);

    // Once the entry is mended, Ok writes the map, and it reads back whole.
    restarted.open_settings();
    global_settings.update([](app_settings_values& v) { v.keyboard_shortcuts[0].value.text = QStringLiteral("xy"); });
    ASSERT_TRUE(restarted.apply_settings());
    restarted.close_settings();
    QList<KeyboardShorcut> back;
    ASSERT_TRUE(settings_keyboard_control::read_keyboard_map(path, back));
    EXPECT_EQ(keyNames(back), four);
    EXPECT_EQ(back.value(0).value.text, QStringLiteral("xy"));
}

// Each text a map cannot carry, wherever it stands in the list (the key name or the value),
// keeps the file through the Ok and through Export, which writes no file.
TEST_F(KeyboardUnwritable, EveryTextAMapCannotCarryIsToldAndWritesNothing)
{
    const QString path = get_keyboard_map_path(true);
    KeyboardShorcut play;
    play.action = UI_play;
    play.channel = 1;
    play.value = get_value_by_string_value(QStringLiteral("auto"));
    play.key = QKeySequence(QStringLiteral("P"));
    const QByteArray before = settings_keyboard_control::keyboard_map_text({play});
    ASSERT_FALSE(before.isNull());

    struct Case {
        const char* what;
        QString value;   // the free text of the second entry
        QString keyName; // its key name as written
    } cases[] = {
        {"a lone high surrogate in the value", QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b"), "F5"},
        {"a lone low surrogate ending the value", QStringLiteral("ab") + QChar(0xDE00), "F5"},
        {"a lone surrogate in the key name", QStringLiteral("text"), QStringLiteral("Foo") + QChar(0xDBFF)},
        {"a control character in the value", QStringLiteral("a") + QChar(0x01) + QStringLiteral("b"), "F5"},
        {"a NUL in the key name", QStringLiteral("text"), QStringLiteral("F") + QChar(0) + QStringLiteral("6")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeAll(path, before);
        KeyboardShorcut odd;
        odd.action = UI_show_panel;
        odd.channel = 1;
        odd.value.kind = VALUE_string;
        odd.value.text = c.value;
        odd.value.recognised = true;
        odd.keyName = c.keyName;
        odd.key = QKeySequence::fromString(c.keyName, QKeySequence::PortableText);
        global_settings.update([&](app_settings_values& v) { v.keyboard_shortcuts.clear(); });
        settings_keyboard_control* page = openPage();
        global_settings.update([&](app_settings_values& v) { v.keyboard_shortcuts = {play, odd, play}; });
        EXPECT_TRUE(settings_keyboard_control::keyboard_map_text(global_settings.keyboard_shortcuts).isNull());

        const QStringList told = pressOk();
        EXPECT_EQ(told.size(), 1);
        EXPECT_TRUE(told.value(0).contains("cannot carry"));
        EXPECT_EQ(readAll(path), before);

        // Export to a new file: told, and no file is made.
        const QString exported = fixture.home() + "/exported.xml";
        QFile::remove(exported);
        st::ModalAnswerer answer([&](QWidget* w) {
            if (qobject_cast<QFileDialog*>(w))
                st::chooseFile(w, exported);
            else if (auto* box = qobject_cast<QMessageBox*>(w))
                box->accept();
        });
        page->on__ExportKeyboardMapPushButton_clicked();
        EXPECT_EQ(answer.answered(), 2) << "the file dialog, then the message";
        EXPECT_TRUE(answer.texts().value(0).contains("cannot carry")) << answer.texts().value(0).toStdString();
        EXPECT_FALSE(QFileInfo::exists(exported));
        fixture.store()->unregister_settings_panel(SETTINGS_KEYBOARD); // deletes the page
    }
}

} // namespace
