#include "midi/backend/ControllerClock.h"

#include "app/sysutils.h"

#include <QThread>
#include <QTimer>

#include <algorithm>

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
    // Sleeps in slices so that a stop request is honoured within 50 ms (shorter slices
    // cost a waiting thread a wake-up every few milliseconds for nothing).
    constexpr qint64 slice = 50000;
    const double end = seconds() + double(micros) / 1e6;
    while (micros > 0) {
        if (abort && abort->load(std::memory_order_relaxed))
            return;
        QThread::usleep(std::uint64_t(std::min(micros, slice)));
        micros = qint64((end - seconds()) * 1e6);
    }
}

void SystemControllerClock::singleShot(int ms, QObject* context, std::function<void()> fn)
{
    if (!context)
        return;
    QTimer::singleShot(ms, context, std::move(fn));
}

} // namespace dj::midi
