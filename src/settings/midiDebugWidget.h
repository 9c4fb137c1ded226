#pragma once
// The MIDI debug window of one controller: the ten newest raw messages it sent, and a field in
// which the user types one three-byte message (hexadecimal bytes separated by single blanks)
// to send to it. The three bytes are sent as typed.
//
// Traffic goes through the controller manager: its send_midi_input feeds the log, and the
// window's send_RAW_midi_message reaches its receive_RAW_midi_message.
//
// Threads: GUI thread.

#include "app/controller_types.h"

#include <QDialog>
#include <QStringList>
#include <QValidator>

class QLineEdit;
class QPushButton;
class QTextEdit;

namespace dj {

// Accepts only complete hexadecimal bytes separated by single blanks, at most three of them;
// a third digit after a complete byte moves behind a blank of its own, and a blank typed at the
// end disappears.
class HexStringValidator : public QValidator {
public:
    explicit HexStringValidator(QObject* parent = nullptr) : QValidator(parent) {}
    State validate(QString& input, int& pos) const override;
};

struct Ui_midiDebugWidget {
    QTextEdit* _logTextEdit = nullptr;
    QLineEdit* _inputLineEdit = nullptr;
    QPushButton* _sendPushButton = nullptr;
    QPushButton* _exitPushButton = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

class midiDebugWidget : public QDialog {
    Q_OBJECT
public:
    midiDebugWidget(console_id id, QWidget* parent = nullptr);
    ~midiDebugWidget() override;

    Ui_midiDebugWidget* form() const { return m_form; }
    const QStringList& lines() const { return m_lines; }
    // The packed message of the input field (status byte in bits 0-7), or -1 when the field
    // does not hold three bytes.
    int BuildMessage() const;

public slots:
    void on__sendPushButton_clicked();
    void on__exitPushButton_clicked();
    void receive_midi_input(console_id devId, int message, int timestamp);
    void on__inputLineEdit_textChanged(const QString& text);

signals:
    void send_RAW_midi_message(console_id devId, int message);

private:
    void AddMessageToList(int message, int timestamp);
    void UpdateList();

    Ui_midiDebugWidget* m_form;
    console_id m_id;
    QStringList m_lines;
    HexStringValidator* m_validator;
};

} // namespace dj
