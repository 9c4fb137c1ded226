// A sound server that goes away while the program plays on it: the layer reports the
// device lost (list change, stall, not present), and closing the device and shutting the
// layer down return within their bound instead of waiting on the dead server.

#include "core_support.h"
#include "testkit/jack_device.h"
#include "testkit/jack_server.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

#include <signal.h>

using namespace snd;
using namespace std::chrono_literals;

namespace {

void stallProc(Handle, Handle, int64_t data, void* user)
{
    static_cast<std::atomic<int64_t>*>(user)->store(data);
}

class ServerGoesAway : public ::testing::TestWithParam<int> {};

TEST_P(ServerGoesAway, MidPlayTheDeviceIsLostAndNothingWaitsOnTheServer)
{
    kt::JackServer jack;
    if (!jack.up())
        GTEST_SKIP() << "no JACK server could be started";
    ASSERT_TRUE(init(InitOptions{}));
    const int dev = kt::jackOutputDevice();
    if (!dev) {
        shutdown();
        GTEST_SKIP() << "PortAudio shows no JACK device";
    }
    DeviceInfo info;
    ASSERT_TRUE(outputDeviceInfo(dev, info));
    ASSERT_EQ(openOutputDevice(dev, 44100), OpenResult::Opened) << int(lastError());
    ct::SineState sine;
    const Handle source = createStream(44100, 2, ct::sineProc, &sine);
    const Handle mixer = createOutputMixer(dev, 2);
    ASSERT_TRUE(mixerAddSource(mixer, source));
    std::atomic<int64_t> stall{-1};
    ASSERT_NE(setSync(mixer, SyncType::Stall, 0, false, stallProc, &stall), 0u);
    std::atomic<int> listChanges{0};
    const int listener = addDeviceListener([&](DeviceEvent e, int) {
        if (e == DeviceEvent::ListChanged)
            ++listChanges;
    });
    ASSERT_TRUE(play(mixer));
    ASSERT_TRUE(ct::waitFor([&] { return channelPosition(mixer) > 44100 / 4; }, 10s)) << "the server does not play";
    EXPECT_TRUE(isOutputDevicePresent(info.id));

    jack.end(GetParam());
    ASSERT_TRUE(ct::waitFor([&] { return stall.load() == 1 && listChanges.load() > 0; }, 15s))
        << "stall " << stall.load() << ", list changes " << listChanges.load();
    DeviceInfo after;
    ASSERT_TRUE(outputDeviceInfo(dev, after));
    EXPECT_FALSE(after.enabled);
    EXPECT_FALSE(isOutputDevicePresent(info.id));

    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(closeOutputDevice(dev));
    // A lost device is not opened again in this session.
    EXPECT_EQ(openOutputDevice(dev, 44100), OpenResult::Failed);
    removeDeviceListener(listener);
    shutdown();
    const auto took = std::chrono::steady_clock::now() - t0;
    // Two bounded waits at most (the stream's close, the host's shutdown), with room for a
    // loaded machine; a wait on the dead server took more than 40 s.
    EXPECT_LT(took, std::chrono::milliseconds(2 * kCloseBoundMs + 3000))
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
}

INSTANTIATE_TEST_SUITE_P(StoppedOrKilled, ServerGoesAway, ::testing::Values(SIGTERM, SIGKILL),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return std::string(p.param == SIGTERM ? "Stopped" : "Killed");
                         });

} // namespace
