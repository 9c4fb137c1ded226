// The whole device-change road on the null device: the sound layer's watcher notices an
// unplug or a replug, the application's settle wait turns a burst of notices into one,
// and the engine pauses on the loss and asks for the settings again on the return.

#include "engine_support.h"

#include "shell/QtGenericApplication.h"
#include "shell/DeviceListSettler.h"
#include "shell/sound_hooks.h"
#include "sound/core/sound.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <atomic>

using namespace enginetest;

namespace {

int countErrors(EngineRig& rig, const QString& start)
{
    return fromEngine([&] {
        int n = 0;
        for (const ErrorReport& e : rig.errors)
            n += e.text.startsWith(start);
        return n;
    });
}

} // namespace

TEST(DeviceChangeRoad, ABurstOfChangesReachesTheEngineOnceAfterTheSettle)
{
    EngineRig rig;
    ASSERT_TRUE(rig.load(1, rig.sineFile(10)));
    onEngine([&] { rig.deck(1)->play(); });

    dj::main::installSoundHooks();
    dj::main::DeviceListSettler settler(QtGenericApplication::kSettleMs);
    settler.followEmiter();
    std::atomic<int> notices{0};
    std::atomic<qint64> arrivedMs{0};
    QElapsedTimer clock;
    clock.start();
    // As the application object does: the settled notice reaches the engine's slot, in
    // the engine's thread.
    QObject::connect(&settler, &dj::main::DeviceListSettler::deviceTreeChanged, rig.engine, [&] {
        arrivedMs = clock.elapsed();
        ++notices;
        rig.engine->received_WMDeviceChange();
    });

    // Unplugged, back for a moment, and gone again: one change for the engine.
    snd::setNullPresent(false);
    snd::setNullPresent(true);
    snd::setNullPresent(false);
    const qint64 lastChange = clock.elapsed();
    ASSERT_TRUE(waitFor([&] { return notices.load() > 0; }, 20000));
    EXPECT_GE(arrivedMs.load() - lastChange, QtGenericApplication::kSettleMs - 50);
    waitFor([] { return false; }, 300);
    EXPECT_EQ(notices.load(), 1);
    EXPECT_EQ(countErrors(rig, QStringLiteral("Output device disconnected")), 1);
    EXPECT_FALSE(fromEngine([&] { return rig.deck(1)->isPlaying(); }));
    EXPECT_FALSE(fromEngine([&] { return rig.engine->outputPresent(); }));

    // The device comes back: the engine tells the user and asks for the settings again.
    snd::setNullPresent(true);
    ASSERT_TRUE(waitFor([&] { return notices.load() > 1; }, 20000));
    EXPECT_EQ(notices.load(), 2);
    EXPECT_EQ(countErrors(rig, QStringLiteral("Output device reconnected")), 1);
    EXPECT_EQ(fromEngine([&] { return rig.overrides; }), 1);

    QObject::disconnect(&settler, nullptr, rig.engine, nullptr);
    dj::main::removeSoundHooks();
}
