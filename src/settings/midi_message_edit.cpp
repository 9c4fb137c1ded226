/*
 * Shows one MIDI control in a dialog and turns the edited form back into a ConsoleControl.
 * Ui_midi_message_edit builds the widgets, and the constructor of midi_message_edit fills them
 * from the control it is given. While the dialog is open, the handlers change only widgets: what
 * is visible, what is enabled and which output type is checked. accept() checks the form, builds a
 * new control beside the old one and replaces the member control only once every check has passed.
 * After a refusal or a cancel, control is therefore still what it was.
 */
#include "settings/midi_message_edit.h"

#include "settings/mapping_editor_common.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dj {

namespace {

// The context differs from the one the mapping widget uses, so a text shared by both editors needs
// a translation in each.
QString translated(const char* text)
{
    return QCoreApplication::translate("midi_message_edit", text);
}

// The text is translated here, once; retranslateUi does not reach these labels. A minimum width of
// 0 leaves the label to its natural size.
QLabel* label(QWidget* parent, const char* name, const char* text, int minimumWidth = 0)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setText(translated(text));
    if (minimumWidth > 0)
        l->setMinimumWidth(minimumWidth);
    return l;
}

QSpinBox* spin(QWidget* parent, const char* name, int max, int value)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(QLatin1String(name));
    // The range has to come before the value: a new QSpinBox stops at 99, so a start value of 127
    // would be cut to 99.
    s->setRange(0, max);
    s->setValue(value);
    return s;
}

// The layout has no parent yet; the caller must add it to another layout, which then owns it.
QHBoxLayout* row(const char* name)
{
    auto* l = new QHBoxLayout();
    l->setObjectName(QLatin1String(name));
    return l;
}

QLineEdit* edit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

QGroupBox* section(QWidget* parent, const char* name, bool checkable)
{
    auto* g = new QGroupBox(parent);
    g->setObjectName(QLatin1String(name));
    g->setCheckable(checkable);
    // A group box made checkable starts out checked, so this closes the optional sections until
    // the constructor finds something to show in them. It does nothing for a box that is not
    // checkable.
    g->setChecked(false);
    g->setStyleSheet(mapping::groupBoxStyle());
    return g;
}

// Made without a text; retranslateUi sets it, as it does for the check boxes.
QRadioButton* radio(QWidget* parent, const char* name)
{
    auto* r = new QRadioButton(parent);
    r->setObjectName(QLatin1String(name));
    return r;
}

