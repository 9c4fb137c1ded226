// The render path under concurrent control calls: rendering on the paced null device
// while another thread adds and removes sources, DSPs, FX, syncs and splits. Checks
// that no block goes missing, nothing deadlocks, no callback runs after its channel
// was freed, and the render thread allocates nothing.

#include "core_support.h"

#include <malloc.h>

#include <chrono>
#include <mutex>
#include <random>
#include <thread>

using namespace snd;
using namespace std::chrono_literals;

// ---- allocation counting, active only on threads that ask for it ---------------------

namespace {
thread_local bool t_countAllocations = false;
std::atomic<int64_t> g_renderAllocations{0};
inline void noteAllocation()
{
    if (t_countAllocations)
        g_renderAllocations.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

void* malloc(size_t n)
{
    noteAllocation();
    return __libc_malloc(n);
}
void* calloc(size_t a, size_t b)
{
    noteAllocation();
    return __libc_calloc(a, b);
}
void* realloc(void* p, size_t n)
{
    noteAllocation();
    return __libc_realloc(p, n);
}
void* memalign(size_t a, size_t n)
{
    noteAllocation();
    return __libc_memalign(a, n);
}
int posix_memalign(void** out, size_t a, size_t n)
{
    noteAllocation();
    *out = __libc_memalign(a, n);
    return *out ? 0 : 12;
}
void* aligned_alloc(size_t a, size_t n)
{
    noteAllocation();
    return __libc_memalign(a, n);
}
}

namespace {

constexpr uint32_t kAlive = 0xA11FEu, kDead = 0xDEADu;

struct Poisoned {
    std::atomic<uint32_t> magic{kAlive};
};
std::atomic<int> g_afterFree{0};

void poisonCheckDsp(Handle, Handle, float*, int, int, void* user)
{
    if (static_cast<Poisoned*>(user)->magic.load(std::memory_order_relaxed) != kAlive)
        g_afterFree++;
}
int poisonCheckProc(float* buf, int frames, void* user)
{
    if (static_cast<Poisoned*>(user)->magic.load(std::memory_order_relaxed) != kAlive)
        g_afterFree++;
    for (int i = 0; i < frames * 2; ++i)
        buf[i] = 0.01f;
    return frames;
}
void poisonCheckSync(Handle, Handle, int64_t, void* user) { poisonCheckDsp(0, 0, nullptr, 0, 0, user); }

// Watches the steady stream on its own output mixer: every sample must be there.
struct Watch {
    std::atomic<int64_t> blocks{0}, frames{0}, gaps{0};
};
void watchDsp(Handle, Handle, float* buf, int frames, int channels, void* user)
{
    t_countAllocations = true; // from here on every allocation on this thread counts
    auto* w = static_cast<Watch*>(user);
    for (int i = 0; i < frames * channels; ++i)
        if (buf[i] != 0.25f) {
            w->gaps++;
            break;
        }
    w->blocks++;
    w->frames += frames;
}

// The pattern of an effect unit that re-installs its DSP under the mutex its callback takes.
std::mutex g_effectMutex;
void lockingDsp(Handle, Handle, float* buf, int frames, int channels, void*)
{
    std::lock_guard<std::mutex> lock(g_effectMutex);
    for (int i = 0; i < frames * channels; ++i)
        buf[i] *= 0.999f;
}

TEST(Realtime, ControlCallsWhileRenderingNeitherBlockNorAllocateOnTheRenderThread)
{
    InitOptions o;
    o.nullOnly = true;
    o.nullPaced = true;
    o.nullChannels = 4;
    o.nullPeriodFrames = 256;
    ASSERT_TRUE(init(o));
    const int dev = nullOutputIndex();
    ASSERT_EQ(openOutputDevice(dev, 44100), OpenResult::Opened);

    ct::ConstState steady{{0.25f, 0.25f}};
    Handle steadyStream = createStream(44100, 2, ct::constProc, &steady);
    Handle watched = createOutputMixer(dev, 2);
    ASSERT_TRUE(mixerAddSource(watched, steadyStream));
    Watch watch;
    ASSERT_NE(addDsp(watched, watchDsp, &watch, -100000), 0u);

    // A deck: a mixer with a chain, split into a second output mixer on channels 2-3.
    Handle deck = createMixer(44100, 2);
    Handle lockedDsp = addDsp(deck, lockingDsp, nullptr, 1000);
    ASSERT_NE(lockedDsp, 0u);
    Handle split = createSplit(deck);
    Handle phones = createOutputMixer(dev, 4);
    ASSERT_TRUE(mixerAddSource(phones, split, SourceMatrix));
    const float m[] = {0, 0, 0, 0, 1, 0, 0, 1};
    ASSERT_TRUE(setSourceMatrix(split, m, 4, 2));
    ASSERT_TRUE(play(watched));
    ASSERT_TRUE(play(phones));

    std::mt19937 rng(11);
    const auto t0 = std::chrono::steady_clock::now();
    int cycles = 0;
    while (std::chrono::steady_clock::now() - t0 < 2s) {
        auto* poison = new Poisoned;
        const bool resampled = rng() % 2;
        Handle s = createStream(resampled ? 48000 : 44100, 2, poisonCheckProc, poison);
        ASSERT_TRUE(mixerAddSource(deck, s, rng() % 3 == 0 ? SourcePaused : 0));
        Handle d1 = addDsp(s, poisonCheckDsp, poison, int(rng() % 2000) - 1000);
        Handle d2 = addDsp(deck, poisonCheckDsp, poison, int(rng() % 2000) - 1000);
        Handle sy = setSync(s, SyncType::Position, int64_t(rng() % 2000), false, poisonCheckSync, poison);
        Handle fx = addFx(deck, rng() % 2 ? fx::Type::Echo : fx::Type::Biquad, int(rng() % 300));
        ASSERT_NE(fx, 0u);
        {
            // Removing and re-adding under the mutex the callback takes must not wait for it.
            std::lock_guard<std::mutex> lock(g_effectMutex);
            ASSERT_TRUE(removeDsp(deck, lockedDsp));
            lockedDsp = addDsp(deck, lockingDsp, nullptr, int(rng() % 2000));
        }
        setVolume(s, float(rng() % 100) / 100.f);
        sourceFlags(s, rng() % 2 ? SourcePaused : 0, SourcePaused);
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
        lockChannel(phones, true);
        sourceFlags(split, 0, SourcePaused);
        lockChannel(phones, false);
        ASSERT_TRUE(removeSync(s, sy));
        ASSERT_TRUE(removeDsp(deck, d2));
        ASSERT_TRUE(removeFx(deck, fx));
        if (rng() % 2)
            removeDsp(s, d1);
        // Freeing waits for the render thread: after it returns the stream's callbacks
        // are over, but removeDsp above did not wait, so wait for a boundary before
        // the deck's DSP data goes away.
        ASSERT_TRUE(freeChannel(s));
        quiesce();
        poison->magic = kDead;
        delete poison;
        ++cycles;
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const int64_t frames = watch.frames.load();
    shutdown();

    EXPECT_GT(cycles, 100);
    EXPECT_EQ(g_afterFree.load(), 0);
    EXPECT_EQ(watch.gaps.load(), 0);
    EXPECT_NEAR(double(frames) / (secs * 44100), 1.0, 0.05);
    EXPECT_EQ(g_renderAllocations.load(), 0);
}

} // namespace
