#pragma once
// The mapping-mode editor: the panel in which the user edits one controller's mapping while the
// program runs. Touching a control of the controller finds (or creates) its command; clicking a
// control of the skin, or choosing an entry of the action catalogue, gives the command its
// action. In Advanced mode the selected command's details show: its control and command type,
// takeover, steps per turn (and learning them from a full turn of an encoder), conditions, LED
// output and output messages ("MIDI options"), and its category, action, deck and parameter
// ("Action options").
//
// The editor changes the borrowed working set (MappingData) in place as the user works; showing
// a command never changes it. The output rows of the shown command are stored when the
// selection leaves it, before a removal and on OK. OK or Cancel emit mappingFinished; the
// mapping manager page saves (OK) or drops (Cancel) the working set.
//
// Threads: GUI thread; learned controller messages arrive queued.

#include "app/bus/control_value.h"
#include "app/bus/ui_actions.h"
#include "app/controller_types.h"

#include <QList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;
class QSlider;
class QTabWidget;
class QTableWidget;
class QVBoxLayout;

namespace dj {

class midi_maping_output_widget;
struct MappingAction;

struct Ui_MidiMappingUI {
    QLabel* label = nullptr;
    QTableWidget* _midiCommandListTableWidget = nullptr;
    QGroupBox* _advancedGroupBox = nullptr;
    QTabWidget* tabWidget = nullptr;
    QWidget* tab = nullptr;
    QWidget* tab_2 = nullptr;
    QWidget* _inputWidget = nullptr;
    QComboBox* _controlTypeComboBox = nullptr;
    QComboBox* _commandTypeComboBox = nullptr;
    QCheckBox* _takeoverCheckBox = nullptr;
    QLabel* _advancedSizeLabel = nullptr;
    QWidget* _advancedSizeLineEdit = nullptr;
    QSlider* _speedSlider = nullptr;
    QLabel* _speedLabel = nullptr;
    QPushButton* _learnPushButton = nullptr;
    QComboBox* _condition1ComboBox = nullptr;
    QComboBox* _condition2ComboBox = nullptr;
    QComboBox* _condition3ComboBox = nullptr;
    QComboBox* _condition4ComboBox = nullptr;
    QCheckBox* _ledOutputCheckBox = nullptr;
    QPushButton* _outputCreatePushButton = nullptr;
    QScrollArea* _outputMessageScrollArea = nullptr;
    QWidget* _outputListScrollAreaWidgetContents = nullptr;
    QVBoxLayout* _outputListScrollAreaVerticalLayout = nullptr;
    QComboBox* _deckComboBox = nullptr;
    QComboBox* _categoryComboBox = nullptr;
    QListWidget* _actionListWidget = nullptr;
    QGroupBox* _extraParamGroupBox = nullptr;
    QLabel* _parameter1Label = nullptr;
    QComboBox* _parameter1ComboBox = nullptr;
    QLabel* _parameter2Label = nullptr;
    QComboBox* _parameter2ComboBox = nullptr;
    QPushButton* _toggleSimpleAdvancedPushButton = nullptr;
    QPushButton* _createOutputPushButton = nullptr;
    QPushButton* _okPushButton = nullptr;
    QPushButton* _cancelPushButton = nullptr;

    void setupUi(QWidget* panel);
    void retranslateUi(QWidget* panel);
};

// Adjusts a learned input to the value the control sent: a value other than 0 and 127 makes a
// toggle an interval (an encoder for 1, 63 and 64, a fader otherwise); 0 on an encoder makes it a
// fader. True when the message changed.
bool detectMIDICoontrolType(int value, InputConsoleMessage& message);

// Counts one encoder message into `steps` for an input's ranges; false when the value lies in
// neither range.
bool countEncoderStep(int value, const InputConsoleMessage& input, int& steps);

class midi_mapping_widget : public QWidget {
    Q_OBJECT
public:
    explicit midi_mapping_widget(QWidget* parent = nullptr);
    ~midi_mapping_widget() override;

    void startMapping(MappingData* data);
    void updateMIDITable();
    void updateAdvancedEditor();
    void saveAdvancedOutputList(int row);
    void clearAdvancedOutputList();

    Ui_MidiMappingUI* form() const { return _ui; }
    QPushButton* deleteRowButton() const { return _deleteRowButton; }
    const QList<midi_maping_output_widget*>& outputRows() const { return _outputWidgets; }
    int currentCommand() const;
    bool encoderLearning() const { return _encoderLearning; }

public slots:
    void receiveDeleteRowClicked();
    void receivedToggleSimpleAdvancedMode();
    void receivedCreateOutputOnlyCommand();
    void receivedCreateOutput();
    void receivedInputTypeChanged(int type);
    void receivedCommandTypeChanged(int index);
    void receivedToggleTakeover(int state);
    void receivedToggleLEDOutput(int state);
    void receivedDeleteOutputMessage(QWidget* row);
    void receivedOkCliked();
    void receivedCancelCliked();
    void receivedLearnCliked();
    void receivedCondition1Changed(int index);
    void receivedCondition2Changed(int index);
    void receivedCondition3Changed(int index);
    void receivedCondition4Changed(int index);
    void receivedSpeedSlierValueChanged(int value);
    void categoryChanged(int category);
    void deckChanged(int index);
    void actionChanged(int row);
    void valueParameter1Changed(int index);
    void commandTableCellActivated(int currentRow, int currentColumn, int previousRow, int previousColumn);
    void commandTableCellEntered(int row, int column);
    void receive_midi_control_learn(console_id id, qint32 message);
    void receive_control_learn(UIActionEnum action, int channel, control_value value);

signals:
    void mappingFinished(bool ok);

private:
    // The command the detail slots work on; null when none is current.
    ConsoleAction* command();
    // Writes the command's first input message into the control of the same name too.
    void syncInput(int row);
    void appendCommand(const ConsoleControl& control);
    void fillCommandTypes(int controlType);
    void showTypeWidgets(int controlType);
    void applyCommandType(int controlType, int index);
    void setCondition(int k, int index);
    void listActions(int category, bool userChoice);
    void fillParameters(int entry);
    void addOutputRow(const OutputConsoleMessage& message);
    void repaintTable();
    // The catalogue entry of the action list's current item, or null.
    const MappingAction* currentEntry() const;
    void setFlag(bool ConsoleAction::*flag, int state);
    // The first input message of the command at `row`, or null.
    InputConsoleMessage* firstInput(int row);
    void setStepsPerTurn(int row, int steps);
    QString uniqueOutputName() const;

    Ui_MidiMappingUI* _ui;
    MappingData* _mappingData = nullptr;
    QPushButton* _deleteRowButton = nullptr;
    QList<midi_maping_output_widget*> _outputWidgets;
    bool _encoderLearning = false;
    quint16 _learnedControl = 0;
    qint32 _encoderSteps = 0;
    int m_deleteRow = -1;
    bool m_showing = false;
};

} // namespace dj