QCheckBox* check(QWidget* parent, const char* name)
{
    auto* c = new QCheckBox(parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

// Brings a stored number into the range of its spin box: 200 becomes 127 and -5 becomes 0, for a
// max of 127. max must not be negative.
int clampedTo(int v, int max)
{
    return std::clamp(v, 0, max);
}

} // namespace

// Builds the form from top to bottom: name, input, outputs, buttons. Widgets that are read or
// changed later are kept in members; plain labels and layouts are left to their Qt parents.
void Ui_midi_message_edit::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("midi_message_edit"));
    dialog->resize(584, 725);
    // Constructed on the dialog, this becomes its main layout; the sections below are nested in
    // it.
    auto* verticalLayout_2 = new QVBoxLayout(dialog);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));

    auto* horizontalLayout = row("horizontalLayout");
    horizontalLayout->addWidget(label(dialog, "label", "Name:", 44));
    _controlNameLineEdit = edit(dialog, "_controlNameLineEdit");
    horizontalLayout->addWidget(_controlNameLineEdit);
    verticalLayout_2->addLayout(horizontalLayout);

    // Input section.
    auto* verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    // The check mark says whether the control has an input at all. While it is off, Qt disables
    // everything inside the box.
    _inputGroupBox = section(dialog, "_inputGroupBox", true);
    auto* verticalLayout_4 = new QVBoxLayout(_inputGroupBox);
    verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));

    auto* horizontalLayout_5 = row("horizontalLayout_5");
    groupBox = section(_inputGroupBox, "groupBox", false);
    auto* verticalLayout_8 = new QVBoxLayout(groupBox);
    verticalLayout_8->setObjectName(QStringLiteral("verticalLayout_8"));
    _typeButtonRadioButton = radio(groupBox, "_typeButtonRadioButton");
    _typeButtonRadioButton->setChecked(true);
    _typeSliderRadioButton = radio(groupBox, "_typeSliderRadioButton");
    _typePadRadioButton = radio(groupBox, "_typePadRadioButton");
    // Keeps one of the three types checked at a time. accept() relies on that: it tests for pad
    // and slider and takes the rest as a button.
    inputTypeButtonGroup = new QButtonGroup(dialog);
    inputTypeButtonGroup->setObjectName(QStringLiteral("inputTypeButtonGroup"));
    for (QRadioButton* r : {_typeButtonRadioButton, _typeSliderRadioButton, _typePadRadioButton}) {
        inputTypeButtonGroup->addButton(r);
        verticalLayout_8->addWidget(r);
    }
    horizontalLayout_5->addWidget(groupBox);
    auto* verticalLayout_10 = new QVBoxLayout();
    verticalLayout_10->setObjectName(QStringLiteral("verticalLayout_10"));
    auto* horizontalLayout_14 = row("horizontalLayout_14");
    _inputIncrementalCheckBox = check(_inputGroupBox, "_inputIncrementalCheckBox");
    horizontalLayout_14->addWidget(_inputIncrementalCheckBox);
    _ratioLabel = label(_inputGroupBox, "_ratioLabel", "Steps per turn:");
    _ratioLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    horizontalLayout_14->addWidget(_ratioLabel);
    _ratioSpinBox = new QDoubleSpinBox(_inputGroupBox);
    _ratioSpinBox->setObjectName(QStringLiteral("_ratioSpinBox"));
    // No decimals, so the box holds whole steps although its value is a double.
    _ratioSpinBox->setDecimals(0);
    _ratioSpinBox->setRange(0, 1024);
    _ratioSpinBox->setSingleStep(4);
    _ratioSpinBox->setValue(128);
    horizontalLayout_14->addWidget(_ratioSpinBox);
    verticalLayout_10->addLayout(horizontalLayout_14);
    _inputInvertedCheckBox = check(_inputGroupBox, "_inputInvertedCheckBox");
    verticalLayout_10->addWidget(_inputInvertedCheckBox, 1);
    _inputVelocityCheckBox = check(_inputGroupBox, "_inputVelocityCheckBox");
    verticalLayout_10->addWidget(_inputVelocityCheckBox, 1);
    auto* horizontalLayout_12 = row("horizontalLayout_12");
    _inputRepeaterCheckBox = check(_inputGroupBox, "_inputRepeaterCheckBox");
    horizontalLayout_12->addWidget(_inputRepeaterCheckBox);
    _intervalLabel = label(_inputGroupBox, "_intervalLabel", "Nr of millisec:");
    _intervalLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    horizontalLayout_12->addWidget(_intervalLabel);
    _intervalSpinBox = spin(_inputGroupBox, "_intervalSpinBox", 10000, 0);
    horizontalLayout_12->addWidget(_intervalSpinBox);
    verticalLayout_10->addLayout(horizontalLayout_12);
    horizontalLayout_5->addLayout(verticalLayout_10);
    verticalLayout_4->addLayout(horizontalLayout_5);

    auto* horizontalLayout_2 = row("horizontalLayout_2");
    horizontalLayout_2->addWidget(label(_inputGroupBox, "label_2", "Midi:", 50));
    _inputLineEdit = edit(_inputGroupBox, "_inputLineEdit");
    horizontalLayout_2->addWidget(_inputLineEdit);
    _incrementalGroupBox = section(_inputGroupBox, "_incrementalGroupBox", false);
    // Drops the frame style that section() gave it: this box only holds two rows together and is
    // shown or hidden as one.
    _incrementalGroupBox->setStyleSheet(QString());
    auto* verticalLayout_5 = new QVBoxLayout(_incrementalGroupBox);
    verticalLayout_5->setObjectName(QStringLiteral("verticalLayout_5"));
    verticalLayout_5->setContentsMargins(0, 0, 0, 0);
    auto* minRow = row("_intervalMinHorizontalLayout");
    minRow->addStretch();
    minRow->addWidget(label(_incrementalGroupBox, "label_8", "Left min:", 50));
    // "Min" and "Max" are the start and end of a range, not the smaller and larger number. The
    // start values step down over 127 to 64 and up over 1 to 63, the same as 7Fh to 40h and 01h to
    // 3Fh in the mapping editor.
    _minIntervalMinSpinBox = spin(_incrementalGroupBox, "_minIntervalMinSpinBox", 127, 127);
    minRow->addWidget(_minIntervalMinSpinBox);
    minRow->addWidget(label(_incrementalGroupBox, "label_9", "Max:"));
    _minIntervalMaxSpinBox = spin(_incrementalGroupBox, "_minIntervalMaxSpinBox", 127, 64);
    minRow->addWidget(_minIntervalMaxSpinBox);
    verticalLayout_5->addLayout(minRow);
    auto* maxRow = row("_intervalMaxHorizontalLayout");
    maxRow->addStretch();
    maxRow->addWidget(label(_incrementalGroupBox, "label_10", "Right min:", 50));
    _maxIntervalMinSpinBox = spin(_incrementalGroupBox, "_maxIntervalMinSpinBox", 127, 1);
    maxRow->addWidget(_maxIntervalMinSpinBox);
    maxRow->addWidget(label(_incrementalGroupBox, "label_11", "Max:"));
    _maxIntervalMaxSpinBox = spin(_incrementalGroupBox, "_maxIntervalMaxSpinBox", 127, 63);
    maxRow->addWidget(_maxIntervalMaxSpinBox);
    verticalLayout_5->addLayout(maxRow);
    horizontalLayout_2->addWidget(_incrementalGroupBox);
    // Holds the On and Off fields in one widget, so that the Incremental box can swap them as a
    // whole for the ranges in the same row.
    _nonIncrementalWidget = new QWidget(_inputGroupBox);
    _nonIncrementalWidget->setObjectName(QStringLiteral("_nonIncrementalWidget"));
    _nonIncrementalWidget->setMinimumWidth(22);
    auto* horizontalLayout_4 = new QHBoxLayout(_nonIncrementalWidget);
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    horizontalLayout_4->setContentsMargins(0, 0, 0, 0);
    horizontalLayout_4->addWidget(label(_nonIncrementalWidget, "label_4", "On:"));
    _inputOnSpinBox = spin(_nonIncrementalWidget, "_inputOnSpinBox", 127, 127);
    horizontalLayout_4->addWidget(_inputOnSpinBox);
    horizontalLayout_4->addWidget(label(_nonIncrementalWidget, "label_5", "Off:"));
    _inputOffSpinBox = spin(_nonIncrementalWidget, "_inputOffSpinBox", 127, 0);
    horizontalLayout_4->addWidget(_inputOffSpinBox);
    horizontalLayout_2->addWidget(_nonIncrementalWidget);
    verticalLayout_4->addLayout(horizontalLayout_2);

    // Sits inside the input section, so a control without an input cannot have this part either;
    // loading and accept() follow the same nesting.
    _lsbitGroupBox = section(_inputGroupBox, "_lsbitGroupBox", true);
    auto* verticalLayout_3 = new QVBoxLayout(_lsbitGroupBox);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    auto* horizontalLayout_3 = row("horizontalLayout_3");
    horizontalLayout_3->addWidget(label(_lsbitGroupBox, "label_3", "Midi", 44));
    _lsbitLineEdit = edit(_lsbitGroupBox, "_lsbitLineEdit");
    horizontalLayout_3->addWidget(_lsbitLineEdit);
    horizontalLayout_3->addWidget(label(_lsbitGroupBox, "label_6", "On:"));
    _lsbitOnSpinBox = spin(_lsbitGroupBox, "_lsbitOnSpinBox", 127, 127);
    horizontalLayout_3->addWidget(_lsbitOnSpinBox);
    horizontalLayout_3->addWidget(label(_lsbitGroupBox, "label_7", "Off:"));
    _lsbitOffSpinBox = spin(_lsbitGroupBox, "_lsbitOffSpinBox", 127, 0);
    horizontalLayout_3->addWidget(_lsbitOffSpinBox);
    verticalLayout_3->addLayout(horizontalLayout_3);
    verticalLayout_4->addWidget(_lsbitGroupBox);
    verticalLayout->addWidget(_inputGroupBox);
    verticalLayout_2->addLayout(verticalLayout);

    // Output section.
    _output1GroupBox = section(dialog, "_output1GroupBox", true);
    auto* verticalLayout_6 = new QVBoxLayout(_output1GroupBox);
    verticalLayout_6->setObjectName(QStringLiteral("verticalLayout_6"));
    auto* horizontalLayout_13 = row("horizontalLayout_13");
    horizontalLayout_13->addWidget(label(_output1GroupBox, "label_12", "Output type:"));
    _outputTypeButtonRadioButton = radio(_output1GroupBox, "_outputTypeButtonRadioButton");
    _outputTypeButtonRadioButton->setChecked(true);
    _outputTypeSliderRadioButton = radio(_output1GroupBox, "_outputTypeSliderRadioButton");
    // A group of its own, so the output type is chosen independently of the three input types.
    outputTypeButtonGroup = new QButtonGroup(dialog);
    outputTypeButtonGroup->setObjectName(QStringLiteral("outputTypeButtonGroup"));
    outputTypeButtonGroup->addButton(_outputTypeButtonRadioButton);
    outputTypeButtonGroup->addButton(_outputTypeSliderRadioButton);
    horizontalLayout_13->addWidget(_outputTypeButtonRadioButton);
    horizontalLayout_13->addWidget(_outputTypeSliderRadioButton);
    horizontalLayout_13->addStretch();
    verticalLayout_6->addLayout(horizontalLayout_13);
    auto* horizontalLayout_9 = row("horizontalLayout_9");
    horizontalLayout_9->addWidget(label(_output1GroupBox, "label_20", "Name:", 44));
    _output1NameLineEdit = edit(_output1GroupBox, "_output1NameLineEdit");
    horizontalLayout_9->addWidget(_output1NameLineEdit);
    verticalLayout_6->addLayout(horizontalLayout_9);
    auto* horizontalLayout_6 = row("horizontalLayout_6");
    horizontalLayout_6->addWidget(label(_output1GroupBox, "label_14", "Midi", 44));
    _output1LineEdit = edit(_output1GroupBox, "_output1LineEdit");
    horizontalLayout_6->addWidget(_output1LineEdit);
    horizontalLayout_6->addWidget(label(_output1GroupBox, "label_15", "On:"));
    _output1OnSpinBox = spin(_output1GroupBox, "_output1OnSpinBox", 127, 127);
    horizontalLayout_6->addWidget(_output1OnSpinBox);
    horizontalLayout_6->addWidget(label(_output1GroupBox, "label_16", "Off:"));
    _output1OffSpinBox = spin(_output1GroupBox, "_output1OffSpinBox", 127, 0);
    horizontalLayout_6->addWidget(_output1OffSpinBox);
    verticalLayout_6->addLayout(horizontalLayout_6);

    // Nested in the first output's box: switching that one off disables this one too, and accept()
    // reads it only when the first is on.
    _output2GroupBox = section(_output1GroupBox, "_output2GroupBox", true);
    auto* verticalLayout_7 = new QVBoxLayout(_output2GroupBox);
    verticalLayout_7->setObjectName(QStringLiteral("verticalLayout_7"));
    auto* horizontalLayout_10 = row("horizontalLayout_10");
    horizontalLayout_10->addWidget(label(_output2GroupBox, "label_21", "Name:", 44));
    _output2NameLineEdit = edit(_output2GroupBox, "_output2NameLineEdit");
    horizontalLayout_10->addWidget(_output2NameLineEdit);
    verticalLayout_7->addLayout(horizontalLayout_10);
    auto* horizontalLayout_7 = row("horizontalLayout_7");
    horizontalLayout_7->addWidget(label(_output2GroupBox, "label_17", "Midi", 44));
    _output2LineEdit = edit(_output2GroupBox, "_output2LineEdit");
    horizontalLayout_7->addWidget(_output2LineEdit);
    horizontalLayout_7->addWidget(label(_output2GroupBox, "label_18", "On:"));
    _output2OnSpinBox = spin(_output2GroupBox, "_output2OnSpinBox", 127, 127);
    horizontalLayout_7->addWidget(_output2OnSpinBox);
    horizontalLayout_7->addWidget(label(_output2GroupBox, "label_19", "Off:"));
    _output2OffSpinBox = spin(_output2GroupBox, "_output2OffSpinBox", 127, 0);
    horizontalLayout_7->addWidget(_output2OffSpinBox);
    verticalLayout_7->addLayout(horizontalLayout_7);
    verticalLayout_6->addWidget(_output2GroupBox);
    verticalLayout_2->addWidget(_output1GroupBox);

    // Takes up the spare height, which keeps the sections together at the top and the buttons at
    // the bottom.
    verticalLayout_2->addStretch();
    auto* horizontalLayout_8 = row("horizontalLayout_8");
    horizontalLayout_8->addStretch();
    _OKPushButton = new QPushButton(dialog);
    _OKPushButton->setObjectName(QStringLiteral("_OKPushButton"));
    horizontalLayout_8->addWidget(_OKPushButton);
    _cancelPushButton = new QPushButton(dialog);
    _cancelPushButton->setObjectName(QStringLiteral("_cancelPushButton"));
    horizontalLayout_8->addWidget(_cancelPushButton);
    horizontalLayout_8->addStretch();
    verticalLayout_2->addLayout(horizontalLayout_8);

    // Must come last, as it sets texts on widgets that are created above.
    retranslateUi(dialog);
}

