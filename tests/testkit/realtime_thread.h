#pragma once
// Timing the calls of a render thread in a test, whatever else the machine runs. The thread
// runs at real-time priority where the system allows it, as the program's render threads
// do, so that no ordinary work delays its wake-ups; and a call during which the system
// took the processor from it (an involuntary switch) says nothing about the call and is
// not timed. Without real-time priority a wake-up may come late on a busy machine, so only
// calls that never gave the processor up are timed. What is timed is how long the code
// itself kept the thread: its work and its own waits.

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>

namespace kt {

// Raises the calling thread to FIFO real-time priority; false when the system refuses.
inline bool raiseToRealtime()
{
    sched_param sp{};
    sp.sched_priority = std::max(1, sched_get_priority_max(SCHED_FIFO) - 10);
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp) == 0;
}

// Times calls on the thread that made it (raising that thread to real-time priority).
class CallTimer {
public:
    CallTimer() : m_realtime(raiseToRealtime()) {}
    bool realtime() const { return m_realtime; }

    void start()
    {
        getrusage(RUSAGE_THREAD, &m_before);
        m_t0 = std::chrono::steady_clock::now();
    }
    // The seconds since start(), or a negative value when the call's time tells nothing.
    double stop()
    {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_t0).count();
        rusage after{};
        getrusage(RUSAGE_THREAD, &after);
        if (after.ru_nivcsw != m_before.ru_nivcsw)
            return -1;
        if (!m_realtime && after.ru_nvcsw != m_before.ru_nvcsw)
            return -1;
        return seconds;
    }

private:
    bool m_realtime;
    rusage m_before{};
    std::chrono::steady_clock::time_point m_t0;
};

} // namespace kt
