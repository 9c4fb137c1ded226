#pragma once
// The time base of the controller engine. Every wait and every time-out of the engine (the
// identity probe's reply windows, the device-list monitor's period, the input threads' start
// delay and cycle pause, the held-button repeats, the HID read time-out and the start-up status
// check) goes through one ControllerClock, so that tests can run them on a clock of their own
// (FakeControllerClock) instead of the machine's.
//
// Threads: every operation may be called from any thread.

#include <QObject>
#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace dj::midi {

class ControllerClock {
public:
    virtual ~ControllerClock() = default;

    // Seconds since the clock's start; monotonic.
    virtual double seconds() = 0;
    // Milliseconds since the clock's start.
    qint64 msecs() { return qint64(seconds() * 1000.0); }

    // Sleeps for `micros` microseconds. Returns early once *abort is set and wakeSleepers() is
    // called (a flag set without the call is looked at every half second at least); without a
    // flag of its own the call uses the flag that the calling thread registered with
    // ClockThreadScope, if any.
    virtual void sleepMicros(qint64 micros, const std::atomic<bool>* abort = nullptr) = 0;
    // Wakes every sleeper of this clock to look at its abort flag (after the flag was set).
    virtual void wakeSleepers() {}
    void sleepMs(int ms, const std::atomic<bool>* abort = nullptr) { sleepMicros(qint64(ms) * 1000, abort); }

    // Calls `fn` once, in the thread of `context`, `ms` milliseconds from now; nothing happens
    // when the context object is gone by then.
    virtual void singleShot(int ms, QObject* context, std::function<void()> fn) = 0;

    // Blocks the calling thread (one that does not run on the clock, such as the GUI thread
    // waiting for a device scan) until done() holds; a test clock moves its time on meanwhile.
    virtual void waitUntil(const std::function<bool()>& done);

    // A thread whose loop waits on this clock is announced before it starts (threadStarting, in
    // the starting thread) and leaves when its loop has ended (threadFinished, in the thread
    // itself). A test clock uses this to know when every such thread is asleep; the machine's
    // clock ignores it.
    virtual void threadStarting() {}
    virtual void threadFinished() {}

    // The flag that sleeps of the calling thread honour when they are given none.
    static const std::atomic<bool>* threadAbortFlag();
    static void setThreadAbortFlag(const std::atomic<bool>* flag);
    // Whether the calling thread runs inside a ClockThreadScope.
    static bool threadAnnounced();
};

// Scope of a clock-driven thread's run: registers the thread's stop flag for its sleeps and,
// when the scope ends, tells the clock that the thread has finished. The starting thread must
// have called threadStarting() before it started the thread.
class ClockThreadScope {
public:
    ClockThreadScope(ControllerClock* clock, const std::atomic<bool>* stopFlag);
    ~ClockThreadScope();
    ClockThreadScope(const ClockThreadScope&) = delete;
    ClockThreadScope& operator=(const ClockThreadScope&) = delete;

private:
    ControllerClock* m_clock;
    const std::atomic<bool>* m_previousFlag;
};

// The machine's monotonic clock (the process clock's seconds), real sleeps and Qt timers.
class SystemControllerClock : public ControllerClock {
public:
    double seconds() override;
    void sleepMicros(qint64 micros, const std::atomic<bool>* abort = nullptr) override;
    void wakeSleepers() override;
    void singleShot(int ms, QObject* context, std::function<void()> fn) override;

private:
    std::mutex m_sleepMutex;
    std::condition_variable m_sleepWake;
};

} // namespace dj::midi