// Sets texts only, so the values in the form stay as they are if it runs again.
void Ui_midi_message_edit::retranslateUi(QDialog* dialog)
{
    dialog->setWindowTitle(translated("MIDI message editor"));
    _inputGroupBox->setTitle(translated("Input(what we receive from the console)"));
    groupBox->setTitle(translated("Control type"));
    _typeButtonRadioButton->setText(translated("Button"));
    _typeSliderRadioButton->setText(translated("Slider/Knob"));
    _typePadRadioButton->setText(translated("Pad"));
    _inputIncrementalCheckBox->setText(translated("Incremental"));
    _inputInvertedCheckBox->setText(translated("Inverted"));
    _inputVelocityCheckBox->setText(translated("Velocity"));
    _inputRepeaterCheckBox->setText(translated("Repeater"));
    _lsbitGroupBox->setTitle(translated("LSBit"));
    _output1GroupBox->setTitle(translated("Output(what we send to the console)"));
    _outputTypeButtonRadioButton->setText(translated("On/Off"));
    _outputTypeSliderRadioButton->setText(translated("Interval"));
    _output2GroupBox->setTitle(translated("Output2(what we send to the console)"));
    _OKPushButton->setText(translated("Ok"));
    _cancelPushButton->setText(translated("Cancel"));
}

