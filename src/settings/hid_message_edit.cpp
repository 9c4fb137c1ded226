/*
 * Edits one HID control in a modal form that is built in code. The constructor builds the widgets,
 * then fills them from the first input and the first output of the dialog's own copy of the
 * control. Accepting writes the fields back into that copy, where the caller can pick up the
 * result; cancelling leaves the copy as it was passed in. The ticks on the input and output groups
 * decide which of the two halves is written.
 */
#include "settings/hid_message_edit.h"

#include "settings/mapping_editor_common.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include <climits>

namespace dj {

namespace {

// The context name is fixed here so that the form's texts are looked up under one heading in the
// translation files, though these helpers belong to no class.
QString translated(const char* text)
{
    return QCoreApplication::translate("hid_message_edit", text);
}

QGroupBox* group(QWidget* parent, const char* name, bool checkable)
{
    auto* g = new QGroupBox(parent);
    g->setObjectName(QLatin1String(name));
    g->setCheckable(checkable);
    // Making a group box checkable also ticks it, so the tick is cleared afterwards. An unticked
    // group disables its contents until the user ticks it. On a group that is not checkable this
    // call has no effect.
    g->setChecked(false);
    g->setStyleSheet(mapping::groupBoxStyle());
    return g;
}

// A labelled spin box appended to a row; the wrapped parts sit in a widget of their own.
QSpinBox* field(QWidget* parent, QHBoxLayout* row, const char* name, const char* text, int min, int max, int value)
{
    auto* l = new QLabel(translated(text), parent);
    row->addWidget(l);
    auto* s = new QSpinBox(parent);
    s->setObjectName(QLatin1String(name));
    // The range comes before the value because a spin box clamps to the range in force. The same
    // clamping applies when the constructor fills the form: a bit length of 0 shows as 1, and
    // accept() then stores 1.
    s->setRange(min, max);
    s->setValue(value);
    s->setStyleSheet(mapping::spinBoxStyle());
    row->addWidget(s);
    return s;
}

// Returns the inner layout for the caller to fill. Fields are created with the group as parent,
// but adding them to this layout moves them into the named widget, so label and spin box can be
// handled as one. Zero margins keep them in line with the unwrapped fields.
QHBoxLayout* wrapped(QWidget* parent, QHBoxLayout* row, const char* name)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QLatin1String(name));
    w->setMinimumWidth(22);
    auto* inner = new QHBoxLayout(w);
    inner->setContentsMargins(0, 0, 0, 0);
    row->addWidget(w);
    return inner;
}

// One less than the largest int, which keeps the sums in accept() from overflowing: with both
// range ends at this limit, m + half + 1 is 2147483647 and still fits.
constexpr int kLarge = 2147483646;

} // namespace

