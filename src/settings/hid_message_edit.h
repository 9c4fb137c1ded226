#pragma once
// The HID control editor: one control of a HID controller's mapping, its name, where its input
// is read from the controller's input reports (control type, flags, the bit field, the value
// range, steps per turn) and where its feedback goes in an output report.
//
// The dialog edits the first input and the first output message; OK makes each anew from the
// form, keeping of what the form does not show only an input's repeat interval and an output's
// type. Further messages and the LSBit list stay; a section that is not ticked leaves its
// messages as they were.
//
// Threads: GUI thread.

#include "app/controller_types.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableView;

namespace dj {

struct Ui_hid_message_edit {
    QLineEdit* _controlNameLineEdit = nullptr;
    QGroupBox* _inputGroupBox = nullptr;
    QGroupBox* groupBox = nullptr;
    QRadioButton* _typeButtonRadioButton = nullptr;
    QRadioButton* _typeSliderRadioButton = nullptr;
    QRadioButton* _typePadRadioButton = nullptr;
    QSpinBox* _stepsPerTurnSpinBox = nullptr;
    QCheckBox* _inputInvertedCheckBox = nullptr;
    QCheckBox* _inputVelocityCheckBox = nullptr;
    QCheckBox* _inputIncrementalCheckBox = nullptr;
    QSpinBox* _inputReportIDSpinBox = nullptr;
    QSpinBox* _inputBitOffsetSpinBox = nullptr;
    QSpinBox* _inputBitLengthSpinBox = nullptr;
    QSpinBox* _inputMinSpinBox = nullptr;
    QSpinBox* _inputMaxSpinBox = nullptr;
    QGroupBox* _outputGroupBox = nullptr;
    QSpinBox* _outputReportIDSpinBox = nullptr;
    QSpinBox* _outputReportLengthSpinBox = nullptr;
    QSpinBox* _outputBitOffsetSpinBox = nullptr;
    QSpinBox* _outputBitLengthSpinBox = nullptr;
    QSpinBox* _outputMinSpinBox = nullptr;
    QSpinBox* _outputMaxSpinBox = nullptr;
    QGroupBox* _output2GroupBox = nullptr;
    QTableView* tableView = nullptr;
    QPushButton* _OKPushButton = nullptr;
    QPushButton* _cancelPushButton = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

class hid_message_edit : public QDialog {
    Q_OBJECT
public:
    hid_message_edit(ConsoleControl control, QWidget* parent = nullptr);
    ~hid_message_edit() override;

    // The edited control after an accepted run; as given after any other.
    ConsoleControl control;

    Ui_hid_message_edit* form() const { return m_form; }

public slots:
    void accept() override;

private:
    Ui_hid_message_edit* m_form;
};

} // namespace dj
