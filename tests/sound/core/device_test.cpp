// Devices: the null output (list, open, paced clock, manual clock), the null input
// and capture, and a real PortAudio output on a JACK server with its dummy driver.

#include "core_support.h"
#include "testkit/jack_device.h"
#include "testkit/jack_server.h"
#include "testkit/audio_fixtures.h"
#include "testkit/testkit.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>

#include <signal.h>
#include <sys/prctl.h>
#include <thread>

using namespace snd;
using namespace std::chrono_literals;

namespace {

// Exercises device handling end to end through the layer's own calls. Each test brings the layer
// up through an Engine, finds its device by index, opens it and then lets sound flow from a stream
// through an output mixer, or from an input into a callback. With paced options the null device
// runs on its own clock and the tests compare frames with elapsed time; without them it moves only
// when renderNull is called, so results can be compared sample for sample. The JACK tests skip
// themselves when no server or device is found.
InitOptions nullOptions(bool paced, int channels = 4)
{
    InitOptions o;
    o.nullOnly = true;
    o.nullPaced = paced;
    o.nullChannels = channels;
    return o;
}

// Keeps the layer up for one scope. The destructor calls shutdown() even when init failed or an
// ASSERT left the test early, because init is refused while the layer is already up and the next
// test would then fail. Check ok before using the layer.
struct Engine {
    explicit Engine(const InitOptions& o) { ok = init(o); }
    ~Engine() { shutdown(); }
    bool ok = false;
};

TEST(Devices, NullOutputIsListedOpenedAndDescribed)
{
    ::setenv("KELVRA_AUDIO_DEVICE", "null", 1);
    // The options are the defaults, so the variable alone forces the null device. It is needed
    // only while the constructor runs init, and is removed right after so that later tests in this
    // process start without it.
    Engine e(InitOptions{});
    ::unsetenv("KELVRA_AUDIO_DEVICE");
    ASSERT_TRUE(e.ok);
    EXPECT_FALSE(init());
    EXPECT_EQ(int(lastError()), 14);
    ASSERT_EQ(outputDeviceCount(), 1); // forced: PortAudio is not asked
    DeviceInfo info;
    ASSERT_TRUE(outputDeviceInfo(1, info));
    EXPECT_EQ(info.id, "null");
    EXPECT_EQ(info.name, "Null output");
    EXPECT_TRUE(info.isNull && info.isDefault && info.enabled);
    EXPECT_EQ(info.channels, 4);
    // Output indices start at 1: with one device listed, 2 lies past the end and 0 before the
    // start.
    EXPECT_FALSE(outputDeviceInfo(2, info));
    EXPECT_FALSE(outputDeviceInfo(0, info));
    EXPECT_EQ(lastError(), Error::NoDevice);
    ASSERT_GE(inputDeviceCount(), 1);
    // The null input is the last in the list, after however many real inputs the machine has.
    ASSERT_TRUE(inputDeviceInfo(inputDeviceCount() - 1, info));
    EXPECT_TRUE(info.isNull);

    // The notice may arrive on another thread and after setDeviceRate has returned, hence the
    // atomic counter and the wait below.
    std::atomic<int> rateNotices{0};
    int id = addDeviceListener([&](DeviceEvent ev, int dev) {
        if (ev == DeviceEvent::RateChanged && dev == 1)
            rateNotices++;
    });
    const auto rates = supportedRates(1);
    EXPECT_NE(std::find(rates.begin(), rates.end(), 48000), rates.end());
    ASSERT_TRUE(setDeviceRate(1, 48000));
    EXPECT_TRUE(ct::waitFor([&] { return rateNotices.load() == 1; }));
    removeDeviceListener(id);
    EXPECT_EQ(deviceRate(1), 48000);

    // A rate of 0 keeps the rate the device already has: the status below shows the 48000 set
    // above.
    ASSERT_EQ(openOutputDevice(1, 0), OpenResult::Opened);
    EXPECT_EQ(openOutputDevice(1, 0), OpenResult::AlreadyOpen);
    EXPECT_EQ(int(lastError()), 14);
    DeviceStatus st;
    ASSERT_TRUE(outputDeviceStatus(1, st));
    EXPECT_EQ(st.rate, 48000);
    EXPECT_EQ(st.channels, 4);
    EXPECT_GT(st.latencyMs, 0);
    EXPECT_EQ(deviceVolume(1), -1.f);
    EXPECT_EQ(lastError(), Error::NotAvailable);
    EXPECT_TRUE(isOutputDevicePresent("null"));
    EXPECT_FALSE(isOutputDevicePresent("no such card"));
    // A channel count of 0 takes the device's own, here the 4 from the default options.
    Handle m = createOutputMixer(1, 0);
    ASSERT_NE(m, 0u);
    ChannelInfo ci;
    ASSERT_TRUE(channelInfo(m, ci));
    EXPECT_EQ(ci.channels, 4);
    EXPECT_EQ(ci.rate, 48000);
    ASSERT_TRUE(closeOutputDevice(1));
    EXPECT_FALSE(channelInfo(m, ci)); // the device's mixers went with it
    EXPECT_EQ(createOutputMixer(1, 0), 0u);
}

TEST(Devices, PacedNullDeviceKeepsRealTime)
{
    Engine e(nullOptions(true, 2));
    ASSERT_TRUE(e.ok);
    const int dev = nullOutputIndex();
    ASSERT_EQ(openOutputDevice(dev, 44100), OpenResult::Opened);
    ct::SineState sine;
    Handle s = createStream(44100, 2, ct::sineProc, &sine);
    Handle m = createOutputMixer(dev, 0);
    ASSERT_TRUE(mixerAddSource(m, s));
    // The elapsed time is measured, not assumed, because sleep_for may sleep longer than asked.
    // For exactly 2 s the device owes 88200 frames, and the 2 % tolerance allows 1764 either way.
    const auto t0 = std::chrono::steady_clock::now();
    const int64_t p0 = channelPosition(m);
    ASSERT_TRUE(play(m));
    std::this_thread::sleep_for(2s);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double frames = double(channelPosition(m) - p0);
    EXPECT_NEAR(frames / (secs * 44100), 1.0, 0.02);
    EXPECT_EQ(renderNull(256), 0); // the paced device has no manual clock
}

// Runs one complete life of the layer and returns what the null device played. Building everything
// anew gives both runs the same starting state, and the 48000 Hz source on a 44100 Hz device
// brings the resampler into the comparison. A failed init gives an empty vector, which the
// caller's size check catches.
std::vector<float> manualRun()
{
    Engine e(nullOptions(false, 2));
    if (!e.ok)
        return {};
    const int dev = nullOutputIndex();
    openOutputDevice(dev, 44100);
    // Capture starts before the first block is rendered, so the result holds every frame from the
    // beginning.
    setNullCapture(44100);
    ct::SineState sine;
    sine.rate = 48000;
    Handle s = createStream(48000, 2, ct::sineProc, &sine);
    Handle m = createOutputMixer(dev, 0);
    mixerAddSource(m, s);
    play(m);
    // Block lengths run from 256 to 295 frames, so state carried from block to block must work at
    // uneven lengths too.
    for (int i = 0; i < 40; ++i)
        renderNull(256 + i);
    return takeNullCapture();
}

TEST(Devices, ManualClockIsDeterministic)
{
    const auto a = manualRun(), b = manualRun();
    // 40 * 256 + (0 + 1 + ... + 39) = 10240 + 780 = 11020 frames, or 22040 stereo samples: each
    // request gives exactly its length.
    ASSERT_EQ(a.size(), size_t(2 * (40 * 256 + 39 * 40 / 2)));
    EXPECT_EQ(a, b);
}

// Shared between the recording thread and the test. The mutex guards data and thread; calls is
// atomic so that the test can poll it without the lock. A stopAfter of -1 is not met by a count
// going up from 1.
struct Captured {
    std::mutex m;
    std::vector<float> data;
    std::atomic<int> calls{0};
    std::thread::id thread;
    int stopAfter = -1;
};
// Stores the block, then returns false on call number stopAfter, which ends the recording; that
// last block is kept. It copies frames * 2 samples, so it fits stereo recordings only.
bool captureProc(Handle, const float* buf, int frames, void* user)
{
    auto* c = static_cast<Captured*>(user);
    std::lock_guard<std::mutex> lock(c->m);
    c->thread = std::this_thread::get_id();
    c->data.insert(c->data.end(), buf, buf + frames * 2);
    return ++c->calls != c->stopAfter;
}

TEST(Devices, NullInputRecordsPausedPlaysAndEnds)
{
    Engine e(nullOptions(false));
    ASSERT_TRUE(e.ok);
    QTemporaryDir dir;
    std::vector<float> d(4410 * 2);
    for (size_t i = 0; i < d.size(); ++i)
        d[i] = float(i % 441) / 441.f;
    ASSERT_TRUE(kt::writeTestWav(dir.filePath("in.wav"), d, 44100, 2, true));
    ASSERT_TRUE(setNullInputFile(dir.filePath("in.wav").toStdString()));
    // A refused file leaves the earlier one in use: the recording below still delivers in.wav.
    EXPECT_FALSE(setNullInputFile(dir.filePath("missing.wav").toStdString()));
    const int in = inputDeviceCount() - 1;
    Captured cap;
    cap.stopAfter = 5;
    // Starts paused with a 10 ms period, which at 44100 Hz is 441 frames a call. Five calls take
    // 2205 of the file's 4410 frames, so the recording ends before the file does.
    Handle r = startRecording(in, 44100, 2, true, 10, captureProc, &cap);
    ASSERT_NE(r, 0u);
    EXPECT_EQ(isActive(r), Active::Paused);
    // Six periods go by, time enough for a running recording to have called back.
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(cap.calls.load(), 0);
    ASSERT_TRUE(play(r, true));
    EXPECT_TRUE(ct::waitFor([&] { return isActive(r) == Active::Stopped; }));
    EXPECT_EQ(cap.calls.load(), 5);
    {
        std::lock_guard<std::mutex> lock(cap.m);
        EXPECT_NE(cap.thread, std::this_thread::get_id());
        ASSERT_EQ(cap.data.size(), size_t(5 * 441 * 2));
        EXPECT_TRUE(std::equal(cap.data.begin(), cap.data.end(), d.begin()));
    }
    // A recording that ended by itself keeps its handle until it is freed.
    EXPECT_TRUE(freeChannel(r));
    EXPECT_EQ(startRecording(99, 44100, 2, false, 10, captureProc, &cap), 0u);
    EXPECT_EQ(lastError(), Error::NoDevice);
}

TEST(Devices, JackDummyServerPlaysThroughPortAudio)
{
    kt::JackServer jack;
    if (!jack.up())
        GTEST_SKIP() << "no JACK server could be started";
    InitOptions options;
    options.clientName = "KELVRA";
    // Declared after the server, so it is destroyed first: the layer shuts down before the server
    // object goes.
    Engine e(options);
    ASSERT_TRUE(e.ok);
    int dev = 0;
    DeviceInfo info;
    // Matches ids that begin with JACK; without a break, the last match wins.
    for (int i = 1; i <= outputDeviceCount(); ++i)
        if (outputDeviceInfo(i, info) && !info.isNull && info.id.rfind("JACK", 0) == 0)
            dev = i;
    if (!dev)
        GTEST_SKIP() << "PortAudio shows no JACK device";
    ASSERT_EQ(openOutputDevice(dev, 44100), OpenResult::Opened) << int(lastError());
    DeviceStatus st;
    ASSERT_TRUE(outputDeviceStatus(dev, st));
    EXPECT_GT(st.latencyMs, 0);
    ct::SineState sine;
    Handle s = createStream(44100, 2, ct::sineProc, &sine);
    Handle m = createOutputMixer(dev, 2);
    ASSERT_TRUE(mixerAddSource(m, s));
    ASSERT_TRUE(play(m));
    std::this_thread::sleep_for(1s);
    // Allows 35280 to 52920 frames, since neither the start on the server nor the length of the
    // sleep is measured.
    EXPECT_NEAR(double(channelPosition(m)), 44100.0, 44100.0 * 0.2);
    EXPECT_TRUE(isOutputDevicePresent(info.name));
    // On the server the program's ports carry its own name.
    const QStringList ports = jack.ports();
    EXPECT_TRUE(ports.contains("KELVRA:out_1")) << ports.join(' ').toStdString();
    EXPECT_TRUE(ports.filter("PortAudio").isEmpty()) << ports.join(' ').toStdString();
    EXPECT_TRUE(closeOutputDevice(dev));
}

// A device fed ahead of its callback is asked for more at each of its blocks, so that a
// render held up (a busy machine, a slow block) has the whole buffer, less a block, before
// the device runs short. Here the buffer is 100 ms (a runtime latency) and the render is
// held up 70 ms twice while a sine plays on the JACK server: the device never fills a
// block with silence.
TEST(Devices, ARenderHeldUpForLessThanTheBufferCostsTheDeviceNoBlock)
{
    kt::JackServer jack;
    if (!jack.up())
        GTEST_SKIP() << "no JACK server could be started";
    InitOptions options;
    options.clientName = "KELVRA";
    Engine e(options);
    ASSERT_TRUE(e.ok);
    const int dev = kt::jackOutputDevice();
    if (!dev)
        GTEST_SKIP() << "PortAudio shows no JACK device";
    // The setting is read before the test changes it and put back on any exit. Declared after the
    // Engine, this is destroyed while the layer is still up.
    struct Restore {
        int buffer = getConfig(Config::BufferMs);
        ~Restore() { setConfig(Config::BufferMs, buffer); }
    } restore;
    ASSERT_TRUE(setConfig(Config::BufferMs, 100));
    ASSERT_EQ(openOutputDevice(dev, 44100), OpenResult::Opened) << int(lastError());
    struct Held {
        ct::SineState sine;
        std::atomic<int> holdMs{0};
        std::atomic<int> held{0};
    } held;
    auto proc = [](float* buf, int frames, void* user) {
        auto* h = static_cast<Held*>(user);
        // Takes the request and clears it in one step, so one request delays one call however
        // often the stream is asked.
        if (const int ms = h->holdMs.exchange(0)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            h->held++;
        }
        return ct::sineProc(buf, frames, &h->sine);
    };
    Handle s = createStream(44100, 2, proc, &held);
    Handle m = createOutputMixer(dev, 2);
    ASSERT_TRUE(mixerAddSource(m, s));
    ASSERT_TRUE(play(m));
    std::this_thread::sleep_for(1s); // the server and the render thread under way
    // Counted from here, so that blocks missed during start-up do not weigh on the result.
    DeviceStatus before;
    ASSERT_TRUE(outputDeviceStatus(dev, before));
    for (int i = 1; i <= 2; ++i) {
        held.holdMs = 70;
        // held rises only after the delay is over. The further 400 ms, four buffers long, let a
        // late shortage show and the buffer fill again before the next delay.
        ASSERT_TRUE(ct::waitFor([&] { return held.held.load() == i; }, 2s));
        std::this_thread::sleep_for(400ms);
    }
    DeviceStatus after;
    ASSERT_TRUE(outputDeviceStatus(dev, after));
    EXPECT_EQ(after.underruns - before.underruns, 0) << "blocks the device filled with silence";
    EXPECT_TRUE(closeOutputDevice(dev));
}

} // namespace
