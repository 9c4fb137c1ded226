/*
 * Keeps the configured controllers connected: a worker thread scans the MIDI ports, and the found
 * devices are matched with the settings to create input threads and output devices. A changed port
 * list, a failed device or the first request leads to requestScan, which drops the connections;
 * finishScan takes the result over in the object's thread and connects anew. Audio reports enter
 * through slots and reach the output devices by signal. The connections and the scan thread
 * pointer are handled in the object's thread, while the port baseline, the scan result and the
 * copied device list have locks.
 */
#include "midi/MidiController.h"

#include "app/app_settings.h"
#include "midi/MidiInputThread.h"
#include "midi/MidiOutputDevice.h"
#include "midi/MidiUtils.h"

#include <QDebug>
#include <QMutexLocker>

#include <algorithm>

namespace dj::midi {

struct MidiController::ScanResult {
    QList<MidiDevice> devices;
};

MidiController* MidiController::s_instance = nullptr;

// ---- the monitor

MidiMonitorThread::MidiMonitorThread(MidiController* manager, ControllerClock* clock)
    : m_manager(manager)
    , m_clock(clock)
{
}

MidiMonitorThread::~MidiMonitorThread()
{
    stop();
}

// The flag is set before the wake-up, so a woken sleeper finds it and leaves. The wait is needed
// because a QThread must not be destroyed while it runs.
void MidiMonitorThread::stop()
{
    stopRequested.store(true);
    m_clock->wakeSleepers();
    wait();
}

// Only polls and reports; the scan is started by receiveMIDIDevChanged, reached through a queued
// connection. As long as the difference lasts, it is reported again each period.
void MidiMonitorThread::run()
{
    ClockThreadScope scope(m_clock, &stopRequested);
    while (!stopRequested.load()) {
        if (m_manager->Port_midi_needs_update())
            emit midiChanged();
        m_clock->sleepMs(kPeriodMs, &stopRequested);
    }
}

// ---- the manager object

MidiController* MidiController::getInstance()
{
    if (!s_instance)
        s_instance = new MidiController();
    return s_instance;
}

bool MidiController::exists()
{
    return s_instance != nullptr;
}

void MidiController::release()
{
    delete s_instance;
    s_instance = nullptr;
}

// A local static and not a member, so the shared handles outlast release(). The language makes its
// first initialisation thread-safe.
HIDDeviceProvider& MidiController::hidDeviceProvider()
{
    static HIDDeviceProvider provider;
    return provider;
}

HidHandle* MidiController::getHIDHandleForDevice(const console_id& id)
{
    return hidDeviceProvider().getHIDHandleForDevice(id);
}

bool MidiController::closeHIDDevice(const console_id& id)
{
    return hidDeviceProvider().closeHIDDevice(id);
}

MidiController::MidiController()
    : QObject(nullptr)
    , m_backends(ControllerBackends::current())
{
    // Queued signals store copies of their arguments, so Qt has to know these types before another
    // thread emits them.
    qRegisterMetaType<console_id>("console_id");
    qRegisterMetaType<UIActionEnum>("UIActionEnum");
    qRegisterMetaType<control_value>("control_value");
    qRegisterMetaType<AUDIOEnum>("AUDIOEnum");
    m_backends.hid->init();
}

MidiController::~MidiController()
{
    // The monitor calls Port_midi_needs_update on this object, so it has to end first.
    delete monitorThread;
    monitorThread = nullptr;
    if (m_scanThread) {
        // The scan thread writes into this object as well and has to be gone before the members
        // are. A finishScan call still in the queue is dropped by Qt together with the object.
        m_scanAbort.store(true);
        m_scanThread->wait();
        delete m_scanThread;
        m_scanThread = nullptr;
    }
    DisconnectMIDIDevices(true);
    m_backends.hid->exit();
    if (s_instance == this)
        s_instance = nullptr;
}

// Runs in the monitor thread as well as in the object's own. The lock covers m_baseline, which the
// scan thread replaces.
bool MidiController::Port_midi_needs_update()
{
    QMutexLocker lock(&pmMutex);
    return m_backends.midi->endpointNamesDigest() != m_baseline;
}

// ---- scans

MidiController::ScanResult MidiController::scan(ControllerBackends backends, const std::atomic<bool>* abort,
                                                MidiController* self)
{
    MidiBackend& midi = *backends.midi;
    ControllerClock& clock = *backends.clock;
    ScanResult result;

    // The baseline is taken before the port list is read: a port that comes in between shows
    // as a change at the next check.
    midi.terminate();
    const QByteArray digest = midi.endpointNamesDigest();
    // If initialising fails, the old baseline stays, so a changed port list still shows as a
    // change at the next check.
    if (midi.initialize()) {
        QMutexLocker lock(&self->pmMutex);
        self->m_baseline = digest;
    }

    QList<MidiDevice>& list = result.devices;
    const int count = midi.countDevices();
    for (int i = 0; i < count; ++i) {
        const MidiPortInfo info = midi.deviceInfo(i);
        // Ports are joined by name: input port 0 and output port 3 with the same name become one
        // device with inputDeviceId 0 and outputDeviceId 3. If two ports share name and direction,
        // the higher index is kept.
        auto found = std::find_if(list.begin(), list.end(),
                                  [&](const MidiDevice& d) { return d.id.names.contains(info.name); });
        if (found == list.end()) {
            MidiDevice d;
            d.interfaceName = info.interf;
            d.id.names << info.name;
            d.card = info.card;
            list.append(d);
            // append may move the elements, so the iterator has to be taken anew.
            found = list.end() - 1;
        }
        if (info.input) {
            found->hasInput = true;
            found->inputDeviceId = i;
        }
        if (info.output) {
            found->hasOutput = true;
            found->outputDeviceId = i;
        }
    }

    for (const MidiDevice& d : std::as_const(list))
        if (d.id.names.first().contains(MidiUtils::talkoverModelToken(), Qt::CaseInsensitive))
            MidiUtils::sendTalkover(d.outputDeviceId);

    // Every device is asked for its identity, all side by side.
    std::atomic<int> remaining{0};
    QList<QThread*> probes;
    for (MidiDevice& d : list) {
        unsigned short vid = d.id.vid, pid = d.id.pid;
        MidiUtils::getVIDandPIDFromMIDIId(d.inputEndpoint, d.outputEndpoint, vid, pid);
        d.id.vid = vid;
        d.id.pid = pid;
        if (d.inputDeviceId == -1 || d.outputDeviceId == -1)
            continue;
        // Counted before the start; otherwise the wait loop could see 0 while a probe is still to
        // come.
        ++remaining;
        // The probe writes straight into the list element and counts down a local variable. The
        // list must not grow, and this function must not return, before the probes have ended.
        MidiDevice* target = &d;
        const int in = d.inputDeviceId, out = d.outputDeviceId;
        QThread* probe = QThread::create([target, in, out, abort, &remaining, &clock]() {
            ClockThreadScope scope(&clock, abort);
            target->id.sysex = MidiUtils::getSysex(in, out, abort);
            --remaining;
        });
        clock.threadStarting();
        probe->start();
        probes.append(probe);
    }
    while (remaining.load() > 0)
        clock.sleepMicros(1000, abort);
    for (QThread* probe : std::as_const(probes)) {
        // The counter reaches 0 slightly before the threads finish, and a running QThread must not
        // be deleted.
        probe->wait();
        delete probe;
    }
    return result;
}

// Returns at once; the result arrives through finishScan. During a scan a request only sets a
// flag, so three requests lead to one further scan.
void MidiController::requestScan()
{
    if (m_scanThread) {
        m_rescanPending = true;
        return;
    }
    // The scan terminates and reinitialises the MIDI layer, so no thread or output may hold a port
    // across it.
    DisconnectMIDIDevices(false);
    m_scanAbort.store(false);
    m_scanReady.store(false);
    const ControllerBackends backends = m_backends;
    m_scanThread = QThread::create([this, backends]() {
        // The scope lasts until the result is posted: a test clock waits for it.
        ClockThreadScope scope(backends.clock, &m_scanAbort);
        ScanResult r = scan(backends, &m_scanAbort, this);
        {
            QMutexLocker lock(&m_resultMutex);
            m_result = std::make_unique<ScanResult>(std::move(r));
        }
        // Set after the result is stored, so a waiter that sees the flag also finds the result.
        m_scanReady.store(true);
        QMetaObject::invokeMethod(this, [this] { finishScan(); }, Qt::QueuedConnection);
    });
    m_scanThread->setObjectName(QStringLiteral("controller scan"));
    m_backends.clock->threadStarting();
    m_scanThread->start();
}

void MidiController::waitForScan()
{
    if (!m_scanThread)
        return;
    m_backends.clock->waitUntil([this] { return m_scanReady.load(); });
    finishScan();
}

// Reached twice for a scan that was waited for, once from waitForScan and once from the queued
// call. The first takes the result; the other finds null and leaves.
void MidiController::finishScan()
{
    std::unique_ptr<ScanResult> r;
    {
        QMutexLocker lock(&m_resultMutex);
        r = std::move(m_result);
    }
    if (!r)
        return;
    m_scanReady.store(false);
    if (m_scanThread) {
        // The result is posted from inside the thread, which may still be in its last steps.
        m_scanThread->wait();
        delete m_scanThread;
        m_scanThread = nullptr;
    }
    devices = r->devices;
    {
        QMutexLocker lock(&m_devicesMutex);
        m_devicesCopy = devices;
    }
    m_firstScanDone = true;
    ++m_scans;
    // A request made during the scan means its result may be outdated, so connecting is left to
    // the scan that follows.
    if (m_rescanPending) {
        m_rescanPending = false;
        requestScan();
    } else {
        ConnectMIDIDevices();
        if (m_statusPending)
            CheckMidiStatus();
    }
    emit midi_device_changed();
}

bool MidiController::update_port_midi_if_needed()
{
    if (m_scanThread || !Port_midi_needs_update())
        return false;
    requestScan();
    return true;
}

// Other threads get the locked copy and start nothing. In the object's thread the first call
// blocks until a scan is done; later calls return the known list and may start a scan, whose
// result is announced by midi_device_changed.
QList<MidiDevice> MidiController::enum_midi_device_names()
{
    if (QThread::currentThread() != thread()) {
        QMutexLocker lock(&m_devicesMutex);
        return m_devicesCopy;
    }
    if (!m_firstScanDone) {
        if (!m_scanThread)
            requestScan();
        waitForScan();
    } else {
        update_port_midi_if_needed();
    }
    return devices;
}

void MidiController::deviceFailed(const console_id& id)
{
    // A controller that went away while in use; one that fails again right after being
    // connected anew waits for the device list to change.
    const QString name = id.names.isEmpty() ? id.toString() : id.names.first();
    if (m_failed.contains(name)) {
        // Not in a loop: the devices are looked at again after a pause that grows with every
        // failure, and the controller is connected anew when it is there.
        if (m_failedRetryPending)
            return;
        m_failedRetryPending = true;
        const int pause = m_failedRetryMs;
        // From a first pause p the next ones are 2p and 4p, up to kFailedRetryMaxMs.
        // receiveMIDIDevChanged sets it back when it starts a scan.
        m_failedRetryMs = std::min(m_failedRetryMs * 2, kFailedRetryMaxMs);
        qDebug() << "controller" << name << "failed again; looking at the devices in" << pause << "ms";
        m_backends.clock->singleShot(pause, this, [this] {
            m_failedRetryPending = false;
            requestScan();
        });
        return;
    }
    qDebug() << "controller" << name << "failed while in use; looking at the devices again";
    m_failed.insert(name);
    requestScan();
}

// ---- connection

void MidiController::Init()
{
    m_started = true;
    // Blocks so that a scan has been made before the monitor starts to compare.
    if (!m_firstScanDone) {
        if (!m_scanThread)
            requestScan();
        waitForScan();
    }
    if (!monitorThread) {
        monitorThread = new MidiMonitorThread(this, m_backends.clock);
        connect(monitorThread, &MidiMonitorThread::midiChanged, this, &MidiController::receiveMIDIDevChanged,
                Qt::QueuedConnection);
        m_backends.clock->threadStarting();
        monitorThread->start(QThread::InheritPriority);
        // Qt ignores setPriority on a thread that is not running, so it has to follow start.
        monitorThread->setPriority(QThread::LowestPriority);
    }
    ConnectMIDIDevices();
    // Init may be called again; the unique connection keeps one settings change from being handled
    // twice.
    connect(&global_settings, &app_settings::settings_changed, this, &MidiController::midi_settings_changed,
            Qt::UniqueConnection);
    if (!statusTimerStarted) {
        statusTimerStarted = true;
        m_backends.clock->singleShot(kStatusCheckMs, this, [this] { CheckMidiStatus(); });
    }
}

// Brings the connections in line with the settings and can be called repeatedly, since running
// connections that are still configured are left alone. Surplus ones go first; pending then holds
// the configured identities without a working input thread, and only those are looked up among the
// devices.
void MidiController::ConnectMIDIDevices()
{
    const QList<console_id> configured = global_settings.midi_devices;
    QList<console_id> pending = configured;
    const auto isConfigured = [&](const console_id& id) {
        return std::any_of(configured.begin(), configured.end(), [&](const console_id& c) { return id == c; });
    };

    for (qsizetype i = 0; i < inputThreads.size();) {
        const in_thread_element& rec = inputThreads.at(i);
        // A thread whose device went away is replaced when the device is seen again.
        if (!isConfigured(rec.id) || rec.thread->inputFailed()) {
            delete rec.thread;
            inputThreads.removeAt(i);
            continue;
        }
        // One entry is taken out per thread. With the same identity configured twice, a copy stays
        // in pending, and haveThread below prevents a second thread for it.
        for (qsizetype k = 0; k < pending.size(); ++k)
            if (rec.id == pending.at(k)) {
                pending.removeAt(k);
                break;
            }
        ++i;
    }
    for (qsizetype i = 0; i < outputDevices.size();) {
        MidiOutputDevice* device = outputDevices.at(i);
        if (!isConfigured(device->getDevID())) {
            // Taken out of the configuration: deleted without exit messages.
            delete device;
            outputDevices.removeAt(i);
            continue;
        }
        ++i;
    }

    // While a scan is on its way the device list may be stale; finishScan leads back here when the
    // result is in.
    if (update_port_midi_if_needed() || m_scanThread)
        return;
    if (devices.isEmpty())
        return;

    const QList<MidiDevice> found = devices;
    for (const console_id& wanted : std::as_const(pending)) {
        const auto match = std::find_if(found.begin(), found.end(), [&](const MidiDevice& d) { return d.id == wanted; });
        if (match == found.end())
            continue;
        const MidiDevice& d = *match;
        const bool haveThread = std::any_of(inputThreads.begin(), inputThreads.end(),
                                            [&](const in_thread_element& r) { return r.id == d.id; });
        if (d.hasInput && !haveThread) {
            auto* thread = new MidiInputThread(d.id, d.inputEndpoint);
            connect(thread, &MidiInputThread::send_midi_input, this, &MidiController::send_midi_input);
            connect(thread, &MidiInputThread::send_midi_action, this, &MidiController::send_midi_action);
            connect(thread, &MidiInputThread::midi_input_running, this, &MidiController::update_all_controls);
            connect(thread, &MidiInputThread::input_failed, this, [this](console_id id) { deviceFailed(id); });
            // Threads made after the status check was scheduled get the flag here; running ones
            // get it in CheckMidiStatus.
            if (statusTimerStarted)
                thread->SetUseShadow(true);
            m_backends.clock->threadStarting();
            thread->start(QThread::InheritPriority);
            thread->setPriority(QThread::LowestPriority);
            inputThreads.append(in_thread_element{d.id, thread});
        }
        // An identity can be pending although its output is alive, for example when only the input
        // failed or the device has no input.
        const bool haveOutput = std::any_of(outputDevices.begin(), outputDevices.end(),
                                            [&](MidiOutputDevice* o) { return o->getDevID() == d.id; });
        if (d.hasOutput && !haveOutput) {
            const QStringList* onstart = global_settings.midi_onstart.find(d.id);
            const QStringList* onexit = global_settings.midi_onexit.find(d.id);
            const bool* master = global_settings.midi_master.find(d.id);
            auto* device = new MidiOutputDevice(d.id, d.outputEndpoint, onstart ? *onstart : QStringList(),
                                                onexit ? *onexit : QStringList(), master && *master, nullptr);
            // An output that does not open is dropped, while the input thread made above stays.
            if (!device->isOpened()) {
                delete device;
                continue;
            }
            connect(this, &MidiController::send_audio_property_changed, device,
                    &MidiOutputDevice::received_audio_property_changed);
            connect(this, &MidiController::send_audio_visuals_changed, device,
                    &MidiOutputDevice::receive_audio_visuals_changed);
            connect(this, &MidiController::send_audio_position_changed, device,
                    &MidiOutputDevice::received_audio_position_changed);
            // deviceFailed can lead to requestScan, which deletes this device. The queued call
            // lets the emitting method return first.
            connect(device, &MidiOutputDevice::output_failed, this, [this](console_id id) { deviceFailed(id); },
                    Qt::QueuedConnection);
            outputDevices.append(device);
        }
    }
}

// Exit messages need a live device, so they go out before the delete; only the destructor asks for
// them. The MIDI layer is terminated last, when no thread or output is left to use it.
void MidiController::DisconnectMIDIDevices(bool sendExit)
{
    for (const in_thread_element& rec : std::as_const(inputThreads))
        delete rec.thread;
    inputThreads.clear();
    for (MidiOutputDevice* device : std::as_const(outputDevices)) {
        if (sendExit)
            device->DisconnectConsole();
        delete device;
    }
    outputDevices.clear();
    m_backends.midi->terminate();
}

// ---- slots

void MidiController::midi_settings_changed(SettingsCategory_enum category)
{
    if (category == SETTINGS_MIDI)
        ConnectMIDIDevices();
}

void MidiController::receiveMIDIDevChanged()
{
    // The failure memory is cleared only when a changed port list starts a scan. Until then a
    // controller that keeps failing stays on the growing pause.
    if (update_port_midi_if_needed()) {
        m_failed.clear();
        m_failedRetryMs = kFailedRetryMs;
    }
    emit midi_device_changed();
}

void MidiController::received_audio_property_changed(AUDIOEnum property, int channel, QVariant value)
{
    ++m_reports;
    emit send_audio_property_changed(property, channel, value);
}

void MidiController::receive_audio_visuals_changed(AUDIOEnum property, int channel, QVariant value)
{
    ++m_reports;
    emit send_audio_visuals_changed(property, channel, value);
}

void MidiController::received_audio_position_changed(AUDIOEnum property, int channel, QVariant value)
{
    ++m_reports;
    emit send_audio_position_changed(property, channel, value);
}

void MidiController::update_all_controls()
{
    // With several outputs nothing is refreshed and the flag stays unset, so a later call with a
    // single output can still do it.
    if (outputDevices.size() == 1 && !controlsRefreshed) {
        outputDevices.first()->update_all_controls();
        controlsRefreshed = true;
    }
}

// No target is picked here: each output device gets the id along with the message.
void MidiController::receive_RAW_midi_message(console_id id, int message)
{
    for (MidiOutputDevice* device : std::as_const(outputDevices))
        device->send_RAW_midi_message(id, message);
}

void MidiController::CheckMidiStatus()
{
    // While the devices are being looked at again, nothing is connected: the check waits for
    // the scan's result.
    if (m_scanThread) {
        // finishScan sees this flag and runs the check again after it has connected the devices.
        m_statusPending = true;
        return;
    }
    m_statusPending = false;
    if (inputThreads.isEmpty()) {
        control_value value;
        value.text = tr("MIDI input device not present");
        emit send_midi_action(UI_midi_status, 0, value);
        qDebug() << "MIDI status checked with no device present ##########";
        return;
    }
    int running = 0;
    for (const in_thread_element& rec : std::as_const(inputThreads)) {
        // A thread that could not open its input counts as stopped even while it is ending.
        if (rec.thread->isRunning() && !rec.thread->openFailed()) {
            rec.thread->SetUseShadow(true);
            ++running;
        }
    }
    // One working input is enough to stay silent: with two threads, one of them unable to open its
    // input, running is 1 and no message is sent.
    if (running == 0) {
        control_value value;
        value.text = tr("MIDI input device is being used in another application");
        emit send_midi_action(UI_midi_status, 0, value);
    }
}

} // namespace dj::midi
