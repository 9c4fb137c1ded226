// The mapping-mode editor on a working set: learning commands from the controller and actions
// from the skin, the command details and action options, and that showing a command never
// changes it.

#include "mapping_support.h"

#include "app/app_settings.h"
#include "midi/mapping_file.h"
#include "settings/mapping_actions.h"
#include "settings/midi_maping_output_widget.h"
#include "settings/midi_mapping_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace dj;

namespace {

// Drives the mapping editor through its slots and form widgets and checks what it leaves in the
// MappingData working set. Learned bytes find or create a command, a skin action fills it in, and
// the detail widgets change the current command; commands live in data.actions, and their controls
// are also kept by name in data.controls. startMapping has to come first, as it gives the editor
// the set to work on. Changes to output rows reach the command when it is left, so tests select
// another row or press OK before checking them. The last test uses an output row widget alone,
// without the fixture.
struct MappingMode : ::testing::Test {
    mt::Rig rig;
    // Declared before editor so that it is destroyed after it: startMapping gives the editor a
    // pointer to this set.
    MappingData data;
    midi_mapping_widget editor;

    void SetUp() override
    {
        // The action list is global to the process, so it is emptied before loading and again in
        // TearDown; a test starts from one load and leaves nothing to the next.
        globalMappingActionList.clear();
        loadMappingActions();
        // The editor compares a message's controller with this one and ignores the others, so it
        // is set before anything is learned.
        data.device = mt::testDevice();
    }
    void TearDown() override { globalMappingActionList.clear(); }

