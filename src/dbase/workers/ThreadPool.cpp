/*
 * Hands out a fixed number of run slots to threads and queues the rest in order of arrival. m_free
 * counts the unused slots: startThread takes one, and threadEnded passes it to the next waiting
 * thread or gives it back, both under m_mutex.
 */
#include "dbase/workers/ThreadPool.h"

#include <QThread>

namespace dj {
namespace dbase {

ThreadPool::ThreadPool(int count)
    : m_free(count)
{
}

ThreadPool::~ThreadPool() = default;

void ThreadPool::startThread(QThread* thread)
{
    QMutexLocker lock(&m_mutex);
    if (m_free > 0) {
        --m_free;
        thread->start(QThread::LowPriority);
    } else {
        m_waiting.append(thread);
    }
}

void ThreadPool::threadEnded(QThread* thread)
{
    Q_UNUSED(thread)
    QMutexLocker lock(&m_mutex);
    // With one slot, A running and B waiting, A's end starts B and m_free stays 0.
    if (!m_waiting.isEmpty())
        m_waiting.takeFirst()->start(QThread::LowPriority); // the ending thread's slot passes on
    else
        ++m_free;
}

bool ThreadPool::removeThread(QThread* thread)
{
    QMutexLocker lock(&m_mutex);
    return m_waiting.removeAll(thread) > 0;
}

int ThreadPool::freeSlots() const
{
    QMutexLocker lock(&m_mutex);
    return m_free;
}

int ThreadPool::waitingCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_waiting.size());
}

} // namespace dbase
} // namespace dj
