#pragma once
// A wait on a POSIX semaphore of at most `ms` milliseconds, for worker threads that look
// for work now and then while the render side hands it over without waking them.
// Not for the render thread.

#include <semaphore.h>
#include <time.h>

namespace snd {

inline void semWaitAtMost(sem_t* sem, long ms)
{
    timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += ms / 1000;
    until.tv_nsec += (ms % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_nsec -= 1000000000L;
        ++until.tv_sec;
    }
    sem_timedwait(sem, &until);
}

} // namespace snd