// Works on its own copy of the control. mappingControls is used for the name check in accept() and
// may be null; it is not owned, so it must live as long as the dialog can be accepted.
midi_message_edit::midi_message_edit(ConsoleControl c, QWidget* parent,
                                     const QHash<QString, ConsoleControl>* mappingControls)
    : QDialog(parent)
    , control(std::move(c))
    , m_form(new Ui_midi_message_edit)
    , m_originalName(control.name)
    , m_mappingControls(mappingControls)
{
    Ui_midi_message_edit& f = *m_form;
    f.setupUi(this);

    setStyleSheet(mapping::darkDialogStyle());
    f._OKPushButton->setStyleSheet(mapping::dialogButtonStyle());
    f._cancelPushButton->setStyleSheet(mapping::dialogButtonStyle());
    for (QSpinBox* s : {f._minIntervalMinSpinBox, f._minIntervalMaxSpinBox, f._maxIntervalMinSpinBox,
                        f._maxIntervalMaxSpinBox, f._inputOnSpinBox, f._inputOffSpinBox, f._lsbitOnSpinBox,
                        f._lsbitOffSpinBox, f._output1OnSpinBox, f._output1OffSpinBox, f._output2OnSpinBox,
                        f._output2OffSpinBox})
        s->setStyleSheet(mapping::spinBoxStyle());

    // Connected before the form is filled, so that setChecked() below also shows the fields that
    // belong to the box, such as the interval of a repeater.
    connect(f._inputIncrementalCheckBox, &QCheckBox::toggled, this,
            &midi_message_edit::on__inputIncrementalCheckBox_toggled);
    connect(f._inputRepeaterCheckBox, &QCheckBox::toggled, this, &midi_message_edit::on__inputRepeaterCheckBox_toggled);
    connect(f._typeSliderRadioButton, &QRadioButton::toggled, this,
            &midi_message_edit::on__typeSliderRadioButton_toggled);
    // clicked() comes from the user and not from setChecked(), so these handlers stay quiet during
    // the fill. That is why the fill sets the enabled states for each type itself.
    connect(f._typePadRadioButton, &QRadioButton::clicked, this, &midi_message_edit::on__typePadRadioButton_clicked);
    connect(f._typeSliderRadioButton, &QRadioButton::clicked, this,
            &midi_message_edit::on__typeSliderRadioButton_clicked);
    connect(f._typeButtonRadioButton, &QRadioButton::clicked, this,
            &midi_message_edit::on__typeButtonRadioButton_clicked);
    connect(f._outputTypeButtonRadioButton, &QRadioButton::clicked, this,
            &midi_message_edit::on__outputTypeButtonRadioButton_clicked);
    connect(f._outputTypeSliderRadioButton, &QRadioButton::clicked, this,
            &midi_message_edit::on__outputTypeSliderRadioButton_clicked);

    // Matches the unchecked start of the Incremental and Repeater boxes. toggled() is sent only on
    // a change, so nothing else would hide these fields for a plain input.
    f._incrementalGroupBox->hide();
    f._ratioLabel->hide();
    f._ratioSpinBox->hide();
    f._intervalLabel->hide();
    f._intervalSpinBox->hide();

    f._controlNameLineEdit->setText(control.name);

    // Only the first input is shown. Any others stay in control, where accept() picks them up
    // again.
    if (!control.inputs.isEmpty()) {
        const InputConsoleMessage& in = control.inputs.first();
        f._inputGroupBox->setChecked(true);
        f._inputLineEdit->setText(in.message.text);
        if (in.incremental) {
            f._minIntervalMinSpinBox->setValue(in.decrement_from);
            f._minIntervalMaxSpinBox->setValue(in.decrement_to);
            f._maxIntervalMinSpinBox->setValue(in.increment_from);
            f._maxIntervalMaxSpinBox->setValue(in.increment_to);
            // The box ends at 1024, so a stored count of 1500 shows as 1024.
            f._ratioSpinBox->setValue(std::clamp(in.steps_per_turn, 0, 1024));
        } else {
            // On is the upper value of the message and Off the lower one; accept() reads them back
            // the same way.
            f._inputOnSpinBox->setValue(clampedTo(in.max, 127));
            f._inputOffSpinBox->setValue(clampedTo(in.min, 127));
        }
        f._inputIncrementalCheckBox->setChecked(in.incremental);
        if (in.type == MESSAGE_pad_interval) {
            f._typePadRadioButton->setChecked(true);
            // The enabled state counts as well as the check mark: accept() takes a disabled
            // Velocity or Inverted box as off.
            f._inputVelocityCheckBox->setEnabled(true);
            f._inputInvertedCheckBox->setEnabled(true);
            f._inputVelocityCheckBox->setChecked(in.velocity);
            f._inputInvertedCheckBox->setChecked(in.inverted);
        } else if (in.type == MESSAGE_interval) {
            f._typeSliderRadioButton->setChecked(true);
            f._inputInvertedCheckBox->setEnabled(true);
            f._inputVelocityCheckBox->setEnabled(false);
            f._inputInvertedCheckBox->setChecked(in.inverted);
        } else {
            f._typeButtonRadioButton->setChecked(true);
            f._inputVelocityCheckBox->setEnabled(false);
            f._inputInvertedCheckBox->setEnabled(false);
            // An interval of 0 means that the button does not repeat, so the Repeater box stays
            // unchecked and its interval hidden.
            if (in.repeat_interval != 0) {
                f._intervalSpinBox->setValue(clampedTo(in.repeat_interval, 10000));
                f._inputRepeaterCheckBox->setChecked(true);
            }
        }
        // Called directly because setChecked(false) on a box that is already unchecked sends no
        // signal. This way the right fields show for both kinds of input.
        on__inputIncrementalCheckBox_toggled(in.incremental);
        if (!control.lsbit_inputs.isEmpty()) {
            const ConsoleMessage& lsb = control.lsbit_inputs.first();
            f._lsbitGroupBox->setChecked(true);
            f._lsbitLineEdit->setText(lsb.message.text);
            f._lsbitOnSpinBox->setValue(clampedTo(lsb.max, 127));
            f._lsbitOffSpinBox->setValue(clampedTo(lsb.min, 127));
        }
        // The output type follows the input: an interval input gives an interval output, while a
        // button or a pad gives On/Off.
        if (in.type == MESSAGE_interval)
            f._outputTypeSliderRadioButton->setChecked(true);
        else
            f._outputTypeButtonRadioButton->setChecked(true);
        // With an input present the type is not a free choice, so both buttons are locked;
        // toggleInputGroupbox unlocks them when the input is switched off.
        f._outputTypeButtonRadioButton->setEnabled(false);
        f._outputTypeSliderRadioButton->setEnabled(false);
    }

    if (!control.outputs.isEmpty()) {
        const OutputConsoleMessage& out = control.outputs.first();
        f._output1GroupBox->setChecked(true);
        f._output1LineEdit->setText(out.message.text);
        f._output1OnSpinBox->setValue(clampedTo(out.max, 127));
        f._output1OffSpinBox->setValue(clampedTo(out.min, 127));
        f._output1NameLineEdit->setText(out.label);
        // With an input, the stored type is only made available again and the check mark set above
        // stays where it is.
        QRadioButton* stored = out.type == MESSAGE_interval ? f._outputTypeSliderRadioButton
                                                           : f._outputTypeButtonRadioButton;
        stored->setEnabled(true);
        // Without an input nothing else chooses the type: the stored one shows, and stays.
        if (control.inputs.isEmpty())
            stored->setChecked(true);
        // The form has room for two outputs; those from the third on are carried over by accept().
        if (control.outputs.size() >= 2) {
            const OutputConsoleMessage& out2 = control.outputs.at(1);
            f._output2GroupBox->setChecked(true);
            f._output2LineEdit->setText(out2.message.text);
            f._output2OnSpinBox->setValue(clampedTo(out2.max, 127));
            f._output2OffSpinBox->setValue(clampedTo(out2.min, 127));
            f._output2NameLineEdit->setText(out2.label);
        }
    }

    // Leads to the override below, which may refuse and leave the dialog open. Cancel goes
    // straight to QDialog and leaves control alone.
    connect(f._OKPushButton, &QPushButton::clicked, this, &midi_message_edit::accept);
    connect(f._cancelPushButton, &QPushButton::clicked, this, &QDialog::reject);
    // Connected after the fill, so opening the input section there does not run the handler; the
    // fill has already set the output type buttons.
    connect(f._inputGroupBox, &QGroupBox::toggled, this, &midi_message_edit::toggleInputGroupbox);
}

