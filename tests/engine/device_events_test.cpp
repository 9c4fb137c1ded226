// Device changes come from the system's device events, not from polling: a burst of
// sound-subsystem events (as one card's arrival brings) on the layer's watched descriptor
// reaches the engine's device check once, after the settle wait, through the same road
// as udev's events.

#include "engine_support.h"

#include "shell/DeviceListSettler.h"
#include "shell/QtGenericApplication.h"
#include "shell/sound_hooks.h"
#include "sound/core/sound.h"

#include <gtest/gtest.h>

#include <atomic>

#include <unistd.h>

using namespace enginetest;

namespace {

// The layer again, watching a pipe in place of the udev monitor.
struct WatchedPipe {
    int fds[2] = {-1, -1};
    WatchedPipe()
    {
        EXPECT_EQ(::pipe(fds), 0);
        snd::shutdown();
        snd::InitOptions options;
        options.nullOnly = true;
        options.nullPaced = false;
        options.nullChannels = 4;
        options.deviceEventFd = fds[0];
        EXPECT_TRUE(snd::init(options));
    }
    ~WatchedPipe()
    {
        snd::shutdown();
        ::close(fds[0]);
        ::close(fds[1]);
        snd::InitOptions options;
        options.nullOnly = true;
        options.nullPaced = false;
        options.nullChannels = 4;
        snd::init(options);
    }
    void event() { EXPECT_EQ(::write(fds[1], "e", 1), 1); }
};

TEST(DeviceEvents, ABurstOfSoundEventsReachesTheEnginesDeviceCheckOnce)
{
    WatchedPipe watched;
    EngineRig rig;
    dj::main::installSoundHooks();
    dj::main::DeviceListSettler settler(QtGenericApplication::kSettleMs);
    settler.followEmiter();
    std::atomic<int> settled{0};
    QObject::connect(&settler, &dj::main::DeviceListSettler::deviceTreeChanged, rig.engine, [&] {
        ++settled;
        rig.engine->received_WMDeviceChange();
    });
    const int before = rig.engine->deviceChecks();
    // Nothing happens at rest.
    waitFor([] { return false; }, 500);
    EXPECT_EQ(settled.load(), 0);

    for (int i = 0; i < 4; ++i)
        watched.event();
    ASSERT_TRUE(waitFor([&] { return rig.engine->deviceChecks() > before; }, 20000));
    waitFor([] { return false; }, QtGenericApplication::kSettleMs + 300);
    EXPECT_EQ(rig.engine->deviceChecks(), before + 1);
    EXPECT_EQ(settled.load(), 1);
    // The null output the engine plays on is still there.
    EXPECT_TRUE(fromEngine([&] { return rig.engine->outputPresent(); }));

    QObject::disconnect(&settler, nullptr, rig.engine, nullptr);
    dj::main::removeSoundHooks();
}

} // namespace
