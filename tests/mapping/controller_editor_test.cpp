// The mapping table editor of one controller: loads, snapshots, apply and cancel, which files it
// writes, the factory mapping, import and export, and the table's cells.

#include "mapping_support.h"

#include "app/app_settings.h"
#include "midi/action_string.h"
#include "settings/mapping_editor_common.h"
#include "settings/mapping_table_cells.h"
#include "settings/midi_controller_edit.h"
#include "settings/midi_message_edit.h"
#include "settings/value_edit.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace dj;

namespace {

// An entry binds a control, by name, to an action text. The text sits inside an XML attribute, so
// its own quotes are written as &quot;.
const QString kPlayEntry = QStringLiteral("  <map name=\"PLAY\" action=\"chann=1  action=play_pause value=&quot;&quot;\"/>\n");
const QString kCueEntry = QStringLiteral("  <map name=\"CUE\" action=\"chann=2  action=cue_stop value=&quot;&quot;\"/>\n");

// Gives each test two user mappings for the same controller. They share no control and no entry,
// so anything of one that turns up in the other is easy to spot.
struct Editor : ::testing::Test {
    mt::Rig rig;
    console_id id = mt::testDevice();
    QString a, b;

    void SetUp() override
    {
        a = rig.userFolder() + QStringLiteral("/ctl A.xml");
        b = rig.userFolder() + QStringLiteral("/ctl B.xml");
        // The assertions here are fatal, and googletest skips the body of a test whose SetUp
        // failed fatally, so the tests can rely on both files being there.
        ASSERT_TRUE(mt::writeFile(a, mt::mappingFile(id, QStringLiteral("A"), mt::controlXml("PLAY", "b0 07 {value}"), kPlayEntry)));
        ASSERT_TRUE(mt::writeFile(b, mt::mappingFile(id, QStringLiteral("B"), mt::controlXml("CUE", "b0 08 {value}"), kCueEntry)));
    }
    // Reads the entries in force for the controller, which live outside the editor. Edits show
    // here before they are applied, which is why cancel has something to undo.
    QList<ConsoleAction> entries() const { return mapping::runtimeEntries(id); }
};

// Loads one mapping over another in the same editor, then checks the three places where remains
// could show: the control list, the saved file and the export.
TEST_F(Editor, LoadingAMappingKeepsNothingOfTheOneBefore)
{
    midi_controller_edit editor(id, a);
    EXPECT_EQ(editor.controls().keys(), QStringList{"PLAY"});
    EXPECT_EQ(editor.form()->_mappingNameLineEdit->text(), QStringLiteral("A"));
    EXPECT_EQ(editor.form()->_VIDLineEdit->text(), QStringLiteral("0000"));

    // Loading replaces the data and leaves the table as it was, so the table is rebuilt in a
    // separate step.
    ASSERT_TRUE(editor.load_midi_device(b, true));
    editor.update_midi_table();
    EXPECT_EQ(editor.controls().keys(), QStringList{"CUE"});
    EXPECT_EQ(entries().size(), 1);
    // Apply writes nothing without a change. The added entry is there to force the file to be
    // written, so that its contents can be checked.
    editor.on__addMIDIMapPushButton_clicked();
    ASSERT_TRUE(editor.apply());
    const QByteArray written = mt::readFile(b);
    EXPECT_TRUE(written.contains("name=\"CUE\""));
    EXPECT_FALSE(written.contains("PLAY")) << "the controls of the mapping loaded before never reach this file";
    // The comparison is byte for byte, so even a rewrite of the first file with the same meaning
    // but other formatting would be noticed.
    EXPECT_EQ(mt::readFile(a), mt::mappingFile(id, QStringLiteral("A"), mt::controlXml("PLAY", "b0 07 {value}"), kPlayEntry));

    const QString exported = rig.home.path() + QStringLiteral("/exported.xml");
    // The rig takes the answers to file dialogs from this list, so the path has to be queued
    // before the slot that opens the dialog is called.
    rig.files << exported;
    editor.on__ExportMIDIMapPushButton_clicked();
    EXPECT_FALSE(mt::readFile(exported).contains("PLAY"));
    EXPECT_EQ(editor.mappingPath(), b) << "export does not change the mapping's file";
}

// The editor keeps a snapshot of entries and controls. Cancel returns to it and a successful apply
// replaces it, so the meaning of cancel depends on what was applied before.
TEST_F(Editor, CancelRestoresEntriesAndControlsAndApplyWritesOnlyAChange)
{
    midi_controller_edit editor(id, a);
    const QByteArray before = mt::readFile(a);
    // Returns true although nothing is written: the result says that nothing is left unsaved, not
    // that a file was touched.
    ASSERT_TRUE(editor.apply());
    EXPECT_EQ(mt::readFile(a), before) << "nothing changed: nothing is written";

    editor.on__addMIDIMapPushButton_clicked();
    editor.on__addMIDIMapPushButton_clicked();
    editor.form()->_midi_table_widget->selectRow(0);
    // Row 0 is the PLAY entry from the file. After two additions and this removal there are 1 + 2
    // - 1 = 2 entries, none of them the original, so cancel has to bring PLAY back and not merely
    // drop the new ones.
    editor.on__delMIDIMapPushButton_clicked();
    ConsoleControl extra;
    extra.name = QStringLiteral("EXTRA");
    QHash<QString, ConsoleControl> controls = editor.controls();
    controls.insert(extra.name, extra);
    editor.setControls(controls);
    EXPECT_EQ(entries().size(), 2);
    // Learn mode is global and would stay on after the editor has gone, so cancel must switch it
    // off as well.
    global_settings.setLearnMode(true);
    editor.cancel();
    EXPECT_FALSE(global_settings.learn_mode);
    ASSERT_EQ(entries().size(), 1);
    EXPECT_EQ(entries().first().control.name, QStringLiteral("PLAY"));
    EXPECT_EQ(editor.controls().keys(), QStringList{"PLAY"});
    EXPECT_EQ(editor.form()->_midi_table_widget->rowCount(), 1);

    // "X" with nothing selected removes nothing and still announces the change.
    int announced = 0;
    // The comparison counts as 0 or 1, so the counter grows for changes of the MIDI category and
    // ignores the others.
    QObject::connect(&global_settings, &app_settings::settings_changed, &editor,
                     [&](SettingsCategory_enum c) { announced += c == SETTINGS_MIDI; });
    editor.form()->_midi_table_widget->clearSelection();
    editor.on__delMIDIMapPushButton_clicked();
    EXPECT_EQ(entries().size(), 1);
    EXPECT_EQ(announced, 1);

    editor.on__addMIDIMapPushButton_clicked();
    EXPECT_EQ(announced, 1) << "\"+\" does not announce";
    ASSERT_TRUE(editor.apply());
    EXPECT_EQ(mapping::runtimeEntries(id).size(), 2);
    EXPECT_NE(mt::readFile(a), before);
    EXPECT_EQ(mt::readFile(a).count("<map "), 2);
    // The snapshot now holds two entries, so this cancel has nothing to undo. Had apply kept the
    // old snapshot, the table would fall back to one entry while the file holds two.
    editor.cancel();
    EXPECT_EQ(entries().size(), 2) << "apply took the snapshot";
}

// Failing to write must not cost the user the old file: the text has to be checked before the file
// is opened for writing, because opening would already empty it.
TEST_F(Editor, AnEditToAMappingWhoseTextCannotBeWrittenIsToldAndLeavesTheFile)
{
    // A UTF-16 mapping whose output name holds a lone surrogate reads, but cannot be written whole.
    const QString lone = QString(QChar(0xD800));
    const QString text = QString::fromUtf8(mt::mappingFile(
                                               id, QStringLiteral("A"),
                                               mt::controlXml("PLAY", "b0 07 {value}", QStringLiteral("toggle"),
                                                              QStringLiteral("<output type=\"toggle\" message=\"90 01 "
                                                                             "{value}\" name=\"LONE\"/>")),
                                               kPlayEntry))
                             .replace(QStringLiteral("LONE"), lone);
    // The two bytes are the byte order mark of little-endian UTF-16. The text after it is copied
    // from memory as it lies there, two bytes for each unit, which matches the mark on a
    // little-endian machine. The length is given so that the array takes exactly these two bytes.
    QByteArray bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    ASSERT_TRUE(mt::writeFile(a, bytes));
    midi_controller_edit editor(id, a);
    // Makes sure that the file really was read. Otherwise the refusal below could come from an
    // empty editor and would prove nothing.
    ASSERT_EQ(editor.controls().keys(), QStringList{"PLAY"});
    editor.on__addMIDIMapPushButton_clicked();
    // Drops messages from loading, so the single box expected below has to come from apply.
    rig.boxes.clear();
    EXPECT_FALSE(editor.apply());
    ASSERT_EQ(rig.boxes.size(), 1) << "the edit is not taken as saved without a word";
    EXPECT_TRUE(rig.boxes[0].text.contains(QStringLiteral("could not be written"))) << rig.boxes[0].text.toStdString();
    EXPECT_EQ(mt::readFile(a), bytes) << "the user's file keeps what it held";
}

// Applying has two parts, taking the edit over and writing it. When the second fails the first
// still stands, and the editor has to remember that the file is behind.
TEST_F(Editor, AWriteThatFailsIsToldAndTriedAgainOnTheNextApply)
{
    midi_controller_edit editor(id, a);
    editor.on__addMIDIMapPushButton_clicked();
    // A file where the user's mapping folder was: nothing can be written there.
    const QString folder = rig.userFolder();
    // Moving the folder away and putting a plain file in its place makes writing fail without
    // relying on permissions, which would not hold for a privileged user.
    ASSERT_TRUE(QDir().rename(folder, folder + QStringLiteral(".away")));
    ASSERT_TRUE(mt::writeFile(folder, QByteArray("not a folder")));
    rig.boxes.clear();
    EXPECT_FALSE(editor.apply());
    ASSERT_EQ(rig.boxes.size(), 1);
    EXPECT_TRUE(rig.boxes[0].text.contains(QStringLiteral("could not be written"))) << rig.boxes[0].text.toStdString();
    editor.cancel();
    // The snapshot was taken although the write failed, so cancel goes back to two entries and not
    // to the one in the file.
    EXPECT_EQ(entries().size(), 2) << "the change was applied: Cancel keeps it";

    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().rename(folder + QStringLiteral(".away"), folder));
    EXPECT_EQ(mt::readFile(a).count("<map "), 1);
    // There has been no edit since the failed attempt, yet the file is written. An apply that
    // looked just for changes since the last snapshot would find none and leave the file one entry
    // short.
    ASSERT_TRUE(editor.apply()) << "the next apply writes what the file lacks";
    EXPECT_EQ(mt::readFile(a).count("<map "), 2);
}

