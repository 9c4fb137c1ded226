#pragma once
// Lists folders for the browser tree in the background: each request (a path with its
// filters, sort flags and name patterns) is answered by one result on itemReady. The
// newest request is served first, a path already waiting is not queued twice, and
// "Drives" and "Drives2" are answered with the file-system roots.
//
// Threads: AddItemToQueue, stop and the destructor run in the GUI thread; the listing
// runs without the lock, so queueing never waits for a slow folder.

#include <QDateTime>
#include <QDir>
#include <QFileInfoList>
#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QSet>
#include <QSharedPointer>
#include <QStringList>
#include <QThread>

namespace dj {
namespace dbase {

// One listing request.
struct DirInfo {
    DirInfo() = default;
    DirInfo(const QString& p, QDir::Filters f, QDir::SortFlags s, const QStringList& n)
        : path(p), filters(f), sort(s), nameFilters(n)
    {
    }
    QString path;
    QDir::Filters filters;
    QDir::SortFlags sort;
    QStringList nameFilters;
};

// One listing result: the path exactly as it was queued, the entries in listing order and
// the path's last-modified time (invalid when nothing exists there).
struct BrowserTreeInfo {
    QString path;
    QFileInfoList entries;
    QDateTime lastModified;
};

using BrowserTreeInfoPtr = QSharedPointer<BrowserTreeInfo>;

class DirThread : public QThread {
    Q_OBJECT
public:
    DirThread();
    ~DirThread() override;

    void AddItemToQueue(const QString& path, QDir::Filters filters, QDir::SortFlags sort,
                        const QStringList& nameFilters);
    // Sets the stop flag and waits; requests still waiting get no result.
    void stop();
    int queuedCount() const;

signals:
    void itemReady(dj::dbase::BrowserTreeInfoPtr info);

protected:
    void run() override;

private:
    bool m_stop = false;
    mutable QMutex m_mutex;
    QList<DirInfo> m_queue;
    QSet<QString> m_queuedPaths;
};

// Registers BrowserTreeInfoPtr (also as "BrowserTreeInfoPtr") for queued signals.
void registerBrowserTreeInfo();

} // namespace dbase
} // namespace dj

Q_DECLARE_METATYPE(dj::dbase::BrowserTreeInfoPtr)