    // Packs the bytes as the slot expects them, status lowest: B0, 07, 7F become 0x7F07B0. The
    // slot is called directly, so its effect can be checked on the next line.
    void learn(quint8 status, quint8 d1, quint8 d2)
    {
        editor.receive_midi_control_learn(data.device, qint32(status | (d1 << 8) | (d2 << 16)));
    }
    // Table rows and data.actions share their order, so a row number here is also the index of the
    // command.
    void select(int row) { editor.form()->_midiCommandListTableWidget->setCurrentCell(row, 0); }
    // Needs a current command, as the index is not checked. The reference points into the list, so
    // fetch it again after commands are added or removed.
    ConsoleAction& current() { return data.actions[editor.currentCommand()]; }
    control_value setValue(double n = 0)
    {
        control_value v;
        v.kind = VALUE_set;
        v.number = n;
        return v;
    }
};

TEST_F(MappingMode, LearningFindsOrCreatesTheCommandOfAControl)
{
    editor.startMapping(&data);
    // The third byte decides the kind: 0x7F = 127 is what a button sends, so the control stays a
    // toggle until some value in between arrives.
    learn(0xB0, 0x07, 0x7F);
    ASSERT_EQ(data.actions.size(), 1);
    EXPECT_EQ(data.actions[0].control.name, QStringLiteral("b0 07 7f"));
    EXPECT_EQ(data.actions[0].action, UI_nothing) << "the first command has no action yet";
    EXPECT_EQ(data.actions[0].control.inputs[0].type, MESSAGE_toggle) << "127 keeps a button";
    EXPECT_TRUE(data.controls.contains(QStringLiteral("b0 07 7f")));
    EXPECT_EQ(editor.currentCommand(), 0);

    console_id other = mt::testDevice(QStringLiteral("Other"), 9);
    other.sysex = QStringLiteral("F07E09060200203003010100000000F7");
    // Reads as 90 08 7F, a message that would create a command if it came from the mapped
    // controller.
    editor.receive_midi_control_learn(other, 0x7F0890);
    EXPECT_EQ(data.actions.size(), 1) << "another controller's message is ignored";

    // The skin gives the action; the catalogue must offer it for the control's kind.
    editor.receive_control_learn(UI_play_pause, 1, setValue());
    EXPECT_EQ(data.actions[0].action, UI_play_pause);
    EXPECT_EQ(data.actions[0].channel, 1);
    // A crossfader needs a range, but this control is still a button. The refusal is shown in a
    // box, which the rig records, and the command stays as it was.
    editor.receive_control_learn(UI_crossfader, 0, setValue(5));
    ASSERT_EQ(rig.boxes.size(), 1);
    EXPECT_EQ(rig.boxes[0].title, QStringLiteral("Mapping error"));
    EXPECT_TRUE(rig.boxes[0].text.endsWith(QStringLiteral("can not be mapped on \"button\" controls.")));
    EXPECT_EQ(data.actions[0].action, UI_play_pause) << "a refused action changes nothing";

    // A new control takes the action of the command before it.
    learn(0x90, 0x24, 0x7F);
    // The second command starts as a copy of the first one's action and deck, so a row of similar
    // controls can be mapped without choosing the action each time.
    ASSERT_EQ(data.actions.size(), 2);
    EXPECT_EQ(data.actions[1].control.name, QStringLiteral("90 24 7f"));
    EXPECT_EQ(data.actions[1].action, UI_play_pause);
    EXPECT_EQ(data.actions[1].channel, 1);

    // Touching the first control again selects it, and a value between makes it a fader.
    learn(0xB0, 0x07, 0x05);
    // A control is recognised by status and first data byte, not by value: B0 07 05 finds the
    // command named \"b0 07 7f\". The value 5 lies between 0 and 127, so the type becomes an
    // interval while the name stays.
    EXPECT_EQ(data.actions.size(), 2);
    EXPECT_EQ(editor.currentCommand(), 0);
    EXPECT_EQ(data.actions[0].control.inputs[0].type, MESSAGE_interval);
    // The set holds its own copy of the control under its name, so a change to the command has to
    // be written there too.
    EXPECT_EQ(data.controls.value(QStringLiteral("b0 07 7f")).inputs[0].type, MESSAGE_interval)
        << "the control set follows the command";
    // The same controller number on another channel is another control.
    learn(0xB1, 0x07, 0x05);
    EXPECT_EQ(data.actions.size(), 3);

    // Removing the only commands empties the table and hides the delete button.
    while (!data.actions.isEmpty()) {
        // Entering a cell ties the delete button to that row, so it is done before each click;
        // three passes take out the three commands from the top.
        editor.commandTableCellEntered(0, 0);
        editor.receiveDeleteRowClicked();
    }
    EXPECT_EQ(editor.form()->_midiCommandListTableWidget->rowCount(), 0);
    // isHidden asks about the button's own hidden flag. isVisible would also be false whenever the
    // editor's window is not shown and would prove nothing here.
    EXPECT_TRUE(editor.deleteRowButton()->isHidden());
    editor.receive_control_learn(UI_play, 1, setValue());
    EXPECT_EQ(rig.boxes.size(), 1) << "no command: a skin action is ignored";
}

// The "X" beside the row under the pointer removes that row's command at each click: a
// second click without a move removes the command now in that row; once the row is gone
// the click does nothing.
TEST_F(MappingMode, TheDeleteButtonRemovesTheCommandOfItsRowAtEveryClick)
{
    editor.resize(700, 500);
    editor.show();
    // The pointer events below need a window that is really on screen, unlike the tests that call
    // the slots directly.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    editor.startMapping(&data);
    for (quint8 cc : {0x01, 0x02, 0x03})
        learn(0xB0, cc, 0x7F);
    ASSERT_EQ(data.actions.size(), 3);
    // Reads the commands from the working set and not from the table, so the checks show what was
    // truly removed and in which order the rest stand.
    auto names = [&] {
        QStringList n;
        for (const ConsoleAction& a : data.actions)
            n << a.control.name;
        return n.join(QLatin1Char(',')).toStdString();
    };
    QTableWidget* table = editor.form()->_midiCommandListTableWidget;
    // The position is in viewport coordinates, as visualRect gives them. Row 1 is the middle one
    // of three, so there is a row below to move up into its place.
    QTest::mouseMove(table->viewport(), table->visualRect(table->model()->index(1, 1)).center());
    ASSERT_TRUE(kt::waitFor([&] { return editor.deleteRowButton()->isVisible(); }, 5000));
    QTest::mouseClick(editor.deleteRowButton(), Qt::LeftButton);
    // Row 1 held 02. With it gone, 03 has moved up into row 1, still under the button, and is what
    // the second click removes.
    EXPECT_EQ(names(), "b0 01 7f,b0 03 7f");
    EXPECT_TRUE(editor.deleteRowButton()->isVisible());
    QTest::mouseClick(editor.deleteRowButton(), Qt::LeftButton);
    EXPECT_EQ(names(), "b0 01 7f");
    // One command is left, in row 0, while the button still stands for row 1; the click must not
    // fall back to the remaining row.
    QTest::mouseClick(editor.deleteRowButton(), Qt::LeftButton);
    EXPECT_EQ(names(), "b0 01 7f") << "its row is gone: nothing is removed";
}

TEST_F(MappingMode, ShowingAndLeavingACommandLeavesTheSavedFileByteForByte)
{
    const QString path = rig.userFolder() + QStringLiteral("/led.xml");
    // The controls carry details that a careless refill of the widgets could lose: two outputs of
    // different types, an incremental input with its own ranges and a steps-per-turn count.
    const QString controls =
        mt::controlXml("LED", "90 3c {value}", "toggle",
                       "<output type=\"toggle\" message=\"90 3C 7f\" min=\"0\" max=\"7f\" name=\"play light\"/>"
                       "<output type=\"interval\" message=\"B1 40 {value}\" min=\"0\" max=\"7f\"/>")
        + mt::controlXml("FADER", "b0 07 {value}", "interval")
        + QStringLiteral("  <control name=\"RING\"><input type=\"interval\" message=\"b0 10 {value}\" min=\"7f-40\" "
                         "max=\"1-3f\" incremental=\"yes\" steps-per-turn=\"96\"/></control>\n");
    // The entries add a condition, a takeover flag, a value and a disabled output, so each command
    // has something that merely showing it might overwrite.
    const QString entries = QStringLiteral(
        "  <map name=\"LED\" action=\"chann=1  action=play_pause value=&quot;&quot;\"/>\n"
        "  <map name=\"FADER\" action=\"chann=1  action=level value=&quot;&quot; condition2=&quot;3&quot;\"/>\n"
        "  <map name=\"RING\" action=\"chann=2  action=scratch value=&quot;+1&quot; takeover=&quot;1&quot;\" "
        "output-disabled=\"1\"/>\n");
    ASSERT_TRUE(mt::writeFile(path, mt::mappingFile(data.device, QStringLiteral("LED"), controls, entries)));
    // The file as the writer writes it.
    ASSERT_TRUE(load_midi_device(data.picture, data.sysex, data.onstart, data.onexit, data.controls, data.actions,
                                 data.mapping, data.master, data.device, path, true));
    // Loading and saving once without the editor settles the layout and attribute order, so a
    // later difference can come from the editor alone.
    ASSERT_TRUE(save_midi_device(data.picture, data.sysex, data.onstart, data.onexit, data.controls, data.actions,
                                 data.master, data.device, path, nullptr));
    const QByteArray before = mt::readFile(path);

    MappingData shown;
    shown.device = data.device;
    // A second, separate load gives the editor its own set; the one saved above is not touched
    // again.
    ASSERT_TRUE(load_midi_device(shown.picture, shown.sysex, shown.onstart, shown.onexit, shown.controls,
                                 shown.actions, shown.mapping, shown.master, shown.device, path, true));
    editor.startMapping(&shown);
    // Advanced mode brings up the detail widgets, whose change signals are the likeliest way for
    // showing to alter a command. The button's text then names the mode it would switch to.
    editor.receivedToggleSimpleAdvancedMode();
    EXPECT_EQ(editor.form()->_toggleSimpleAdvancedPushButton->text(), QStringLiteral("Simple"));
    // Visits each of the three rows twice, arriving from different neighbours, since leaving a
    // command stores it and showing the next one refills the same widgets. It ends on row 0, whose
    // two outputs are checked next.
    for (int row : {1, 2, 0, 2, 1, 0})
        select(row);
    ASSERT_EQ(editor.outputRows().size(), 2);
    EXPECT_EQ(editor.form()->_controlTypeComboBox->currentText(), QStringLiteral("Button"));
    // OK stores the command still being shown, which has not been left by selecting another row.
    editor.receivedOkCliked();
    ASSERT_TRUE(save_midi_device(shown.picture, shown.sysex, shown.onstart, shown.onexit, shown.controls,
                                 shown.actions, shown.master, shown.device, path, nullptr));
    EXPECT_EQ(mt::readFile(path), before);
}

TEST_F(MappingMode, DetailsStoreTheUsersChoicesInTheCommandAndItsControl)
{
    editor.startMapping(&data);
    editor.receivedToggleSimpleAdvancedMode();
    learn(0xB0, 0x07, 0x7F);
    const Ui_MidiMappingUI& f = *editor.form();

    // The box's positions are 0 for a button, 1 for a fader and 2 for an encoder; the steps below
    // go through each of them.
    f._controlTypeComboBox->setCurrentIndex(1);
    const InputConsoleMessage& fader = current().control.inputs[0];
    EXPECT_EQ(fader.type, MESSAGE_interval);
    EXPECT_EQ(fader.max, 127) << "a seven-bit fader keeps its whole range";
    f._controlTypeComboBox->setCurrentIndex(0);
    EXPECT_EQ(current().control.inputs[0].type, MESSAGE_toggle);
    EXPECT_EQ(current().control.inputs[0].max, 127) << "a button is pressed at the 127 its controller sends";
    EXPECT_TRUE(f._commandTypeComboBox->isHidden());
    f._controlTypeComboBox->setCurrentIndex(1);
    EXPECT_FALSE(f._takeoverCheckBox->isHidden());
    EXPECT_EQ(f._commandTypeComboBox->currentText(), QStringLiteral("Default"));
    // For a fader the second choice is the inverted direction. The same box is hidden for a button
    // and lists step conventions for an encoder.
    f._commandTypeComboBox->setCurrentIndex(1);
    EXPECT_TRUE(current().control.inputs[0].inverted);

    f._controlTypeComboBox->setCurrentIndex(2);
    const InputConsoleMessage& encoder = current().control.inputs[0];
    EXPECT_TRUE(encoder.incremental);
    // The first pair of the text is the decrement range, 01 to 3F, and the second the increment
    // range, 7F down to 40.
    EXPECT_EQ(f._commandTypeComboBox->currentText(), QStringLiteral("01h->3Fh 7fh->40h"));
    EXPECT_EQ(encoder.decrement_from, 0x01) << "the list's first item applies";
    EXPECT_EQ(encoder.decrement_to, 0x3F);
    EXPECT_EQ(encoder.increment_from, 0x7F);
    EXPECT_EQ(encoder.increment_to, 0x40);
    // The second convention swaps the pairs, so the decrement now starts at 7F. It is chosen again
    // after Absolute, so that the checks below run on an encoder.
    f._commandTypeComboBox->setCurrentIndex(1);
    EXPECT_EQ(current().control.inputs[0].decrement_from, 0x7F) << "the other convention, chosen";
    f._commandTypeComboBox->setCurrentIndex(2);
    EXPECT_EQ(current().control.inputs[0].decrement_from, 0x7F) << "Absolute changes nothing";
    f._commandTypeComboBox->setCurrentIndex(1);
    EXPECT_EQ(data.controls.value(current().control.name).inputs[0].incremental, true);

    // Steps per turn learned from a full turn: the controller's messages are counted while the
    // box is open.
    rig.answer = [&](QDialog&) {
        // rig.answer plays the user while the box is open: one message per step, 96 for a full
        // turn, then OK. The count has to happen inside the callback, as the slot returns after
        // the box is closed.
        for (int i = 0; i < 96; ++i)
            learn(0xB0, 0x07, 0x01);
        learn(0xB1, 0x07, 0x01); // the same encoder number on another channel does not count
        return int(QMessageBox::Ok);
    };
    editor.receivedLearnCliked();
    // Removed again so that a later box is not answered with another 97 messages.
    rig.answer = nullptr;
    EXPECT_EQ(current().control.inputs[0].steps_per_turn, 96);
    EXPECT_EQ(f._speedSlider->value(), 96);
    EXPECT_EQ(data.actions.size(), 1) << "counting creates no command";

    // The first item means no condition and is stored as -1, so item 1 is stored as 0. The second
    // condition is element 1 of the array.
    f._condition2ComboBox->setCurrentIndex(1);
    EXPECT_EQ(current().conditions[1], 0);
    f._condition2ComboBox->setCurrentIndex(0);
    EXPECT_EQ(current().conditions[1], -1);
    f._ledOutputCheckBox->setChecked(false);
    EXPECT_FALSE(current().output_enabled);

    // Output rows: a new row copies the last one; every row removed stores no output.
    editor.receivedCreateOutput();
    editor.receivedCreateOutput();
    ASSERT_EQ(editor.outputRows().size(), 2);
    // 20 differs from the value a fresh row starts with, so finding it in the next row shows that
    // it was copied.
    editor.outputRows().last()->form()->_valueComboBox->setCurrentIndex(20);
    editor.receivedCreateOutput();
    EXPECT_EQ(editor.outputRows().last()->form()->_valueComboBox->currentIndex(), 20);

    // Output-only commands get controls of their own.
    editor.receivedCreateOutputOnlyCommand();
    editor.receivedCreateOutputOnlyCommand();
    ASSERT_EQ(data.actions.size(), 3);
    EXPECT_EQ(data.actions[0].control.outputs.size(), 3) << "leaving the command stored its rows";
    // The value fills the second byte: 20 is 0x14, and over a status byte of 0 that gives 0x1400.
    EXPECT_EQ(data.actions[0].control.outputs.last().message.pattern, 0x1400u) << "value 20 on channel 1";
    EXPECT_EQ(data.actions[0].control.outputs.last().max, 31);
    // Controls are looked up by name in the set, so equal names would make the second command
    // overwrite the first one's control.
    EXPECT_NE(data.actions[1].control.name, data.actions[2].control.name);
    EXPECT_TRUE(data.controls.contains(data.actions[1].control.name));
    EXPECT_TRUE(data.controls.contains(data.actions[2].control.name));
    EXPECT_TRUE(f._inputWidget->isHidden()) << "an output-only command has no input settings";
    const QList<midi_maping_output_widget*> rows = editor.outputRows();
    // Deleting changes the editor's rows, so the loop runs over a list taken beforehand.
    for (auto* row : rows)
        editor.receivedDeleteOutputMessage(row);
    // Selecting another command stores the now empty row list; checked before that, the last
    // command could still hold its old outputs.
    select(0);
    EXPECT_TRUE(data.actions[2].control.outputs.isEmpty());
}

TEST_F(MappingMode, ActionOptionsChooseFromTheCatalogue)
{
    editor.startMapping(&data);
    learn(0x90, 0x30, 0x7F);
    editor.receive_control_learn(UI_play_pause, 2, setValue());
    const Ui_MidiMappingUI& f = *editor.form();
    EXPECT_EQ(f._categoryComboBox->currentText(), QStringLiteral("Turntable"));
    EXPECT_GT(f._actionListWidget->count(), 3);
    EXPECT_EQ(f._deckComboBox->currentText(), QStringLiteral("2"));

    // A command moved to the sampler starts on deck 1's first slot.
    f._categoryComboBox->setCurrentIndex(10);
    EXPECT_EQ(UIActions[size_t(current().action)].category, 10);
    // The channel joins deck and slot as deck * 1000 + slot: deck 1, slot 1 gives 1001. The deck 2
    // chosen before is not carried over.
    EXPECT_EQ(current().channel, 1001);
    EXPECT_FALSE(f._extraParamGroupBox->isHidden());
    // Slots count from 1 and list positions from 0, so position 3 is slot 4 and the channel 1004.
    // The slot lives in the channel, which is why the value stays 0.
    f._parameter1ComboBox->setCurrentIndex(3);
    EXPECT_EQ(current().channel, 1004);
    EXPECT_EQ(current().value.number, 0);
    f._deckComboBox->setCurrentIndex(f._deckComboBox->findData(1));
    EXPECT_EQ(current().channel, 1004);
    // findData looks the deck up by its number, so the test does not depend on its place in the
    // list. Deck 2 with slot 4 gives 2 * 1000 + 4 = 2004.
    f._deckComboBox->setCurrentIndex(f._deckComboBox->findData(2));
    EXPECT_EQ(current().channel, 2004) << "the slot stays with the deck";
    f._deckComboBox->setCurrentIndex(f._deckComboBox->findData(-1));
    EXPECT_EQ(current().channel, 1004) << "a slot belongs to a deck: active is deck 1";
    // This category has no slots, so the channel falls back from 1004 to the plain deck number 1.
    f._categoryComboBox->setCurrentIndex(3);
    EXPECT_EQ(current().channel, 1);

    // A catalogue list without HTML, and a choice of another entry of the category.
    for (int i = 0; i < f._actionListWidget->count(); ++i)
        EXPECT_FALSE(f._actionListWidget->item(i)->text().contains(QLatin1Char('<')));
    f._actionListWidget->setCurrentRow(2);
    // The list shows the entries of one category, so a row number is no index into the catalogue;
    // the item carries the real index as its user data.
    const MappingAction& chosen =
        globalMappingActionList.at(f._actionListWidget->currentItem()->data(Qt::UserRole).toInt());
    EXPECT_EQ(current().action, chosen.action);

    // Showing a command changes nothing of it.
    learn(0xB0, 0x01, 0x05);
    // A copy, not a reference, so the comparison below is with the state before the two
    // selections.
    const ConsoleAction second = data.actions[1];
    select(0);
    select(1);
    EXPECT_EQ(data.actions[1].action, second.action);
    EXPECT_EQ(data.actions[1].channel, second.channel);
    EXPECT_EQ(data.actions[1].value.kind, second.value.kind);
}

TEST(OutputRow, ShowsTheMessageAndGivesItBack)
{
    // A null text leaves the message without a template, as in a newly created row. The label and
    // type are fixed so that a test can see whether they survive the trip through the widget.
    const auto made = [](const char* text, int min, int max) {
        OutputConsoleMessage m;
        if (text)
            m.message = QString::fromLatin1(text);
        m.min = min;
        m.max = max;
        m.label = QStringLiteral("light");
        m.type = MESSAGE_interval;
        return m;
    };
    // Gathers channel, type, value and the invert flag as shown to the user, so one comparison
    // covers the whole row.
    const auto choices = [](midi_maping_output_widget& row) {
        const Ui_MidiOutputMappingUI& f = *row.form();
        return QStringList{f._channelComboBox->currentText(), f._typeComboBox->currentText(),
                           f._valueComboBox->currentText(), f._invertCheckBox->isChecked() ? "inverted" : "-"};
    };

    {
        // B3 splits into type B, a control change, and channel number 3 counted from zero, shown
        // as Channel 4.
        midi_maping_output_widget row(made("B3 05 7f", 0, 127));
        EXPECT_EQ(choices(row), (QStringList{"Channel 4", "Control", "5", "-"}));
        // The label is the channel counted from 1 in hex: position 10 is 11 = b, and position 15
        // is 16 = 10. The item's data keeps the number counted from zero.
        EXPECT_EQ(row.form()->_channelComboBox->itemText(10), QStringLiteral("Channel b"));
        EXPECT_EQ(row.form()->_channelComboBox->itemData(10).toUInt(), 10u);
        EXPECT_EQ(row.form()->_channelComboBox->itemText(15), QStringLiteral("Channel 10"));
        EXPECT_EQ(row.form()->_typeComboBox->count(), 15);
        EXPECT_EQ(row.form()->_valueComboBox->count(), 31) << "the values 0 to 30";
        // Left alone, the message comes back as it was.
        const OutputConsoleMessage same = row.getConsoleMessage();
        // While no choice has been changed the row hands back the text it was given, including the
        // fixed 7f and the range up to 127.
        EXPECT_EQ(same.message.text, QStringLiteral("B3 05 7f"));
        EXPECT_EQ(same.max, 127);

        // Inverted: the message the choices make, 31 down to 0; a row made again from it shows it so.
        row.form()->_invertCheckBox->setChecked(true);
        const OutputConsoleMessage inverted = row.getConsoleMessage();
        // The message is now built from the choices: B3 lowest, then 05, giving 0x05B3. The third
        // byte has become the value, so a message ending in 00 matches with 0.
        EXPECT_EQ(inverted.message.pattern, 0x05B3u);
        EXPECT_EQ(inverted.message.match(0x0005B3, -1), 0);
        // Inversion has no field of its own in the result; a minimum above the maximum expresses
        // it, and a new row reads the flag back from that.
        EXPECT_EQ(inverted.min, 31);
        EXPECT_EQ(inverted.max, 0);
        EXPECT_EQ(inverted.type, MESSAGE_interval);
        EXPECT_EQ(inverted.label, QStringLiteral("light"));
        midi_maping_output_widget again(inverted);
        EXPECT_EQ(choices(again), (QStringList{"Channel 4", "Control", "5", "inverted"}));
        EXPECT_EQ(again.getConsoleMessage().max, 0);
        row.form()->_invertCheckBox->setChecked(false);
        // The position in the type list is the upper half of the status byte: 9 with channel
        // number 3 gives 0x93, and with value 5 the pattern is 0x0593.
        row.form()->_typeComboBox->setCurrentIndex(9);
        const OutputConsoleMessage note = row.getConsoleMessage();
        EXPECT_EQ(note.message.pattern, 0x0593u) << "a note on, on the fourth channel";
        EXPECT_EQ(note.min, 0);
        EXPECT_EQ(note.max, 31);
    }

    // A new row's message (no template) comes back as the choices make it.
    {
        midi_maping_output_widget row(made(nullptr, 0, 127));
        EXPECT_EQ(choices(row), (QStringList{"Channel 1", "0", "0", "-"}));
        // With no template to hand back, the row builds a message even though no choice was
        // touched; the maximum is therefore 31 and not the 127 given.
        const OutputConsoleMessage back = row.getConsoleMessage();
        EXPECT_TRUE(back.message.isValid());
        EXPECT_EQ(back.message.pattern, 0u);
        EXPECT_EQ(back.max, 31);
    }

    // A note above 30 and a template with placeholders show and stay while left alone.
    {
        // Hex 40 is 64, beyond the listed 0 to 30, so the box has to show a value that is not
        // among its usual items. The channel placeholder is shown as the first channel.
        midi_maping_output_widget row(made("9{channel} 40 {value}", 0, 127));
        EXPECT_EQ(choices(row), (QStringList{"Channel 1", "Note On", "64", "-"}));
        EXPECT_EQ(row.getConsoleMessage().message.text, QStringLiteral("9{channel} 40 {value}"));
        // One changed choice is enough to rebuild the message: type 9 with channel number 1 gives
        // 0x91, and note 0x40 above it makes 0x4091.
        row.form()->_channelComboBox->setCurrentIndex(1);
        const OutputConsoleMessage moved = row.getConsoleMessage();
        EXPECT_EQ(moved.message.pattern, 0x4091u) << "the note stays when the channel changes";
    }

    // The delete button asks, once per click; the row stays until its host deletes it.
    midi_maping_output_widget row(made("90 01 7f", 0, 127));
    int asked = 0;
    // The signal carries the row itself, which lets a host with several rows know which one to
    // delete. The sum grows by 1 just when the pointer is this row.
    QObject::connect(&row, &midi_maping_output_widget::outputMessageDeleted, &row, [&](QWidget* w) {
        asked += w == &row;
    });
    row.form()->_deleteMessagePushButton->click();
    row.form()->_deleteMessagePushButton->click();
    EXPECT_EQ(asked, 2);
}

} // namespace
