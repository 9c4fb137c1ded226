/*
 * Answers folder requests on a polling thread. AddItemToQueue appends under m_mutex, run takes the
 * newest entry and emits one result, and the paths in m_queuedPaths match those in m_queue.
 * Listing, sleeping and emitting happen outside the lock. The stop flag is never cleared, so a
 * stopped object lists nothing more.
 */
#include "dbase/workers/DirThread.h"

#include <QFileInfo>

namespace dj {
namespace dbase {

void registerBrowserTreeInfo()
{
    // Queued connections may look a type up by its written name, so both spellings are registered.
    qRegisterMetaType<BrowserTreeInfoPtr>("BrowserTreeInfoPtr");
    qRegisterMetaType<BrowserTreeInfoPtr>("dj::dbase::BrowserTreeInfoPtr");
}

DirThread::DirThread()
{
    registerBrowserTreeInfo();
}

DirThread::~DirThread()
{
    stop();
}

void DirThread::AddItemToQueue(const QString& path, QDir::Filters filters, QDir::SortFlags sort,
                               const QStringList& nameFilters)
{
    QMutexLocker lock(&m_mutex);
    if (m_queuedPaths.contains(path))
        return; // the waiting request keeps its own filters
    m_queue.append(DirInfo(path, filters, sort, nameFilters));
    m_queuedPaths.insert(path);
}

void DirThread::stop()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stop = true;
    }
    // Waits without the lock, because run needs it to see the flag; an idle thread may take about
    // 300 ms to notice.
    wait();
}

int DirThread::queuedCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_queue.size());
}

void DirThread::run()
{
    for (;;) {
        DirInfo request;
        bool idle = false;
        {
            QMutexLocker lock(&m_mutex);
            if (m_stop)
                return;
            idle = m_queue.isEmpty();
            if (!idle) {
                request = m_queue.takeLast(); // the newest first
                // Dropped at the take, so the same path can be queued again while it is being
                // listed.
                m_queuedPaths.remove(request.path);
            }
        }
        if (idle) {
            // An idle thread looks again every 300 ms.
            QThread::usleep(300000);
            continue;
        }
        BrowserTreeInfoPtr info(new BrowserTreeInfo);
        info->path = request.path;
        if (request.path == QLatin1String("Drives") || request.path == QLatin1String("Drives2")) {
            info->entries = QDir::drives(); // the roots have no time of their own
        } else {
            info->entries = QDir(request.path).entryInfoList(request.nameFilters, request.filters, request.sort);
            info->lastModified = QFileInfo(request.path).lastModified();
        }
        emit itemReady(info);
    }
}

} // namespace dbase
} // namespace dj
