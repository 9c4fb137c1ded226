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

// The paced null device alone, two channels, 256-frame periods, at rest after 0.1 s.
InitOptions pacedNullOptions()
{
    InitOptions o;
    o.nullOnly = true;
    o.nullPaced = true;
    o.nullChannels = 2;
    o.nullPeriodFrames = 256;
    o.nullRestSeconds = 0.1;
    return o;
}

class PacedRest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(init(pacedNullOptions()));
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

// A graph that may sound at any time (a stream procedure) is pulled for every frame at
// rest, in long blocks (its periods in a row, then a long wait); a control call,
// wakeResting() or a hold ends a long block at once, and a procedure that starts to sound on its own
// is heard within one and brings the short periods back.
namespace {
struct Procedure {
    std::atomic<int64_t> frames{0};   // asked for, in all
    std::atomic<int64_t> lastCallNs{0};
    std::atomic<int> longWaits{0};    // waits of 100 ms or more between two calls
    std::atomic<bool> sound{false};   // gives a tone instead of silence
    std::atomic<int> loudCalls{0};    // calls since it started to sound
    std::atomic<int> loudLongWaits{0};
};
int procedure(float* buf, int frames, void* user)
{
    auto* p = static_cast<Procedure*>(user);
    p->frames.fetch_add(frames);
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch()).count();
    const int64_t last = p->lastCallNs.exchange(now);
    const bool loud = p->sound.load();
    if (last > 0 && now - last >= 100000000)
        (loud ? p->loudLongWaits : p->longWaits).fetch_add(1);
    for (int i = 0; i < frames * 2; ++i)
        buf[i] = loud ? 0.25f * float((i / 2) % 2 ? 1 : -1) : 0.f;
    if (loud)
        p->loudCalls.fetch_add(1);
    return frames;
}

class PacedLongBlocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(init(pacedNullOptions()));
        ASSERT_EQ(openOutputDevice(nullOutputIndex(), 44100), OpenResult::Opened);
        stream = createStream(44100, 2, procedure, &proc);
        out = createOutputMixer(nullOutputIndex(), 2);
        ASSERT_TRUE(mixerAddSource(out, stream));
        ASSERT_NE(addDsp(out, countDsp, &blocks, -1000), 0u);
        ASSERT_TRUE(play(out));
    }
    void TearDown() override { shutdown(); }

    // Until the device waits for long blocks.
    bool reachesLongBlocks()
    {
        const int before = proc.longWaits.load();
        return waitUntil([&] { return proc.longWaits.load() > before; }, 5000);
    }
    // Whether a block comes within `ms` of now.
    bool blockWithin(int ms)
    {
        const int64_t before = blocks.count.load();
        return waitUntil([&] { return blocks.count.load() > before; }, ms);
    }

    Handle stream = 0, out = 0;
    Procedure proc;
    Blocks blocks;
};
} // namespace

TEST_F(PacedLongBlocks, EveryFrameIsPulledAndAWakeOrSoundEndsALongBlock)
{
    ASSERT_TRUE(reachesLongBlocks()) << "the device kept its short periods at rest";
    EXPECT_FALSE(nullOutputResting()) << "a graph that may sound went to sleep";
    // Every frame of the clock is pulled: 2 s of the clock are 2 s of frames (give or take
    // a long block).
    const int64_t f0 = proc.frames.load();
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(2s);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double pulled = double(proc.frames.load() - f0) / 44100;
    EXPECT_NEAR(pulled, seconds, 0.45) << "frames were skipped or made up at rest";

    const std::function<void()> wakes[] = {[this] { EXPECT_TRUE(setVolume(stream, 0.5f)); }, [] { wakeResting(); }};
    for (const auto& wake : wakes) {
        ASSERT_TRUE(reachesLongBlocks());
        // Just after a long block (its periods all rendered): the next would come about
        // 0.2 s later.
        std::this_thread::sleep_for(20ms);
        wake();
        EXPECT_TRUE(blockWithin(100)) << "the wake waited for the long block to end";
    }

    // A hold keeps the short periods (and wakes out of a long block) until let go.
    ASSERT_TRUE(reachesLongBlocks());
    std::this_thread::sleep_for(20ms);
    holdShortPeriods(true);
    EXPECT_TRUE(blockWithin(100));
    const int waits = proc.longWaits.load();
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(proc.longWaits.load(), waits) << "long blocks under a hold";
    holdShortPeriods(false);

    // A procedure that starts to sound by itself: heard within a long block, and from
    // then on pulled in periods.
    ASSERT_TRUE(reachesLongBlocks());
    const auto s0 = std::chrono::steady_clock::now();
    proc.sound.store(true);
    ASSERT_TRUE(waitUntil([&] { return blocks.sound.load(); }, 2000));
    EXPECT_LT(std::chrono::steady_clock::now() - s0, 450ms);
    ASSERT_TRUE(waitUntil([this] { return proc.loudCalls.load() > 100; }, 3000));
    const int waited = proc.loudLongWaits.load();
    ASSERT_TRUE(waitUntil([this] { return proc.loudCalls.load() > 250; }, 3000));
    EXPECT_EQ(proc.loudLongWaits.load(), waited) << "the short periods did not come back";
}
