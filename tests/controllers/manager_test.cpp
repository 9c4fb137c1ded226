// The controller engine as a whole, on the test backends and the test clock: a configured
// controller found, connected, played and released; hot-plug; the start-up status notice;
// configuration changes; learning; a HID controller end to end.

#include "controllers_support.h"

#include "app/app_settings.h"
#include "app/settings_manager.h"
#include "midi/MidiController.h"
#include "midi/MidiInputThread.h"
#include "midi/MidiOutputDevice.h"
#include "midi/mapping_file.h"
#include "app/bus/engine_reports.h"
#include "midi/backend/HidApiBackend.h"
#include "midi/backend/PortMidiBackend.h"


#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>

#include <gtest/gtest.h>

#include <portmidi.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

using dj::midi::MidiController;

const QString kPort = QStringLiteral("Ctl");
constexpr qint64 kSecond = 1'000'000;

const QByteArray kMapping = R"(<!DOCTYPE MidiML>
<midi name="Ctl" map-name="Test">
 <picture/>
 <onstart>B07F7F</onstart>
 <onexit>B07F00</onexit>
 <onexit>F000203004020A00000000000000F7</onexit>
 <midi-device>
  <control name="FADER"><input type="interval" message="B0 07 {value}"/></control>
  <control name="PLAY_A">
   <input type="toggle" message="90 0B {value}"/>
   <output type="toggle" message="90 0B {value}"/>
  </control>
  <control name="GAIN"><input type="interval" message="B0 08 {value}"/></control>
 </midi-device>
 <midi-map>
  <map name="FADER" action="chann=default  action=crossfader value=&quot;auto&quot; takeover=&quot;1&quot;"/>
  <map name="PLAY_A" action="chann=1  action=play_pause value=&quot;auto&quot;"/>
  <map name="GAIN" action="chann=1  action=gain value=&quot;auto&quot;"/>
 </midi-map>
</midi>
)";

struct ManagerRig {
    ct::BackendRig backends;
    ct::EngineStandIn engine;
    MidiController* manager = nullptr;

    ManagerRig()
    {
        dj::settings_manager::instance();
        manager = MidiController::getInstance();
        QObject::connect(manager, &MidiController::send_midi_action, &engine, &ct::EngineStandIn::received_ui_action);
    }
    ~ManagerRig()
    {
        MidiController::release();
        if (dj::settings_manager::exists())
            dj::settings_manager::instance()->release();
    }
    // Plugs in the HID pad (1234:5678, "Pad HID") and answers the identity it is configured by.
    dj::console_id plugPadHid()
    {
        dj::midi::HidDeviceInfo info;
        info.vid = 0x1234;
        info.pid = 0x5678;
        info.product = QStringLiteral("Pad HID");
        backends.hid.addDevice(info);
        dj::console_id id;
        id.names << QStringLiteral("Pad HID");
        id.vid = 0x1234;
        id.pid = 0x5678;
        id.hid = true;
        return id;
    }
    // Puts controllers in use and reads their mappings, as the hardware page does.
    void configure(const QList<dj::console_id>& ids) { ct::configureControllers(ids); }
    bool run(const std::function<bool()>& done, qint64 virtualMicros)
    {
        if (backends.clock.runUntil(done, virtualMicros))
            return true;
        // What the engine's own thread still has to take in.
        return kt::waitFor(done, 2000);
    }
    bool connected() const
    {
        return manager->inputThreadList().size() == 1 && manager->outputDeviceList().size() == 1
            && backends.midi.openInputs(kPort) == 1;
    }
    QList<QByteArray> written() const
    {
        QList<QByteArray> out;
        for (const auto& w : backends.midi.writes(kPort))
            out << w.bytes.toHex().toUpper();
        return out;
    }
};

TEST(ControllerEngine, DeviceListFingerprint)
{
    ManagerRig rig;
    EXPECT_TRUE(rig.manager->Port_midi_needs_update()) << "before the first initialisation: a change";
    rig.manager->Init();
    EXPECT_FALSE(rig.manager->Port_midi_needs_update()) << "no MIDI device at all is a state too";
    rig.backends.midi.addPort(QStringLiteral("A"));
    EXPECT_TRUE(rig.manager->Port_midi_needs_update());
    ASSERT_TRUE(rig.run([&] { return !rig.manager->Port_midi_needs_update() && !rig.manager->isScanning(); }, 10 * kSecond));
    rig.backends.midi.removePort(QStringLiteral("A"));
    rig.backends.midi.addPort(QStringLiteral("A"));
    EXPECT_FALSE(rig.manager->Port_midi_needs_update()) << "the names alone cannot tell a replug";
    rig.backends.midi.addPort(QStringLiteral("B"), false, true);
    EXPECT_TRUE(rig.manager->Port_midi_needs_update()) << "a destination counts";
}

