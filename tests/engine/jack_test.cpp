// On a JACK server with the dummy driver: the audio page lists the server's device,
// applying it moves the engine there, and a deck plays on it. Skipped without jackd or
// when the sound layer does not see the server.

#include "engine_support.h"

#include "audio/AudioOutputs.h"
#include "audio/engine/OutputMixer.h"
#include "settings/settings_audio.h"
#include "sound/core/sound.h"

#include "app/settings_manager.h"

#include <QComboBox>
#include <QLabel>
#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/prctl.h>

using namespace enginetest;
using dj::audio::AudioOutputs;

namespace {

// Before the test environment starts the sound layer: a private JACK server, and the
// real device list.
struct JackServer {
    QProcess process;
    bool started = false;
    JackServer()
    {
        const QString jackd = QStandardPaths::findExecutable(QStringLiteral("jackd"));
        if (jackd.isEmpty())
            return;
        const QByteArray name = "kelvra-engine-test-" + QByteArray::number(QCoreApplication::applicationPid());
        qputenv("JACK_DEFAULT_SERVER", name);
        qputenv("JACK_NO_AUDIO_RESERVATION", "1");
        qputenv("KELVRA_ENGINE_TEST_DEVICES", "1");
        // The server ends with this program, however it ends.
        process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        process.start(jackd, {QStringLiteral("-n"), QString::fromLatin1(name), QStringLiteral("-d"),
                              QStringLiteral("dummy"), QStringLiteral("-r"), QStringLiteral("44100"),
                              QStringLiteral("-p"), QStringLiteral("256")});
        started = process.waitForStarted(3000);
        if (started)
            QThread::msleep(1500); // the server registers itself
    }
    ~JackServer()
    {
        if (started) {
            process.terminate();
            if (!process.waitForFinished(3000))
                process.kill();
        }
    }
};
JackServer* g_jack = nullptr;
const bool g_jackStarted = [] {
    g_jack = new JackServer();
    return g_jack->started;
}();

int jackDevice()
{
    const int count = snd::outputDeviceCount();
    for (int i = 1; i <= count; ++i) {
        snd::DeviceInfo info;
        if (snd::outputDeviceInfo(i, info)
            && (QString::fromStdString(info.id).contains(QStringLiteral("jack"), Qt::CaseInsensitive)
                || QString::fromStdString(info.name).contains(QStringLiteral("jack"), Qt::CaseInsensitive)))
            return i;
    }
    return -1;
}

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
    if (!g_jackStarted)
        GTEST_SKIP() << "jackd is not available";
    const int index = jackDevice();
    if (index <= 0)
        GTEST_SKIP() << "the sound layer lists no JACK device";
    snd::DeviceInfo info;
    ASSERT_TRUE(snd::outputDeviceInfo(index, info));
    const QString id = QString::fromStdString(info.id);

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
