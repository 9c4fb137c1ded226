// controller_bench: figures of the controller engine over a mapping of 200 entries, on the test
// MIDI backend and the machine's clock.
//   input_action_us        backend read to the engine thread receiving the action (p99)
//   input_action_busy_us   the same while the GUI thread paints 8 ms per pass (p99)
//   map_walk_us            one message walked over the 200 entries (mean)
//   feedback_us            one property change walked over the 200 entries (mean)

#include "bench.h"

#include "app/app_settings.h"
#include "midi/MidiController.h"
#include "midi/MidiInputConverter.h"
#include "midi/MidiOutputDevice.h"
#include "midi/RepeaterButtons.h"
#include "midi/backend/FakeHidBackend.h"
#include "midi/backend/FakeMidiBackend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

// The steady clock never steps back and is shared by all threads, so a stamp from the input thread
// can be subtracted from one taken on the engine thread.
qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(clock_type::now().time_since_epoch()).count();
}

const QString kPort = QStringLiteral("Bench");
// benchEntries writes i / 100 as a single digit of the status byte, so going past 1000 entries
// would produce malformed messages.
constexpr int kEntries = 200;

// The test backend, noting when the input thread last read an event.
class TimedBackend : public dj::midi::FakeMidiBackend {
public:
    std::atomic<qint64> lastRead{0};
    int read(dj::midi::MidiStream* s, dj::midi::MidiEvent* buffer, int length) override
    {
        const int n = FakeMidiBackend::read(s, buffer, length);
        // The stamp is set before the caller sees the events, so it precedes their handling. A
        // read that returns nothing leaves the previous stamp in place.
        if (n > 0)
            lastRead.store(nowNs());
        return n;
    }
};

// Lives on the engine thread, where receive runs from the event queue, while the driver thread
// polls the two atomics.
class EngineProbe : public QObject {
public:
    std::atomic<int> received{0};
    std::atomic<qint64> at{0};
    void receive(dj::UIActionEnum action, int, dj::control_value)
    {
        if (action != dj::UI_crossfader)
            return;
        // The time goes in before the count. The driver waits for the count to change and then
        // reads the time, so the opposite order could pair a new count with an old time.
        at.store(nowNs());
        received.fetch_add(1);
    }
};

// 200 entries on distinct controls; the last one is the crossfader on B0 07.
QList<dj::ConsoleAction> benchEntries()
{
    QList<dj::ConsoleAction> entries;
    for (int i = 0; i < kEntries; ++i) {
        dj::ConsoleAction e;
        const bool fader = i == kEntries - 1;
        dj::InputConsoleMessage in;
        in.type = fader ? dj::MESSAGE_interval : dj::MESSAGE_toggle;
        // Entry 5 gives "90 05 {value}" and entry 118 gives "91 12 {value}": the hundreds pick the
        // channel digit and the remainder is the note, in hex with a leading zero. No toggle
        // shares the fader's B0 status.
        in.message = fader ? QStringLiteral("B0 07 {value}")
                           : QStringLiteral("9%1 %2 {value}").arg(i / 100).arg(i % 100, 2, 16, QLatin1Char('0'));
        e.control.name = QStringLiteral("C%1").arg(i);
        e.control.inputs.append(in);
        dj::OutputConsoleMessage out;
        out.message = in.message;
        e.control.outputs.append(out);
        static const dj::UIActionEnum actions[] = {dj::UI_play_pause, dj::UI_cue_stop, dj::UI_hot_cue, dj::UI_sync,
                                                   dj::UI_loop, dj::UI_kill_bass, dj::UI_pfl_select, dj::UI_select};
        e.action = fader ? dj::UI_crossfader : actions[i % 8];
        e.channel = fader ? 0 : 1 + (i % 2);
        e.value.number = i % 5;
        entries.append(e);
    }
    return entries;
}