TEST(ControllerEngine, EndToEnd)
{
    ManagerRig rig;
    ct::writeFile(rig.backends.userMappingFolder() + QStringLiteral("/ctl.xml"), kMapping);
    rig.backends.midi.addPort(kPort);
    rig.backends.midi.setIdentityReply(kPort, ct::identityReply(0), 1'000);
    rig.configure({ct::portId(kPort)});

    rig.manager->Init();
    ASSERT_EQ(rig.manager->scansCompleted(), 1) << "Init scans by itself when nothing did before";
    ASSERT_TRUE(rig.run([&] { return rig.connected(); }, kSecond));
    EXPECT_EQ(rig.manager->enum_midi_device_names().value(0).id.sysex, ct::identityReplyText(0));
    EXPECT_TRUE(rig.written().contains("B07F7F")) << "the start message";

    rig.backends.midi.sendShortBytes(kPort, 0xB0, 0x07, 0x40);
    ASSERT_TRUE(rig.run([&] { return !rig.engine.actionsOf(dj::UI_crossfader).isEmpty(); }, kSecond));
    const auto fader = rig.engine.actionsOf(dj::UI_crossfader).first();
    EXPECT_EQ(fader.channel, 0);
    EXPECT_EQ(fader.value.kind, dj::VALUE_set);
    EXPECT_DOUBLE_EQ(fader.value.number, 16383);
    EXPECT_FALSE(fader.value.takeover) << "takeover only once the status check ran";
    EXPECT_FALSE(rig.engine.actionsOf(dj::UI_midi_signal).isEmpty());

    rig.backends.midi.clearWrites();
    rig.manager->received_audio_property_changed(dj::AUDIO_play, 1, QVariant());
    EXPECT_EQ(rig.written(), QList<QByteArray>{"900B7F"});

    // Four seconds after Init: controllers are present and running, nothing is said, and
    // takeover is on from now.
    ASSERT_TRUE(rig.backends.clock.runUntil([] { return false; }, 4 * kSecond) || true);
    EXPECT_TRUE(rig.engine.actionsOf(dj::UI_midi_status).isEmpty());
    rig.engine.clear();
    rig.backends.midi.sendShortBytes(kPort, 0xB0, 0x07, 0x7F);
    ASSERT_TRUE(rig.run([&] { return !rig.engine.actionsOf(dj::UI_crossfader).isEmpty(); }, kSecond));
    EXPECT_TRUE(rig.engine.actionsOf(dj::UI_crossfader).first().value.takeover);

    // The thread works on its copy: a change takes effect when it is announced.
    rig.engine.clear();
    dj::global_settings.update([](dj::app_settings_values& v) { v.midi_actions.remove(ct::portId(kPort)); });
    rig.backends.midi.sendShortBytes(kPort, 0xB0, 0x08, 0x7F);
    ASSERT_TRUE(rig.run([&] { return !rig.engine.actionsOf(dj::UI_gain).isEmpty(); }, kSecond));
    emit dj::global_settings.settings_changed(dj::SETTINGS_MIDI);
    EXPECT_EQ(rig.manager->inputThreadList().first().thread->entryCount(), 3) << "no entries: the old ones stay";
    ct::configureControllers(dj::global_settings.midi_devices);

    // Learning: the first message of a batch is learned and nothing reaches the engine.
    QList<qint32> learned;
    QObject context;
    QObject::connect(&dj::global_settings, &dj::app_settings::midi_control_learned, &context,
                     [&](dj::console_id, qint32 message) { learned << message; });
    dj::global_settings.setLearnMode(true);
    rig.engine.clear();
    rig.backends.midi.sendShortBytes(kPort, 0x90, 0x0B, 0x7F);
    ASSERT_TRUE(rig.run([&] { return learned.size() == 1; }, kSecond));
    EXPECT_EQ(learned.first(), 0x7F0B90);
    EXPECT_TRUE(rig.engine.actionsOf(dj::UI_play_pause).isEmpty());
    dj::global_settings.setLearnMode(false);

    // Release: the LEDs go off, then the exit messages, then the port closes.
    rig.manager->received_audio_property_changed(dj::AUDIO_play, 1, QVariant());
    rig.backends.midi.clearWrites();
    MidiController::release();
    rig.manager = nullptr;
    EXPECT_EQ(rig.written(), (QList<QByteArray>{"900B00", "B07F00", "F000203004020A00000000000000F7"}));
    EXPECT_EQ(rig.backends.midi.openInputs(kPort) + rig.backends.midi.openOutputs(kPort), 0);
}

TEST(ControllerEngine, FourteenBitPairSplitAcrossReads)
{
    ManagerRig rig;
    ct::writeFile(rig.backends.userMappingFolder() + QStringLiteral("/ctl.xml"), R"(<!DOCTYPE MidiML>
<midi name="Ctl">
 <midi-device>
  <control name="PITCH"><input type="interval" message="B0 07 {value}"/><lsbit-input message="B0 27 {value}"/></control>
 </midi-device>
 <midi-map><map name="PITCH" action="chann=1  action=pitch"/></midi-map>
</midi>
)");
    rig.backends.midi.addPort(kPort);
    rig.backends.midi.setIdentityReply(kPort, ct::identityReply(0));
    rig.configure({ct::portId(kPort)});
    rig.manager->Init();
    ASSERT_TRUE(rig.run([&] { return rig.connected(); }, kSecond));

    // The high part comes at the end of one read, its low part with the next: the high part
    // goes at once as a 7-bit value, and again, whole with its low part, in the next cycle.
    rig.backends.clock.settle();
    rig.backends.midi.sendShortBytes(kPort, 0xB0, 0x07, 0x50);
    rig.backends.clock.step(rig.backends.clock.nowMicros() + kSecond);   // one input cycle reads it
    ASSERT_TRUE(rig.run([&] { return rig.engine.actionsOf(dj::UI_pitch).size() == 1; }, kSecond));
    rig.backends.clock.runUntil([] { return false; }, 100'000);
    kt::spin(50);
    auto pitch = rig.engine.actionsOf(dj::UI_pitch);
    ASSERT_EQ(pitch.size(), 1) << "the carried high part waits for what follows it";
    EXPECT_DOUBLE_EQ(pitch.first().value.number, 20640) << "80 of 127 as a 7-bit value";
    rig.backends.midi.sendShortBytes(kPort, 0xB0, 0x27, 0x40);
    ASSERT_TRUE(rig.run([&] { return rig.engine.actionsOf(dj::UI_pitch).size() == 2; }, kSecond));
    rig.backends.clock.runUntil([] { return false; }, 100'000);
    kt::spin(50);
    pitch = rig.engine.actionsOf(dj::UI_pitch);
    ASSERT_EQ(pitch.size(), 2);
    EXPECT_DOUBLE_EQ(pitch.at(1).value.number, 2.0 * (0x50 * 128 + 0x40)) << "then as a 14-bit value";

    // A pair that comes whole in one read is sent once.
    rig.engine.clear();
    rig.backends.clock.settle();
    rig.backends.midi.sendShortBytes(kPort, 0xB0, 0x07, 0x7F);
    rig.backends.midi.sendShortBytes(kPort, 0xB0, 0x27, 0x7F);
    ASSERT_TRUE(rig.run([&] { return !rig.engine.actionsOf(dj::UI_pitch).isEmpty(); }, kSecond));
    rig.backends.clock.runUntil([] { return false; }, 100'000);
    kt::spin(50);
    pitch = rig.engine.actionsOf(dj::UI_pitch);
    ASSERT_EQ(pitch.size(), 1);
    EXPECT_DOUBLE_EQ(pitch.first().value.number, 32766);
}

// A master controller: its messages on MIDI channels 10 to 12 are matched against the shared
// "Master" entries only, the others against its own; the master entries are those of the
// moment its input started.
TEST(ControllerEngine, MasterControllerSharesTheMasterEntries)
{
    ManagerRig rig;
    ct::writeFile(rig.backends.userMappingFolder() + QStringLiteral("/ctl.xml"), R"(<!DOCTYPE MidiML>
<midi name="Ctl">
 <master value="true"/>
 <midi-device>
  <control name="PAD"><input type="toggle" message="90 24 {value}"/></control>
  <control name="OWN10"><input type="toggle" message="99 24 {value}"/></control>
 </midi-device>
 <midi-map>
  <map name="PAD" action="chann=1  action=play"/>
  <map name="OWN10" action="chann=1  action=stop"/>
 </midi-map>
</midi>
)");
    ct::writeFile(rig.backends.userMappingFolder() + QStringLiteral("/master.xml"), R"(<!DOCTYPE MidiML>
<midi name="Master">
 <midi-device><control name="DRUM"><input type="toggle" message="99 24 {value}"/></control></midi-device>
 <midi-map><map name="DRUM" action="chann=2  action=play_pause"/></midi-map>
</midi>
)");
    rig.backends.midi.addPort(kPort);
    rig.backends.midi.setIdentityReply(kPort, ct::identityReply(0));
    ASSERT_EQ(ct::configureControllers({ct::portId(kPort)}), 2);
    rig.manager->Init();
    ASSERT_TRUE(rig.run([&] { return rig.connected(); }, kSecond));
    const auto press = [&](quint8 status) {
        rig.engine.clear();
        rig.backends.midi.sendShortBytes(kPort, status, 0x24, 0x7F);
        rig.run([&] { return rig.engine.actionsOf(dj::UI_midi_signal).size() == 1 && rig.engine.actions().size() > 1; },
                kSecond);
        rig.backends.clock.runUntil([] { return false; }, 50'000);
        kt::spin(30);
        QList<dj::UIActionEnum> fired;
        for (const auto& a : rig.engine.actions())
            if (a.action != dj::UI_midi_signal)
                fired << a.action;
        return fired;
    };
    EXPECT_EQ(press(0x99), QList<dj::UIActionEnum>{dj::UI_play_pause}) << "channel 10: the Master entries alone";
    EXPECT_EQ(press(0x90), QList<dj::UIActionEnum>{dj::UI_play});

    // The Master entries change while the input runs: it keeps those it started with.
    dj::global_settings.update([](dj::app_settings_values& v) {
        QList<dj::ConsoleAction>& shared = v.midi_actions[dj::master_console_id()];
        for (dj::ConsoleAction& a : shared)
            a.action = dj::UI_pause;
    });
    emit dj::global_settings.settings_changed(dj::SETTINGS_MIDI);
    EXPECT_EQ(press(0x99), QList<dj::UIActionEnum>{dj::UI_play_pause});
}

TEST(ControllerEngine, HotPlug)
{
    ManagerRig rig;
    ct::writeFile(rig.backends.userMappingFolder() + QStringLiteral("/ctl.xml"), kMapping);
    rig.configure({ct::portId(kPort)});
    rig.manager->Init();
    EXPECT_TRUE(rig.manager->inputThreadList().isEmpty());

    const qint64 window = qint64(dj::midi::MidiMonitorThread::kPeriodMs) * 1000;
    // Plugged in: found within a monitor period and its probe.
    rig.backends.midi.setIdentityReply(kPort, ct::identityReply(0), 2'000);
    rig.backends.clock.advance(123'000);
    const qint64 plugged = rig.backends.clock.nowMicros();
    rig.backends.midi.addPort(kPort);
    ASSERT_TRUE(rig.run([&] { return rig.connected(); }, 10 * kSecond));
    EXPECT_LE(rig.backends.clock.nowMicros() - plugged, window + 4 * kSecond);
    EXPECT_LE(rig.backends.clock.nowMicros() - plugged, window + 400'000) << "a device that answers at once";

    // Unplugged: gone within a monitor period (its input fails at once, too).
    const qint64 unplugged = rig.backends.clock.nowMicros();
    rig.backends.midi.removePort(kPort);
    ASSERT_TRUE(rig.run([&] { return rig.manager->inputThreadList().isEmpty(); }, 10 * kSecond));
    EXPECT_LE(rig.backends.clock.nowMicros() - unplugged, window);

    // Plugged back and, between two checks, out and in again: the names never changed, but the
    // broken input tells, and the controller is connected anew.
    rig.backends.midi.addPort(kPort);
    ASSERT_TRUE(rig.run([&] { return rig.connected(); }, 10 * kSecond));
    const int scans = rig.manager->scansCompleted();
    const int probes = [&] {
        int n = 0;
        for (const auto& w : rig.backends.midi.writes(kPort))
            n += w.sysex && w.bytes.startsWith(QByteArray::fromHex("F07E7F0601")) ? 1 : 0;
        return n;
    }();
    rig.backends.midi.removePort(kPort);
    rig.backends.midi.addPort(kPort);
    const qint64 replugged = rig.backends.clock.nowMicros();
    ASSERT_TRUE(rig.run([&] { return rig.manager->scansCompleted() > scans && rig.connected(); }, 10 * kSecond));
    EXPECT_LE(rig.backends.clock.nowMicros() - replugged, window + 400'000);
    int probesAfter = 0;
    for (const auto& w : rig.backends.midi.writes(kPort))
        probesAfter += w.sysex && w.bytes.startsWith(QByteArray::fromHex("F07E7F0601")) ? 1 : 0;
    EXPECT_EQ(probesAfter, probes + 1) << "the replugged device is asked again who it is";

    // Another device plugged in: every device is asked again who it is, and the controller is
    // connected anew.
    rig.backends.midi.addPort(QStringLiteral("Other"));
    ASSERT_TRUE(rig.run([&] { return rig.manager->enum_midi_device_names().size() == 2 && rig.connected(); }, 10 * kSecond));
    int probesLater = 0;
    for (const auto& w : rig.backends.midi.writes(kPort))
        probesLater += w.sysex && w.bytes.startsWith(QByteArray::fromHex("F07E7F0601")) ? 1 : 0;
    EXPECT_EQ(probesLater, probesAfter + 1);
    EXPECT_EQ(rig.manager->enum_midi_device_names().value(0).id.sysex, ct::identityReplyText(0));
}

TEST(ControllerEngine, StatusNotices)
{
    struct Case {
        const char* what;
        bool portPresent;
        int openResult;
        const char* notice;
    };
    const Case cases[] = {
        {"no device", false, dj::midi::MIDI_NO_ERROR, "MIDI input device not present"},
        {"a device held elsewhere", true, dj::midi::MIDI_HOST_ERROR, "MIDI input device is being used in another application"},
        {"a device in use", true, dj::midi::MIDI_NO_ERROR, nullptr},
    };
    for (const Case& c : cases) {
        ManagerRig rig;
        rig.configure({ct::portId(kPort)});
        if (c.portPresent)
            rig.backends.midi.addPort(kPort);
        rig.backends.midi.setOpenResult(kPort, c.openResult);
        rig.manager->Init();
        rig.backends.clock.runUntil([] { return false; }, 3'900'000);
        EXPECT_TRUE(rig.engine.actionsOf(dj::UI_midi_status).isEmpty()) << c.what;
        rig.backends.clock.runUntil([] { return false; }, 6 * kSecond);
        kt::waitFor([&] { return !c.notice || !rig.engine.actionsOf(dj::UI_midi_status).isEmpty(); }, 2000);
        const auto notices = rig.engine.actionsOf(dj::UI_midi_status);
        if (!c.notice) {
            EXPECT_TRUE(notices.isEmpty()) << c.what;
            continue;
        }
        ASSERT_EQ(notices.size(), 1) << c.what << ": said once";
        EXPECT_EQ(notices.first().value.text, QString::fromLatin1(c.notice)) << c.what;
        EXPECT_EQ(notices.first().channel, 0);
    }
}

TEST(ControllerEngine, ConfigurationChanges)
{
    ManagerRig rig;
    ct::writeFile(rig.backends.userMappingFolder() + QStringLiteral("/ctl.xml"), kMapping);
    rig.backends.midi.addPort(kPort);
    rig.backends.midi.addPort(QStringLiteral("Silent"));
    rig.backends.midi.setIdentityReply(kPort, ct::identityReply(0));
    rig.configure({ct::portId(kPort), ct::portId(QStringLiteral("Silent"))});
    rig.manager->Init();
    ASSERT_TRUE(rig.run([&] { return rig.manager->inputThreadList().size() == 2; }, kSecond));
    const QList<dj::midi::MidiDevice> devices = rig.manager->enum_midi_device_names();
    ASSERT_EQ(devices.size(), 2);
    EXPECT_TRUE(devices.at(1).id.sysex.isEmpty()) << "a silent device stores no identity";
    EXPECT_TRUE(rig.backends.midi.writes(QStringLiteral("Silent")).size() >= 1);

    // Taken out of the configuration: closed without exit messages. (Its output device took the
    // settings change first, as it was connected before the manager followed the settings, and
    // turned its LED off.)
    rig.backends.midi.clearWrites();
    dj::global_settings.update([](dj::app_settings_values& v) { v.midi_devices = {ct::portId(QStringLiteral("Silent"))}; });
    emit dj::global_settings.settings_changed(dj::SETTINGS_MIDI);
    EXPECT_EQ(rig.manager->inputThreadList().size(), 1);
    EXPECT_EQ(rig.written(), QList<QByteArray>{"900B00"});
    EXPECT_EQ(rig.backends.midi.openInputs(kPort), 0);
    EXPECT_EQ(rig.backends.midi.openOutputs(kPort), 0);

    // Put back: connected again without a new scan.
    const int scans = rig.manager->scansCompleted();
    dj::global_settings.update([](dj::app_settings_values& v) {
        v.midi_devices = {ct::portId(kPort), ct::portId(QStringLiteral("Silent"))};
    });
    emit dj::global_settings.settings_changed(dj::SETTINGS_MIDI);
    ASSERT_TRUE(rig.run([&] { return rig.manager->inputThreadList().size() == 2; }, kSecond));
    EXPECT_EQ(rig.manager->scansCompleted(), scans);
    EXPECT_EQ(rig.manager->outputDeviceList().size(), 2) << "one output each, never a second one";
}

// A HID controller's own input thread and output device, started as the manager starts a
// controller's (the manager itself finds controllers only through MIDI ports).
struct HidSide {
    ManagerRig& rig;
    dj::console_id id;
    dj::midi::MidiInputThread thread;
    std::unique_ptr<dj::midi::MidiOutputDevice> output;

    HidSide(ManagerRig& r, const dj::console_id& i) : rig(r), id(i), thread(i, nullptr)
    {
        QObject::connect(&thread, &dj::midi::MidiInputThread::send_midi_action, &rig.engine,
                         &ct::EngineStandIn::received_ui_action);
        rig.backends.clock.threadStarting();
        thread.start();
        output = std::make_unique<dj::midi::MidiOutputDevice>(id, nullptr, QStringList(), QStringList(), false);
    }
    ~HidSide()
    {
        output.reset();
        thread.stop();
    }
    bool reading()
    {
        return rig.run([&] { return dj::midi::MidiController::hidDeviceProvider().users(id) == 2; }, kSecond);
    }
};

TEST(ControllerEngine, HidController)
{
    ManagerRig rig;
    const dj::console_id id = rig.plugPadHid();
    ct::writeFile(rig.backends.userMappingFolder() + QStringLiteral("/pad.xml"), R"(<!DOCTYPE MidiML>
<midi vid="1234" pid="5678" hid="1">
 <midi-device>
  <control name="BTN"><input type="toggle" rid="1" report-length="5" bit-offset="8" message-length="1" max="1"/></control>
  <control name="FADER"><input type="interval" rid="1" report-length="5" bit-offset="16" message-length="16" max="ffff"/></control>
  <control name="JOG"><input type="interval" incremental="yes" rid="1" report-length="5" bit-offset="32" message-length="8" min="0" max="ff"/></control>
  <control name="LED"><output type="toggle" rid="2" report-length="2" bit-offset="8" message-length="1"/></control>
 </midi-device>
 <midi-map>
  <map name="BTN" action="chann=1  action=play_pause"/>
  <map name="FADER" action="chann=1  action=level"/>
  <map name="JOG" action="chann=1  action=scratch"/>
  <map name="LED" action="chann=1  action=play"/>
 </midi-map>
</midi>
)");
    rig.configure({id});
    rig.manager->Init();
    rig.backends.clock.runUntil([] { return false; }, kSecond);
    EXPECT_TRUE(rig.manager->inputThreadList().isEmpty()) << "no MIDI port names the HID controller";
    EXPECT_TRUE(rig.manager->outputDeviceList().isEmpty());
    EXPECT_EQ(rig.backends.hid.openHandles(0x1234, 0x5678), 0);

    HidSide side(rig, id);
    ASSERT_TRUE(side.reading()) << "input and output share one handle";
    EXPECT_EQ(rig.backends.hid.openHandles(0x1234, 0x5678), 1);
    EXPECT_TRUE(rig.backends.hid.nonBlocking(0x1234, 0x5678));
    EXPECT_TRUE(rig.backends.hid.writtenReports(0x1234, 0x5678).isEmpty())
        << "the first table build has no report buffers to send into";

    // Button down, the fader at half way (a 16-bit field), the jog at 0.
    rig.backends.hid.queueReport(0x1234, 0x5678, QByteArray::fromHex("0101008000"));
    ASSERT_TRUE(rig.run([&] { return !rig.engine.actionsOf(dj::UI_level).isEmpty()
                                  && !rig.engine.actionsOf(dj::UI_play_pause).isEmpty(); }, kSecond));
    EXPECT_DOUBLE_EQ(rig.engine.actionsOf(dj::UI_level).first().value.number, 16383);
    EXPECT_TRUE(rig.engine.actionsOf(dj::UI_scratch).isEmpty()) << "an encoder's first report is no movement";
    EXPECT_TRUE(rig.engine.actionsOf(dj::UI_midi_signal).isEmpty()) << "HID input sends no MIDI activity";

    // The jog wraps from 0 back to FF: one step down. The button's release changes nothing.
    rig.backends.hid.queueReport(0x1234, 0x5678, QByteArray::fromHex("01000080FF"));
    ASSERT_TRUE(rig.run([&] { return !rig.engine.actionsOf(dj::UI_scratch).isEmpty(); }, kSecond));
    const auto jog = rig.engine.actionsOf(dj::UI_scratch).first().value;
    EXPECT_EQ(jog.kind, dj::VALUE_decrement);
    EXPECT_DOUBLE_EQ(jog.number, 32766.0 / 128);
    EXPECT_EQ(rig.engine.actionsOf(dj::UI_level).size(), 1) << "an unchanged field sends nothing";

    rig.backends.hid.clearWrites();
    side.output->received_audio_property_changed(dj::AUDIO_play, 1, QVariant());
    EXPECT_EQ(rig.backends.hid.writtenReports(0x1234, 0x5678), QList<QByteArray>{QByteArray::fromHex("0201")});

    side.output->DisconnectConsole();
    EXPECT_EQ(rig.backends.hid.writtenReports(0x1234, 0x5678).last(), QByteArray::fromHex("0200")) << "LED off at exit";
    side.output.reset();
    side.thread.stop();
    EXPECT_EQ(rig.backends.hid.openHandles(0x1234, 0x5678), 0);
}

// The level meter LEDs of a mapping, driven by the engine's meter reports as the manager
// relays them: deck 1's meter reads deck 1's left output, deck 2's meter deck 2's right one,
// each sample counts a quarter, and every LED entry pushes its deck's sample into the history
// of four before it compares (so within one signal the later LEDs of a meter see more of the
// new level than the first ones); the lower bound is excluded, the upper one included.
TEST(ControllerEngine, LevelMeterLedsFollowTheEnginesMeterReports)
{
    ManagerRig rig;
    QByteArray controls, maps;
    // Deck 1: a LED for 0.5 to 1 and one for 0 to 0.1; deck 2: six LEDs for 0.5 to 1.
    const struct {
        int note, channel;
        const char* range;
    } leds[] = {{0x40, 1, "0.5-1"}, {0x41, 1, "0-0.1"}, {0x30, 2, "0.5-1"}, {0x31, 2, "0.5-1"}, {0x32, 2, "0.5-1"},
                {0x33, 2, "0.5-1"}, {0x34, 2, "0.5-1"}, {0x35, 2, "0.5-1"}};
    for (const auto& l : leds) {
        const QByteArray name = "LED" + QByteArray::number(l.note, 16);
        controls += "  <control name=\"" + name + "\"><output type=\"toggle\" message=\"90 "
                    + QByteArray::number(l.note, 16) + " {value}\"/></control>\n";
        maps += "  <map name=\"" + name + "\" action=\"chann=" + QByteArray::number(l.channel)
                + "  action=level value=&quot;range:" + l.range + "&quot;\"/>\n";
    }
    ct::writeFile(rig.backends.userMappingFolder() + QStringLiteral("/ctl.xml"),
                  "<!DOCTYPE MidiML>\n<midi name=\"Ctl\" map-name=\"Meters\">\n <midi-device>\n" + controls
                      + " </midi-device>\n <midi-map>\n" + maps + " </midi-map>\n</midi>\n");
    rig.backends.midi.addPort(kPort);
    rig.backends.midi.setIdentityReply(kPort, ct::identityReply(0), 1'000);
    rig.configure({ct::portId(kPort)});
    rig.manager->Init();
    ASSERT_TRUE(rig.run([&] { return rig.connected(); }, kSecond));
    ASSERT_EQ(rig.manager->outputDeviceList().first()->levelOutputs().size(), 8);

    // The state of every LED from all that was written to the port.
    const auto lit = [&] {
        QMap<int, int> last;
        for (const auto& w : rig.backends.midi.writes(kPort))
            if (!w.sysex && (w.message & 0xF0) == 0x90)
                last[int((w.message >> 8) & 0xFF)] = int((w.message >> 16) & 0xFF);
        QList<int> on;
        for (auto it = last.cbegin(); it != last.cend(); ++it)
            if (it.value() == 127)
                on << it.key();
        return on;
    };
    const auto report = [&](float left1, float right1, float left2, float right2) {
        dj::VisualsSource v;
        v.v[3] = left1;
        v.v[5] = right1;
        v.v[4] = left2;
        v.v[6] = right2;
        rig.manager->receive_audio_visuals_changed(dj::AUDIO_visuals, 0, QVariant::fromValue(v));
        QCoreApplication::processEvents();
        return lit();
    };

    // Loud on the channels the meters do not read: nothing lights; silence lights no LED
    // whose lower bound is 0.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(report(0, 5, 5, 0), QList<int>{}) << "deck 1's right and deck 2's left";
    // 0.8 from silence: deck 1 pushes two samples a signal, its first LED sees 0.2, its second
    // 0.4; deck 2's LEDs see 0.2, 0.4, 0.6 and then 0.8: all but the first two lit.
    EXPECT_EQ(report(0.8f, 0, 0, 0.8f), (QList<int>{0x32, 0x33, 0x34, 0x35}));
    // The next signal: deck 1's history holds 0.8 four times, deck 2's too.
    EXPECT_EQ(report(0.8f, 0, 0, 0.8f), (QList<int>{0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x40}));
    // Back to silence: the first LED of each meter still sees three samples of the last
    // signal (0.6), the later ones less.
    EXPECT_EQ(report(0, 0, 0, 0), (QList<int>{0x30, 0x40}));
    EXPECT_EQ(report(0, 0, 0, 0), QList<int>{});
    // Far beyond full scale: one sample alone makes a mean held to 1.0, which the upper
    // bounds include.
    EXPECT_EQ(report(5, 0, 0, 5), (QList<int>{0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x40}));
}

// A mapping file that asks for reports hidraw cannot carry is refused and gives the controller
// no entries; an entry held in the settings with such a length (as an editor might make one)
// gets a report no longer than hidraw carries.
TEST(ControllerEngine, HidReportsAreHeldToWhatHidrawCarries)
{
    ManagerRig rig;
    const dj::console_id id = rig.plugPadHid();
    ct::writeFile(rig.backends.userMappingFolder() + QStringLiteral("/pad.xml"), R"(<!DOCTYPE MidiML>
<midi vid="1234" pid="5678" hid="1">
 <midi-device>
  <control name="LED1"><output type="toggle" rid="2" report-length="400000000" bit-offset="8" message-length="1"/></control>
  <control name="LED2"><output type="toggle" rid="3" report-length="400000000" bit-offset="8" message-length="1"/></control>
 </midi-device>
 <midi-map>
  <map name="LED1" action="chann=1  action=play"/>
  <map name="LED2" action="chann=1  action=pause"/>
 </midi-map>
</midi>
)");
    EXPECT_EQ(ct::configureControllers({id}), 0) << "the mapping is refused";
    dj::midi::MidiOutputDevice output(id, nullptr, QStringList(), QStringList(), false);
    ASSERT_TRUE(output.isOpened());
    EXPECT_TRUE(output.outputActions().isEmpty());

    dj::ConsoleControl led;
    led.name = QStringLiteral("LED");
    dj::OutputConsoleMessage out;
    out.hid_field.setReportID(2);
    out.hid_field.setReportLength(400'000'000);
    out.hid_field.setBitOffeset(8);
    out.hid_field.setBitLength(1);
    led.outputs << out;
    dj::global_settings.update(
        [&](dj::app_settings_values& v) { v.midi_actions[id] = {ct::entryFor(led, dj::UI_play, 1)}; });
    emit dj::global_settings.settings_changed(dj::SETTINGS_MIDI);
    rig.backends.hid.clearWrites();
    output.received_audio_property_changed(dj::AUDIO_play, 1, QVariant());
    const QList<QByteArray> written = rig.backends.hid.writtenReports(0x1234, 0x5678);
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written.first().size(), dj::kMaxHidReportBytes);
    EXPECT_EQ(written.first().left(2), QByteArray::fromHex("0201"));
}

// The log lines that say input was lost, caught while the object lives.
class LostInputLog {
public:
    LostInputLog()
    {
        s_self = this;
        m_previous = qInstallMessageHandler(&LostInputLog::handle);
    }
    ~LostInputLog()
    {
        qInstallMessageHandler(m_previous);
        s_self = nullptr;
    }
    int lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (text.contains(QLatin1String("messages were lost"))) {
            QMutexLocker lock(&s_self->m_mutex);
            ++s_self->m_lines;
        }
        s_self->m_previous(type, context, text);
    }
    static inline LostInputLog* s_self = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    int m_lines = 0;
};

// More messages at once than the input holds (a controller answering the refresh with its
// whole state), a broken message: what was lost is said once in the log, and the same input
// reads on, with no new look at the devices. A lost port ends the input; the controller is
// connected anew as soon as it is seen, and again after a second loss.
TEST(ControllerEngine, LostInputIsSaidOnceAndOnlyALostPortEndsTheInput)
{
    ManagerRig rig;
    LostInputLog log;
    ct::writeFile(rig.backends.userMappingFolder() + QStringLiteral("/ctl.xml"), kMapping);
    rig.backends.midi.addPort(kPort);
    rig.backends.midi.setIdentityReply(kPort, ct::identityReply(0), 1'000);
    rig.configure({ct::portId(kPort)});
    rig.manager->Init();
    ASSERT_TRUE(rig.run([&] { return rig.connected(); }, kSecond));
    const int scans = rig.manager->scansCompleted();
    const dj::midi::MidiInputThread* thread = rig.manager->inputThreadList().first().thread;
    const auto faderMoves = [&](quint8 value) {
        rig.engine.clear();
        rig.backends.midi.sendShortBytes(kPort, 0xB0, 0x07, value);
        return rig.run([&] { return !rig.engine.actionsOf(dj::UI_crossfader).isEmpty(); }, kSecond);
    };

    for (int burst = 0; burst < 2; ++burst) {
        SCOPED_TRACE(burst);
        // The input thread waits in its pause while the whole burst comes in.
        rig.backends.clock.settle();
        rig.engine.clear();
        for (int i = 0; i < 150; ++i)
            rig.backends.midi.sendShortBytes(kPort, 0xB0, 0x08, quint8(i & 0x7F));
        rig.backends.clock.runUntil([] { return false; }, 20'000);
        EXPECT_TRUE(rig.engine.actionsOf(dj::UI_gain).isEmpty()) << "the burst was lost";
        ASSERT_TRUE(faderMoves(quint8(0x20 + burst)));
    }
    rig.backends.midi.failReads(kPort, dj::midi::MIDI_BAD_DATA, 3);
    ASSERT_TRUE(faderMoves(0x30));
    EXPECT_EQ(rig.manager->scansCompleted(), scans) << "lost data is no change of the devices";
    ASSERT_EQ(rig.manager->inputThreadList().size(), 1);
    EXPECT_EQ(rig.manager->inputThreadList().first().thread, thread) << "the same input reads on";
    EXPECT_EQ(rig.backends.midi.openInputs(kPort), 1);
    EXPECT_EQ(log.lines(), 1);

    // The port is lost (it stays listed): the input ends and the controller is connected anew.
    for (int loss = 0; loss < 2; ++loss) {
        SCOPED_TRACE(loss);
        const int before = rig.manager->scansCompleted();
        rig.backends.midi.failReads(kPort, dj::midi::MIDI_HOST_ERROR);
        ASSERT_TRUE(rig.run([&] {
            const auto threads = rig.manager->inputThreadList();
            return rig.manager->scansCompleted() > before && rig.connected() && threads.first().thread->isRunning()
                && !threads.first().thread->inputFailed();
        }, 4 * dj::midi::MidiController::kFailedRetryMs * 1000LL));
        ASSERT_TRUE(faderMoves(quint8(0x40 + loss)));
    }
}

// A HID read that fails with the device still there is lost input: said once, and the same
// input reads on; a device that went away ends the input.
TEST(ControllerEngine, FailedHidReadsReadOnAndALostHidDeviceEndsTheInput)
{
    ManagerRig rig;
    LostInputLog log;
    const dj::console_id id = rig.plugPadHid();
    ct::writeFile(rig.backends.userMappingFolder() + QStringLiteral("/pad.xml"), R"(<!DOCTYPE MidiML>
<midi vid="1234" pid="5678" hid="1">
 <midi-device>
  <control name="FADER"><input type="interval" rid="1" report-length="3" bit-offset="8" message-length="8" max="ff"/></control>
 </midi-device>
 <midi-map><map name="FADER" action="chann=1  action=level"/></midi-map>
</midi>
)");
    rig.configure({id});
    HidSide side(rig, id);
    ASSERT_TRUE(side.reading());
    quint8 level = 0x10;
    const auto faderMoves = [&] {
        rig.engine.clear();
        level += 0x10;
        rig.backends.hid.queueReport(0x1234, 0x5678, QByteArray::fromHex("01") + char(level) + char(0));
        return rig.run([&] { return !rig.engine.actionsOf(dj::UI_level).isEmpty(); }, kSecond);
    };
    ASSERT_TRUE(faderMoves());

    rig.backends.hid.failReads(0x1234, 0x5678, dj::midi::HID_READ_FAILED, 5);
    ASSERT_TRUE(faderMoves());
    rig.backends.hid.failReads(0x1234, 0x5678, dj::midi::HID_READ_FAILED, 2);
    ASSERT_TRUE(faderMoves());
    EXPECT_TRUE(side.thread.isRunning());
    EXPECT_EQ(log.lines(), 1);

    QList<dj::console_id> failed;
    QObject::connect(&side.thread, &dj::midi::MidiInputThread::input_failed, &side.thread,
                     [&](dj::console_id which) { failed << which; }, Qt::DirectConnection);
    rig.backends.hid.failReads(0x1234, 0x5678, dj::midi::HID_READ_DEVICE_LOST);
    ASSERT_TRUE(rig.run([&] { return side.thread.inputFailed() && side.thread.isFinished(); }, kSecond));
    EXPECT_EQ(failed.size(), 1);
    EXPECT_EQ(dj::midi::MidiController::hidDeviceProvider().users(id), 1) << "the input gave its handle back";
}

// The program's own backends give the engine the same results for the same events: PortMidi's
// overflow and broken-message codes are lost data, its host and stream errors the port lost;
// hidapi's interrupted wait is a failed read, its hang-up and a vanished node the device lost.
TEST(ControllerBackends, TheRealBackendsTellLostDataFromALostDevice)
{
    using dj::midi::InputFailure;
    using dj::midi::midiInputFailure;
    using dj::midi::PortMidiBackend;
    const struct {
        int portMidi;
        InputFailure failure;
    } codes[] = {
        {pmBufferOverflow, InputFailure::DataLost}, {pmBadData, InputFailure::DataLost},
        {pmBufferTooSmall, InputFailure::DataLost}, {pmHostError, InputFailure::DeviceLost},
        {pmBadPtr, InputFailure::DeviceLost},       {pmInvalidDeviceId, InputFailure::DeviceLost},
        {-12345, InputFailure::DeviceLost},
    };
    for (const auto& c : codes)
        EXPECT_EQ(midiInputFailure(PortMidiBackend::inputResult(c.portMidi)), c.failure) << c.portMidi;
    EXPECT_EQ(PortMidiBackend::inputResult(pmGotData), dj::midi::MIDI_GOT_DATA);
    EXPECT_EQ(PortMidiBackend::inputResult(37), 37) << "a count of events read";

    using dj::midi::HidApiBackend;
    const QString interrupted = QString::fromLocal8Bit(std::strerror(EINTR));
    const struct {
        int result;
        QString text;
        int expected;
    } reads[] = {
        {-1, QStringLiteral("hid_read_timeout: error while polling: ") + interrupted, dj::midi::HID_READ_FAILED},
        {-1, interrupted, dj::midi::HID_READ_FAILED},
        {-1, QString::fromLocal8Bit(std::strerror(ETIMEDOUT)), dj::midi::HID_READ_FAILED},
        {-1, QStringLiteral("Success"), dj::midi::HID_READ_DEVICE_LOST},
        {-1, QString(), dj::midi::HID_READ_DEVICE_LOST},
        {-1, QString::fromLocal8Bit(std::strerror(ENODEV)), dj::midi::HID_READ_DEVICE_LOST},
        {-1, QString::fromLocal8Bit(std::strerror(EIO)), dj::midi::HID_READ_DEVICE_LOST},
        {0, QString(), 0},
        {9, QString(), 9},
    };
    for (const auto& r : reads)
        EXPECT_EQ(HidApiBackend::readResult(r.result, r.text), r.expected) << r.text.toStdString();
}

} // namespace
