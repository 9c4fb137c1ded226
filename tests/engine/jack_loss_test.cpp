// The JACK server stopped while a deck plays on it, through the program's own road: the
// sound layer finds the stream lost, the device-change notice settles and reaches the
// engine, which tells the user "Output device disconnected" and pauses; then the engine
// and the sound layer shut down within a few seconds instead of waiting on the dead server.

#include "engine_support.h"
#include "testkit/jack_device.h"
#include "testkit/jack_server.h"

#include "audio/AudioOutputs.h"
#include "audio/engine/OutputMixer.h"
#include "shell/DeviceListSettler.h"
#include "shell/QtGenericApplication.h"
#include "shell/sound_hooks.h"
#include "sound/core/sound.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <csignal>

using namespace enginetest;

namespace {

// Before the test environment starts the sound layer: a private JACK server, and the
// real device list.
kt::JackServer* g_jack = nullptr;
const bool g_jackStarted = [] {
    qputenv("KELVRA_ENGINE_TEST_DEVICES", "1");
    g_jack = new kt::JackServer();
    return g_jack->up();
}();

TEST(JackServerLoss, StoppedMidPlayTheUserIsToldAndQuitDoesNotWait)
{
    QString id;
    if (const std::string why = kt::jackUnavailable(g_jackStarted, id); !why.empty())
        GTEST_SKIP() << why;
    dj::audio::AudioOutputs::setPreferredDevice(id);

    auto rig = std::make_unique<EngineRig>();
    ASSERT_FALSE(fromEngine([&] { return rig->engine->outputMixers().isEmpty(); }));
    ASSERT_EQ(fromEngine([&] { return rig->engine->outputMixers()[0]->element().device->id; }), id);
    dj::main::installSoundHooks();
    dj::main::DeviceListSettler settler(QtGenericApplication::kSettleMs);
    settler.followEmiter();
    QObject::connect(&settler, &dj::main::DeviceListSettler::deviceTreeChanged, rig->engine,
                     [&] { rig->engine->received_WMDeviceChange(); });

    ASSERT_TRUE(rig->load(1, rig->sineFile(30)));
    onEngine([&] { rig->deck(1)->play(); });
    const double start = fromEngine([&] { return rig->deck(1)->getOriginalSecPosition(); });
    ASSERT_TRUE(waitFor([&] { return fromEngine([&] { return rig->deck(1)->getOriginalSecPosition(); }) > start + 0.3; },
                        10000))
        << "the deck does not play on the server";

    g_jack->end(SIGTERM);
    auto disconnected = [&] {
        return fromEngine([&] {
            for (const ErrorReport& e : rig->errors)
                if (e.text.startsWith(QStringLiteral("Output device disconnected")))
                    return true;
            return false;
        });
    };
    EXPECT_TRUE(waitFor(disconnected, 20000)) << "no notice of the lost device";
    EXPECT_FALSE(fromEngine([&] { return rig->deck(1)->isPlaying(); }));
    EXPECT_FALSE(fromEngine([&] { return rig->engine->outputPresent(); }));

    // Quit: the engine closes its outputs, then the sound layer goes.
    QObject::disconnect(&settler, nullptr, rig->engine, nullptr);
    QElapsedTimer quit;
    quit.start();
    rig.reset();
    dj::main::removeSoundHooks();
    snd::shutdown();
    EXPECT_LT(quit.elapsed(), 8000) << "the shutdown waited on the dead server";
    dj::audio::AudioOutputs::setPreferredDevice(QString());
}

} // namespace
