#include "dbase/workers/DirThread.h"

#include <QFileInfo>

namespace dj {
namespace dbase {

void registerBrowserTreeInfo()
{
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
    m_wake.wakeAll();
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

int DirThread::queuedCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_queue.size());
}

void DirThread::run()
{
    for (;;) {
        DirInfo request;
        {
            QMutexLocker lock(&m_mutex);
            // An idle thread looks again at least every 300 ms; a new request or a stop
            // wakes it at once.
            while (!m_stop && m_queue.isEmpty())
                m_wake.wait(&m_mutex, 300);
            if (m_stop)
                return;
            request = m_queue.takeLast(); // the newest first
            m_queuedPaths.remove(request.path);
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
