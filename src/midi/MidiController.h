#pragma once
// The controller manager and the driver-service client manager.
// MINIMAL STAND-INS, to be replaced when the controller engine is built: no controller is
// ever found; the engine's reports are counted and dropped.

#include <QObject>
#include <QVariant>

#include "app/bus/audio_enum.h"
#include "app/bus/control_value.h"
#include "app/bus/ui_actions.h"
#include "midi/QVXManager.h"

namespace dj::midi {

class MidiController : public QObject {
    Q_OBJECT
public:
    static MidiController* getInstance();
    static bool exists();
    // Sends each controller's exit messages, closes the devices and deletes the manager.
    static void release();

    void Init();
    void ConnectMIDIDevices();
    // Diagnostics the start-up tests read; a manager that replaces this one keeps them.
    bool isStarted() const { return m_started; }
    int reportsReceived() const { return m_reports; }

public slots:
    void received_audio_property_changed(AUDIOEnum property, int channel, QVariant value);
    void receive_audio_visuals_changed(AUDIOEnum property, int channel, QVariant value);
    void received_audio_position_changed(AUDIOEnum property, int channel, QVariant value);

signals:
    void midi_device_changed();
    void send_midi_action(UIActionEnum action, int channel, control_value value);

private:
    MidiController() = default;
    static MidiController* s_instance;
    bool m_started = false;
    int m_reports = 0;
};

} // namespace dj::midi
