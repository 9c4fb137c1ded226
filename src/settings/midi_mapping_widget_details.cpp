// The "MIDI options" of the mapping-mode editor: control and command type, takeover, steps per
// turn and encoder learning, conditions, LED output, output rows and output-only commands.

#include "settings/midi_mapping_widget.h"

#include "settings/mapping_actions.h"
#include "settings/mapping_editor_common.h"
#include "settings/midi_maping_output_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QSlider>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace dj {

namespace {

// Looks the text up under the context "MidiMappingUI"; a text with no translation there comes back
// as it is.
QString translated(const char* text)
{
    return QCoreApplication::translate("MidiMappingUI", text);
}

// The values double as item positions in _controlTypeComboBox: updateAdvancedEditor passes them to
// setCurrentIndex, and receivedInputTypeChanged takes the position back as a type. The order here
// and in the box must stay the same.
enum { kButton = 0, kFader = 1, kEncoder = 2 };
// The encoder's command types, by the ranges they give: steps down from 01h, up from 7Fh; steps
// down from 7Fh, up from 01h (the convention a learned encoder follows); the ranges as they are.
enum { kRangesDownFirst = 0, kRangesUpFirst = 1, kAbsolute = 2 };

// A blocker for the handlers while the editor itself sets a widget.
struct Showing {
    explicit Showing(bool& flag) : m_flag(flag), m_was(flag) { m_flag = true; }
    // Puts back the earlier value, not false, so that blockers nest: fillCommandTypes sets one
    // inside updateAdvancedEditor's, and the handlers stay quiet until the outer one ends.
    ~Showing() { m_flag = m_was; }
    bool& m_flag;
    bool m_was;
};

} // namespace

void midi_mapping_widget::fillCommandTypes(int controlType)
{
    // clear() and addItems() change the box's current index, which must not be taken for a choice
    // by the user. A button leaves the list empty.
    Showing showing(m_showing);
    QComboBox* box = _ui->_commandTypeComboBox;
    box->clear();
    if (controlType == kFader)
        box->addItems({translated("Default"), translated("Inverted")});
    else if (controlType == kEncoder)
        box->addItems({QStringLiteral("01h->3Fh 7fh->40h"), QStringLiteral("7fh->40h 01h->3Fh"), translated("Absolute")});
}

void midi_mapping_widget::showTypeWidgets(int controlType)
{
    _ui->_commandTypeComboBox->setVisible(controlType != kButton);
    _ui->_takeoverCheckBox->setVisible(controlType == kFader);
    _ui->_advancedSizeLabel->setVisible(controlType == kEncoder);
    _ui->_advancedSizeLineEdit->setVisible(controlType == kEncoder);
}

// Writes the chosen command type into the first input of the current command. The same index means
// different things: 1 inverts a fader, but gives an encoder the ranges that step up from 01h.
void midi_mapping_widget::applyCommandType(int controlType, int index)
{
    const int row = currentCommand();
    if (row < 0)
        return;
    ConsoleControl& control = _mappingData->actions[row].control;
    if (control.inputs.isEmpty())
        return;
    InputConsoleMessage& in = control.inputs[0];
    if (controlType == kFader && (index == 0 || index == 1)) {
        in.inverted = index == 1;
    } else if (controlType == kEncoder && index == kRangesDownFirst) {
        // With these ranges the values 1 to 63 step down and 127 to 64 step up; the other choice
        // swaps the two.
        in.decrement_from = 0x01;
        in.decrement_to = 0x3F;
        in.increment_from = 0x7F;
        in.increment_to = 0x40;
    } else if (controlType == kEncoder && index == kRangesUpFirst) {
        in.decrement_from = 0x7F;
        in.decrement_to = 0x40;
        in.increment_from = 0x01;
        in.increment_to = 0x3F;
    } else {
        // "Absolute" ends here too, with the stored ranges untouched and nothing to sync.
        return;
    }
    syncInput(row);
}

