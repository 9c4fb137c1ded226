// The editors' dialogs: the action value dialog's text form, the control message editor's
// checks and what it keeps, the HID control editor, and the MIDI debug window's typing and
// sending.

#include "mapping_support.h"

#include "midi/MidiController.h"
#include "settings/hid_message_edit.h"
#include "settings/midiDebugWidget.h"
#include "settings/midi_message_edit.h"
#include "settings/value_edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace dj;

namespace {

// ---- action value dialog

struct ValueCase {
    const char* name;
    // Held as a plain int and cast where it is used, so a row can name a channel the deck box has
    // no item for, such as 3.
    int channel;
    UIActionEnum action;
    UIValueEnum kind;
    double number;
    bool temporary;
    // Slot i is written as condition i+1, and -1 leaves it out: {-1, 3, -1, -1} gives only
    // condition2="3". Zero is a real condition, as the keyword row shows with condition1="0".
    std::array<int, 4> conditions;
    const char* output;
};

// Opens the dialog on each row and reads the text back without touching a widget, so it covers
// what the constructor loads and how outputText() formats it. The channel prints as a word for -1
// (active) and 0 (default) and as a number otherwise. A set value drops needless decimals (64, but
// 2.5), an increment gains a plus sign, and a keyword kind such as cut prints its keyword instead
// of the number.
TEST(ValueDialog, OutputTextOfTheEditedAction)
{
    const ValueCase cases[] = {
        {"set with one condition", 1, UI_play, VALUE_set, 64, false, {-1, 3, -1, -1},
         "chann=1  action=play value=\"64\" condition2=\"3\""},
        {"increment, temporary", 2, UI_pitch, VALUE_increment, 5, true, {-1, -1, -1, -1},
         "chann=2  action=pitch value=\"+5 temporary\""},
        {"keyword kinds", -1, UI_kill_bass, VALUE_cut, 0, false, {0, -1, -1, 8},
         "chann=active  action=kill_bass value=\"cut\" condition1=\"0\" condition4=\"8\""},
        {"a channel the box does not list", 3, UI_play, VALUE_set, 2.5, false, {-1, -1, -1, -1},
         "chann=3  action=play value=\"2.5\""},
        {"temporary kind becomes reset", 0, UI_gain, VALUE_temporary, 0, false, {-1, -1, -1, -1},
         "chann=default  action=gain value=\"reset\""},
    };
    for (const ValueCase& c : cases) {
        // The dialog takes pointers and edits what they point to, so each row gets its own copies
        // and the const table stays as it is.
        UIActionEnum action = c.action;
        auto channel = UIChannelIdEnum(c.channel);
        control_value value;
        value.kind = c.kind;
        value.number = c.number;
        value.temporary = c.temporary;
        std::array<int, 4> conditions = c.conditions;
        value_edit dialog(&action, &channel, &value, conditions.data());
        EXPECT_EQ(dialog.outputText(), QString::fromLatin1(c.output)) << c.name;
    }
}

// Follows one dialog through a series of edits, so later checks depend on the state earlier ones
// left. The start values are out of range on purpose: loading them must not change the caller's
// variables, and only a real edit may.
TEST(ValueDialog, BoxesAndEditsWriteTheWorkingCopiesAtOnce)
{
    UIActionEnum action = UI_play;
    auto channel = UIChannelIdEnum(3);
    control_value value;
    value.kind = VALUE_set;
    // Above the spin box's limit of 16384, so the number shown and the number held differ until an
    // edit.
    value.number = 20000;
    int conditions[4] = {-1, -1, -1, 40};
    value_edit dialog(&action, &channel, &value, conditions);
    const Ui_value_edit& f = *dialog.form();
    EXPECT_EQ(f.comboBoxCondition4->currentIndex(), -1) << "a condition outside -1 to 8 selects no item";
    EXPECT_EQ(conditions[3], 40);
    conditions[3] = -1;

    // The checks below pin the order of the list as well as its length. BPM_tap stands before
    // about, which fits a case-sensitive sort, where capitals come before small letters.
    ASSERT_EQ(f._actionComboBox->count(), UIActionCount);
    EXPECT_EQ(f._actionComboBox->itemText(0), QStringLiteral("BPM_tap"));
    EXPECT_EQ(f._actionComboBox->itemText(2), QStringLiteral("about"));
    EXPECT_EQ(f._actionComboBox->itemText(UIActionCount - 3), QStringLiteral("update all tracks tables"));
    EXPECT_EQ(f._actionComboBox->itemText(UIActionCount - 1), QStringLiteral("zoom"));
    EXPECT_EQ(f._deckComboBox->currentText(), QStringLiteral("active")) << "channel 3 is not listed";
    EXPECT_EQ(channel, 3) << "and stays until a deck is picked";
    EXPECT_EQ(f._valueIntSpinBox->value(), 16384);
    EXPECT_EQ(value.number, 20000) << "the larger number stays until the spin box moves";

    // Moving the box from the clamped 16384 to 3 replaces the held 20000 at once, with no OK
    // needed.
    f._valueIntSpinBox->setValue(3);
    EXPECT_EQ(value.number, 3);
    // The items carry the channel number as their data, so the item is found by that and not by
    // its position in the box.
    f._deckComboBox->setCurrentIndex(f._deckComboBox->findData(2));
    EXPECT_EQ(channel, 2);
    // The condition boxes start at -1, so an item's index is its value plus one: index 1 stores 0.
    f.comboBoxCondition3->setCurrentIndex(1);
    EXPECT_EQ(conditions[2], 0);

    f._typeComboBox->setCurrentIndex(f._typeComboBox->findData(int(VALUE_range)));
    // The dialog is never shown, so isVisible() would be false for every widget in it. isHidden()
    // reports only whether the widget itself was hidden, which is what changing the kind decides.
    EXPECT_TRUE(f._valueIntSpinBox->isHidden());
    EXPECT_FALSE(f._valueStringLineEdit->isHidden());
    // The order of the rows matters, because a text that does not split into two parts leaves the
    // range alone: "1-2-3" still reads 0 to 20 from the row before it. A missing or non-numeric
    // part counts as 0, so "-20" gives 0 to 20 and "x-7" gives 0 to 7. Infinity and NaN are turned
    // into 0 too. The typed text itself is kept in each case.
    const struct {
        const char* typed;
        float low, high;
    } ranges[] = {{"10-20", 10, 20}, {"-20", 0, 20}, {"1-2-3", 0, 20}, {"x-7", 0, 7}, {"inf-nan", 0, 0}};
    for (const auto& r : ranges) {
        f._valueStringLineEdit->setText(QString::fromLatin1(r.typed));
        EXPECT_FLOAT_EQ(value.range_low, r.low) << r.typed;
        EXPECT_FLOAT_EQ(value.range_high, r.high) << r.typed;
        EXPECT_EQ(value.text, QString::fromLatin1(r.typed));
    }
    // Boost is a keyword without a value to enter, so the value label goes away and the range text
    // typed before does not reach the output.
    f._typeComboBox->setCurrentIndex(f._typeComboBox->findData(int(VALUE_boost)));
    EXPECT_TRUE(f._valueLabel->isHidden());
    EXPECT_TRUE(dialog.outputText().contains(QStringLiteral("value=\"boost\"")));
}

// The output line shows the text the mapping file will hold, character for character: a
// typed value that looks like markup is not drawn as formatting, a line break or a picture.
TEST(ValueDialog, TheOutputLineShowsTypedMarkupAsTheTextToBeStored)
{
    UIActionEnum action = UI_play;
    auto channel = UIChannelIdEnum(1);
    control_value value;
    // A string value is free text, so it can carry characters that a label may take for markup.
    value.kind = VALUE_string;
    int conditions[4] = {-1, -1, -1, -1};
    value_edit dialog(&action, &channel, &value, conditions);
    const Ui_value_edit& f = *dialog.form();
    for (const char* typed : {"<b>x</b>", "a<br>b", "<img src=\"picture.png\">"}) {
        SCOPED_TRACE(typed);
        f._valueStringLineEdit->setText(QString::fromLatin1(typed));
        const QString stored = QStringLiteral("chann=1  action=play value=\"%1\"").arg(QLatin1String(typed));
        ASSERT_EQ(dialog.outputText(), stored);
        // As plain text the line is as wide and as high as its characters; drawn as markup
        // it would not be.
        QLabel asText;
        // The reference labels borrow the output label's font, so a difference in size can come
        // only from how the text is read.
        asText.setFont(f._outputStringLabel->font());
        asText.setTextFormat(Qt::PlainText);
        asText.setText(stored);
        // This label keeps QLabel's default format, Qt::AutoText, which draws a string as rich
        // text when it looks like markup.
        QLabel asMarkup;
        asMarkup.setFont(f._outputStringLabel->font());
        asMarkup.setText(stored);
        // Checks the premise first: if both readings had the same size, the comparison after it
        // would pass whichever way the output label drew its text.
        ASSERT_NE(asMarkup.sizeHint(), asText.sizeHint()) << "the case tells the two apart";
        EXPECT_EQ(f._outputStringLabel->sizeHint(), asText.sizeHint());
    }
}

// ---- control message editor

struct Refusal {
    const char* name;
    // Runs on the form after the dialog has loaded an empty control named MINE, so a row sets only
    // what differs from that. The std::function type lets lambdas with and without captures share
    // one table.
    std::function<void(Ui_midi_message_edit&)> fill;
    const char* message; // null: accepted
};

// Each row fills the form, presses OK and expects either one error box with nothing written, or
// acceptance. Message texts are compared exactly, so a row also shows which check refused.
TEST(MessageEditor, ChecksOnOk)
{
    QHash<QString, ConsoleControl> others;
    // The key is the name that counts as taken; the row typing TAKEN must be refused because of
    // it.
    others.insert(QStringLiteral("TAKEN"), ConsoleControl{QStringLiteral("TAKEN"), {}, {}, {}});
    // Ticks the section as well as typing the text. The control starts without messages, so its
    // sections are off, and the "no section" row shows that this alone is refused.
    const auto input = [](Ui_midi_message_edit& f, const char* text) {
        f._inputGroupBox->setChecked(true);
        f._inputLineEdit->setText(QString::fromLatin1(text));
    };
    // The refusal for the LSBit text says "Input message" with a small m, which tells it from the
    // refusal of the input itself. The last row marks the lenient side: a name of two spaces is
    // not empty and passes, {channel1} is a valid placeholder, and {VALUE} may be in capitals.
    const Refusal cases[] = {
        {"empty name", [&](Ui_midi_message_edit& f) { f._controlNameLineEdit->clear(); input(f, "90 01 7f"); },
         "MIDI control must have a non empty unique name"},
        {"another control's name", [&](Ui_midi_message_edit& f) { f._controlNameLineEdit->setText("TAKEN"); input(f, "90 01 7f"); },
         "MIDI control must have a non empty unique name"},
        {"no section", [](Ui_midi_message_edit&) {}, "MIDI control must have at least one input or output"},
        {"empty input text beside an output",
         [&](Ui_midi_message_edit& f) {
             // A ticked section must hold a valid message even when another section would satisfy
             // the rule of at least one input or output.
             input(f, "");
             f._output1GroupBox->setChecked(true);
             f._output1LineEdit->setText("90 01 7f");
         },
         "Input Message is not valid!"},
        {"seven digits", [&](Ui_midi_message_edit& f) { input(f, "90 01 7f1"); }, "Input Message is not valid!"},
        {"not hexadecimal", [&](Ui_midi_message_edit& f) { input(f, "90 0g 7f"); }, "Input Message is not valid!"},
        {"bad channel number", [&](Ui_midi_message_edit& f) { input(f, "9{channelx} 01 7f"); }, "Input Message is not valid!"},
        {"empty LSBit", [&](Ui_midi_message_edit& f) { input(f, "b0 01 {value}"); f._lsbitGroupBox->setChecked(true); },
         "Input message is not valid!"},
        {"bad second output",
         [&](Ui_midi_message_edit& f) {
             // The first output is valid here, so the refusal can only come from the second.
             f._output1GroupBox->setChecked(true);
             f._output1LineEdit->setText("90 01 7f");
             f._output2GroupBox->setChecked(true);
             f._output2LineEdit->setText("zz");
         },
         "Output message is not valid!"},
        {"placeholders and a blank name", [&](Ui_midi_message_edit& f) { f._controlNameLineEdit->setText("  "); input(f, "B{channel1} 07 {VALUE}"); },
         nullptr},
    };
    for (const Refusal& c : cases) {
        // Made anew for each row, because it gathers the message boxes and the checks below count
        // them from zero.
        mt::Rig rig;
        ConsoleControl control;
        control.name = QStringLiteral("MINE");
        midi_message_edit dialog(control, nullptr, &others);
        c.fill(*dialog.form());
        dialog.accept();
        if (c.message) {
            // An ASSERT, because the next checks index the first box and would read past the end
            // of an empty list.
            ASSERT_EQ(rig.boxes.size(), 1) << c.name;
            EXPECT_EQ(rig.boxes[0].title, QStringLiteral("Error")) << c.name;
            EXPECT_EQ(rig.boxes[0].text, QString::fromLatin1(c.message)) << c.name;
            // Zero is QDialog::Rejected and also the result of a dialog that has not finished, so
            // this shows that the refused OK did not accept.
            EXPECT_EQ(dialog.result(), 0) << c.name;
            EXPECT_EQ(dialog.control.name, QStringLiteral("MINE")) << c.name << ": the control is unchanged";
        } else {
            EXPECT_TRUE(rig.boxes.isEmpty()) << c.name;
            EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.name;
        }
    }
}

// The form shows one input, one LSBit input and two outputs, while the control holds more. OK has
// to rebuild what is shown and carry the rest over. The stored fields that the form has no widget
// for reveal which messages were rebuilt, since they fall back to their defaults.
TEST(MessageEditor, OkMakesTheShownMessagesAnewAndKeepsTheOthers)
{
    mt::Rig rig;
    ConsoleControl c;
    c.name = QStringLiteral("LED");
    InputConsoleMessage in;
    in.message = QStringLiteral("90 05 {value}");
    in.hid_field.setReportID(3);
    in.decrement_from = 5;
    InputConsoleMessage second;
    second.message = QStringLiteral("91 05 {value}");
    c.inputs << in << second;
    ConsoleMessage lsb1, lsb2;
    lsb1.message = QStringLiteral("b0 27 {value}");
    lsb1.type = MESSAGE_interval;
    lsb2.message = QStringLiteral("b1 27 {value}");
    c.lsbit_inputs << lsb1 << lsb2;
    // Gives 90, 91 and 92 05 7f. The first two are intervals and the third a toggle, so a type
    // that changed or moved to another message would show.
    for (int i = 0; i < 3; ++i) {
        OutputConsoleMessage out;
        out.message = QStringLiteral("9%1 05 7f").arg(i);
        out.type = i < 2 ? MESSAGE_interval : MESSAGE_toggle;
        out.label = QStringLiteral("out %1").arg(i);
        out.hid_field.setReportID(7);
        c.outputs << out;
    }
    midi_message_edit dialog(c);
    const Ui_midi_message_edit& f = *dialog.form();
    // A button input chooses On/Off; the first output's stored type is only offered.
    EXPECT_TRUE(f._outputTypeButtonRadioButton->isChecked());
    EXPECT_TRUE(f._outputTypeSliderRadioButton->isEnabled());
    EXPECT_FALSE(f._outputTypeButtonRadioButton->isEnabled());
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const ConsoleControl& e = dialog.control;
    ASSERT_EQ(e.inputs.size(), 2);
    EXPECT_EQ(e.inputs[0].hid_field.getReportID(), -1) << "the shown input is made anew";
    EXPECT_EQ(e.inputs[0].decrement_from, 0);
    // Only the first input is on the form, so the second keeps its message and its place in the
    // list.
    EXPECT_EQ(e.inputs[1].message.text, QStringLiteral("91 05 {value}"));
    ASSERT_EQ(e.lsbit_inputs.size(), 2);
    // Stored as an interval; the rebuilt LSBit message has the default type instead.
    EXPECT_EQ(e.lsbit_inputs[0].type, MESSAGE_toggle);
    EXPECT_EQ(e.lsbit_inputs[1].message.text, QStringLiteral("b1 27 {value}"));
    ASSERT_EQ(e.outputs.size(), 3);
    EXPECT_EQ(e.outputs[0].type, MESSAGE_toggle) << "On/Off was chosen";
    EXPECT_EQ(e.outputs[0].hid_field.getReportID(), -1);
    EXPECT_EQ(e.outputs[1].type, MESSAGE_interval) << "the second output's type is not shown: it stays";
    EXPECT_EQ(e.outputs[1].label, QStringLiteral("out 1"));
    // The second output is a mix: its type and label are carried over, but its HID field is reset
    // like that of the first.
    EXPECT_EQ(e.outputs[1].hid_field.getReportID(), -1);
    EXPECT_EQ(e.outputs[2].label, QStringLiteral("out 2"));

    // Without an input the first output's stored type shows, and stays.
    c.inputs.clear();
    // The LSBit inputs go too, leaving a control with outputs only. Its first output is still an
    // interval here, because the dialog above edited its own copy and not c.
    c.lsbit_inputs.clear();
    midi_message_edit outputOnly(c);
    EXPECT_TRUE(outputOnly.form()->_outputTypeSliderRadioButton->isChecked());
    outputOnly.accept();
    ASSERT_EQ(outputOnly.result(), QDialog::Accepted);
    EXPECT_EQ(outputOnly.control.outputs[0].type, MESSAGE_interval);
}

TEST(MessageEditor, FormRulesAndClamping)
{
    mt::Rig rig;
    ConsoleControl c;
    c.name = QStringLiteral("JOG");
    InputConsoleMessage in;
    in.message = QStringLiteral("b0 10 {value}");
    in.type = MESSAGE_toggle;
    in.inverted = true;
    // Beyond the box's limit of 10000, as the 300 below is beyond 127. Loading clamps both, and OK
    // then stores the clamped numbers.
    in.repeat_interval = 20000;
    in.max = 300;
    c.inputs << in;
    midi_message_edit dialog(c);
    Ui_midi_message_edit& f = *dialog.form();
    EXPECT_FALSE(f._inputInvertedCheckBox->isEnabled());
    EXPECT_FALSE(f._inputInvertedCheckBox->isChecked()) << "a button's stored inverted flag is not shown";
    EXPECT_EQ(f._intervalSpinBox->value(), 10000);
    EXPECT_EQ(f._inputOnSpinBox->value(), 127);
    EXPECT_EQ(f._minIntervalMinSpinBox->value(), 127) << "the other kind keeps the form defaults";
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.control.inputs[0].inverted) << "a button is never inverted";
    EXPECT_EQ(dialog.control.inputs[0].repeat_interval, 10000);
    EXPECT_EQ(dialog.control.inputs[0].max, 127);

