// A control call that holds a device, so that several splits start or pause in the same
// block, takes and lets go of it whatever slow work another thread does with the device
// list: here a close that waits on a sound server that no longer answers. Were it to wait
// for that work while it held the device, the device's render would wait behind it.

#include "core_support.h"
#include "testkit/jack_device.h"
#include "testkit/jack_server.h"
#include "testkit/realtime_thread.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace snd;
using namespace std::chrono_literals;

namespace {

TEST(DeviceHold, EndsAtOnceWhileACloseWaitsOnAServerThatDoesNotAnswer)
{
    kt::JackServer jack;
    if (!jack.up())
        GTEST_SKIP() << "no JACK server could be started";
    InitOptions options;
    options.nullPaced = true;
    options.nullChannels = 2;
    ASSERT_TRUE(init(options));
    const int server = kt::jackOutputDevice();
    if (!server) {
        shutdown();
        GTEST_SKIP() << "PortAudio shows no JACK device";
    }
    ASSERT_EQ(openOutputDevice(server, 44100), OpenResult::Opened) << int(lastError());
    const Handle serverMixer = createOutputMixer(server, 2);
    ASSERT_TRUE(play(serverMixer));

    // Two outputs on the null device, a source in each, as Master and Headphones on one card.
    const int null = nullOutputIndex();
    ASSERT_EQ(openOutputDevice(null, 44100), OpenResult::Opened);
    ct::SineState sines[2];
    Handle mixers[2], sources[2];
    for (int i = 0; i < 2; ++i) {
        mixers[i] = createOutputMixer(null, 2);
        sources[i] = createStream(44100, 2, ct::sineProc, &sines[i]);
        ASSERT_TRUE(mixerAddSource(mixers[i], sources[i]));
        ASSERT_TRUE(play(mixers[i]));
    }
    ASSERT_TRUE(ct::waitFor([&] { return channelPosition(mixers[0]) > 4410; }, 10s)) << "the null device does not play";

    // Splits of both outputs started and paused together, over and over, from a thread at
    // real-time priority (no busy machine delays its holds).
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread holder([&] {
        kt::raiseToRealtime();
        for (int i = 0; !stop.load(); ++i) {
            for (Handle m : mixers)
                lockChannel(m, true);
            for (Handle s : sources)
                sourceFlags(s, i % 2 ? uint32_t(SourcePaused) : 0u, SourcePaused);
            for (Handle m : mixers)
                lockChannel(m, false);
            ++rounds;
            std::this_thread::sleep_for(200us); // as a render thread between its periods
        }
    });

    if (!ct::waitFor([&] { return rounds.load() > 100; }, 10s)) {
        stop = true;
        holder.join();
        shutdown();
        FAIL() << "the holds do not come round";
    }

    // The server stops answering; its device's close waits for it (up to the close's bound)
    // and holds the device list meanwhile: a call that needs the list stops answering.
    jack.setStopped(true);
    std::thread closer([&] { closeOutputDevice(server); });
    std::atomic<int> listAnswers{0};
    std::thread probe([&] {
        while (!stop.load()) {
            outputDeviceCount();
            ++listAnswers;
            std::this_thread::sleep_for(1ms);
        }
    });
    // Whether an output plays, asked all along (a question that once waited for the device
    // list with the registry held).
    std::thread asker([&] {
        while (!stop.load()) {
            isActive(mixers[1]);
            std::this_thread::sleep_for(100us);
        }
    });
    bool listHeld = false;
    int answers = listAnswers.load();
    for (int i = 0; i < 20 && !listHeld; ++i) {
        listHeld = !ct::waitFor([&] { return listAnswers.load() != answers; }, 200ms);
        answers = listAnswers.load();
    }
    const int roundsBefore = rounds.load();
    ct::waitFor([&] { return listAnswers.load() != answers || rounds.load() >= roundsBefore + 40; }, 10s);
    const bool whileHeld = listAnswers.load() == answers;
    const int moreRounds = rounds.load() - roundsBefore;
    jack.setStopped(false); // the close ends in its time, the stream not left behind

    closer.join();
    stop = true;
    holder.join();
    probe.join();
    asker.join();

    for (Handle s : sources)
        sourceFlags(s, 0, SourcePaused);
    if (!listHeld) {
        shutdown();
        GTEST_SKIP() << "the close did not wait on the stopped server";
    }
    EXPECT_GE(moreRounds, 40) << "the holds waited for the close";
    EXPECT_TRUE(whileHeld) << "the holds waited for the close";
    const int64_t at = channelPosition(mixers[0]);
    EXPECT_TRUE(ct::waitFor([&] { return channelPosition(mixers[0]) > at + 4410; }, 10s)) << "the null device plays on";
    shutdown();
}

} // namespace
