/*
 * Simulates time by keeping sleepers and timers as deadlines in microseconds under one mutex. The
 * time moves in advanceLocked, which marks the sleepers it reaches as woken and posts the due
 * timers through the dispatcher object. Announced threads are counted against those asleep, so
 * that automatic moves, stepping and waitUntil can hold the time while such a thread still works.
 * advance() and advanceTo() move it without that check.
 */
#include "midi/backend/FakeControllerClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

namespace dj::midi {

using namespace std::chrono_literals;

// The dispatcher belongs to the constructing thread, so timers fire only while that thread handles
// its events.
FakeControllerClock::FakeControllerClock()
    : m_dispatcher(new QObject())
{
}

FakeControllerClock::~FakeControllerClock()
{
    delete m_dispatcher;
}

double FakeControllerClock::seconds()
{
    return double(nowMicros()) / 1e6;
}

qint64 FakeControllerClock::nowMicros() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_now;
}

bool FakeControllerClock::idleLocked() const
{
    // With no announced thread this holds at once (0 >= 0), so a lone unannounced sleeper can
    // still be advanced.
    return m_sleepingAnnounced >= m_threads;
}

qint64 FakeControllerClock::nextDeadlineLocked() const
{
    qint64 next = -1;
    // A woken sleeper stays in the list until its own thread removes it; its past deadline must
    // not count as the next one.
    for (const Sleeper& s : m_sleepers)
        if (!s.woken && (next < 0 || s.deadline < next))
            next = s.deadline;
    for (const Timer& t : m_timers)
        if (next < 0 || t.due < next)
            next = t.due;
    return next;
}

qint64 FakeControllerClock::nextDeadline() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return nextDeadlineLocked();
}

void FakeControllerClock::advanceLocked(qint64 to, std::unique_lock<std::mutex>&)
{
    if (to > m_now)
        m_now = to;
    for (Sleeper& s : m_sleepers) {
        if (!s.woken && s.deadline <= m_now) {
            // The count drops here, not when the thread resumes. Otherwise the clock would still
            // look idle and the time could jump again before the woken thread had run.
            s.woken = true;
            if (s.announced)
                --m_sleepingAnnounced;
        }
    }
    std::vector<Timer> due;
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        if (it->due <= m_now) {
            due.push_back(std::move(*it));
            it = m_timers.erase(it);
        } else {
            ++it;
        }
    }
    // Timers reached by the same move are posted by due time, and those due at the same moment in
    // the order they were registered.
    std::sort(due.begin(), due.end(), [](const Timer& a, const Timer& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    // The dispatcher lives as long as the clock, so posting to it is safe from any thread; it
    // looks at the context in its own thread.
    for (Timer& t : due) {
        QPointer<QObject> context = t.context;
        std::function<void()> fn = std::move(t.fn);
        QMetaObject::invokeMethod(
            m_dispatcher,
            [context, fn]() {
                if (!context)
                    return;
                if (context->thread() == QThread::currentThread())
                    fn();
                else
                    QMetaObject::invokeMethod(context.data(), fn, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }
    m_cv.notify_all();
}

void FakeControllerClock::maybeAutoAdvanceLocked(std::unique_lock<std::mutex>& lock)
{
    if (!m_auto || !idleLocked())
        return;
    const qint64 next = nextDeadlineLocked();
    if (next >= 0)
        advanceLocked(next, lock);
}

void FakeControllerClock::sleepMicros(qint64 micros, const std::atomic<bool>* abort)
{
    if (!abort)
        abort = threadAbortFlag();
    std::unique_lock<std::mutex> lock(m_mutex);
    const bool announced = threadAnnounced();
    auto it = m_sleepers.insert(m_sleepers.end(), Sleeper{m_now + std::max<qint64>(micros, 0), announced, false});
    // A sleep of zero or less returns without counting as asleep or moving the time.
    if (it->deadline <= m_now) {
        m_sleepers.erase(it);
        return;
    }
    if (announced)
        ++m_sleepingAnnounced;
    m_cv.notify_all();
    // In auto-advance mode this may wake the very sleeper just added; the loop below is then
    // skipped.
    maybeAutoAdvanceLocked(lock);
    while (!it->woken) {
        if (abort && abort->load(std::memory_order_relaxed)) {
            // This sleeper was not woken by a move of the time, so it must take itself off the
            // count.
            if (announced)
                --m_sleepingAnnounced;
            break;
        }
        // The short real-time wait polls the abort flag, since setting the flag does not signal
        // this condition.
        m_cv.wait_for(lock, 2ms);
    }
    // A list keeps this iterator valid while other threads add and remove their sleepers.
    m_sleepers.erase(it);
}

void FakeControllerClock::singleShot(int ms, QObject* context, std::function<void()> fn)
{
    if (!context)
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_timers.push_back(Timer{m_now + qint64(std::max(ms, 0)) * 1000, m_timerOrder++, context, std::move(fn)});
    // Posts a timer that is already due without moving the time. Left pending, it would be a
    // deadline at the present time, for which step() does not move.
    if (ms <= 0)
        advanceLocked(m_now, lock);
}

void FakeControllerClock::threadStarting()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_threads;
}

void FakeControllerClock::threadFinished()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // With one thread fewer, the remaining ones may all be asleep, so the idle test is due again.
    --m_threads;
    m_cv.notify_all();
    maybeAutoAdvanceLocked(lock);
}

void FakeControllerClock::advance(qint64 micros)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    advanceLocked(m_now + std::max<qint64>(micros, 0), lock);
}

void FakeControllerClock::advanceTo(qint64 micros)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    advanceLocked(micros, lock);
}

void FakeControllerClock::setAutoAdvance(bool on)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_auto = on;
    maybeAutoAdvanceLocked(lock);
}

int FakeControllerClock::announcedThreads() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_threads;
}

bool FakeControllerClock::waitUntilIdle(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return idleLocked(); });
}

void FakeControllerClock::settle()
{
    // Threads that were woken post their events before they sleep again; the events they cause
    // in this thread may start or wake further threads, hence a few rounds.
    for (int round = 0; round < 4; ++round) {
        waitUntilIdle();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    waitUntilIdle();
}

bool FakeControllerClock::step(qint64 limitMicros)
{
    settle();
    std::unique_lock<std::mutex> lock(m_mutex);
    qint64 next = nextDeadlineLocked();
    // Example: at time 0 with a deadline at 5000 and a limit of 3000, the time moves to 3000; the
    // next call finds nothing ahead and returns false.
    if (next < 0 || next > limitMicros)
        next = limitMicros;
    if (next <= m_now)
        return false;
    advanceLocked(next, lock);
    return true;
}

bool FakeControllerClock::runUntil(const std::function<bool()>& done, qint64 forMicros)
{
    const qint64 limit = nowMicros() + forMicros;
    settle();
    while (!done()) {
        if (!step(limit)) {
            settle();
            return done();
        }
    }
    return true;
}

void FakeControllerClock::waitUntil(const std::function<bool()>& done)
{
    // done() runs with the mutex free, so it may read this clock itself. The lock is taken anew in
    // each round.
    while (!done()) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (idleLocked()) {
            const qint64 next = nextDeadlineLocked();
            if (next >= 0) {
                advanceLocked(next, lock);
                continue;
            }
        }
        m_cv.wait_for(lock, 1ms);
    }
}

} // namespace dj::midi