    // Pad while Incremental is ticked: Incremental is disabled but stays ticked.
    midi_message_edit pad(c);
    Ui_midi_message_edit& p = *pad.form();
    p._inputIncrementalCheckBox->setChecked(true);
    // A different On value, so that the maximum stored after OK shows whether it was taken from
    // this box.
    p._inputOnSpinBox->setValue(10);
    // click() acts like the user's press and emits clicked(), which setChecked() would not.
    p._typePadRadioButton->click();
    EXPECT_FALSE(p._inputIncrementalCheckBox->isEnabled());
    pad.accept();
    const InputConsoleMessage& made = pad.control.inputs[0];
    // A disabled check box still reports its tick, so the message comes out both incremental and
    // of the pad kind.
    EXPECT_TRUE(made.incremental);
    EXPECT_EQ(made.type, MESSAGE_pad_interval);
    EXPECT_EQ(made.max, 127) << "an incremental input keeps the whole range";
    // The stored 20000 is not carried over here: a pad ends with no repeat, whereas the button
    // above kept its clamped 10000.
    EXPECT_EQ(made.repeat_interval, 0);
}

// ---- HID control editor

TEST(HidEditor, OkMakesTheFirstMessagesAnewFromTheForm)
{
    ConsoleControl c;
    c.name = QStringLiteral("WHEEL");
    InputConsoleMessage in;
    in.message = QStringLiteral("b0 10 {value}");
    in.repeat_interval = 40;
    in.hid_field.setReportLength(9);
    in.hid_field.setReportID(200);
    // The two blank inputs after the first have no place on the form and must survive OK, which
    // the count of three checks.
    c.inputs << in << InputConsoleMessage() << InputConsoleMessage();
    OutputConsoleMessage out;
    out.label = QStringLiteral("ring");
    out.type = MESSAGE_interval;
    out.hid_field.setReportID(250);
    c.outputs << out;
    hid_message_edit dialog(c);
    Ui_hid_message_edit& f = *dialog.form();
    EXPECT_EQ(f._inputReportIDSpinBox->value(), 200);
    EXPECT_EQ(f._outputReportIDSpinBox->value(), 250) << "output report ids reach 255, as input ones do";
    f._controlNameLineEdit->setText(QStringLiteral("WHEEL 2"));
    f._typeSliderRadioButton->setChecked(true);
    f._inputIncrementalCheckBox->setChecked(true);
    // With Incremental ticked the range 0 to 10 is split in two, as checked below: 1 to 5 counts
    // as an increment and 10 down to 6 as a decrement. The 0 belongs to neither half.
    f._inputMinSpinBox->setValue(0);
    f._inputMaxSpinBox->setValue(10);
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const ConsoleControl& e = dialog.control;
    EXPECT_EQ(e.name, QStringLiteral("WHEEL 2"));
    ASSERT_EQ(e.inputs.size(), 3);
    const InputConsoleMessage& first = e.inputs[0];
    EXPECT_TRUE(first.message.text.isEmpty()) << "the input is made anew";
    EXPECT_EQ(first.hid_field.getReportLength(), 0);
    // The one field here copied from the old input into the new one; the report length of 9 and
    // the message text are dropped.
    EXPECT_EQ(first.repeat_interval, 40) << "a held button's repeat is not shown: it stays";
    EXPECT_EQ(first.type, MESSAGE_interval);
    EXPECT_EQ(first.decrement_from, 10);
    EXPECT_EQ(first.decrement_to, 6);
    EXPECT_EQ(first.increment_from, 1);
    EXPECT_EQ(first.increment_to, 5);
    ASSERT_EQ(e.outputs.size(), 1);
    EXPECT_EQ(e.outputs[0].hid_field.getReportID(), 250);
    // The report ID survives because the form shows it, while the label has no widget and is lost
    // when the output is rebuilt.
    EXPECT_TRUE(e.outputs[0].label.isEmpty());
    EXPECT_EQ(e.outputs[0].type, MESSAGE_interval) << "a meter stays a meter";

    // A control without messages: ticking Input adds a button input with the form's defaults.
    hid_message_edit empty(ConsoleControl{QStringLiteral("B"), {}, {}, {}});
    empty.form()->_inputGroupBox->setChecked(true);
    empty.accept();
    ASSERT_EQ(empty.control.inputs.size(), 1);
    const HidMessage& field = empty.control.inputs[0].hid_field;
    // The form's default is 0, not the -1 of a HID field that was never set. With a length of one
    // bit the value can only be 0 or 1, which agrees with the maximum of 1 below.
    EXPECT_EQ(field.getReportID(), 0);
    EXPECT_EQ(field.getBitOffeset(), 0);
    EXPECT_EQ(field.getBitLength(), 1);
    EXPECT_EQ(empty.control.inputs[0].max, 1);
    EXPECT_TRUE(empty.control.outputs.isEmpty());
}

