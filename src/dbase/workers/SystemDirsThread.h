#pragma once
// The folder import thread: walks each pending folder with all its sub-folders, makes a
// new record for every audio file it finds, offers each record for saving the moment it
// is made, reports a throttled running count and, when a folder is done, hands over all
// of that folder's records with the folder's import-only flag. The library keeps one
// such thread and starts it again, through the pool, for each later import.
//
// Threads: the GUI thread calls everything but run; m_mutex guards the pending folders
// and the stop flag's writes. The walk visits regular, visible files only: hidden files
// and folders, symbolic links, FIFOs, sockets and devices are passed over.

#include "app/Track.h"
#include "dbase/workers/ThreadPool.h"

#include <QDir>
#include <QFileInfoList>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QStringList>
#include <QThread>

#include <atomic>

namespace dj {
namespace dbase {

class SystemDirsThread : public QThread {
    Q_OBJECT
public:
    SystemDirsThread();
    ~SystemDirsThread() override;

    // Called once before the first start. walkSubfolders false selects the one-folder
    // listing (its result goes to dirPopulated). A folder entered again takes the new flag.
    void init(const QString& path, QDir::Filters filters, QDir::SortFlags sort, const QStringList& nameFilters,
              bool walkSubfolders, bool importOnly);
    // Adds a folder unless it is pending already (a pending folder keeps its first flag).
    // True when it was added. Safe while the thread runs.
    bool UpdatePaths(const QString& path, bool importOnly);
    void startThreadQueued();
    // Sets the stop flag and waits for the thread.
    void stop();
    bool hasPending() const;

    static ThreadPool m_pool;

public slots:
    // Sets the stop flag without waiting.
    void stop_thread_recieved();

signals:
    // One new record, as a list of one, per file found.
    void saveFilesToDB(TrackList tracks);
    // Files found so far in the folder being walked: the first at once, then at most
    // one report per third of a second, and the final count.
    void indexedFilesNumbersSignal(int count);
    // Every record of one walked folder and that folder's flag.
    void dirTracksPopulated(TrackList tracks, bool importOnly);
    // The entries of the one-folder listing and the folder's flag.
    void dirPopulated(QFileInfoList entries, bool importOnly);

protected:
    void run() override;

private:
    void PopulateDirAndSubDirs();
    void PopulateDir();
    bool flagOf(const QString& path) const;

    QString m_path;
    QDir::Filters m_filters;
    QDir::SortFlags m_sort;
    QStringList m_nameFilters;
    std::atomic<bool> m_stop{false};
    bool m_recursive = true;
    mutable QMutex m_mutex;
    // The pending folders with their flags, walked in the order they came.
    QList<QPair<QString, bool>> m_paths;
    TrackList m_tracks;
};

} // namespace dbase
} // namespace dj