void midi_mapping_widget::updateAdvancedEditor()
{
    const int row = currentCommand();
    if (row < 0)
        return;
    // Held for the rest of the method: the setters below fire the same signals as the user's own
    // changes, and the handlers would write half-loaded values back.
    Showing showing(m_showing);
    const ConsoleAction& c = _mappingData->actions.at(row);
    QComboBox* conditions[] = {_ui->_condition1ComboBox, _ui->_condition2ComboBox, _ui->_condition3ComboBox,
                               _ui->_condition4ComboBox};
    // Conditions are stored one below their item: -1 shows item 0 and 8 shows item 9. setCondition
    // does the reverse.
    for (int k = 0; k < 4; ++k)
        conditions[k]->setCurrentIndex(std::clamp(c.conditions[size_t(k)] + 1, 0, 9));
    _ui->_takeoverCheckBox->setChecked(c.takeover);
    _ui->_ledOutputCheckBox->setChecked(c.output_enabled);

    const bool hasInput = !c.control.inputs.isEmpty();
    if (hasInput)
        _ui->_speedSlider->setValue(c.control.inputs.first().steps_per_turn);
    // Read from the slider and not from the input, so the label shows what the slider holds after
    // limiting the value to its own range, or its earlier value when there is no input.
    _ui->_speedLabel->setText(QString::number(_ui->_speedSlider->value()));
    _ui->_inputWidget->setVisible(hasInput);
    if (hasInput) {
        const InputConsoleMessage& in = c.control.inputs.first();
        // The incremental flag is tested first, because an encoder is stored as MESSAGE_interval
        // as well and would otherwise show as a fader.
        const int type = in.incremental ? kEncoder : in.type == MESSAGE_interval ? kFader : kButton;
        _ui->_controlTypeComboBox->setCurrentIndex(type);
        // The list must be filled before an item is chosen, since filling clears the selection.
        fillCommandTypes(type);
        showTypeWidgets(type);
        if (type == kFader)
            _ui->_commandTypeComboBox->setCurrentIndex(in.inverted ? 1 : 0);
        else if (type == kEncoder)
            _ui->_commandTypeComboBox->setCurrentIndex(in.decrement_from == 0x01   ? kRangesDownFirst
                                                       : in.decrement_from == 0x7F ? kRangesUpFirst
                                                                                   : 0);
    }

    // Rows from the command shown before go first, or the lists would add up. Whatever was edited
    // in them is lost unless saveAdvancedOutputList ran earlier.
    clearAdvancedOutputList();
    for (const OutputConsoleMessage& out : c.control.outputs)
        addOutputRow(out);

    const int action = int(c.action);
    // The action number indexes UIActions directly, so one outside the table falls back to
    // category 0.
    const int category = action >= 0 && action < UIActionCount ? UIActions[size_t(action)].category : 0;
    _ui->_categoryComboBox->setCurrentIndex(_ui->_categoryComboBox->findData(category));
    _ui->_deckComboBox->setCurrentIndex(_ui->_deckComboBox->findData(mappingDeckOf(c.channel)));
    listActions(category, false);
}

