/*
 * Reads time through an atomic function pointer that is never null, since set() swaps null for
 * processClock; now() can therefore call it unchecked.
 */
#include "audio/sampler/SamplerClock.h"

#include "app/sysutils.h"

#include <atomic>

namespace dj::audio {

namespace {
double processClock()
{
    return Sys::GetSeconds();
}
std::atomic<SamplerClock::Source> g_source{&processClock};
} // namespace

double SamplerClock::now()
{
    return g_source.load(std::memory_order_relaxed)();
}

void SamplerClock::set(Source source)
{
    g_source.store(source ? source : &processClock, std::memory_order_relaxed);
}

} // namespace dj::audio
