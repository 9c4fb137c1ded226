/*
 * Keeps the process-wide shortcut switch and the tally of full runs on silence; relaxed order is
 * enough because neither atomic publishes any other data.
 */
#include "sound/fx/silence.h"

namespace snd::fx {

namespace detail {
std::atomic<bool> g_silenceShortcuts{true};
namespace {
std::atomic<std::uint64_t> g_fullRunsOnSilence{0};
} // namespace
} // namespace detail

void setSilenceShortcuts(bool on) { detail::g_silenceShortcuts.store(on, std::memory_order_relaxed); }

std::uint64_t fullRunsOnSilence() { return detail::g_fullRunsOnSilence.load(std::memory_order_relaxed); }
void countFullRunOnSilence() { detail::g_fullRunsOnSilence.fetch_add(1, std::memory_order_relaxed); }

} // namespace snd::fx
