// On a JACK server with the dummy driver: the audio page lists the server's device,
// applying it moves the engine there, and a deck plays on it. Skipped without jackd or
// when the sound layer does not see the server.

#include "engine_support.h"
#include "testkit/jack_device.h"
#include "testkit/jack_server.h"

#include "audio/AudioOutputs.h"
#include "audio/engine/OutputMixer.h"
#include "settings/settings_audio.h"
#include "sound/core/sound.h"

#include "app/settings_manager.h"

#include <QComboBox>
#include <QLabel>
#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

using namespace enginetest;
using dj::audio::AudioOutputs;

namespace {

// Before the test environment starts the sound layer: a private JACK server, and the
// real device list.
kt::JackServer* g_jack = nullptr;
const bool g_jackStarted = [] {
    qputenv("KELVRA_ENGINE_TEST_DEVICES", "1");
    g_jack = new kt::JackServer();
    return g_jack->up();
}();

int pageRowOf(dj::audio::settings_audio& page, const QString& id)
{
    for (int i = 0; i < page.deviceList()->count(); ++i) {
        const auto d = page.deviceList()->itemData(i).value<QSharedPointer<dj::audio::AudioDevice>>();
        if (d && d->id == id)
            return i;
    }
    return -1;
}

TEST(JackServer, PagePicksTheServerAndTheEnginePlaysOnIt)
{
    QString id;
    if (const std::string why = kt::jackUnavailable(g_jackStarted, id); !why.empty())
        GTEST_SKIP() << why;

    EngineRig rig;
    dj::audio::settings_audio page;
    QObject::connect(&page, &dj::audio::settings_audio::settings_audio_changed, rig.engine,
                     &dj::audio::BassControl::applyOutputsSettings);
    page.open_settings();
    // A real device is listed: the page does not speak of the null device.
    EXPECT_TRUE(page.deviceNote()->text().isEmpty());
    const int row = pageRowOf(page, id);
    ASSERT_GE(row, 0);
    page.deviceList()->setCurrentIndex(row);
    ASSERT_FALSE(page.elements().empty());
    EXPECT_EQ(page.elements()[0].device->id, id);
    page.apply_settings();
    rig.pump(300);
    onEngine([] {});
    ASSERT_FALSE(rig.engine->outputMixers().isEmpty());
    EXPECT_EQ(rig.engine->outputMixers()[0]->element().device->id, id);
    // The choice is stored by the device's identifier.
    const QString stored = dj::settings_manager::instance()->get_property(dj::SETTINGS_AUDIO,
                                                                          QStringLiteral("default-output"));
    EXPECT_EQ(stored.section(QLatin1Char(';'), 1, 1), id);

    ASSERT_TRUE(rig.load(1, rig.sineFile(10)));
    onEngine([&] { rig.deck(1)->play(); });
    double before = 0, after = 0;
    onEngine([&] { before = rig.deck(1)->getOriginalSecPosition(); });
    rig.pump(600);
    onEngine([&] { after = rig.deck(1)->getOriginalSecPosition(); });
    EXPECT_GT(after - before, 0.2);

    // A new page reads the stored choice back.
    dj::audio::settings_audio again;
    again.open_settings();
    const auto current = again.deviceList()->currentData().value<QSharedPointer<dj::audio::AudioDevice>>();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->id, id);
    dj::settings_manager::instance()->set_property(dj::SETTINGS_AUDIO, QStringLiteral("default-output"), QString());
    AudioOutputs::setConfigured({});
    dj::audio::AudioOutputs::setPreferredDevice(QString());
}

} // namespace
