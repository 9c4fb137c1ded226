#pragma once
// The input side of one connected controller. The controller manager creates one per
// controller input, wires its signals and starts it; the thread then owns that input: it opens
// the controller's MIDI input port (or takes the shared HID handle), reads what the controller
// sends about every 5 ms and walks each message over its own copy of the controller's map, so
// that every map entry concerned turns it into a UI action (MidiInputConverter).
//
// Beside the actions it reports the raw MIDI messages (send_midi_input, for the mapping
// editors), one "midi_signal" action per batch of MIDI input, the first message of a batch
// while a mapping editor learns (midi_control_learned of the runtime settings), that its MIDI
// port is open (midi_input_running), and that its input failed (input_failed: the controller
// went away while in use, which the manager takes as a change of the device list; the run
// then ends).
//
// Threads: the object lives in the GUI thread, where its map is copied from the runtime
// settings (at construction and on every "midi" settings change; the master flag and the
// "Master" entries once, at construction); run() works on those copies, the atomic use-shadow
// flag and the runtime settings' atomic learn flag only. Actions are
// emitted from the input thread; receivers in other threads get them queued.

#include "app/controller_types.h"
#include "app/bus/settings_categories.h"
#include "midi/backend/MidiBackend.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QThread>

#include <atomic>

namespace dj::midi {

class HIDDeviceProvider;

class MidiInputThread : public QThread {
    Q_OBJECT
public:
    static constexpr int kStartDelayMs = 200;
    static constexpr int kInputBuffer = 100;
    static constexpr quint32 kFilter = MIDI_FILTER_SYSEX | MIDI_FILTER_CLOCK | MIDI_FILTER_ACTIVE;
    static constexpr int kEventsPerRead = 200;
    static constexpr int kRawLimit = 10;
    static constexpr int kReportBuffer = 2048;
    static constexpr int kHidTimeoutMs = 5;
    static constexpr int kCyclePauseMs = 5;

    // `id` is the controller; the pointer argument (the port's endpoint) is not used.
    MidiInputThread(const console_id& id, void* endpoint, QObject* parent = nullptr);
    // Stops the thread first.
    ~MidiInputThread() override;

    // Switches takeover on for the values this thread emits.
    void SetUseShadow(bool on);
    // Sets the stop flag and waits until run() has returned.
    void stop();

    const console_id& identity() const { return m_id; }
    // Whether the thread gave up because its input could not be opened (set before it ends).
    bool openFailed() const { return m_openFailed.load(); }
    // Whether the run ended because the device went away while in use (set before it ends).
    // Input that was merely lost (an overflowed buffer, a broken message, an interrupted HID
    // read) is said once in the log and the thread reads on.
    bool inputFailed() const { return m_inputFailed.load(); }
    // The number of map entries the thread walks (its own and the master entries).
    int entryCount() const;

    // The value of an input's HID field in a report, given the thread's previous reports.
    int getValueFromHIDBuffer(const unsigned char* report, int length, const InputConsoleMessage* input,
                              bool fromPrevious) const;

public slots:
    // Copies the controller's map entries anew for the category "midi"; a settings change that
    // holds no entries for the controller keeps the ones the thread has.
    void midi_settings_changed(SettingsCategory_enum category);

signals:
    void send_midi_action(UIActionEnum action, int channel, control_value value);
    void send_midi_input(console_id id, int message, int timestamp);
    void midi_input_running();
    void input_failed(console_id id);

protected:
    void run() override;

private:
    struct RunState;
    // The filter and rule by which a controller's map entries become the thread's.
    static QList<ConsoleAction> inputEntries(const QList<ConsoleAction>& source);
    void readMaster();
    bool openInput(RunState& run);
    void closeInput(RunState& run);
    int readInput(RunState& run);
    void inputLost(RunState& run, const char* where, int code);

    console_id m_id;
    ControllerBackends m_backends;
    HIDDeviceProvider* m_hidProvider;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_useShadow{false};
    std::atomic<bool> m_openFailed{false};
    std::atomic<bool> m_inputFailed{false};

    mutable QMutex m_mapMutex;
    QList<ConsoleAction> m_entries;
    QList<ConsoleAction> m_masterEntries;
    bool m_master = false;

    QHash<int, QByteArray> m_previousReports;
};

} // namespace dj::midi
