#pragma once
// A controller clock whose time moves only when told: the test backend's clock.
//
// Time starts at 0 and moves by advance()/advanceTo(), or on its own in auto-advance mode. A
// sleep returns once the time has reached its deadline (or its stop flag is set); a single-shot
// timer posts its function to its context's thread once the time has reached its due time.
//
// Two ways to drive it:
// - auto-advance (setAutoAdvance(true)): as soon as every announced thread sleeps, the time
//   jumps to the earliest deadline. Right for one thread that sleeps on its own (the identity
//   probe called from a test).
// - stepping (the default): the test calls step() or runUntil(); each step first lets every
//   announced thread come to rest in a sleep and the calling thread handle its posted events,
//   then moves the time to the earliest deadline. Every thread therefore sees the same order of
//   events on every run, whatever the machine's load.
// A thread that waits on the clock through waitUntil() (the GUI thread waiting for a device
// scan) lets the time move on as the stepping would.
//
// Threads: any thread may sleep on it; the test drives it from the GUI thread.

#include "midi/backend/ControllerClock.h"

#include <condition_variable>
#include <list>
#include <mutex>
#include <vector>

namespace dj::midi {

class FakeControllerClock : public ControllerClock {
public:
    FakeControllerClock();
    ~FakeControllerClock() override;

    double seconds() override;
    void sleepMicros(qint64 micros, const std::atomic<bool>* abort = nullptr) override;
    void singleShot(int ms, QObject* context, std::function<void()> fn) override;
    void threadStarting() override;
    void threadFinished() override;
    void waitUntil(const std::function<bool()>& done) override;

    qint64 nowMicros() const;
    qint64 nowMs() const { return nowMicros() / 1000; }
    void advance(qint64 micros);
    void advanceTo(qint64 micros);
    void setAutoAdvance(bool on);

    // The earliest deadline of a sleep or a timer, or -1 when none is pending.
    qint64 nextDeadline() const;
    // Waits, in real time up to timeoutMs, until every announced thread sleeps.
    bool waitUntilIdle(int timeoutMs = 5000);
    // Settles the threads and the caller's events, then moves the time to the earliest deadline
    // when that is not later than limitMicros (else to limitMicros). False when the time did not
    // move.
    bool step(qint64 limitMicros);
    // Steps until done() holds (tested in the calling thread between steps) or the time has moved
    // on by forMicros; returns done().
    bool runUntil(const std::function<bool()>& done, qint64 forMicros);
    // Lets the announced threads and the calling thread's events settle without moving the time.
    void settle();

    int announcedThreads() const;

private:
    struct Sleeper {
        qint64 deadline;
        bool announced;
        bool woken;
    };
    struct Timer {
        qint64 due;
        quint64 order;
        QPointer<QObject> context;
        std::function<void()> fn;
    };

    bool idleLocked() const;
    qint64 nextDeadlineLocked() const;
    void advanceLocked(qint64 to, std::unique_lock<std::mutex>& lock);
    void maybeAutoAdvanceLocked(std::unique_lock<std::mutex>& lock);

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    qint64 m_now = 0;
    bool m_auto = false;
    int m_threads = 0;
    int m_sleepingAnnounced = 0;
    std::list<Sleeper> m_sleepers;
    std::vector<Timer> m_timers;
    quint64 m_timerOrder = 0;
    QObject* m_dispatcher;
};

} // namespace dj::midi
