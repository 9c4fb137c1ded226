#include "dbase/workers/SaveToDatabaseThread.h"

namespace dj {
namespace dbase {

SaveToDatabaseThread::SaveToDatabaseThread() = default;

SaveToDatabaseThread::~SaveToDatabaseThread()
{
    if (isRunning())
        stop(nullptr, nullptr);
}

void SaveToDatabaseThread::setSaver(Saver saver)
{
    QMutexLocker lock(&m_mutex);
    m_saver = std::move(saver);
}

void SaveToDatabaseThread::UpdateTracksList(const TrackList& tracks)
{
    if (tracks.isEmpty())
        return;
    QMutexLocker lock(&m_mutex);
    m_queue.append(tracks);
}

int SaveToDatabaseThread::pending() const
{
    QMutexLocker lock(&m_mutex);
    return m_queue.size() + (m_busy ? 1 : 0);
}

bool SaveToDatabaseThread::stopRequested() const
{
    QMutexLocker lock(&m_mutex);
    return m_stop;
}

void SaveToDatabaseThread::stop(bool (*callback)(int, void*), void* data)
{
    {
        QMutexLocker lock(&m_mutex);
        m_callback = callback;
        m_callbackData = data;
        m_stop = true;
    }
    wait();
}

bool SaveToDatabaseThread::waitIdle(int timeoutMs)
{
    QMutexLocker lock(&m_mutex);
    QDeadlineTimer deadline(timeoutMs);
    while (!m_queue.isEmpty() || m_busy) {
        if (!isRunning())
            return false;
        if (!m_idle.wait(&m_mutex, QDeadlineTimer(qMin<qint64>(deadline.remainingTime(), 100))) && deadline.hasExpired())
            return false;
    }
    return true;
}

void SaveToDatabaseThread::run()
{
    // Once the stop request is seen, each record is announced before it is written: the
    // share of the records left at that moment that are written already.
    int total = -1;
    int done = 0;
    for (;;) {
        TrackList batch;
        {
            // An idle thread looks at its queue every 100 ms.
            QMutexLocker lock(&m_mutex);
            while (m_queue.isEmpty()) {
                m_idle.wakeAll();
                if (m_stop)
                    return;
                lock.unlock();
                QThread::msleep(100);
                lock.relock();
            }
            batch.swap(m_queue);
            m_busy = true;
        }
        for (int i = 0; i < batch.size(); ++i) {
            Saver saver;
            bool (*callback)(int, void*) = nullptr;
            void* callbackData = nullptr;
            bool stopping = false;
            {
                // The lock is held only to read the writer, the callback and the stop
                // request, and to count the queue; the callback runs without it.
                QMutexLocker lock(&m_mutex);
                saver = m_saver;
                stopping = m_stop;
                if (stopping) {
                    if (total < 0)
                        total = int(batch.size() - i + m_queue.size());
                    callback = m_callback;
                    callbackData = m_callbackData;
                }
            }
            if (stopping) {
                const bool goOn = callback && callback(int(double(done) / double(qMax(total, 1)) * 100.0), callbackData);
                if (!goOn) {
                    // What is still queued stays unwritten.
                    QMutexLocker lock(&m_mutex);
                    m_busy = false;
                    m_idle.wakeAll();
                    return;
                }
                ++done;
            }
            if (saver)
                saver(batch.at(i));
        }
        QMutexLocker lock(&m_mutex);
        m_busy = false;
        if (m_queue.isEmpty())
            m_idle.wakeAll();
    }
}

} // namespace dbase
} // namespace dj
