#pragma once
// The action value dialog: edits one mapped action (the UI action, its channel, the control
// value that goes with it and the four condition requirements of a map entry) and shows the
// action in the text form a mapping file holds for it.
//
// The dialog writes every change into the caller's objects at once; the caller passes working
// copies and adopts them only when the dialog was accepted.
//
// Threads: GUI thread.

#include "app/bus/control_value.h"
#include "app/bus/ui_actions.h"

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace dj {

struct Ui_value_edit {
    QComboBox* _deckComboBox = nullptr;
    QComboBox* _actionComboBox = nullptr;
    QGroupBox* groupBox = nullptr;
    QComboBox* _typeComboBox = nullptr;
    QLabel* _valueLabel = nullptr;
    QSpinBox* _valueIntSpinBox = nullptr;
    QLineEdit* _valueStringLineEdit = nullptr;
    QRadioButton* _temporaryYesRadioButton = nullptr;
    QRadioButton* _temporaryNoRadioButton = nullptr;
    QComboBox* comboBoxCondition1 = nullptr;
    QComboBox* comboBoxCondition2 = nullptr;
    QComboBox* comboBoxCondition3 = nullptr;
    QComboBox* comboBoxCondition4 = nullptr;
    QLabel* _outputStringLabel = nullptr;
    QPushButton* _okPushButton = nullptr;
    QPushButton* _cancelPushButton = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

class value_edit : public QDialog {
    Q_OBJECT
public:
    // The four pointers must stay valid for the dialog's life; `conditions` holds four entries
    // (-1 none, 0 to 8).
    value_edit(UIActionEnum* action, UIChannelIdEnum* channel, control_value* value, int* conditions,
               QWidget* parent = nullptr);
    ~value_edit() override;

    Ui_value_edit* form() const { return m_form; }
    QString outputText() const;

public slots:
    void on__deckComboBox_currentIndexChanged(int index);
    void on__actionComboBox_currentIndexChanged(int index);
    void on__typeComboBox_currentIndexChanged(int index);
    void on__valueIntSpinBox_valueChanged(int value);
    void on__valueStringLineEdit_textChanged(const QString& text);
    void on__temporaryYesRadioButton_clicked();
    void on__temporaryNoRadioButton_clicked();
    void on__comboBoxCondition1_currentIndexChanged(int index);
    void on__comboBoxCondition2_currentIndexChanged(int index);
    void on__comboBoxCondition3_currentIndexChanged(int index);
    void on__comboBoxCondition4_currentIndexChanged(int index);

private:
    void update_output_string();
    void setCondition(int k, int index);

    Ui_value_edit* m_form;
    UIActionEnum* m_action;
    UIChannelIdEnum* m_channel;
    control_value* m_value;
    int* m_conditions;
    bool m_loaded = false;
};

} // namespace dj