// ---- MIDI debug window

TEST(DebugWindow, TypingTakesOnlyThreeHexadecimalBytes)
{
    // The space between bytes comes from the validator: typing 903 gives 9, 90 and then "90 3". A
    // typed space is dropped after one digit or two, and once three bytes are complete nothing
    // more is taken.
    const struct {
        const char* before;
        const char* typed;   // appended at the end, one character at a time
        const char* after;
    } typing[] = {
        {"", "903", "90 3"},          {"90 3", "C7F", "90 3C 7F"},  {"90 3C 7F", "1", "90 3C 7F"},
        {"90", " ", "90"},            {"9", " ", "9"},              {"", "g", ""},
        {"90 3C 7F", " ", "90 3C 7F"}, {"", "ab", "ab"},
    };
    for (const auto& t : typing) {
        QLineEdit edit;
        HexStringValidator validator;
        edit.setValidator(&validator);
        edit.setText(QString::fromLatin1(t.before));
        edit.setFocus();
        edit.end(false);
        // Sends one key event per character, so the validator sees each text on the way and works
        // on its own earlier result.
        QTest::keyClicks(&edit, QString::fromLatin1(t.typed));
        EXPECT_EQ(edit.text(), QString::fromLatin1(t.after)) << t.before << " + " << t.typed;
    }

    HexStringValidator v;
    // Whole texts go straight to the validator. Trailing spaces are trimmed in the string passed
    // in, and the last byte may have one digit, so "90 3C F" passes but "90 3 7F" does not.
    // Acceptable therefore does not mean three full bytes; the Send button checks that separately.
    const struct {
        const char* text;
        bool acceptable;
        const char* result;
    } pasted[] = {
        {"90 3C 7F ", true, "90 3C 7F"}, {"903C7F", false, ""},      {"90 3C F", true, "90 3C F"},
        {"90 3 7F", false, ""},         {"90 3C ", true, "90 3C"},   {"90 3C 7F 00", false, ""},
    };
    for (const auto& p : pasted) {
        QString text = QString::fromLatin1(p.text);
        // validate() takes the text and the cursor by reference and may rewrite them, so both need
        // variables of their own.
        int pos = int(text.size());
        const bool ok = v.validate(text, pos) == QValidator::Acceptable;
        EXPECT_EQ(ok, p.acceptable) << p.text;
        if (ok) {
            EXPECT_EQ(text, QString::fromLatin1(p.result)) << p.text;
        }
    }
}

