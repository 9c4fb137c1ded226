// The paced null device at rest: once its graph can give nothing without a control call
// and its output has been silent long enough, its render thread sleeps; every kind of
// control call wakes it and the next block comes at once. Control calls made on the
// render side (a DSP, a stream procedure) ask for no wake at all.

#include "core_support.h"

#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

using namespace snd;
using namespace std::chrono_literals;

namespace {

bool waitUntil(const std::function<bool()>& done, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

struct Blocks {
    std::atomic<int64_t> count{0};
    std::atomic<bool> sound{false};
};
void countDsp(Handle, Handle, float* buf, int frames, int channels, void* user)
{
    auto* b = static_cast<Blocks*>(user);
    for (int i = 0; i < frames * channels; ++i)
        if (buf[i] != 0.f) {
            b->sound.store(true);
            break;
        }
    b->count.fetch_add(1);
}

class PacedRest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitOptions o;
        o.nullOnly = true;
        o.nullPaced = true;
        o.nullChannels = 2;
        o.nullPeriodFrames = 256;
        o.nullRestSeconds = 0.1;
        ASSERT_TRUE(init(o));
        dev = nullOutputIndex();
        ASSERT_EQ(openOutputDevice(dev, 44100), OpenResult::Opened);
        push = createPushStream(44100, 2);
        out = createOutputMixer(dev, 2);
        ASSERT_TRUE(mixerAddSource(out, push));
        ASSERT_NE(addDsp(out, countDsp, &blocks, -1000), 0u);
        ASSERT_TRUE(play(out));
    }
    void TearDown() override { shutdown(); }

    // At rest: asleep, and no block comes while it sleeps unless something wakes it (the
    // layer's own notices of a call may come late on a busy machine: then it is watched
    // again once it has gone back to rest).
    void expectAsleep()
    {
        for (int watch = 0; watch < 20; ++watch) {
            ASSERT_TRUE(waitUntil([] { return nullOutputResting(); }, 10000)) << "the device never came to rest";
            const uint64_t wakes = renderWakeCount();
            const int64_t before = blocks.count.load();
            std::this_thread::sleep_for(30ms);
            if (renderWakeCount() != wakes)
                continue;
            EXPECT_EQ(blocks.count.load(), before) << "blocks came while at rest";
            return;
        }
        ADD_FAILURE() << "the device was woken in every watch";
    }

    int dev = 0;
    Handle push = 0, out = 0;
    Blocks blocks;
};

struct WakeCase {
    const char* name;
    std::function<void(PacedRest&, Handle push, Handle out)> call;
};

} // namespace

TEST_F(PacedRest, SleepsAtRestAndEveryKindOfControlCallWakesIt)
{
    const float data[2048 * 2] = {};
    std::vector<float> loud(2048 * 2, 0.25f);
    const WakeCase cases[] = {
        {"data put", [&](PacedRest&, Handle p, Handle) { EXPECT_EQ(putData(p, loud.data(), 2048), 2048); }},
        {"silence put", [&](PacedRest&, Handle p, Handle) { putData(p, data, 2048); }},
        {"volume", [](PacedRest&, Handle p, Handle) { EXPECT_TRUE(setVolume(p, 0.5f)); }},
        {"effect added", [](PacedRest&, Handle, Handle o) { EXPECT_NE(addFx(o, fx::Type::Echo, 0), 0u); }},
        {"paused", [](PacedRest&, Handle, Handle o) { EXPECT_TRUE(pause(o)); }},
        {"un-paused", [](PacedRest&, Handle, Handle o) { EXPECT_TRUE(play(o)); }},
        {"capture", [](PacedRest&, Handle, Handle) { setNullCapture(1024); }},
        {"capture taken", [](PacedRest&, Handle, Handle) {
             takeNullCapture();
             setNullCapture(0);
         }},
        {"unplugged", [](PacedRest&, Handle, Handle) { setNullPresent(false); }},
        {"plugged back", [](PacedRest&, Handle, Handle) { setNullPresent(true); }},
    };
    expectAsleep();
    for (const WakeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t wakes = renderWakeCount();
        const int64_t before = blocks.count.load();
        c.call(*this, push, out);
        EXPECT_GT(renderWakeCount(), wakes);
        // A paused mixer and an unplugged device render nothing to count.
        if (std::string(c.name) != "unplugged" && std::string(c.name) != "paused")
            EXPECT_TRUE(waitUntil([&] { return blocks.count.load() > before; }, 5000)) << "no block after the call";
        if (std::string(c.name) == "data put")
            EXPECT_TRUE(waitUntil([&] { return blocks.sound.load(); }, 5000)) << "the data was not played";
        if (std::string(c.name) == "unplugged")
            continue; // an unplugged device does not sleep: it waits to come back
        expectAsleep();
    }
}

TEST_F(PacedRest, CloseWhileAsleepReturns)
{
    expectAsleep();
    auto closing = std::async(std::launch::async, [this] { return closeOutputDevice(dev); });
    ASSERT_EQ(closing.wait_for(10s), std::future_status::ready) << "the close waits on the sleeping device";
    EXPECT_TRUE(closing.get());
}

// A recording taps the output: the device stays awake while it runs, silence or not,
// and the recording grows with the clock.
TEST_F(PacedRest, ARecordingKeepsTheDeviceAwakeAndFollowsTheClock)
{
    expectAsleep();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto t0 = std::chrono::steady_clock::now();
    Handle enc = startEncoderFile(out, dir.filePath("rest.wav").toStdString());
    ASSERT_NE(enc, 0u);
    EXPECT_TRUE(waitUntil([] { return !nullOutputResting(); }, 5000));
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(nullOutputResting()) << "the device slept under a running recording";
    Encoder::Counts c;
    ASSERT_TRUE(encoderCounts(enc, c));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double recorded = double(c.in) / (2 * sizeof(float)) / 44100;
    EXPECT_GT(recorded, seconds * 0.6) << "the recording fell behind the clock";
    EXPECT_LT(recorded, seconds * 1.1);
    ASSERT_TRUE(stopEncoder(enc));
    expectAsleep();
}

// A control call made while rendering (here a DSP's) asks for no wake: the render side
// is awake, and a wake is a system call the render thread must not make.
namespace {
struct RenderSideCall {
    Handle target = 0;
    std::atomic<int> calls{0};
};
void volumeFromRenderSide(Handle, Handle, float*, int, int, void* user)
{
    auto* c = static_cast<RenderSideCall*>(user);
    setVolume(c->target, 0.5f);
    c->calls.fetch_add(1);
}
} // namespace

class RenderSideWake : public ct::ManualEngine {};

TEST_F(RenderSideWake, ControlCallsWhileRenderingAskNoWake)
{
    Handle push = createPushStream(rate, 2);
    Handle out = createOutputMixer(device, 2);
    ASSERT_TRUE(mixerAddSource(out, push));
    RenderSideCall call;
    call.target = push;
    ASSERT_NE(addDsp(out, volumeFromRenderSide, &call, 0), 0u);
    ASSERT_TRUE(play(out));
    const uint64_t before = renderWakeCount();
    render(2048);
    EXPECT_GT(call.calls.load(), 0);
    EXPECT_EQ(renderWakeCount(), before);
    setVolume(push, 0.25f); // the same call from a control thread wakes
    EXPECT_GT(renderWakeCount(), before);
}
