#pragma once
// Waits on a POSIX semaphore for worker threads woken by the render side or by a control
// call. Not for the render thread.

#include <cerrno>

#include <semaphore.h>
#include <time.h>

namespace snd {

// Until the semaphore is posted (a signal does not end the wait).
inline void semWait(sem_t* sem)
{
    while (sem_wait(sem) != 0 && errno == EINTR) {
    }
}

// At most `ms` milliseconds: for a thread that also looks for work now and then, as when
// the render side hands blocks over without waking it.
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
