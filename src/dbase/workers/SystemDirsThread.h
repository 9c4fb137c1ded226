#pragma once
// The folder-import thread and the bounded pool it runs on. Minimal stand-in for the
// library workers' folder scan, to be replaced by the full worker: it walks each pending
// folder with its sub-folders and reports one new record per supported file.

#include "app/Track.h"

#include <QDir>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QStringList>
#include <QThread>

#include <atomic>

namespace dj {
namespace dbase {

// Starts at most 10 of its threads at a time (low priority); the others wait in order.
class ThreadPool {
public:
    static ThreadPool& instance();
    void startThread(QThread* thread);
    void threadEnded(QThread* thread);
    // Forgets a thread that is about to be deleted.
    void forget(QThread* thread);

private:
    QMutex m_mutex;
    QList<QThread*> m_running;
    QList<QThread*> m_waiting;
};

class SystemDirsThread : public QThread {
    Q_OBJECT
public:
    SystemDirsThread();
    ~SystemDirsThread() override;

    void init(const QString& folder, QDir::Filters filter, QDir::SortFlags sort, const QStringList& nameFilters,
              bool walkSubfolders, bool mode);
    // Adds a folder unless it is pending already. True when it was added.
    bool UpdatePaths(const QString& folder, bool mode);
    void startThreadQueued();
    void stop();
    bool hasPending() const;

signals:
    void saveFilesToDB(TrackList tracks);
    void indexedFilesNumbersSignal(int count);
    void dirTracksPopulated(TrackList tracks, bool mode);

protected:
    void run() override;

private:
    mutable QMutex m_mutex;
    QList<QPair<QString, bool>> m_pending;
    QDir::Filters m_filter = QDir::Files;
    QDir::SortFlags m_sort = QDir::Name;
    QStringList m_nameFilters;
    bool m_walkSubfolders = true;
    std::atomic<bool> m_stop{false};
};

} // namespace dbase
} // namespace dj