// Creates the widgets and hands them to the dialog through their parents and layouts; the members
// are plain pointers for later access. It has to run before anything else touches the form.
void Ui_hid_message_edit::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("hid_message_edit"));
    dialog->resize(631, 663);
    auto* top = new QVBoxLayout(dialog);

    auto* nameRow = new QHBoxLayout();
    auto* nameLabel = new QLabel(translated("Name:"), dialog);
    nameLabel->setObjectName(QStringLiteral("label"));
    nameLabel->setMinimumWidth(44);
    nameRow->addWidget(nameLabel);
    _controlNameLineEdit = new QLineEdit(dialog);
    _controlNameLineEdit->setObjectName(QStringLiteral("_controlNameLineEdit"));
    nameRow->addWidget(_controlNameLineEdit);
    top->addLayout(nameRow);

    _inputGroupBox = group(dialog, "_inputGroupBox", true);
    auto* inputLayout = new QVBoxLayout(_inputGroupBox);
    auto* typeRow = new QHBoxLayout();
    // The three radio buttons share this parent, which makes them exclusive. One is ticked from
    // the start, so there is always a choice, and accept() can take the pad as given when neither
    // of the other two is set.
    groupBox = group(_inputGroupBox, "groupBox", false);
    auto* typeColumn = new QVBoxLayout(groupBox);
    _typeButtonRadioButton = new QRadioButton(groupBox);
    _typeButtonRadioButton->setObjectName(QStringLiteral("_typeButtonRadioButton"));
    _typeButtonRadioButton->setChecked(true);
    _typeSliderRadioButton = new QRadioButton(groupBox);
    _typeSliderRadioButton->setObjectName(QStringLiteral("_typeSliderRadioButton"));
    _typePadRadioButton = new QRadioButton(groupBox);
    _typePadRadioButton->setObjectName(QStringLiteral("_typePadRadioButton"));
    typeColumn->addWidget(_typeButtonRadioButton);
    typeColumn->addWidget(_typeSliderRadioButton);
    typeColumn->addWidget(_typePadRadioButton);
    typeRow->addWidget(groupBox);
    auto* flags = new QVBoxLayout();
    auto* stepsRow = new QHBoxLayout();
    auto* stepsLabel = new QLabel(translated("Steps per turn:"), _inputGroupBox);
    stepsLabel->setObjectName(QStringLiteral("_stepsPerTurnLabel"));
    stepsLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    stepsRow->addWidget(stepsLabel);
    _stepsPerTurnSpinBox = new QSpinBox(_inputGroupBox);
    _stepsPerTurnSpinBox->setObjectName(QStringLiteral("_stepsPerTurnSpinBox"));
    _stepsPerTurnSpinBox->setRange(0, 9999999);
    _stepsPerTurnSpinBox->setStyleSheet(mapping::spinBoxStyle());
    stepsRow->addWidget(_stepsPerTurnSpinBox);
    stepsRow->addStretch();
    flags->addLayout(stepsRow);
    _inputInvertedCheckBox = new QCheckBox(_inputGroupBox);
    _inputInvertedCheckBox->setObjectName(QStringLiteral("_inputInvertedCheckBox"));
    _inputVelocityCheckBox = new QCheckBox(_inputGroupBox);
    _inputVelocityCheckBox->setObjectName(QStringLiteral("_inputVelocityCheckBox"));
    _inputIncrementalCheckBox = new QCheckBox(_inputGroupBox);
    _inputIncrementalCheckBox->setObjectName(QStringLiteral("_inputIncrementalCheckBox"));
    flags->addWidget(_inputInvertedCheckBox);
    flags->addWidget(_inputVelocityCheckBox);
    flags->addWidget(_inputIncrementalCheckBox);
    typeRow->addLayout(flags);
    inputLayout->addLayout(typeRow);

    // The starting values describe a single-bit field: length 1 with a range from 0 to 1. A bit
    // length below 1 cannot be entered.
    auto* inBits = new QHBoxLayout();
    _inputReportIDSpinBox = field(_inputGroupBox, inBits, "_inputReportIDSpinBox", "Report ID:", 0, 255, 0);
    _inputBitOffsetSpinBox = field(_inputGroupBox, inBits, "_inputBitOffsetSpinBox", "Bit offset:", 0, kLarge, 0);
    QHBoxLayout* w1 = wrapped(_inputGroupBox, inBits, "_nonIncrementalWidget");
    _inputBitLengthSpinBox = field(_inputGroupBox, w1, "_inputBitLengthSpinBox", "Bit length:", 1, 512, 1);
    w1->addStretch();
    inputLayout->addLayout(inBits);
    auto* inRange = new QHBoxLayout();
    _inputMinSpinBox = field(_inputGroupBox, inRange, "_inputMinSpinBox", "Range min:", 0, kLarge, 0);
    QHBoxLayout* w2 = wrapped(_inputGroupBox, inRange, "_nonIncrementalWidget_2");
    _inputMaxSpinBox = field(_inputGroupBox, w2, "_inputMaxSpinBox", "Range max:", 0, kLarge, 1);
    w2->addStretch();
    inputLayout->addLayout(inRange);
    top->addWidget(_inputGroupBox);

    _outputGroupBox = group(dialog, "_outputGroupBox", true);
    auto* outputLayout = new QVBoxLayout(_outputGroupBox);
    auto* outBits = new QHBoxLayout();
    // Report ids of output reports run to 255 as those of input reports do.
    _outputReportIDSpinBox = field(_outputGroupBox, outBits, "_outputReportIDSpinBox", "Report ID:", 0, 255, 0);
    _outputReportLengthSpinBox =
        field(_outputGroupBox, outBits, "_outputReportLengthSpinBox", "Report length:", 0, kLarge, 0);
    _outputBitOffsetSpinBox = field(_outputGroupBox, outBits, "_outputBitOffsetSpinBox", "Bit offset:", 0, kLarge, 0);
    QHBoxLayout* w3 = wrapped(_outputGroupBox, outBits, "_nonIncrementalWidget_3");
    _outputBitLengthSpinBox = field(_outputGroupBox, w3, "_outputBitLengthSpinBox", "Bit length:", 1, 512, 1);
    w3->addStretch();
    outputLayout->addLayout(outBits);
    auto* outRange = new QHBoxLayout();
    _outputMinSpinBox = field(_outputGroupBox, outRange, "_outputMinSpinBox", "Range min:", 0, kLarge, 0);
    QHBoxLayout* w4 = wrapped(_outputGroupBox, outRange, "_nonIncrementalWidget_4");
    _outputMaxSpinBox = field(_outputGroupBox, w4, "_outputMaxSpinBox", "Range max:", 0, kLarge, 1);
    w4->addStretch();
    outputLayout->addLayout(outRange);
    _output2GroupBox = group(_outputGroupBox, "_output2GroupBox", true);
    auto* previewLayout = new QVBoxLayout(_output2GroupBox);
    tableView = new QTableView(_output2GroupBox);
    tableView->setObjectName(QStringLiteral("tableView"));
    tableView->setAlternatingRowColors(true);
    tableView->setWordWrap(false);
    previewLayout->addWidget(tableView);
    outputLayout->addWidget(_output2GroupBox);
    top->addWidget(_outputGroupBox);
    // The stretch takes up spare height, so the groups stay together at the top and the buttons at
    // the bottom when the dialog grows.
    top->addStretch();

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    _OKPushButton = new QPushButton(dialog);
    _OKPushButton->setObjectName(QStringLiteral("_OKPushButton"));
    // Return pressed in a field triggers this button.
    _OKPushButton->setDefault(true);
    buttons->addWidget(_OKPushButton);
    _cancelPushButton = new QPushButton(dialog);
    _cancelPushButton->setObjectName(QStringLiteral("_cancelPushButton"));
    buttons->addWidget(_cancelPushButton);
    buttons->addStretch();
    top->addLayout(buttons);

    // Comes last because it uses widgets created all through this function. The radio buttons,
    // check boxes and push buttons have no text until it runs.
    retranslateUi(dialog);
}

