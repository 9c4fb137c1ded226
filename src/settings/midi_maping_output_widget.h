#pragma once
// One output message of the command shown in the mapping-mode editor, as a row: its MIDI
// channel, its message type (the status byte's high nibble), its first data byte and an invert
// switch, and a button that asks the editor to remove the row.
//
// A row read back with a choice changed (or one made for a message without a valid template)
// gives the message the three choices make, with the range 0 to 31 (31 to 0 inverted) and the
// type, HID field and label it came with. A row the user left alone gives its message exactly as
// it came, so that looking at a command never rewrites its outputs (a "{channel}" or "{value}"
// template, its own on and off values).
//
// Threads: GUI thread.

#include "app/controller_types.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace dj {

struct Ui_MidiOutputMappingUI {
    QComboBox* _channelComboBox = nullptr;
    QComboBox* _typeComboBox = nullptr;
    QComboBox* _valueComboBox = nullptr;
    QCheckBox* _invertCheckBox = nullptr;
    QPushButton* _deleteMessagePushButton = nullptr;

    void setupUi(QWidget* row);
};

class midi_maping_output_widget : public QWidget {
    Q_OBJECT
public:
    midi_maping_output_widget(OutputConsoleMessage message, QWidget* parent = nullptr);
    ~midi_maping_output_widget() override;

    OutputConsoleMessage getConsoleMessage();
    Ui_MidiOutputMappingUI* form() const { return m_form; }

public slots:
    void deleteOutputMessageReceived();

signals:
    void outputMessageDeleted(QWidget* row);

private:
    Ui_MidiOutputMappingUI* m_form;
    OutputConsoleMessage m_message;
    OutputConsoleMessage m_original;
    int m_channel = 0;
    int m_type = 0;
    int m_value = 0;
    bool m_inverted = false;
    static constexpr int kOn = 31;
};

} // namespace dj