// Shows the rule for files in the application's folder: they can be loaded, but a change goes to a
// file of the same name in the user's folder, which from then on is the editor's file.
TEST_F(Editor, FactorySettingsLoadsTheApplicationsFileAndKeepsItUntouched)
{
    const QString factory = rig.factoryFolder() + QStringLiteral("/factory ctl.xml");
    const QByteArray factoryText =
        mt::mappingFile(id, QStringLiteral("Factory"), mt::controlXml("FPLAY", "90 01 {value}"), QString());
    ASSERT_TRUE(mt::writeFile(factory, factoryText));
    // With the second mapping gone, one user file is left for this controller, so the path the
    // editor finds by itself is certain.
    QFile::remove(b);
    // An empty path makes the editor look for a mapping of this controller on its own. Both the
    // user's file and the factory file would fit, and the user's wins.
    midi_controller_edit editor(id, QString());
    EXPECT_EQ(editor.mappingPath(), QFileInfo(a).canonicalFilePath()) << "the user's copy comes first";

    // Loading the factory mapping asks first, and this handler clicks Yes. It is cleared straight
    // after the slot so that it does not answer a later dialog.
    rig.answer = [](QDialog& d) { return mt::clickBox(d, QMessageBox::Yes); };
    editor.on__factoryMIDIMapPushButton_clicked();
    rig.answer = nullptr;
    EXPECT_EQ(editor.controls().keys(), QStringList{"FPLAY"});
    EXPECT_EQ(editor.form()->_mappingNameLineEdit->text(), QStringLiteral("Factory"));
    // The factory file was built without entries, so the PLAY entry of the mapping loaded before
    // has to be gone too.
    EXPECT_TRUE(entries().isEmpty());

    editor.on__addMIDIMapPushButton_clicked();
    ASSERT_TRUE(editor.apply());
    EXPECT_EQ(mt::readFile(factory), factoryText) << "the application's folder is read-only";
    const QString copy = rig.userFolder() + QStringLiteral("/factory ctl.xml");
    EXPECT_TRUE(mt::readFile(copy).contains("FPLAY")) << "the change went to the user's copy";
    EXPECT_EQ(editor.mappingPath(), copy);
    EXPECT_EQ(mt::readFile(a).contains("PLAY"), true) << "the user's other mapping is left alone";

    // No factory mapping for a controller: said, and nothing changes.
    console_id lone = mt::testDevice(QStringLiteral("Lone"), 4);
    lone.sysex.clear();
    midi_controller_edit other(lone, QString());
    rig.boxes.clear();
    rig.answer = [](QDialog& d) { return mt::clickBox(d, QMessageBox::Yes); };
    other.on__factoryMIDIMapPushButton_clicked();
    // The first box is the question, answered with Yes, and the second says that there is no such
    // mapping. The check below therefore looks at index 1.
    ASSERT_EQ(rig.boxes.size(), 2);
    EXPECT_TRUE(rig.boxes[1].text.contains(QStringLiteral("no factory mapping")));
}

