// The settings window's Ok while a deck plays a groove on a JACK server with its dummy
// driver (four playback ports: Master on 1 and 2, Headphones on 3 and 4), with the account
// page and the pages the engine hears from (audio, mixer) wired as the program wires them,
// on a display without a session bus, as on a machine set up only for a sound server.
//
// What could stall the program's sound is checked as it is, not by the clock: an Ok starts
// no child process (a fork copies the whole program's memory map, and every thread of it,
// the sound server's client among them, waits meanwhile), no block of the device was kept
// back by a control call, and the device and its outputs stay as they were unless the
// audio page changed the outputs; the ports play on without a gap. With the server at
// real-time priority, the Oks are not each followed by a render call longer than its block
// or an xrun the server counted (as each Ok was when it started a child process). An
// output moved on the same card is opened again on its new channel.

#include "engine_support.h"
#include "testkit/audio_fixtures.h"
#include "testkit/audio_measure.h"
#include "testkit/jack_capture.h"
#include "testkit/jack_device.h"
#include "testkit/jack_server.h"
#include "testkit/realtime_thread.h"

#include "app/settings_manager.h"
#include "audio/AudioOutputs.h"
#include "audio/engine/OutputMixer.h"
#include "settings/AudioElementWidget.h"
#include "settings/settings_audio.h"
#include "settings/settings_connect.h"
#include "settings/settings_mixer_ui.h"
#include "settings/settings_window.h"
#include "shell/settings_engine_links.h"
#include "sound/core/sound.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <functional>

using namespace enginetest;
using namespace kt::measure;
using dj::audio::AudioOutputs;

namespace {

std::atomic<int> g_forks{0};
kt::JackServer* g_jack = nullptr;
// Before the test environment starts the sound layer: the real device list, no session
// bus (with a display named, as on a desktop, where a session bus would be started for the
// display), every fork of the process counted, and a private JACK server with four ports.
const bool g_jackStarted = [] {
    qputenv("KELVRA_ENGINE_TEST_DEVICES", "1");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DISPLAY", ":4242");
    pthread_atfork([] { g_forks.fetch_add(1); }, nullptr, nullptr);
    g_jack = new kt::JackServer(4);
    return g_jack->up();
}();

// What the ports carried across one Ok, and what the Ok did.
struct OkResult {
    int forks = 0;
    int64_t xruns = 0, lateBlocks = 0, heldBlocks = 0;
    std::vector<float> master, phones;
};

class SettingsOkOnJack : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string why = kt::jackUnavailable(g_jackStarted, deviceId); !why.empty())
            GTEST_SKIP() << why;
        rig = std::make_unique<EngineRig>();
        track = QDir(dir.path()).filePath(QStringLiteral("groove.wav"));
        ASSERT_TRUE(kt::writeTestWav(track, grooveBars(30, 44100), 44100, 2, true));
        capture = std::make_unique<kt::JackCapture>(4);
        ASSERT_TRUE(capture->up());
        AudioOutputs::setPreferredDevice(deviceId);
        AudioOutputs::setConfigured({});
        onEngine([&] { rig->engine->applyOutputsSettings(); });
        ASSERT_EQ(rig->engine->outputMixers().size(), 2) << "Master and Headphones on the four ports";
        ASSERT_TRUE(waitFor([&] { return capture->follow(); }, 5000)) << "the engine's ports reach the server's";
        device = kt::jackOutputDevice();

        // The pages and their wiring as the program makes them.
        dj::settings_window::install();
        auto* store = dj::settings_manager::instance();
        connectPage = new dj::settings_connect(nullptr);
        audioPage = new dj::audio::settings_audio(nullptr);
        mixerPage = new dj::settings_mixer_ui(nullptr);
        store->register_settings_panel(dj::SETTINGS_AUDIO, audioPage);
        store->register_settings_panel(dj::SETTINGS_CONNECT, connectPage);
        store->register_settings_panel(dj::SETTINGS_MIXER, mixerPage);
        dj::main::linkSettingsToEngine(mixerPage, audioPage, rig->engine);
        ASSERT_TRUE(waitFor([&] { return connectPage->loaded(); }, 5000));

        ASSERT_TRUE(rig->load(1, track));
        onEngine([&] { rig->deck(1)->play(); });
        capture->start();
        ASSERT_TRUE(capture->waitFor(0.3)) << "the ports play";
    }
    void TearDown() override
    {
        if (auto* store = dj::settings_manager::exists() ? dj::settings_manager::instance() : nullptr) {
            store->hide_settings_window(false);
            for (auto c : {dj::SETTINGS_AUDIO, dj::SETTINGS_CONNECT, dj::SETTINGS_MIXER})
                store->unregister_settings_panel(c);
        }
        rig.reset();
        capture.reset();
        AudioOutputs::setConfigured({});
        AudioOutputs::setPreferredDevice(QString());
    }

    QList<snd::Handle> outputs() const
    {
        QList<snd::Handle> out;
        for (const auto* m : rig->engine->outputMixers())
            out << m->handle();
        return out;
    }
    snd::DeviceStatus status() const
    {
        snd::DeviceStatus st;
        EXPECT_TRUE(snd::outputDeviceStatus(device, st));
        return st;
    }

    // Opens the window, lets `change` work on its pages, presses Ok and listens until the
    // engine took what the pages sent it and a little longer.
    OkResult pressOk(const std::function<void()>& change)
    {
        auto* store = dj::settings_manager::instance();
        store->show_settings_window(true);
        auto* window = qobject_cast<dj::settings_window*>(store->window());
        EXPECT_TRUE(window && window->isVisible());
        if (!window)
            return {};
        change();
        const snd::DeviceStatus before = status();
        const int64_t xruns = capture->serverXruns();
        const int forks = g_forks.load();
        capture->start();
        QTest::mouseClick(window->okButton(), Qt::LeftButton);
        EXPECT_FALSE(window->isVisible());
        QCoreApplication::processEvents();
        onEngine([] {}); // the engine has taken what the pages sent it
        EXPECT_TRUE(capture->waitFor(0.5));
        OkResult r;
        r.forks = g_forks.load() - forks;
        r.xruns = capture->serverXruns() - xruns;
        const snd::DeviceStatus after = status();
        r.lateBlocks = after.lateBlocks - before.lateBlocks;
        r.heldBlocks = after.heldBlocks - before.heldBlocks;
        const std::vector<float> all = capture->take();
        r.master = pairOf(all, 4, 0);
        r.phones = pairOf(all, 4, 2);
        return r;
    }

    QString deviceId;
    int device = 0;
    QTemporaryDir dir;
    QString track;
    std::unique_ptr<EngineRig> rig;
    std::unique_ptr<kt::JackCapture> capture;
    dj::settings_connect* connectPage = nullptr;
    dj::audio::settings_audio* audioPage = nullptr;
    dj::settings_mixer_ui* mixerPage = nullptr;
};

