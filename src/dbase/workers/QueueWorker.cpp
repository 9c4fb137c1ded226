#include "dbase/workers/QueueWorker.h"

namespace dj {
namespace dbase {

void QueueWorker::startForWork(QThread::Priority priority)
{
    // One start at a time: a second caller then finds the thread running.
    QMutexLocker starting(&m_startMutex);
    {
        QMutexLocker lock(&m_queueMutex);
        if (isRunning() && !m_leaving)
            return;
    }
    wait();
    QMutexLocker lock(&m_queueMutex);
    m_leaving = false;
    clearStopRequest();
    start(priority);
}

} // namespace dbase
} // namespace dj