TEST(DebugWindow, SendsThreeBytesAsTypedAndLogsItsOwnController)
{
    mt::Rig rig;
    const console_id mine = mt::testDevice();
    midiDebugWidget window(mine);
    // A dialog passes Return to its default button only while that button is visible, and the key
    // press further down relies on this.
    window.show();
    QList<int> sent;
    QObject::connect(&window, &midiDebugWidget::send_RAW_midi_message, &window,
                     [&](console_id, int message) { sent << message; });
    QLineEdit* field = window.form()->_inputLineEdit;
    QPushButton* send = window.form()->_sendPushButton;
    // Only the number of full bytes decides. A first byte of 70, or data bytes of 80 and ff, leave
    // Send enabled, while two bytes disable it.
    const struct {
        const char* text;
        bool enabled;
    } texts[] = {{"90 3C 7F", true}, {"70 3C 7F", true}, {"90 80 00", true}, {"90 3c ff", true}, {"90 3C", false},
                 {"C0 05", false}};
    for (const auto& t : texts) {
        field->setText(QString::fromLatin1(t.text));
        EXPECT_EQ(send->isEnabled(), t.enabled) << t.text;
        // Clicking a disabled button does nothing, so the two short texts add no entry to the
        // list.
        send->click();
    }
    // The first byte goes lowest: 90 3C 7F becomes 0x90 + (0x3C << 8) + (0x7F << 16) = 0x7F3C90.
    EXPECT_EQ(sent, (QList<int>{0x7F3C90, 0x7F3C70, 0x008090, 0xFF3C90})) << "the bytes go as typed";
    EXPECT_EQ(field->text(), QStringLiteral("C0 05")) << "a text that was not sent stays";
    field->setText(QStringLiteral("C0 05 00"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(sent.last(), 0x0005C0) << "Return sends: Send is the default button";
    // Sending clears the field, and the empty text in turn disables Send.
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(send->isEnabled());

    console_id other = mt::testDevice(QStringLiteral("Other"), 9);
    // Without its sysex this identity cannot match the window's own controller through it, so the
    // message sent next must not be logged.
    other.sysex.clear();
    window.receive_midi_input(other, 0x7F3C90, 1);
    EXPECT_TRUE(window.lines().isEmpty());
    // Eleven messages, one more than the log keeps. The third byte counts up from 0 and the
    // timestamp from 300, so each line can be told apart.
    for (int i = 0; i < 11; ++i)
        window.receive_midi_input(mine, 0x000590 | (i << 16), 300 + i);
    ASSERT_EQ(window.lines().size(), 10);
    // The message with i = 0 was pushed out. The oldest left has i = 1 and time 301, which is 12d
    // in hexadecimal; the newest has i = 10 (0a) and time 310 (136).
    EXPECT_EQ(window.lines().first(), QStringLiteral("90\t05\t01\t12d"));
    EXPECT_EQ(window.lines().last(), QStringLiteral("90\t05\t0a\t136"));
    // The heading belongs to the text box only and does not count among the ten lines.
    EXPECT_TRUE(window.form()->_logTextEdit->toPlainText().startsWith(QStringLiteral("STATUS\tDATA1\tDATA2\tTIMESTAMP\n")));
}

} // namespace