// Where apply writes depends on where the imported file lies: a file in the user's folder is
// written in place, one from elsewhere is copied there on the first change.
TEST_F(Editor, ImportLoadsTheFileChosenAndApplyWritesIt)
{
    midi_controller_edit editor(id, a);
    int announced = 0;
    QObject::connect(&global_settings, &app_settings::settings_changed, &editor,
                     [&](SettingsCategory_enum c) { announced += c == SETTINGS_MIDI; });

    // A user mapping: it becomes the editor's file, the controller's header stays.
    rig.files << b;
    editor.on__ImportMIDIMapPushButton_clicked();
    EXPECT_EQ(editor.mappingPath(), b);
    EXPECT_EQ(editor.controls().keys(), QStringList{"CUE"});
    ASSERT_EQ(entries().size(), 1);
    EXPECT_EQ(entries().first().control.name, QStringLiteral("CUE"));
    // Import takes over controls and entries but not the name, in contrast to the factory mapping,
    // which replaces the name as well.
    EXPECT_EQ(editor.form()->_mappingNameLineEdit->text(), QStringLiteral("A")) << "the header stays";
    EXPECT_EQ(announced, 0);
    editor.on__addMIDIMapPushButton_clicked();
    ASSERT_TRUE(editor.apply());
    EXPECT_EQ(mt::readFile(b).count("<map "), 2) << "apply writes the imported file";
    // Apply has just taken a snapshot with the imported entry and the added one. Cancel must come
    // back to these two, not to the mapping that was open before the import.
    editor.cancel();
    EXPECT_EQ(entries().size(), 2) << "the snapshot holds the imported state";

    // A file from elsewhere is only read: a change goes to the user's copy of it.
    const QString outside = rig.home.path() + QStringLiteral("/mine.xml");
    const QByteArray mine = mt::mappingFile(id, QStringLiteral("Mine"), mt::controlXml("MINE", "90 02 {value}"), QString());
    ASSERT_TRUE(mt::writeFile(outside, mine));
    rig.files << outside;
    editor.on__ImportMIDIMapPushButton_clicked();
    EXPECT_EQ(editor.controls().keys(), QStringList{"MINE"});
    editor.on__addMIDIMapPushButton_clicked();
    ASSERT_TRUE(editor.apply());
    EXPECT_EQ(mt::readFile(outside), mine);
    EXPECT_EQ(editor.mappingPath(), rig.userFolder() + QStringLiteral("/mine.xml"));
    // The imported file has no entries at all, so finding one in the copy proves that the added
    // entry was written there.
    EXPECT_TRUE(mt::readFile(editor.mappingPath()).contains("<map "));
}

