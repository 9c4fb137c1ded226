#pragma once
// Bounds how many threads of one kind run at once: a thread handed in starts at once at
// low priority while a run slot is free, else waits in order until a running thread of
// the same pool reports its end. The pool owns no thread and runs no code of its own.
//
// Every thread started by a pool calls threadEnded exactly once, as the last step of its
// run; a thread object that may be destroyed while it still waits must first be withdrawn.
// The pool's mutex is always the innermost lock.

#include <QList>
#include <QMutex>

class QThread;

namespace dj {
namespace dbase {

class ThreadPool {
public:
    explicit ThreadPool(int count);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void startThread(QThread* thread);
    void threadEnded(QThread* thread);
    // Takes a thread that has not started yet out of the queue; true when it was waiting.
    bool removeThread(QThread* thread);

    int freeSlots() const;
    int waitingCount() const;

private:
    QList<QThread*> m_waiting;
    int m_free = 0;
    mutable QMutex m_mutex;
};

} // namespace dbase
} // namespace dj