void midi_mapping_widget::receivedInputTypeChanged(int type)
{
    if (m_showing || type < 0)
        return;
    const int row = currentCommand();
    if (row < 0)
        return;
    ConsoleControl& control = _mappingData->actions[row].control;
    if (control.inputs.isEmpty())
        return;
    fillCommandTypes(type);
    showTypeWidgets(type);
    InputConsoleMessage& in = control.inputs[0];
    // A button or a fader keeps the seven-bit range its controller sends: a toggle is pressed at
    // its maximum, and a fader reaches its end there.
    if (type == kButton) {
        in.type = MESSAGE_toggle;
        in.incremental = false;
        in.min = 0;
        in.max = 127;
    } else if (type == kFader) {
        in.type = MESSAGE_interval;
        in.incremental = false;
        in.min = 0;
        in.max = 127;
        // Matches the "Default" item chosen below, so a fader turned back from another type never
        // starts inverted.
        in.inverted = false;
    } else {
        in.type = MESSAGE_interval;
        in.incremental = true;
    }
    // The list starts on its first item, which applies: a fader "Default", an encoder
    // "01h->3Fh 7fh->40h".
    {
        // With the handler blocked, choosing the item changes only the box. The fader's value is
        // already set above; the encoder's ranges need the explicit call that follows.
        Showing showing(m_showing);
        if (type == kEncoder || type == kFader)
            _ui->_commandTypeComboBox->setCurrentIndex(0);
    }
    if (type == kEncoder)
        applyCommandType(kEncoder, kRangesDownFirst);
    syncInput(row);
    repaintTable();
    const int action = int(_mappingData->actions.at(row).action);
    listActions(action >= 0 && action < UIActionCount ? UIActions[size_t(action)].category : 0, true);
}

void midi_mapping_widget::receivedCommandTypeChanged(int index)
{
    if (m_showing || index < 0 || currentCommand() < 0)
        return;
    applyCommandType(_ui->_controlTypeComboBox->currentIndex(), index);
}

// Serves both check boxes through a pointer to the member to change. A partially checked state
// leaves the flag alone.
void midi_mapping_widget::setFlag(bool ConsoleAction::*flag, int state)
{
    ConsoleAction* c = m_showing ? nullptr : command();
    if (!c)
        return;
    if (state == Qt::Checked)
        c->*flag = true;
    else if (state == Qt::Unchecked)
        c->*flag = false;
}

void midi_mapping_widget::receivedToggleTakeover(int state)
{
    setFlag(&ConsoleAction::takeover, state);
}

void midi_mapping_widget::receivedToggleLEDOutput(int state)
{
    setFlag(&ConsoleAction::output_enabled, state);
}

void midi_mapping_widget::setCondition(int k, int index)
{
    ConsoleAction* c = m_showing ? nullptr : command();
    // An index of -1 means the box has no selection, and must not be stored as -2.
    if (!c || index < 0)
        return;
    c->conditions[size_t(k)] = index - 1;
}

void midi_mapping_widget::receivedCondition1Changed(int index) { setCondition(0, index); }
void midi_mapping_widget::receivedCondition2Changed(int index) { setCondition(1, index); }
void midi_mapping_widget::receivedCondition3Changed(int index) { setCondition(2, index); }
void midi_mapping_widget::receivedCondition4Changed(int index) { setCondition(3, index); }

// Returns null without a mapping, for a row out of range (currentCommand() may give a negative
// one) and for a command without inputs. The pointer goes into the list itself, so use it before
// the list can change.
InputConsoleMessage* midi_mapping_widget::firstInput(int row)
{
    if (!_mappingData || row < 0 || row >= _mappingData->actions.size())
        return nullptr;
    ConsoleControl& control = _mappingData->actions[row].control;
    return control.inputs.isEmpty() ? nullptr : &control.inputs[0];
}

void midi_mapping_widget::setStepsPerTurn(int row, int steps)
{
    if (InputConsoleMessage* in = firstInput(row)) {
        in->steps_per_turn = steps;
        syncInput(row);
    }
}

void midi_mapping_widget::receivedSpeedSlierValueChanged(int value)
{
    _ui->_speedLabel->setText(QString::number(value));
    if (!m_showing)
        setStepsPerTurn(currentCommand(), value);
}