// The controller's master flag comes from the files the editor reads: a file that does not
// read leaves it as it was.
TEST_F(Editor, AnImportThatDoesNotReadLeavesTheMasterFlag)
{
    midi_controller_edit editor(id, a);
    // Set by hand to true, the opposite of what the readable file below gives, so that both "left
    // alone" and "overwritten" can be seen.
    global_settings.update([&](app_settings_values& v) { v.midi_master_flags[id] = true; });
    const QString broken = rig.home.path() + QStringLiteral("/broken.xml");
    ASSERT_TRUE(mt::writeFile(broken, QByteArray("<midi><unclosed")));
    rig.files << broken;
    editor.on__ImportMIDIMapPushButton_clicked();
    // The lookup gives a pointer that is null if the controller has no flag, hence the check
    // before it is read. It is looked up again after the second import, because the pointer may
    // not outlast a change to the settings.
    const bool* master = global_settings.midi_master_flags.find(id);
    ASSERT_TRUE(master);
    EXPECT_TRUE(*master);
    rig.files << b;
    editor.on__ImportMIDIMapPushButton_clicked();
    master = global_settings.midi_master_flags.find(id);
    ASSERT_TRUE(master);
    EXPECT_FALSE(*master) << "a file without master=\"true\" is no master";
}

// Drives the table through its delegate, the way a user's typing would, and checks that cells,
// entries and controls agree after each edit.
TEST_F(Editor, CellsWriteTheEntriesAndTheControlEditorFilesControlsByName)
{
    midi_controller_edit editor(id, a);
    editor.on__addMIDIMapPushButton_clicked(); // a second entry on the same control, below
    {
        QList<ConsoleAction> list = entries();
        // The list is a copy, so the change takes effect when it is set again, and the table shows
        // it after the update. Two entries on one control are what the renaming checks below need.
        list[1].control = editor.controls().value(QStringLiteral("PLAY"));
        mapping::setRuntimeEntries(id, list);
        editor.update_midi_table();
    }
    QTableWidget* table = editor.form()->_midi_table_widget;
    auto* delegate = qobject_cast<MidiActionItemDelegate*>(table->itemDelegate());
    ASSERT_NE(delegate, nullptr);

    // An action text that does not parse opens the value dialog; rejected, nothing changes.
    int announced = 0;
    QObject::connect(&global_settings, &app_settings::settings_changed, &editor, [&](SettingsCategory_enum c) {
        announced += c == SETTINGS_MIDI;
    });
    QStringList titles;
    rig.answer = [&](QDialog& d) {
        titles << d.windowTitle();
        // The conversion to int keeps the lambda's result in the type the handler expects, since
        // the enum would otherwise be deduced.
        return int(QDialog::Rejected);
    };
    QLineEdit typed;
    typed.setText(QStringLiteral("action=no_such_thing"));
    // Column 1 holds the action text. Calling the delegate directly does what closing the cell's
    // editor would do, without needing keyboard focus.
    delegate->setModelData(&typed, table->model(), table->model()->index(0, 1));
    EXPECT_EQ(titles, QStringList{"Invalid action string"});
    EXPECT_EQ(entries()[0].action, UI_play_pause);
    // The rejected text must not stay in the cell: it goes back to the text built from the
    // unchanged entry. The change is announced once all the same.
    EXPECT_EQ(table->item(0, 1)->text(), get_string_from_midi_action(entries()[0]));
    EXPECT_EQ(announced, 1);

    typed.setText(QStringLiteral("chann=2  action=sync value=\"\" condition3=\"2\" takeover=\"1\""));
    delegate->setModelData(&typed, table->model(), table->model()->index(0, 1));
    EXPECT_EQ(entries()[0].action, UI_sync);
    EXPECT_EQ(entries()[0].channel, 2);
    // The text counts conditions from 1 and the array from 0, so condition3 ends up at index 2.
    EXPECT_EQ(entries()[0].conditions[2], 2);
    EXPECT_TRUE(entries()[0].takeover);

    // The control editor, run from a command cell with its name changed (or not).
    const auto editControl = [&](int row, const QString& name, const QString& message) {
        table->editItem(table->item(row, 0));
        MidiCommandWidget* cell = delegate->openCommandCell();
        // Inside a lambda a fatal assertion leaves just the lambda, not the test, so the checks
        // after the call still run and fail on their own.
        ASSERT_NE(cell, nullptr);
        // The handler is set before the slot runs, because the dialog blocks until it is answered.
        // Dialogs other than the control editor are rejected, so an unexpected message cannot hang
        // the test.
        rig.answer = [&](QDialog& d) {
            auto* editorDialog = qobject_cast<midi_message_edit*>(&d);
            if (!editorDialog)
                return int(QDialog::Rejected);
            editorDialog->form()->_controlNameLineEdit->setText(name);
            editorDialog->form()->_inputLineEdit->setText(message);
            editorDialog->accept();
            return editorDialog->result();
        };
        cell->edit_midi_event();
        rig.answer = nullptr;
        EXPECT_EQ(delegate->openCommandCell(), nullptr) << "an accepted control closes the cell";
    };

    // Kept under its name: every entry bound to PLAY takes the new message.
    editControl(0, QStringLiteral("PLAY"), QStringLiteral("b0 09 {value}"));
    EXPECT_EQ(entries()[0].control.inputs.first().message.text, QStringLiteral("b0 09 {value}"));
    // This entry was not edited. It follows because it is bound to a control of the same name, and
    // two entries must not hold different messages for one control.
    EXPECT_EQ(entries()[1].control.inputs.first().message.text, QStringLiteral("b0 09 {value}"));

    // Renamed: listed under its new name and still under its old one; only the edited entry moves.
    editControl(0, QStringLiteral("PLAY2"), QStringLiteral("b0 0a {value}"));
    QStringList names = editor.controls().keys();
    // The controls come from a hash, whose order is not defined, so the names are sorted before
    // they are compared.
    names.sort();
    EXPECT_EQ(names, (QStringList{"PLAY", "PLAY2"}));
    EXPECT_EQ(entries()[0].control.name, QStringLiteral("PLAY2"));
    EXPECT_EQ(entries()[1].control.name, QStringLiteral("PLAY"));
    EXPECT_EQ(entries()[1].control.inputs.first().message.text, QStringLiteral("b0 09 {value}"));
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("PLAY2"));
    ASSERT_TRUE(editor.apply());
    const QByteArray written = mt::readFile(a);
    EXPECT_EQ(written.count("name=\"PLAY2\""), 2) << "its control and its entry";
    // The closing quote is part of the search text, so PLAY2 is not counted as PLAY.
    EXPECT_EQ(written.count("name=\"PLAY\""), 2) << "the old control and the entry still bound to it";
}

} // namespace
