#include "dbase/workers/StandInThreads.h"

namespace dj {
namespace dbase {

DirThread::DirThread() = default;

DirThread::~DirThread()
{
    stop();
}

void DirThread::stop()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stop = true;
        m_wake.wakeAll();
    }
    wait();
}

void DirThread::run()
{
    QMutexLocker lock(&m_mutex);
    while (!m_stop)
        m_wake.wait(&m_mutex);
}

} // namespace dbase
} // namespace dj
