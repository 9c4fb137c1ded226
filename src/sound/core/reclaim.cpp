// Deferred reclamation for the render path.
//
// Every thread that pulls channels (a device's render thread, a thread calling
// getData) marks a read section with the global epoch it saw on entry. An object
// unpublished by a control call is retired with a new epoch; it may be deleted once
// no thread is inside a read section that began before that epoch. Readers never
// wait and never allocate (after a thread's first entry, which takes a slot).

#include "sound/core/engine.h"

#include <chrono>
#include <thread>

namespace snd::detail {

namespace {

constexpr int kSlots = 256;

struct alignas(64) ReaderSlot {
    std::atomic<uint64_t> epoch{0}; // 0 = not reading
    std::atomic<bool> used{false};
};

ReaderSlot g_slots[kSlots];
std::atomic<uint64_t> g_epoch{1};

struct ThreadReader {
    int index = -1;
    int depth = 0;
    ~ThreadReader()
    {
        if (index >= 0) {
            g_slots[index].epoch.store(0);
            g_slots[index].used.store(false);
        }
    }
};
thread_local ThreadReader t_reader;

struct Retired {
    uint64_t epoch;
    std::function<void()> deleter;
};
std::mutex g_retireMutex;
std::vector<Retired> g_retired;

int takeSlot()
{
    for (;;) {
        for (int i = 0; i < kSlots; ++i) {
            bool expected = false;
            if (!g_slots[i].used.load(std::memory_order_relaxed)
                && g_slots[i].used.compare_exchange_strong(expected, true))
                return i;
        }
        std::this_thread::yield();
    }
}

// The smallest epoch of a reader in a read section (UINT64_MAX when none), leaving
// out the calling thread.
uint64_t oldestReader()
{
    uint64_t oldest = UINT64_MAX;
    for (int i = 0; i < kSlots; ++i) {
        if (i == t_reader.index)
            continue;
        uint64_t e = g_slots[i].epoch.load(std::memory_order_seq_cst);
        if (e != 0 && e < oldest)
            oldest = e;
    }
    return oldest;
}

} // namespace

void readEnter()
{
    ThreadReader& r = t_reader;
    if (r.depth++ > 0)
        return;
    if (r.index < 0)
        r.index = takeSlot();
    g_slots[r.index].epoch.store(g_epoch.load(std::memory_order_seq_cst), std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

void readExit()
{
    ThreadReader& r = t_reader;
    if (--r.depth > 0)
        return;
    g_slots[r.index].epoch.store(0, std::memory_order_release);
}

bool inRead() { return t_reader.depth > 0; }

void retire(std::function<void()> deleter)
{
    std::lock_guard<std::mutex> lock(g_retireMutex);
    uint64_t e = g_epoch.fetch_add(1, std::memory_order_seq_cst) + 1;
    g_retired.push_back({e, std::move(deleter)});
}

void reclaim()
{
    std::vector<std::function<void()>> run;
    {
        std::lock_guard<std::mutex> lock(g_retireMutex);
        if (g_retired.empty())
            return;
        uint64_t oldest = oldestReader();
        // The calling thread's own section also holds back what it might still use.
        if (t_reader.depth > 0 && t_reader.index >= 0) {
            uint64_t mine = g_slots[t_reader.index].epoch.load();
            if (mine != 0 && mine < oldest)
                oldest = mine;
        }
        size_t keep = 0;
        for (size_t i = 0; i < g_retired.size(); ++i) {
            if (g_retired[i].epoch <= oldest)
                run.push_back(std::move(g_retired[i].deleter));
            else
                g_retired[keep++] = std::move(g_retired[i]);
        }
        g_retired.resize(keep);
    }
    for (auto& f : run)
        f();
}

void synchronize()
{
    if (inRead())
        return;
    uint64_t e = g_epoch.fetch_add(1, std::memory_order_seq_cst) + 1;
    int spins = 0;
    while (oldestReader() < e) {
        if (++spins < 64)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

} // namespace snd::detail
