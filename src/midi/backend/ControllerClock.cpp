#include "midi/backend/ControllerClock.h"

#include "app/sysutils.h"

#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace dj::midi {

namespace {
thread_local const std::atomic<bool>* t_abortFlag = nullptr;
thread_local int t_scopes = 0;
} // namespace

const std::atomic<bool>* ControllerClock::threadAbortFlag()
{
    return t_abortFlag;
}

void ControllerClock::setThreadAbortFlag(const std::atomic<bool>* flag)
{
    t_abortFlag = flag;
}

bool ControllerClock::threadAnnounced()
{
    return t_scopes > 0;
}

void ControllerClock::waitUntil(const std::function<bool()>& done)
{
    while (!done())
        QThread::usleep(500);
}

ClockThreadScope::ClockThreadScope(ControllerClock* clock, const std::atomic<bool>* stopFlag)
    : m_clock(clock)
    , m_previousFlag(ControllerClock::threadAbortFlag())
{
    ControllerClock::setThreadAbortFlag(stopFlag);
    ++t_scopes;
}

ClockThreadScope::~ClockThreadScope()
{
    --t_scopes;
    ControllerClock::setThreadAbortFlag(m_previousFlag);
    if (m_clock)
        m_clock->threadFinished();
}

double SystemControllerClock::seconds()
{
    return Sys::GetSeconds();
}

void SystemControllerClock::sleepMicros(qint64 micros, const std::atomic<bool>* abort)
{
    if (!abort)
        abort = threadAbortFlag();
    // Asleep on a condition that wakeSleepers() signals, so that a stop request is honoured
    // at once without waking the thread for nothing; a flag set without that call is still
    // seen within half a second.
    constexpr auto slice = std::chrono::milliseconds(500);
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(std::max<qint64>(micros, 0));
    std::unique_lock<std::mutex> lock(m_sleepMutex);
    for (;;) {
        if (abort && abort->load(std::memory_order_relaxed))
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now >= end)
            return;
        m_sleepWake.wait_until(lock, std::min(end, now + slice));
    }
}

void SystemControllerClock::wakeSleepers()
{
    {
        std::lock_guard<std::mutex> lock(m_sleepMutex); // a sleeper looks at its flag under it
    }
    m_sleepWake.notify_all();
}

void SystemControllerClock::singleShot(int ms, QObject* context, std::function<void()> fn)
{
    if (!context)
        return;
    QTimer::singleShot(ms, context, std::move(fn));
}

} // namespace dj::midi