// The mixer page changed (EQ type, crossfader curve, auto gain) and the other pages as they
// were, three times in a row.
TEST_F(SettingsOkOnJack, MixerChangesReachTheEngineAndThePortsPlayOnWithoutAGap)
{
    const bool realtime = g_jack->realtime() && kt::CallTimer().realtime();
    const char* curves[] = {"radioScratch", "radioHamster", "radioMix"};
    int cleanOks = 0;
    QString stalls;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(testing::Message() << "Ok " << round + 1);
        const QList<snd::Handle> before = outputs();
        const int values = rig->engine->mixerValuesReceived();
        const OkResult r = pressOk([&] {
            auto* eq = mixerPage->findChild<QComboBox*>(QStringLiteral("_eqTypeComboBox"));
            ASSERT_NE(eq, nullptr);
            eq->setCurrentIndex((eq->currentIndex() + 1) % 3);
            auto* curve = mixerPage->findChild<QRadioButton*>(QLatin1String(curves[round]));
            ASSERT_NE(curve, nullptr);
            curve->setChecked(true);
            auto* noAutogain = mixerPage->findChild<QRadioButton*>(QStringLiteral("radio_autogain_no"));
            auto* autogain = mixerPage->findChild<QRadioButton*>(QStringLiteral("radio_autogain_yes"));
            ASSERT_TRUE(noAutogain && autogain);
            (round % 2 ? autogain : noAutogain)->setChecked(true);
        });
        EXPECT_GT(rig->engine->mixerValuesReceived(), values) << "the mixer values reached the engine";
        EXPECT_EQ(r.forks, 0) << "a child process of the whole program stalls its sound while it is made";
        EXPECT_EQ(outputs(), before) << "no output was built again";
        EXPECT_EQ(r.heldBlocks, 0) << "a control call kept blocks back";
        EXPECT_LT(longestSilence(r.master), 8) << "a gap on the Master at frame " << longestSilenceAt(r.master);
        EXPECT_LT(longestSilence(r.phones), 8) << "a gap on the Headphones at frame " << longestSilenceAt(r.phones);
        EXPECT_GT(levelDb(r.master, 0), -40.0) << "the groove plays on";
        cleanOks += r.xruns == 0 && r.lateBlocks == 0 ? 1 : 0;
        stalls += QStringLiteral(" %1 xruns, %2 late blocks;").arg(r.xruns).arg(r.lateBlocks);
    }
    // A stall that the Ok causes comes at every Ok; a busy machine makes the server late now
    // and then, not in each of three short stretches.
    if (realtime) {
        EXPECT_GE(cleanOks, 1) << "every Ok stalled the sound:" << stalls.toStdString();
    }
}

// Headphones moved onto the Master's pair: the outputs are built again on the card, which
// stays open (its ports stay connected to the listener), and the groove comes back there.
TEST_F(SettingsOkOnJack, AnOutputMovedOnTheSameCardIsOpenedAgainOnItsChannel)
{
    const QList<snd::Handle> before = outputs();
    const OkResult r = pressOk([&] {
        bool moved = false;
        for (auto* row : audioPage->findChildren<dj::audio::AudioElementWidget*>())
            if (row->typeBox()->currentData().toInt() == int(dj::audio::Headphones)) {
                row->channelBox()->setCurrentIndex(0); // Outputs 1&2
                moved = true;
            }
        ASSERT_TRUE(moved);
    });
    EXPECT_EQ(r.forks, 0);
    EXPECT_NE(outputs(), before) << "the outputs were built again";
    ASSERT_EQ(rig->engine->outputMixers().size(), 2);
    for (const auto* m : rig->engine->outputMixers())
        EXPECT_EQ(m->element().channel, 0);
}

} // namespace