void Ui_hid_message_edit::retranslateUi(QDialog* dialog)
{
    // Covers the titles and the button texts. The row labels got their text when they were built,
    // so calling this again after a language change leaves them as they are.
    dialog->setWindowTitle(translated("Form"));
    _inputGroupBox->setTitle(translated("Input(what we receive from the console)"));
    groupBox->setTitle(translated("Control type"));
    _typeButtonRadioButton->setText(translated("Button"));
    _typeSliderRadioButton->setText(translated("Slider/Knob"));
    _typePadRadioButton->setText(translated("Pad"));
    _inputInvertedCheckBox->setText(translated("Inverted"));
    _inputVelocityCheckBox->setText(translated("Velocity"));
    _inputIncrementalCheckBox->setText(translated("Incremental"));
    _outputGroupBox->setTitle(translated("Output(what we send to the console)"));
    _output2GroupBox->setTitle(translated("Output report ID preview"));
    _OKPushButton->setText(translated("Ok"));
    _cancelPushButton->setText(translated("Cancel"));
}

hid_message_edit::hid_message_edit(ConsoleControl c, QWidget* parent)
    : QDialog(parent)
    , control(std::move(c))
    , m_form(new Ui_hid_message_edit)
{
    Ui_hid_message_edit& f = *m_form;
    // The form's pointers are set by this call, so the styling, connections and filling below
    // depend on it coming first.
    f.setupUi(this);
    setStyleSheet(mapping::darkDialogStyle());
    f._OKPushButton->setStyleSheet(mapping::dialogButtonStyle());
    f._cancelPushButton->setStyleSheet(mapping::dialogButtonStyle());
    connect(f._OKPushButton, &QPushButton::clicked, this, &hid_message_edit::accept);
    connect(f._cancelPushButton, &QPushButton::clicked, this, &QDialog::reject);

    f._controlNameLineEdit->setText(control.name);
    // Just the first input is shown; more inputs in the list stay untouched, also on accept.
    // Without an input the group keeps its cleared tick and the default values.
    if (!control.inputs.isEmpty()) {
        const InputConsoleMessage& in = control.inputs.first();
        f._inputGroupBox->setChecked(true);
        // A type other than the two interval ones shows as a button, and accept() then stores it
        // as MESSAGE_toggle.
        if (in.type == MESSAGE_interval)
            f._typeSliderRadioButton->setChecked(true);
        else if (in.type == MESSAGE_pad_interval)
            f._typePadRadioButton->setChecked(true);
        else
            f._typeButtonRadioButton->setChecked(true);
        f._stepsPerTurnSpinBox->setValue(in.steps_per_turn);
        f._inputInvertedCheckBox->setChecked(in.inverted);
        f._inputVelocityCheckBox->setChecked(in.velocity);
        f._inputIncrementalCheckBox->setChecked(in.incremental);
        f._inputReportIDSpinBox->setValue(in.hid_field.getReportID());
        f._inputBitOffsetSpinBox->setValue(in.hid_field.getBitOffeset());
        f._inputBitLengthSpinBox->setValue(in.hid_field.getBitLength());
        f._inputMinSpinBox->setValue(in.min);
        f._inputMaxSpinBox->setValue(in.max);
    }
    // Outputs follow the same pattern as inputs: the first one fills the form, and an empty list
    // leaves the group unticked.
    if (!control.outputs.isEmpty()) {
        const OutputConsoleMessage& out = control.outputs.first();
        f._outputGroupBox->setChecked(true);
        f._outputReportIDSpinBox->setValue(out.hid_field.getReportID());
        f._outputReportLengthSpinBox->setValue(out.hid_field.getReportLength());
        f._outputBitOffsetSpinBox->setValue(out.hid_field.getBitOffeset());
        f._outputBitLengthSpinBox->setValue(out.hid_field.getBitLength());
        f._outputMinSpinBox->setValue(out.min);
        f._outputMaxSpinBox->setValue(out.max);
    }
}

