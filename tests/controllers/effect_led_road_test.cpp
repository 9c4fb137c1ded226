// A controller's effect knob LEDs in the whole program, on the test backends: a knob moved on
// the skin, one turned on the controller and the next effect chosen on the skin each reach the
// engine, whose report the LEDs show: an entry without a slot of its own takes the report's
// current effect index as its slot (counted from 1 when it is above 0 and below the number of
// effects), and shows that slot's effect.

#include "controllers_support.h"
#include "program_rig.h"

#include "app/bus/effect_reports.h"
#include "app/settings_manager.h"
#include "midi/MidiController.h"
#include "midi/MidiOutputDevice.h"
#include "settings/settings_hardware_control.h"
#include "view/button_view.h"
#include "view/slider_view.h"

#include <QCoreApplication>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

using dj::midi::MidiController;

const QString kPort = QStringLiteral("Ctl");
constexpr qint64 kSecond = 1'000'000;

// Parameters 1 to 3 of deck 1's current effect on CC 0x20 to 0x22; parameter 1 is also
// turned from CC 0x10.
const QByteArray kMapping = R"(<!DOCTYPE MidiML>
<midi name="Ctl" map-name="Effects">
 <midi-device>
  <control name="P1">
   <input type="interval" message="B0 10 {value}"/>
   <output type="interval" message="B0 20 {value}"/>
  </control>
  <control name="P2"><output type="interval" message="B0 21 {value}"/></control>
  <control name="P3"><output type="interval" message="B0 22 {value}"/></control>
 </midi-device>
 <midi-map>
  <map name="P1" action="chann=1  action=set_effect_param1 value=&quot;auto&quot;"/>
  <map name="P2" action="chann=1  action=set_effect_param2 value=&quot;auto&quot;"/>
  <map name="P3" action="chann=1  action=set_effect_param3 value=&quot;auto&quot;"/>
 </midi-map>
</midi>
)";

// The last value written to each CC number of the port.
QMap<int, int> lastControlValues(const dj::midi::FakeMidiBackend& midi)
{
    QMap<int, int> m;
    for (const auto& w : midi.writes(kPort))
        if (!w.sysex && (w.message & 0xF0) == 0xB0)
            m[int((w.message >> 8) & 0xFF)] = int((w.message >> 16) & 0xFF);
    return m;
}

struct Road {
    ct::BackendRig backends;
    std::unique_ptr<rig::Program> program;

    Road()
    {
        backends.midi.addPort(kPort);
        backends.midi.setIdentityReply(kPort, ct::identityReply(0), 1'000);
        ct::writeFile(backends.userMappingFolder() + QStringLiteral("/ctl.xml"), kMapping);
        dj::settings_manager::instance()->set_property(
            dj::SETTINGS_MIDI, QStringLiteral("midi-devices"),
            dj::settings_hardware_control::encodeSetting(ct::portId(kPort).toString() + QLatin1Char(';')));
        program = std::make_unique<rig::Program>();
    }
    bool connected() const
    {
        auto* m = MidiController::getInstance();
        return m->outputDeviceList().size() == 1 && m->inputThreadList().size() == 1
            && backends.midi.openInputs(kPort) == 1;
    }
    bool run(const std::function<bool()>& done, qint64 micros = 2 * kSecond)
    {
        return backends.clock.runUntil(done, micros) || kt::waitFor(done, 3000);
    }
    int effectReports() const
    {
        int n = 0;
        for (const auto& r : program->reports)
            n += r == qMakePair(dj::AUDIO_effects, 1) ? 1 : 0;
        return n;
    }
    // Deck 1's last effect report, as the window received it.
    dj::AUDIOEffectBankReport lastReport() const
    {
        for (qsizetype i = program->reports.size() - 1; i >= 0; --i)
            if (program->reports.at(i) == qMakePair(dj::AUDIO_effects, 1))
                return program->payloads.at(i).value<dj::AUDIOEffectBankReport>();
        return {};
    }
    // Waits until the engine has stopped reporting (the effect list filled at start-up).
    void quiet()
    {
        for (int round = 0; round < 40; ++round) {
            const qsizetype n = program->reports.size();
            kt::spin(250);
            backends.clock.settle();
            if (program->reports.size() == n)
                return;
        }
    }
    // A knob turned by the mouse: pressed on its centre, moved up (or down) and let go.
    void turn(QWidget* knob, int pixelsUp)
    {
        const QPoint centre = knob->rect().center();
        QTest::mousePress(knob, Qt::LeftButton, Qt::NoModifier, centre);
        for (int i = 1; i <= 8; ++i)
            QTest::mouseMove(knob, centre - QPoint(0, pixelsUp * i / 8), 5);
        QTest::mouseRelease(knob, Qt::LeftButton, Qt::NoModifier, centre - QPoint(0, pixelsUp));
        QCoreApplication::processEvents();
    }
    // Waits for a new effect report of deck 1 and for the controller to have taken it.
    bool newReport(int before)
    {
        if (!run([&] { return effectReports() > before; }))
            return false;
        backends.clock.settle();
        QCoreApplication::processEvents();
        return true;
    }
};

int ledOf(double ui)
{
    return dj::midi::MIDIValueFromUIValue(ui);
}

TEST(EffectKnobLeds, ShowTheParametersTheEngineReportsAndTheSkinShows)
{
    Road road;
    ASSERT_TRUE(road.program->started());
    ASSERT_TRUE(road.run([&] { return road.connected(); }, 10 * kSecond));
    dj::view::slider_view* amount = road.program->slider(dj::UI_set_effect_param3, 1);
    ASSERT_NE(amount, nullptr) << "the default skin's AMOUNT knob of deck 1";
    road.quiet();

    const auto check = [&](const char* what) {
        const dj::AUDIOEffectBankReport report = road.lastReport();
        const int m = report.current;
        ASSERT_GE(m, 0) << what;
        ASSERT_LT(m, report.effects.size()) << what;
        const int slot = (m != 0 && m < report.effects.size()) ? m - 1 : m;
        ASSERT_LT(slot, report.slotList.size()) << what;
        const int shown = report.slotList.at(slot);
        ASSERT_GE(shown, 0) << what;
        ASSERT_LT(shown, report.effects.size()) << what;
        const auto& params = report.effects.at(shown).params;
        const QMap<int, int> led = lastControlValues(road.backends.midi);
        for (int p = 0; p < 3; ++p)
            EXPECT_EQ(led.value(0x20 + p, 0), ledOf(params[size_t(p)].uiValue)) << what << ": parameter " << p + 1;
    };

    // The skin's knob moved by the mouse.
    int before = road.effectReports();
    road.turn(amount, 30);
    ASSERT_TRUE(road.newReport(before));
    check("knob on the skin");

    // The controller's own knob for parameter 1.
    before = road.effectReports();
    road.backends.midi.sendShortBytes(kPort, 0xB0, 0x10, 0x30);
    ASSERT_TRUE(road.newReport(before));
    check("knob on the controller");

    // The next effect: the LEDs follow the report.
    const QList<dj::view::button_view*> next = road.program->buttons(dj::UI_browse_effect, 1);
    ASSERT_FALSE(next.isEmpty());
    for (int i = 0; i < 2; ++i) {
        before = road.effectReports();
        road.program->click(next.last());
        ASSERT_TRUE(road.newReport(before));
        before = road.effectReports();
        road.turn(amount, i == 0 ? -10 : 20);
        ASSERT_TRUE(road.newReport(before));
        check("another effect");
    }
}

} // namespace