// Works on a sorted copy: 1000 values at p = 0.99 give index 990, the 991st smallest. The index is
// capped at the last element, which p = 1 would overrun, and -1 stands for no samples.
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// Sends `count` fader moves and measures read-to-engine latency; the GUI thread paints for
// `paintMs` per pass meanwhile (0: idle).
double inputLatency(int count, int paintMs)
{
    TimedBackend midi;
    dj::midi::FakeHidBackend hid;
    // These backends are locals, so the earlier set is kept here and put back at the end, once the
    // manager has been released.
    const auto previous = dj::midi::ControllerBackends::install({&midi, &hid, nullptr});
    midi.addPort(kPort);
    dj::console_id id;
    id.names << kPort;
    dj::global_settings.update([&](dj::app_settings_values& v) {
        v.midi_devices = {id};
        v.midi_actions[id] = benchEntries();
    });

    QThread engineThread;
    EngineProbe probe;
    // With the probe on another thread, the automatic connection below queues the signal to that
    // thread's event loop, so the latency includes the hand-over.
    probe.moveToThread(&engineThread);
    engineThread.start();

    auto* manager = dj::midi::MidiController::getInstance();
    QObject::connect(manager, &dj::midi::MidiController::send_midi_action, &probe, &EngineProbe::receive);
    manager->Init();

    QTimer painter;
    if (paintMs > 0) {
        // Spins rather than sleeps, to keep the GUI thread occupied. The zero-interval timer fires
        // again on the next pass of the event loop.
        QObject::connect(&painter, &QTimer::timeout, [paintMs] {
            const auto end = clock_type::now() + std::chrono::milliseconds(paintMs);
            while (clock_type::now() < end) {
            }
        });
        painter.start(0);
    }

    std::vector<double> latencies;
    std::atomic<bool> done{false};
    // The sends need their own thread because this one has to keep running the event loop, where
    // the painter fires.
    std::thread driver([&] {
        // Waits for the input to open.
        for (int i = 0; i < 2000 && midi.openInputs(kPort) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (int i = 0; i < count; ++i) {
            // One message is under way at a time: the next is sent after this one arrives or 200
            // ms pass. A message that times out adds no sample.
            const int before = probe.received.load();
            midi.sendShortBytes(kPort, 0xB0, 0x07, quint8(i % 128));
            const auto limit = clock_type::now() + std::chrono::milliseconds(200);
            while (probe.received.load() == before && clock_type::now() < limit)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            // Both stamps were taken where the events happened, so the 50 us polling step does not
            // coarsen the result. Dividing by 1000 turns nanoseconds into microseconds.
            if (probe.received.load() != before)
                latencies.push_back(double(probe.at.load() - midi.lastRead.load()) / 1000.0);
        }
        done.store(true);
    });
    while (!done.load())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    driver.join();
    painter.stop();

    // The manager goes first, while its backends still exist. The engine thread is then stopped
    // before the probe that lives on it is destroyed.
    dj::midi::MidiController::release();
    engineThread.quit();
    engineThread.wait();
    dj::midi::ControllerBackends::install(previous);
    return percentile(latencies, 0.99);
}

double mapWalk(int messages)
{
    dj::midi::FakeMidiBackend midi;
    const auto previous = dj::midi::ControllerBackends::install({&midi, nullptr, nullptr});
    const QList<dj::ConsoleAction> entries = benchEntries();
    dj::RepeaterButtons repeater(&dj::midi::controllerClock());
    int emitted = 0;
    dj::midi::MidiInputConverter converter(repeater, [&](dj::UIActionEnum, int, const dj::control_value&) { ++emitted; });
    converter.beginCycle(false, 0, false, nullptr);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < messages; ++i) {
        // The status is in the low byte, then the control number, then the value: i = 5 gives
        // 0x0507B0, the bytes B0 07 05.
        const dj::midi::MidiInputConverter::Event ev{0x0007B0u | (quint32(i % 128) << 16), nullptr, 0};
        for (const dj::ConsoleAction& e : entries)
            converter.convert(e, ev, nullptr);
    }
    const double us = double(t.nsecsElapsed()) / 1000.0 / messages;
    dj::midi::ControllerBackends::install(previous);
    // Only the crossfader entry fits the message, so one action per message is expected. Any other
    // total returns -1 instead of a time.
    return emitted == messages ? us : -1;
}

double feedback(int changes)
{
    dj::midi::FakeMidiBackend midi;
    const auto previous = dj::midi::ControllerBackends::install({&midi, nullptr, nullptr});
    midi.addPort(kPort);
    midi.initialize();
    dj::console_id id;
    id.names << kPort;
    dj::global_settings.update([&](dj::app_settings_values& v) { v.midi_actions[id] = benchEntries(); });
    double us;
    {
        // The inner scope destroys the device before the backend it was made on is replaced.
        dj::midi::MidiOutputDevice device(id, nullptr, {}, {}, false);
        const dj::AUDIOEnum properties[] = {dj::AUDIO_play, dj::AUDIO_pause};
        QElapsedTimer t;
        qint64 elapsed = 0;
        for (int i = 0; i < changes; ++i) {
            if (i % 1000 == 0)
                midi.clearWrites();
            t.start();
            // Four calls make a cycle, play then pause on channel 1 and the same on channel 2, so
            // consecutive changes always differ.
            device.received_audio_property_changed(properties[i % 2], 1 + (i / 2) % 2, QVariant());
            elapsed += t.nsecsElapsed();
        }
        us = double(elapsed) / 1000.0 / changes;
    }
    dj::midi::ControllerBackends::install(previous);
    return us;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    bench::figure("map_walk_us", mapWalk(20000), "us");
    bench::figure("feedback_us", feedback(20000), "us");
    bench::figure("input_action_us", inputLatency(1000, 0), "us");
    bench::figure("input_action_busy_us", inputLatency(1000, 8), "us");
    return 0;
}