hid_message_edit::~hid_message_edit()
{
    // This frees the struct of pointers and not the widgets, which are children of the dialog and
    // go with it.
    delete m_form;
}

// Copies the form into the control and then closes the dialog. An unticked group is skipped, so
// clearing a tick does not remove an existing input or output; it stays as it was.
void hid_message_edit::accept()
{
    const Ui_hid_message_edit& f = *m_form;
    control.name = f._controlNameLineEdit->text();
    if (f._inputGroupBox->isChecked()) {
        // The first input is made anew from the form; of what the form does not show only a
        // button's repeat interval stays (the engine repeats a held button by it).
        InputConsoleMessage in;
        if (!control.inputs.isEmpty())
            in.repeat_interval = control.inputs.first().repeat_interval;
        // The order of the tests matters little, as the buttons exclude each other; the last
        // branch stands for the pad.
        in.type = f._typeButtonRadioButton->isChecked()   ? MESSAGE_toggle
                  : f._typeSliderRadioButton->isChecked() ? MESSAGE_interval
                                                          : MESSAGE_pad_interval;
        in.steps_per_turn = f._stepsPerTurnSpinBox->value();
        in.inverted = f._inputInvertedCheckBox->isChecked();
        in.velocity = f._inputVelocityCheckBox->isChecked();
        in.incremental = f._inputIncrementalCheckBox->isChecked();
        in.hid_field.setReportID(f._inputReportIDSpinBox->value());
        in.hid_field.setBitOffeset(f._inputBitOffsetSpinBox->value());
        in.hid_field.setBitLength(f._inputBitLengthSpinBox->value());
        const int m = f._inputMinSpinBox->value();
        const int M = f._inputMaxSpinBox->value();
        in.min = m;
        in.max = M;
        if (in.incremental) {
            // Splits the range into two halves of step values. With 0 to 127, half is 63:
            // increments run from 1 to 63 and decrements from 127 down to 64. With 0 to 255 they
            // are 1 to 127 and 255 down to 128. Each bound keeps just its low byte, so a maximum
            // of 300 gives 44. For a control that is not incremental the four bounds keep the
            // defaults of a new message.
            const int half = (M - m) / 2;
            in.decrement_from = quint8(M & 0xFF);
            in.decrement_to = quint8((m + half + 1) & 0xFF);
            in.increment_from = quint8((m + 1) & 0xFF);
            in.increment_to = quint8((m + half) & 0xFF);
        }
        // Replaces position 0 or starts the list, so inputs after the first keep their place.
        if (control.inputs.isEmpty())
            control.inputs.append(in);
        else
            control.inputs[0] = in;
    }
    if (f._outputGroupBox->isChecked()) {
        // The first output is made anew from the form; its type, which the form does not show,
        // stays (an interval output, a meter, keeps its feedback).
        OutputConsoleMessage out;
        if (!control.outputs.isEmpty())
            out.type = control.outputs.first().type;
        out.hid_field.setReportID(f._outputReportIDSpinBox->value());
        out.hid_field.setReportLength(f._outputReportLengthSpinBox->value());
        out.hid_field.setBitOffeset(f._outputBitOffsetSpinBox->value());
        out.hid_field.setBitLength(f._outputBitLengthSpinBox->value());
        out.min = f._outputMinSpinBox->value();
        out.max = f._outputMaxSpinBox->value();
        // As with the inputs, later outputs are kept and an empty list gains its first entry.
        if (control.outputs.isEmpty())
            control.outputs.append(out);
        else
            control.outputs[0] = out;
    }
    // The base call comes last: it ends the dialog with the accepted result and sends its signals,
    // and by then the control must be complete.
    QDialog::accept();
}

} // namespace dj
