/*
 * Turns the frames a mixer stream has rendered into crossfade milliseconds. start() sets the
 * origin and, through follow(), a baseline. Unless the clock is replaced, read() adds the progress
 * since that baseline and moves it, so start() has to come first.
 */
#include "audio/engine/AutomixFadeClock.h"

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

bool automixClockReplaced()
{
    return g_clock.load() != nullptr;
}

qint64 automixNowMs()
{
    const AutomixClock clock = g_clock.load();
    const double seconds = clock ? clock() : Sys::GetSeconds();
    return qint64(std::llround(seconds * 1000.0));
}

void AutomixFadeClock::follow(snd::Handle stream, qint64 processMs)
{
    m_processMs = processMs;
    m_stream = 0;
    m_frames = 0;
    m_rate = 0;
    if (!stream)
        return;
    const int64_t frames = snd::channelPosition(stream);
    snd::ChannelInfo info;
    if (frames < 0 || !snd::channelInfo(stream, info) || info.rate <= 0)
        return;
    // Reached only with a readable position and a rate above 0, which read() divides by. For an
    // unreadable stream m_stream stays 0, so read() holds the time and retries here.
    m_stream = stream;
    m_frames = frames;
    m_rate = info.rate;
}

qint64 AutomixFadeClock::start(snd::Handle masterStream)
{
    const qint64 now = automixNowMs();
    m_startMs = now;
    m_elapsedMs = 0;
    follow(masterStream, now);
    return now;
}

qint64 AutomixFadeClock::read(snd::Handle masterStream)
{
    const qint64 now = automixNowMs();
    if (automixClockReplaced())
        return now;
    if (masterStream && masterStream == m_stream) {
        const int64_t frames = snd::channelPosition(masterStream);
        // A failed (negative) or rewound position falls through to a new baseline.
        if (frames >= m_frames) {
            // At 48000 Hz, 1600 new frames add 33.33 ms; the double keeps the fraction between
            // reads.
            m_elapsedMs += double(frames - m_frames) * 1000.0 / double(m_rate);
            m_frames = frames;
            m_processMs = now;
            return m_startMs + qint64(std::llround(m_elapsedMs));
        }
    } else if (!masterStream && !m_stream) {
        m_elapsedMs += double(now - m_processMs);
        m_processMs = now;
        return m_startMs + qint64(std::llround(m_elapsedMs));
    }
    // The Master output changed since the last reading: that interval counts nothing.
    follow(masterStream, now);
    return m_startMs + qint64(std::llround(m_elapsedMs));
}

} // namespace dj::audio
