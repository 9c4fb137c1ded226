#pragma once
// Replaces the global operator new and delete of a test program so that a test can count
// the allocations made on one thread. Include this header in exactly one source file of
// the program. Counting is on only inside a CountAllocations scope, on its own thread.

#include <atomic>
#include <cstdlib>
#include <new>

namespace kt {

inline thread_local bool tCounting = false;
inline std::atomic<long> gAllocations{0};

inline void* countedAllocation(std::size_t n)
{
    if (tCounting)
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

struct CountAllocations {
    CountAllocations() { tCounting = true; }
    ~CountAllocations() { tCounting = false; }
};

} // namespace kt

void* operator new(std::size_t n) { return kt::countedAllocation(n); }
void* operator new[](std::size_t n) { return kt::countedAllocation(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    if (kt::tCounting)
        kt::gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
