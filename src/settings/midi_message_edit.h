#pragma once
// The control message editor: one control of a MIDI controller's mapping, its name, its input
// (with an optional LSBit message for the low part of a 14-bit value) and up to two outputs.
//
// The dialog works on its own copy of the control. OK checks the entries and rebuilds the
// copy's first input, LSBit message and two outputs from the form, each from a new message (the
// second output keeps its stored type, which the form does not show); further inputs, LSBit
// messages and outputs stay as they came. Cancel leaves the copy as it was given.
//
// Threads: GUI thread.

#include "app/controller_types.h"

#include <QDialog>
#include <QHash>

class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace dj {

struct Ui_midi_message_edit {
    QLineEdit* _controlNameLineEdit = nullptr;
    QGroupBox* _inputGroupBox = nullptr;
    QGroupBox* groupBox = nullptr;
    QRadioButton* _typeButtonRadioButton = nullptr;
    QRadioButton* _typeSliderRadioButton = nullptr;
    QRadioButton* _typePadRadioButton = nullptr;
    QButtonGroup* inputTypeButtonGroup = nullptr;
    QCheckBox* _inputIncrementalCheckBox = nullptr;
    QLabel* _ratioLabel = nullptr;
    QDoubleSpinBox* _ratioSpinBox = nullptr;
    QCheckBox* _inputInvertedCheckBox = nullptr;
    QCheckBox* _inputVelocityCheckBox = nullptr;
    QCheckBox* _inputRepeaterCheckBox = nullptr;
    QLabel* _intervalLabel = nullptr;
    QSpinBox* _intervalSpinBox = nullptr;
    QLineEdit* _inputLineEdit = nullptr;
    QGroupBox* _incrementalGroupBox = nullptr;
    QSpinBox* _minIntervalMinSpinBox = nullptr;
    QSpinBox* _minIntervalMaxSpinBox = nullptr;
    QSpinBox* _maxIntervalMinSpinBox = nullptr;
    QSpinBox* _maxIntervalMaxSpinBox = nullptr;
    QWidget* _nonIncrementalWidget = nullptr;
    QSpinBox* _inputOnSpinBox = nullptr;
    QSpinBox* _inputOffSpinBox = nullptr;
    QGroupBox* _lsbitGroupBox = nullptr;
    QLineEdit* _lsbitLineEdit = nullptr;
    QSpinBox* _lsbitOnSpinBox = nullptr;
    QSpinBox* _lsbitOffSpinBox = nullptr;
    QGroupBox* _output1GroupBox = nullptr;
    QRadioButton* _outputTypeButtonRadioButton = nullptr;
    QRadioButton* _outputTypeSliderRadioButton = nullptr;
    QButtonGroup* outputTypeButtonGroup = nullptr;
    QLineEdit* _output1NameLineEdit = nullptr;
    QLineEdit* _output1LineEdit = nullptr;
    QSpinBox* _output1OnSpinBox = nullptr;
    QSpinBox* _output1OffSpinBox = nullptr;
    QGroupBox* _output2GroupBox = nullptr;
    QLineEdit* _output2NameLineEdit = nullptr;
    QLineEdit* _output2LineEdit = nullptr;
    QSpinBox* _output2OnSpinBox = nullptr;
    QSpinBox* _output2OffSpinBox = nullptr;
    QPushButton* _OKPushButton = nullptr;
    QPushButton* _cancelPushButton = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

class midi_message_edit : public QDialog {
    Q_OBJECT
public:
    // `mappingControls`, when given, are the controls of the mapping the control belongs to:
    // OK refuses the name of another one of them.
    midi_message_edit(ConsoleControl control, QWidget* parent = nullptr,
                      const QHash<QString, ConsoleControl>* mappingControls = nullptr);
    ~midi_message_edit() override;

    // The edited control after an accepted run; as given after any other.
    ConsoleControl control;

    Ui_midi_message_edit* form() const { return m_form; }

public slots:
    void on__inputIncrementalCheckBox_toggled(bool checked);
    void on__inputRepeaterCheckBox_toggled(bool checked);
    void on__typeSliderRadioButton_toggled(bool checked);
    void accept() override;
    void on__typePadRadioButton_clicked();
    void on__typeSliderRadioButton_clicked();
    void on__typeButtonRadioButton_clicked();
    void on__outputTypeButtonRadioButton_clicked();
    void on__outputTypeSliderRadioButton_clicked();
    void toggleInputGroupbox(bool checked);

private:
    void refuse(const QString& text);

    Ui_midi_message_edit* m_form;
    QString m_originalName;
    const QHash<QString, ConsoleControl>* m_mappingControls;
};

} // namespace dj