midi_message_edit::~midi_message_edit()
{
    // Frees only the struct of pointers. The widgets belong to the dialog and go with it.
    delete m_form;
}

void midi_message_edit::on__inputIncrementalCheckBox_toggled(bool checked)
{
    m_form->_incrementalGroupBox->setVisible(checked);
    m_form->_ratioLabel->setVisible(checked);
    m_form->_ratioSpinBox->setVisible(checked);
    // The ranges and the On/Off fields exclude each other: an incremental input has a range for
    // each direction instead of two end values.
    m_form->_nonIncrementalWidget->setVisible(!checked);
}

void midi_message_edit::on__inputRepeaterCheckBox_toggled(bool checked)
{
    m_form->_intervalLabel->setVisible(checked);
    m_form->_intervalSpinBox->setVisible(checked);
}

void midi_message_edit::on__typeSliderRadioButton_toggled(bool) {}

// A pad is the one type with a velocity. Its output is set to On/Off, which works on a locked
// button too, since setChecked() ignores the enabled state.
void midi_message_edit::on__typePadRadioButton_clicked()
{
    m_form->_inputIncrementalCheckBox->setEnabled(false);
    m_form->_inputInvertedCheckBox->setEnabled(true);
    m_form->_inputVelocityCheckBox->setEnabled(true);
    m_form->_outputTypeButtonRadioButton->setChecked(true);
}

