/*
 * Gives the crossfade its time in whole milliseconds, from a replaceable source of seconds held in
 * an atomic pointer, so setting and reading need no lock.
 */
#include "audio/engine/automix_clock.h"

#include "app/sysutils.h"

#include <atomic>
#include <cmath>

namespace dj::audio {

namespace {
std::atomic<AutomixClock> g_clock{nullptr};
}

void setAutomixClock(AutomixClock seconds)
{
    g_clock.store(seconds);
}

qint64 automixNowMs()
{
    const AutomixClock clock = g_clock.load();
    const double seconds = clock ? clock() : Sys::GetSeconds();
    return qint64(std::llround(seconds * 1000.0));
}

} // namespace dj::audio
