#include "dbase/workers/SystemDirsThread.h"

#include "app/sysutils.h"

#include <QDirIterator>
#include <QFileInfo>

namespace dj {
namespace dbase {

ThreadPool& ThreadPool::instance()
{
    static ThreadPool pool;
    return pool;
}

void ThreadPool::startThread(QThread* thread)
{
    QMutexLocker lock(&m_mutex);
    if (m_running.contains(thread) || m_waiting.contains(thread))
        return;
    if (m_running.size() < 10) {
        m_running.append(thread);
        thread->start(QThread::LowPriority);
    } else {
        m_waiting.append(thread);
    }
}

void ThreadPool::threadEnded(QThread* thread)
{
    QMutexLocker lock(&m_mutex);
    m_running.removeAll(thread);
    if (!m_waiting.isEmpty() && m_running.size() < 10) {
        QThread* next = m_waiting.takeFirst();
        m_running.append(next);
        next->start(QThread::LowPriority);
    }
}

void ThreadPool::forget(QThread* thread)
{
    QMutexLocker lock(&m_mutex);
    m_running.removeAll(thread);
    m_waiting.removeAll(thread);
}

SystemDirsThread::SystemDirsThread() = default;

SystemDirsThread::~SystemDirsThread()
{
    stop();
    ThreadPool::instance().forget(this);
}

void SystemDirsThread::init(const QString& folder, QDir::Filters filter, QDir::SortFlags sort,
                            const QStringList& nameFilters, bool walkSubfolders, bool mode)
{
    QMutexLocker lock(&m_mutex);
    m_filter = filter;
    m_sort = sort;
    m_nameFilters = nameFilters;
    m_walkSubfolders = walkSubfolders;
    m_pending.append({folder, mode});
}

bool SystemDirsThread::UpdatePaths(const QString& folder, bool mode)
{
    QMutexLocker lock(&m_mutex);
    for (const auto& p : m_pending)
        if (p.first == folder)
            return false;
    m_pending.append({folder, mode});
    return true;
}

bool SystemDirsThread::hasPending() const
{
    QMutexLocker lock(&m_mutex);
    return !m_pending.isEmpty();
}

void SystemDirsThread::startThreadQueued()
{
    ThreadPool::instance().startThread(this);
}

void SystemDirsThread::stop()
{
    m_stop = true;
    wait();
}

void SystemDirsThread::run()
{
    m_stop = false;
    for (;;) {
        QPair<QString, bool> folder;
        QStringList filters;
        {
            QMutexLocker lock(&m_mutex);
            if (m_stop || m_pending.isEmpty())
                break;
            folder = m_pending.first();
            filters = m_nameFilters;
        }
        TrackList all;
        int found = 0;
        double last = -1.0;
        QDirIterator it(folder.first, filters, QDir::Files | QDir::NoSymLinks | QDir::Readable,
                        m_walkSubfolders ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
        while (!m_stop && it.hasNext()) {
            const QFileInfo fi(it.next());
            TrackPtr t(new Track(QFileInfo(fi.canonicalFilePath()), false, false));
            all.append(t);
            emit saveFilesToDB(TrackList{t});
            ++found;
            const double now = Sys::GetSeconds();
            if (last < 0 || now - last > 1.0 / 3.0) {
                last = now;
                emit indexedFilesNumbersSignal(found);
            }
        }
        emit indexedFilesNumbersSignal(found);
        emit dirTracksPopulated(all, folder.second);
        QMutexLocker lock(&m_mutex);
        m_pending.removeFirst();
    }
    ThreadPool::instance().threadEnded(this);
}

} // namespace dbase
} // namespace dj