// Velocity is switched off but keeps its check mark, so it is back as it was if the user returns
// to the pad.
void midi_message_edit::on__typeSliderRadioButton_clicked()
{
    m_form->_inputIncrementalCheckBox->setEnabled(true);
    m_form->_inputInvertedCheckBox->setEnabled(true);
    m_form->_inputVelocityCheckBox->setEnabled(false);
    m_form->_outputTypeSliderRadioButton->setChecked(true);
}

void midi_message_edit::on__typeButtonRadioButton_clicked()
{
    m_form->_inputIncrementalCheckBox->setEnabled(true);
    // A button has no direction to invert. The mark may stay in the disabled box, and accept()
    // leaves it out.
    m_form->_inputInvertedCheckBox->setEnabled(false);
    m_form->_inputVelocityCheckBox->setEnabled(false);
    m_form->_outputTypeButtonRadioButton->setChecked(true);
}

void midi_message_edit::on__outputTypeButtonRadioButton_clicked() {}
void midi_message_edit::on__outputTypeSliderRadioButton_clicked() {}

// Without an input nothing decides the output type, so the user may choose it; with one, it is
// locked again. The check mark itself does not move.
void midi_message_edit::toggleInputGroupbox(bool checked)
{
    m_form->_outputTypeButtonRadioButton->setEnabled(!checked);
    m_form->_outputTypeSliderRadioButton->setEnabled(!checked);
}

