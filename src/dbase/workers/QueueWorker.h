#pragma once
// A worker thread that serves its own queue and ends when the queue runs empty; the owner
// starts it again for new work. startForWork also covers work that was queued while the
// thread had just found its queue empty and was on its way out: such a thread is waited
// for (it holds no lock and ends at once) and started again.

#include <QMutex>
#include <QThread>

#include <functional>

namespace dj {
namespace dbase {

class QueueWorker : public QThread {
    Q_OBJECT
public:
    using QThread::QThread;

    // Starts the thread at `priority` unless it is running and will see the new work.
    // The stop request is cleared before a start.
    void startForWork(QThread::Priority priority);

    // Runs on the worker each time it has left its queue for good, just before it ends
    // (a seam for tests that queue work in that window).
    void setLeftQueueHook(std::function<void()> hook) { m_leftQueueHook = std::move(hook); }

protected:
    // The run loop calls this, holding m_queueMutex, when it found the queue empty and leaves.
    void leavingLocked() { m_leaving = true; }
    // ... and this once it has released the mutex.
    void leftQueue()
    {
        if (m_leftQueueHook)
            m_leftQueueHook();
    }
    // Both, for a loop that holds the mutex in `lock`: the mutex is released in between.
    void leave(QMutexLocker<QMutex>& lock)
    {
        leavingLocked();
        lock.unlock();
        leftQueue();
    }
    virtual void clearStopRequest() = 0;

    // Guards the queue of the derived class and the leaving mark.
    mutable QMutex m_queueMutex;

private:
    std::function<void()> m_leftQueueHook;
    QMutex m_startMutex;
    bool m_leaving = false;
};

} // namespace dbase
} // namespace dj