void midi_mapping_widget::receivedLearnCliked()
{
    const InputConsoleMessage* in = firstInput(currentCommand());
    if (!in)
        return;
    // Steps are counted into _encoderSteps while the box is open, for the control named by the low
    // 16 bits of the message pattern.
    _encoderLearning = true;
    _learnedControl = quint16(in->message.pattern & 0xFFFF);
    _encoderSteps = 0;
    mapping::showBox(this, QMessageBox::Information, translated("Encoder learning"),
                     translated("Please perform a full turn of the wheel then press Ok"));
    _encoderLearning = false;
    // The direction of the turn does not matter: -600 gives 600. No movement at all gives 3, so
    // the count is never zero.
    const int steps = std::clamp(std::abs(_encoderSteps), 3, 2000);
    // The command may have gone while the box was open.
    if (!firstInput(currentCommand()))
        return;
    setStepsPerTurn(currentCommand(), steps);
    // The mapping already has the counted steps. Unblocked, the slider would write its own,
    // possibly limited, value over them.
    Showing showing(m_showing);
    _ui->_speedSlider->setValue(steps);
    _ui->_speedLabel->setText(QString::number(steps));
}

// ---- output rows

void midi_mapping_widget::addOutputRow(const OutputConsoleMessage& message)
{
    auto* row = new midi_maping_output_widget(message, _ui->_outputListScrollAreaWidgetContents);
    _outputWidgets.append(row);
    // The new row is already in the list, so size minus one is its place: a third row goes in at
    // 2, after the other rows and before anything the layout holds behind them.
    _ui->_outputListScrollAreaVerticalLayout->insertWidget(int(_outputWidgets.size()) - 1, row);
    connect(row, &midi_maping_output_widget::outputMessageDeleted, this,
            &midi_mapping_widget::receivedDeleteOutputMessage);
}

void midi_mapping_widget::receivedCreateOutput()
{
    // Copies the last row as it now stands, unsaved edits included. The mapping gets the new row
    // only when the list is saved.
    addOutputRow(_outputWidgets.isEmpty() ? OutputConsoleMessage() : _outputWidgets.last()->getConsoleMessage());
}

void midi_mapping_widget::receivedDeleteOutputMessage(QWidget* row)
{
    auto* output = qobject_cast<midi_maping_output_widget*>(row);
    if (!output || !_outputWidgets.removeOne(output))
        return;
    // The row is still sending the signal that led here, so it may not be deleted at once. It has
    // left the list already, so saving skips it.
    output->deleteLater();
}

void midi_mapping_widget::saveAdvancedOutputList(int row)
{
    if (!_mappingData || row < 0 || row >= _mappingData->actions.size()) {
        clearAdvancedOutputList();
        return;
    }
    QList<OutputConsoleMessage> outputs;
    for (midi_maping_output_widget* w : std::as_const(_outputWidgets))
        outputs.append(w->getConsoleMessage());
    ConsoleControl& control = _mappingData->actions[row].control;
    control.outputs = outputs;
    // The outputs are kept twice, in the command's own control and in the mapping's control of
    // that name; both must change together.
    auto found = _mappingData->controls.find(control.name);
    if (found != _mappingData->controls.end())
        found->outputs = outputs;
    clearAdvancedOutputList();
}

void midi_mapping_widget::clearAdvancedOutputList()
{
    // Deletes at once, so this must not be called from a signal of one of the rows.
    for (midi_maping_output_widget* w : std::as_const(_outputWidgets))
        delete w;
    _outputWidgets.clear();
}

// Gives the lowest free number: with "Output 1" and "Output 3" taken it returns "Output 2". The
// caller must have checked _mappingData.
QString midi_mapping_widget::uniqueOutputName() const
{
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("Output %1").arg(n);
        if (!_mappingData->controls.contains(name))
            return name;
    }
}

void midi_mapping_widget::receivedCreateOutputOnlyCommand()
{
    if (!_mappingData)
        return;
    // Each output-only command has a control of its own, so that their outputs never mix.
    ConsoleControl control;
    control.name = uniqueOutputName();
    control.outputs.append(OutputConsoleMessage());
    _mappingData->controls.insert(control.name, control);
    appendCommand(control);
}

} // namespace dj