// Shows an error that the caller has already translated. It only informs: the caller must return
// afterwards, or the faulty form would still be accepted.
void midi_message_edit::refuse(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, translated("Error"), text, QMessageBox::Ok, this);
    box.setStyleSheet(mapping::darkDialogStyle() + mapping::dialogButtonStyle());
    mapping::runDialog(box);
}

// Everything is collected in a local control, and each failed check returns before control is
// assigned. The dialog then stays open with the user's entries in place.
void midi_message_edit::accept()
{
    const Ui_midi_message_edit& f = *m_form;
    const QString name = f._controlNameLineEdit->text();
    // The control's own old name is no clash, so "Play" can be kept although the mapping contains
    // it, while renaming it to an existing "Cue" is refused. Without a mapping only an empty name
    // is refused.
    const bool taken = m_mappingControls && name != m_originalName && m_mappingControls->contains(name);
    if (name.isEmpty() || taken) {
        refuse(translated("MIDI control must have a non empty unique name"));
        return;
    }
    // A section counts here only if it is switched on and has a text. One that is on but empty
    // does not stop the form if the other is filled; it goes on to the validity check of its own
    // section below.
    const bool input = f._inputGroupBox->isChecked() && !f._inputLineEdit->text().isEmpty();
    const bool output = f._output1GroupBox->isChecked() && !f._output1LineEdit->text().isEmpty();
    if (!input && !output) {
        refuse(translated("MIDI control must have at least one input or output"));
        return;
    }

    // Starts empty, so whatever should survive from the old control has to be copied over
    // explicitly. A field added to ConsoleControl needs a line in this method.
    ConsoleControl made;
    made.name = name;
    // With the section switched off no input is kept, not even the further ones that the form
    // never showed.
    if (f._inputGroupBox->isChecked()) {
        // The first input is made anew from the form; further inputs stay.
        InputConsoleMessage in;
        in.message = f._inputLineEdit->text();
        if (!in.message.isValid()) {
            refuse(translated("Input Message is not valid!"));
            return;
        }
        in.incremental = f._inputIncrementalCheckBox->isChecked();
        if (in.incremental) {
            // The casts lose nothing, since these spin boxes stop at 127.
            in.decrement_from = quint8(f._minIntervalMinSpinBox->value());
            in.decrement_to = quint8(f._minIntervalMaxSpinBox->value());
            in.increment_from = quint8(f._maxIntervalMinSpinBox->value());
            in.increment_to = quint8(f._maxIntervalMaxSpinBox->value());
            in.steps_per_turn = int(std::trunc(f._ratioSpinBox->value()));
            // The On and Off fields are hidden for an incremental input, so their contents are not
            // used; the full seven-bit range is stored.
            in.min = 0;
            in.max = 127;
        } else {
            in.max = f._inputOnSpinBox->value();
            in.min = f._inputOffSpinBox->value();
        }
        // Pad and slider are asked for by name, and a button is what remains.
        in.type = f._typePadRadioButton->isChecked()      ? MESSAGE_pad_interval
                  : f._typeSliderRadioButton->isChecked() ? MESSAGE_interval
                                                          : MESSAGE_toggle;
        in.repeat_interval = 0;
        // Only a button repeats. For a slider or a pad the Repeater box may still be checked, and
        // 0 is stored.
        if (in.type == MESSAGE_toggle && f._inputRepeaterCheckBox->isChecked())
            in.repeat_interval = f._intervalSpinBox->value();
        // A box disabled by the chosen type can still carry an old check mark, so both states are
        // needed.
        in.inverted = f._inputInvertedCheckBox->isChecked() && f._inputInvertedCheckBox->isEnabled();
        in.velocity = f._inputVelocityCheckBox->isChecked() && f._inputVelocityCheckBox->isEnabled();
        made.inputs.append(in);
        // Takes the old inputs from the second on. With one input or none, mid(1) is empty and
        // nothing is added.
        made.inputs.append(control.inputs.mid(1));

        if (f._lsbitGroupBox->isChecked()) {
            ConsoleMessage lsb;
            lsb.message = f._lsbitLineEdit->text();
            if (!lsb.message.isValid()) {
                refuse(translated("Input message is not valid!"));
                return;
            }
            lsb.min = f._lsbitOffSpinBox->value();
            lsb.max = f._lsbitOnSpinBox->value();
            made.lsbit_inputs.append(lsb);
            // As with the inputs, only the first entry is replaced. Switching the section off
            // drops them all.
            made.lsbit_inputs.append(control.lsbit_inputs.mid(1));
        }
    }
    // A section that is off removes every output, including those the form does not show.
    if (f._output1GroupBox->isChecked()) {
        OutputConsoleMessage out;
        out.message = f._output1LineEdit->text();
        if (!out.message.isValid()) {
            refuse(translated("Output message is not valid!"));
            return;
        }
        out.min = f._output1OffSpinBox->value();
        out.max = f._output1OnSpinBox->value();
        out.label = f._output1NameLineEdit->text();
        // Read from the check mark alone, so it also works while the buttons are locked.
        out.type = f._outputTypeSliderRadioButton->isChecked() ? MESSAGE_interval : MESSAGE_toggle;
        made.outputs.append(out);
        if (f._output2GroupBox->isChecked()) {
            // The form does not show the second output's type: a stored one stays (an interval
            // output, a meter, keeps its feedback).
            OutputConsoleMessage out2;
            // Without a stored second output the type stays at the default of
            // OutputConsoleMessage.
            if (control.outputs.size() >= 2)
                out2.type = control.outputs.at(1).type;
            out2.message = f._output2LineEdit->text();
            if (!out2.message.isValid()) {
                refuse(translated("Output message is not valid!"));
                return;
            }
            out2.min = f._output2OffSpinBox->value();
            out2.max = f._output2OnSpinBox->value();
            out2.label = f._output2NameLineEdit->text();
            made.outputs.append(out2);
        }
        // Runs whether or not the second section is on. With outputs A, B and C and that section
        // off, B is dropped and the result is A and C, with C now in second place.
        made.outputs.append(control.outputs.mid(2));
    }
    // Assigned before the dialog closes, so that whoever reacts to accepted() already finds the
    // new control.
    control = made;
    QDialog::accept();
}

} // namespace dj
