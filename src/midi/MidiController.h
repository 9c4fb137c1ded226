#pragma once
// The controller manager: the entry point of the controller engine, one per process, living in
// the GUI thread.
//
// - Device scans: the manager lists the MIDI ports (folding the input and the output port of
//   one name into one device record) and asks every device for its MIDI identity. A scan runs
//   on a thread of its own, the identity probes of all devices side by side, so that a hot-plug
//   never stalls the window; the first use of the device list (or Init) waits for the first
//   scan, which takes at most one probe's time. Controllers are found only through the MIDI
//   ports: the manager lists no HID devices.
// - Connection: every configured controller that a scan found gets one input thread
//   (MidiInputThread) and one output device (MidiOutputDevice). A controller removed from the
//   configuration is disconnected without exit messages.
// - Hot-plug: a monitor thread checks the device-list fingerprint every 500 ms; a change, or an
//   input or output that fails while in use (a controller unplugged and plugged back between
//   two checks), disconnects everything, scans again and reconnects.
// - Relays: the input threads' UI actions reach the manager queued in the GUI thread, which
//   sends them on to the engine; the engine's property, position and meter reports reach every
//   output device.
// - Status: 4000 ms after Init the manager says once, through the UI action "midi_status",
//   when no controller input is present or none could be opened.
//
// The manager reaches the devices through the installed backends (MidiBackend.h), which it
// takes when it is created.

#include "app/bus/audio_enum.h"
#include "app/bus/control_value.h"
#include "app/bus/settings_categories.h"
#include "app/bus/ui_actions.h"
#include "app/controller_types.h"
#include "midi/HIDDeviceProvider.h"
#include "midi/QVXManager.h"
#include "midi/backend/MidiBackend.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QRecursiveMutex>
#include <QSet>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <memory>

namespace dj::midi {

class MidiController;
class MidiInputThread;
class MidiOutputDevice;

// One device as a scan found it.
struct MidiDevice {
    QString interfaceName;     // the host interface ("ALSA")
    bool hasInput = false;
    bool hasOutput = false;
    console_id id;             // the port name and what the identity probe gave
    void* inputEndpoint = nullptr;
    void* outputEndpoint = nullptr;
    int inputDeviceId = -1;    // backend device ids; -1 when absent
    int outputDeviceId = -1;
    int card = -1;             // the sound card the port belongs to; -1 unknown
};

// The device-list monitor: checks the fingerprint every 500 ms and says when it changed.
class MidiMonitorThread : public QThread {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 500;

    explicit MidiMonitorThread(MidiController* manager, ControllerClock* clock);
    // Stops the loop and waits for it.
    ~MidiMonitorThread() override;
    void stop();

signals:
    void midiChanged();

protected:
    void run() override;

private:
    MidiController* m_manager;
    ControllerClock* m_clock;
    std::atomic<bool> stopRequested{false};
};

class MidiController : public QObject {
    Q_OBJECT
public:
    static constexpr int kStatusCheckMs = 4000;
    // A controller that fails again right after it was connected anew is looked for again
    // after this pause, doubled at each further failure up to kFailedRetryMaxMs.
    static constexpr int kFailedRetryMs = 2000;
    static constexpr int kFailedRetryMaxMs = 64000;

    struct in_thread_element {
        console_id id;
        MidiInputThread* thread = nullptr;
    };

    // The one manager, created with no parent on first use.
    static MidiController* getInstance();
    static bool exists();
    // Deletes the manager (exit messages, threads stopped, ports closed); the next use creates
    // a new one.
    static void release();

    // The shared HID handles; they outlive every manager.
    static HIDDeviceProvider& hidDeviceProvider();
    HidHandle* getHIDHandleForDevice(const console_id& id);
    bool closeHIDDevice(const console_id& id);
    // Whether the device list changed since the last scan's initialisation (any thread).
    bool Port_midi_needs_update();

    ~MidiController() override;

    // Starts the engine: connects the configured controllers present (scanning first when no
    // scan ran yet), starts the monitor, follows the "midi" settings and arms the status check.
    void Init();
    // Brings input threads and output devices in line with the configuration and the last scan.
    void ConnectMIDIDevices();
    void DisconnectMIDIDevices(bool sendExit);
    // Starts a scan when the device list changed; true when it did.
    bool update_port_midi_if_needed();
    // A copy of the last scan's device list (the first call waits for the first scan).
    QList<MidiDevice> enum_midi_device_names();

    // Diagnostics (the start-up tests and the mapping editors read them).
    bool isStarted() const { return m_started; }
    int reportsReceived() const { return m_reports; }
    bool isScanning() const { return m_scanThread != nullptr; }
    int scansCompleted() const { return m_scans; }
    QList<in_thread_element> inputThreadList() const { return inputThreads; }
    QList<MidiOutputDevice*> outputDeviceList() const { return outputDevices; }

public slots:
    void midi_settings_changed(SettingsCategory_enum category);
    void receiveMIDIDevChanged();
    void received_audio_property_changed(AUDIOEnum property, int channel, QVariant value);
    void receive_audio_visuals_changed(AUDIOEnum property, int channel, QVariant value);
    void received_audio_position_changed(AUDIOEnum property, int channel, QVariant value);
    void update_all_controls();
    void receive_RAW_midi_message(console_id id, int message);
    void CheckMidiStatus();

signals:
    void send_midi_action(UIActionEnum action, int channel, control_value value);
    void midi_device_changed();
    void send_audio_property_changed(AUDIOEnum property, int channel, QVariant value);
    void send_audio_visuals_changed(AUDIOEnum property, int channel, QVariant value);
    void send_audio_position_changed(AUDIOEnum property, int channel, QVariant value);
    void send_midi_input(console_id id, int message, int timestamp);

private:
    MidiController();
    struct ScanResult;

    void requestScan();
    void waitForScan();
    void finishScan();
    void deviceFailed(const console_id& id);
    static ScanResult scan(ControllerBackends backends, const std::atomic<bool>* abort, MidiController* self);

    static MidiController* s_instance;

    ControllerBackends m_backends;
    QRecursiveMutex pmMutex;
    QByteArray m_baseline = QByteArray(16, '\0');       // names digest of the last initialisation
    bool statusTimerStarted = false;
    bool m_statusPending = false;
    bool controlsRefreshed = false;
    QList<in_thread_element> inputThreads;
    QList<MidiOutputDevice*> outputDevices;
    QList<MidiDevice> devices;
    MidiMonitorThread* monitorThread = nullptr;

    QThread* m_scanThread = nullptr;
    std::atomic<bool> m_scanAbort{false};
    std::atomic<bool> m_scanReady{false};
    QMutex m_resultMutex;
    std::unique_ptr<ScanResult> m_result;
    bool m_rescanPending = false;
    bool m_firstScanDone = false;
    QSet<QString> m_failed;      // devices that failed in use since the device list last changed
    int m_failedRetryMs = kFailedRetryMs;
    bool m_failedRetryPending = false;
    int m_scans = 0;

    mutable QMutex m_devicesMutex;                      // the copy other threads read
    QList<MidiDevice> m_devicesCopy;

    bool m_started = false;
    int m_reports = 0;
};

} // namespace dj::midi
