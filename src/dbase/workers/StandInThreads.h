#pragma once
// Minimal stand-ins for the library workers the browser's models and tree use, to be
// replaced by the full workers: the directory listing thread, the track-table fill worker,
// the iTunes importer and the display texts of durations and file sizes.

#include "app/Track.h"
#include "app/bus/browser_categories.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfoList>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QStringList>
#include <QThread>
#include <QVector>
#include <QWaitCondition>

#include <atomic>

namespace dj {
namespace dbase {

// ----- display texts ---------------------------------------------------------------------

// "m:ss" within an hour either way, else "h:mm:ss": 0 gives 0:00, 245 gives 4:05, 3600
// gives 1:00:00.
QString secToPrettyTime(int seconds);
// "%d bytes" up to 1024 bytes, then "%.2fKB", "%.2fMB" and "%.2fGB" (each limit in the
// lower band).
QString prettyFilesize(unsigned long long bytes);

// ----- directory listings ----------------------------------------------------------------

// One listing request.
struct DirInfo {
    QString path;
    QDir::Filters filters;
    QDir::SortFlags sort;
    QStringList nameFilters;
};

// One listing: the path exactly as it was requested, its entries and its last-modified
// time when it was listed (invalid when there is no such file).
struct BrowserTreeInfo {
    QString path;
    QFileInfoList entries;
    QDateTime lastModified;
};
using BrowserTreeInfoPtr = QSharedPointer<BrowserTreeInfo>;

// Lists folders for the browser tree, newest request first; a path already waiting is
// not queued twice; "Drives" and "Drives2" list the file-system roots.
class DirThread : public QThread {
    Q_OBJECT
public:
    DirThread();
    ~DirThread() override;
    void AddItemToQueue(const QString& path, QDir::Filters filters, QDir::SortFlags sort,
                        const QStringList& nameFilters);
    void stop();

signals:
    void itemReady(dj::dbase::BrowserTreeInfoPtr info);

protected:
    void run() override;

private:
    QMutex m_mutex;
    QWaitCondition m_wake;
    bool m_stop = false;
    QList<DirInfo> m_queue;
    QSet<QString> m_queuedPaths;
};

// ----- track-table fill worker -----------------------------------------------------------

// Builds the track list of one browser category on its own thread. It holds one pending
// request; a request stored while a job runs is served after that job.
class ScanTracksFolderWorker : public QThread {
    Q_OBJECT
public:
    ScanTracksFolderWorker();
    ~ScanTracksFolderWorker() override;

    void init(dj::dbase::CATEGORY category, const QString& path, const QString& text);
    void StartThreadQueued();
    void stop();

signals:
    void updateTracksTable(TrackList tracks, QString source);
    void notifyLoadingMessage(QString path);

protected:
    void run() override;

private:
    void folderJob(const QString& folder);
    void playlistJob(const QString& file);
    void selectionJob(int category);

    QMutex m_mutex;
    QWaitCondition m_wake;
    std::atomic<bool> m_quit{false};
    std::atomic<bool> m_stop{false};
    int m_category = 0;
    QString m_path;
    QString m_text;
};

// ----- iTunes import -----------------------------------------------------------------------

// One iTunes playlist: its name and the iTunes ids of its entries.
struct ItunesPlaylist {
    QString name;
    QVector<int> trackIds;
};
using ItunesPlaylistPtr = QSharedPointer<ItunesPlaylist>;

// Reads the iTunes library file. This form finds no iTunes library and ends at once with
// importFailed(), delivered through the event loop.
class ITunesImporter : public QObject {
    Q_OBJECT
public:
    explicit ITunesImporter(QObject* parent = nullptr);
    void startImporting();

    QStringList playlistNames;
    QMap<QString, ItunesPlaylistPtr> playlists;
    QHash<int, TrackPtr> tracks;

signals:
    void importSucceeded();
    void importFailed();
};

} // namespace dbase
} // namespace dj

Q_DECLARE_METATYPE(dj::dbase::BrowserTreeInfoPtr)
