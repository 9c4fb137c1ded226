/*
 * Opens one controller's MIDI port or HID handle and, on a thread of its own, turns what arrives
 * into UI action signals. run() drives it: openInput, then cycles that send due button repeats,
 * call readInput, convert the events against the map entries and pause, and closeInput at the end.
 * A RunState on run()'s stack passes buffers, a carried event and failure flags between these
 * steps. The GUI thread replaces m_entries under m_mapMutex, which run() holds while it walks a
 * list. The destructor goes through stop(), so the members outlive the run.
 */
#include "midi/MidiInputThread.h"

#include "app/app_settings.h"
#include "midi/HIDDeviceProvider.h"
#include "midi/MidiController.h"
#include "midi/MidiInputConverter.h"
#include "midi/RepeaterButtons.h"

#include <QDebug>
#include <QMutexLocker>

#include <algorithm>
#include <vector>

namespace dj::midi {

// What a run keeps from cycle to cycle. It lives on run()'s stack and is touched by the input
// thread alone, so it needs no lock.
struct MidiInputThread::RunState {
    MidiStream* stream = nullptr;
    HidHandle* hid = nullptr;
    int channelOffset = 0;
    std::vector<MidiEvent> events = std::vector<MidiEvent>(kEventsPerRead);
    // Events kept from the last cycle at the front of `events`, 0 or 1. readInput reads in behind
    // them and counts them in its result.
    int carry = 0;
    std::vector<unsigned char> report = std::vector<unsigned char>(kReportBuffer, 0);
    // How many bytes of `report` belong to the last read; the bytes behind them may be left from
    // longer, earlier reports.
    int reportLength = 0;
    bool failed = false;      // the device went away: the run ends
    bool lostReported = false;
    bool pause = false;       // a HID cycle sleeps the cycle pause once
};

MidiInputThread::MidiInputThread(const console_id& id, void*, QObject* parent)
    : QThread(parent)
    , m_id(id)
    , m_backends(ControllerBackends::current())
    , m_hidProvider(&MidiController::hidDeviceProvider())
{
    // Called directly so that m_entries is filled before the thread can start; later changes come
    // through the signal.
    midi_settings_changed(SETTINGS_MIDI);
    readMaster();
    connect(&global_settings, &app_settings::settings_changed, this, &MidiInputThread::midi_settings_changed);
}

MidiInputThread::~MidiInputThread()
{
    stop();
}

void MidiInputThread::SetUseShadow(bool on)
{
    m_useShadow.store(on, std::memory_order_relaxed);
}

void MidiInputThread::stop()
{
    // The flag goes up before the sleepers are woken, so whatever run() tests after an early
    // wake-up already sees the stop.
    m_stop.store(true);
    if (m_backends.clock)
        m_backends.clock->wakeSleepers();
    // Returns at once when the thread was not started or has ended, so the destructor may call
    // stop() again after an explicit one.
    wait();
    qDebug() << "Midi Input Thread " << this << "stopped!";
}

int MidiInputThread::entryCount() const
{
    QMutexLocker lock(&m_mapMutex);
    return int(m_entries.size() + (m_master ? m_masterEntries.size() : 0));
}

// Keeps the entries that have at least one input, in their order. Each is a copy, so the settings'
// own list stays unchanged.
QList<ConsoleAction> MidiInputThread::inputEntries(const QList<ConsoleAction>& source)
{
    QList<ConsoleAction> entries;
    entries.reserve(source.size());
    for (ConsoleAction entry : source) {
        if (entry.control.inputs.isEmpty())
            continue;
        switch (entry.action) {
        case UI_sample_volume:
        case UI_set_effect_param1:
        case UI_set_effect_param2:
        case UI_set_effect_param3:
        case UI_set_effect_param4:
        case UI_set_effect_param5:
        case UI_set_limits_param1:
        case UI_set_limits_param2:
            // For these actions the mapped number travels a second time, as a double in `extra`:
            // number 50 leaves with extra 50.0.
            entry.value.extra = QVariant(double(entry.value.number));
            break;
        default:
            break;
        }
        entries.append(entry);
    }
    return entries;
}

void MidiInputThread::midi_settings_changed(SettingsCategory_enum category)
{
    if (category != SETTINGS_MIDI)
        return;
    // Runs in the GUI thread, which writes the runtime settings: the thread reads nothing of
    // them but these copies.
    const QList<ConsoleAction>* own = global_settings.midi_map.find(m_id);
    if (!own)
        return;
    // Filtered before the lock is taken, so the input thread waits for a move at most, not for the
    // copying.
    QList<ConsoleAction> entries = inputEntries(*own);
    QMutexLocker lock(&m_mapMutex);
    m_entries = std::move(entries);
}

void MidiInputThread::readMaster()
{
    // Once, when the thread is made (in the GUI thread, which writes the runtime settings):
    // the run keeps the master flag and the master entries as they were then.
    const bool* masterFlag = global_settings.midi_master.find(m_id);
    m_master = masterFlag && *masterFlag;
    const QList<ConsoleAction>* shared = global_settings.midi_map.find(master_console_id());
    // Needs no lock: the constructor calls this before the thread can start, and nothing writes
    // m_master or this list afterwards.
    m_masterEntries = m_master && shared ? inputEntries(*shared) : QList<ConsoleAction>();
}

int MidiInputThread::getValueFromHIDBuffer(const unsigned char* report, int length, const InputConsoleMessage* input,
                                           bool fromPrevious) const
{
    return MidiInputConverter::getValueFromHIDBuffer(report, length, input, fromPrevious, &m_previousReports);
}

bool MidiInputThread::openInput(RunState& run)
{
    if (m_id.hid) {
        run.hid = m_hidProvider->getHIDHandleForDevice(m_id);
        if (!run.hid) {
            qDebug() << "HID Input device failed to open!";
            return false;
        }
        run.channelOffset = 0;
        return true;
    }
    MidiBackend& midi = *m_backends.midi;
    // The port is matched by the controller's first name, or by the id's text when it has none.
    // The match is exact and the first input port wins.
    const QString wanted = m_id.names.isEmpty() ? m_id.toString() : m_id.names.first();
    int device = -1;
    const int count = midi.countDevices();
    for (int i = 0; i < count; ++i) {
        const MidiPortInfo info = midi.deviceInfo(i);
        if (info.input && info.name == wanted) {
            device = i;
            break;
        }
    }
    if (device < 0) {
        qDebug() << "MIDI Input device could not be found";
        return false;
    }
    const int e = midi.openInput(device, kInputBuffer, &run.stream);
    if (e != MIDI_NO_ERROR) {
        qDebug() << "MIDI Input device failed to open!" << e
                 << (e == MIDI_HOST_ERROR ? midi.hostErrorText().left(256) : QString());
        run.stream = nullptr;
        return false;
    }
    qDebug() << "Midi Input opened. Reading Midi messages...";
    midi.setFilter(run.stream, kFilter);
    emit midi_input_running();
    run.channelOffset = 0;
    // Characters 4 and 5 of the identity text are read as a hex byte: "F07E0A" gives offset 10. A
    // shorter text, or one that is not hex there, leaves 0.
    if (m_id.sysex.size() >= 6) {
        bool ok = false;
        const int n = QStringView(m_id.sysex).mid(4, 2).toInt(&ok, 16);
        if (ok)
            run.channelOffset = n;
    }
    return true;
}

void MidiInputThread::closeInput(RunState& run)
{
    if (m_id.hid) {
        if (run.hid)
            m_hidProvider->closeHIDDevice(m_id);
        run.hid = nullptr;
        qDebug() << "HID" << "Input device closed";
    } else {
        if (run.stream)
            m_backends.midi->close(run.stream);
        run.stream = nullptr;
        qDebug() << "MIDI" << "Input device closed";
    }
}

// Input that was lost while the device stays: said once a run, then read on.
void MidiInputThread::inputLost(RunState& run, const char* where, int code)
{
    if (run.lostReported)
        return;
    run.lostReported = true;
    qWarning().noquote() << "controller" << (m_id.names.isEmpty() ? m_id.toString() : m_id.names.first()) << ":"
                         << where << code << "- messages were lost; reading on";
}

// The number of events the cycle holds (carried ones included), 0 for none.
int MidiInputThread::readInput(RunState& run)
{
    if (m_id.hid) {
        // One read brings at most one report and waits up to kHidTimeoutMs for it; that wait paces
        // the HID cycles.
        const int n = m_backends.hid->readTimeout(run.hid, run.report.data(), kReportBuffer, kHidTimeoutMs);
        if (n < 0)
            qDebug() << "run" << "Unable to hid_read_timeout()";
        if (n == HID_READ_FAILED) {
            inputLost(run, "hid_read_timeout", n);
            run.pause = true;   // the read may not have waited
            return 0;
        }
        if (n < 0) {
            run.failed = true;
            return 0;
        }
        run.reportLength = std::min(n, kReportBuffer);
        return n > 0 ? 1 : 0;
    }
    MidiBackend& midi = *m_backends.midi;
    const int polled = midi.poll(run.stream);
    if (polled == MIDI_NO_ERROR)
        return 0;   // a carried event waits for what follows it
    // Below zero is an error. A positive result, the one case that gets past here, means that
    // events are waiting.
    if (polled < 0) {
        qDebug() << "Pm_Poll returned" << polled;
        if (midiInputFailure(polled) == InputFailure::DeviceLost)
            run.failed = true;
        else
            inputLost(run, "Pm_Poll", polled);
        return 0;
    }
    // With one carried event the read starts at events[1] and takes up to 199 more, so the two
    // together fit the 200 slots. Reading 3 then returns 4.
    const int n = midi.read(run.stream, run.events.data() + run.carry, kEventsPerRead - run.carry);
    if (n < 0) {
        qDebug() << "Pm_Read error" << n + run.carry;
        // What was read with it is gone, and with it a carried event's partner.
        run.carry = 0;
        if (midiInputFailure(n) == InputFailure::DeviceLost)
            run.failed = true;
        else
            inputLost(run, "Pm_Read", n);
        return 0;
    }
    return std::min(n, kEventsPerRead - run.carry) + run.carry;
}

void MidiInputThread::run()
{
    ClockThreadScope scope(m_backends.clock, &m_stop);
    ControllerClock& clock = *m_backends.clock;
    RunState state;
    // stop() can cut this delay short. The input is then still opened, but the loop ends before
    // its first cycle and closeInput follows.
    clock.sleepMs(kStartDelayMs, &m_stop);
    if (!openInput(state)) {
        m_openFailed.store(true);
        m_stop.store(true);
        return;
    }

    // Declared before the converter, which is handed it, and so destroyed after it.
    RepeaterButtons repeater(&clock);
    MidiInputConverter converter(repeater, [this](UIActionEnum a, int channel, const control_value& v) {
        emit send_midi_action(a, channel, v);
    });

    while (!m_stop.load(std::memory_order_relaxed)) {
        // Read once a cycle, so that a whole batch is converted under one setting.
        const bool useShadow = m_useShadow.load(std::memory_order_relaxed);
        while (ConsoleAction* due = repeater.sendMessages())
            emit send_midi_action(due->action, due->channel, due->value);

        int count = readInput(state);
        if (state.failed) {
            // The port or the device went away while in use: the run ends, and the manager
            // looks at the device list again (a new thread takes the device when it is seen).
            m_inputFailed.store(true);
            // m_inputFailed is set before the signal, so a receiver that asks inputFailed() gets
            // true.
            emit input_failed(m_id);
            break;
        }

        // While an editor learns, the batch triggers no action: its first message is reported (0
        // for HID), the carried event is dropped and count 0 skips the conversion.
        if (count > 0 && global_settings.learnModeNow()) {
            const quint32 first = m_id.hid ? 0u : state.events[0].message;
            emit global_settings.midi_control_learned(m_id, qint32(first));
            state.carry = 0;
            count = 0;
        }

        if (count > 0) {
            converter.beginCycle(useShadow, state.channelOffset, m_id.hid, &m_previousReports);
            if (m_id.hid) {
                const MidiInputConverter::Event event{0, state.report.data(), state.reportLength};
                {
                    QMutexLocker lock(&m_mapMutex);
                    for (const ConsoleAction& entry : std::as_const(m_entries))
                        converter.convert(entry, event, nullptr);
                }
                // The first byte keys the report history. count is 1 only for a read of at least
                // one byte, so it is there.
                const int id = int(state.report[0]);
                // Stored after the conversion, so that the entries above were compared with the
                // report before this one. The bytes are copied because the next read reuses the
                // buffer.
                m_previousReports.insert(
                    id, QByteArray(reinterpret_cast<const char*>(state.report.data()), state.reportLength));
            } else {
                emit send_midi_action(UI_midi_signal, 0, control_value());
                MidiEvent* events = state.events.data();
                state.carry = 0;
                for (int i = 0; i < count; ++i) {
                    quint32& m = events[i].message;
                    // A note-off becomes a note-on with velocity 0, so entries need to know one
                    // form only: 0x403C80 turns into 0x3C90. This runs ahead of the conversion
                    // loop because that loop also looks at the following event.
                    if ((m & 0xF0) == 0x80)
                        m = ((m | 0x10) & 0x00FFFFu);
                }
                // Limits the raw signals to the newest ten of a batch: for 25 events rawFrom is
                // 15. The older ones are still converted.
                const int rawFrom = count > kRawLimit ? count - kRawLimit : 0;
                bool carryLast = false;
                for (int i = 0; i < count; ++i) {
                    const quint32 m = events[i].message;
                    if (i >= rawFrom)
                        emit send_midi_input(m_id, int(m), int(events[i].timestamp));
                    const int low = int(m & 0xF);
                    const MidiInputConverter::Event event{m, nullptr, 0};
                    MidiInputConverter::Event next;
                    const bool hasNext = i + 1 < count;
                    if (hasNext)
                        next.message = events[i + 1].message;
                    // `list` refers to the member itself, so the lock must last through the walk.
                    // Taking it per event lets a settings change in between two events.
                    QMutexLocker lock(&m_mapMutex);
                    // Low nibbles 9 to 11 are MIDI channels 10 to 12; on a master controller these
                    // go to the Master entries instead of its own.
                    const bool masterList = m_master && (low == 9 || low == 10 || low == 11);
                    const QList<ConsoleAction>& list = masterList ? m_masterEntries : m_entries;
                    for (const ConsoleAction& entry : list)
                        converter.convert(entry, event, hasNext ? &next : nullptr);
                    carryLast = !hasNext && converter.carryRequested();
                }
                // The high part of a 14-bit pair that ended the cycle is taken again, first in
                // the next one, with what follows it.
                if (carryLast) {
                    events[0] = events[count - 1];
                    state.carry = 1;
                }
            }
        }

        // Runs in cycles without input too, after the converter has seen the whole batch.
        converter.endOfCycle();
        // MIDI polling does not wait, so it sleeps here. A HID cycle has waited in its read and
        // sleeps only after a failed one, which keeps repeated failures from spinning.
        if (!m_id.hid || state.pause)
            clock.sleepMs(kCyclePauseMs, &m_stop);
        state.pause = false;
    }
    closeInput(state);
}

} // namespace dj::midi
