#pragma once
// The track-table fill worker: turns one browser selection (a folder, a playlist file,
// All Songs, All Samples, the recordings or the loop samples) into the list of library
// records the track table shows. A track table model owns one worker, starts it once
// through the pool and hands it one request after another; the worker serves the newest
// request, hands each finished list whole, with the request's key and the rows' whole
// seconds, on updateTracksTable, and only then asks the library to read the tags of the
// listed files that need it.
//
// Every listed file is given the record the library holds for its path, or a new record
// stored in the library in the same step. Only regular files become records: a folder, a
// FIFO or a device listed anywhere is passed over (a playlist entry whose file is missing
// is listed, as a missing file).
//
// Threads: the owner's thread (the GUI thread) calls everything but run; the jobs run on
// the worker's thread. An idle worker looks for a request every 89 ms. A running job looks
// at the stop request between files, so stop and the destructor return within a fraction
// of a second; a stopped job hands nothing.

#include "app/Track.h"
#include "dbase/library_types.h"
#include "dbase/workers/ThreadPool.h"

#include <QDir>
#include <QFileInfoList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>

namespace dj {
namespace dbase {

class VPlaylistDatabase;

class ScanTracksFolderWorker : public QThread {
    Q_OBJECT
public:
    // The worker serves the library that exists when it is made.
    ScanTracksFolderWorker();
    ~ScanTracksFolderWorker() override;

    // Stores a request, replacing one not yet taken; a request stored while a job runs is
    // served after it. Both texts empty means no request.
    void init(dj::dbase::CATEGORY category, const QString& folderPath, const QString& playlistPath);
    // Hands the worker to the pool; called once, after the first init.
    void StartThreadQueued();
    // Ends the run loop and waits for it; a running job stops at its next file.
    void stop();
    void ScanFolder() {}
    // Runs on the worker once the recordings folder is listed, before its entries are
    // looked at (a seam for tests that change the folder in that window).
    void setRecordingsListedHook(std::function<void()> hook) { m_recordingsListedHook = std::move(hook); }

    static ThreadPool m_threadPool;

public slots:
    void stopThreadReceived() {}

signals:
    // The whole list of one job, its key and the whole seconds of its rows.
    void updateTracksTable(dj::dbase::TrackList tracks, QString key, int seconds);
    // Sent by the folder job once it has listed the folder, before it builds its list,
    // with the folder's absolute path.
    void notifyLoadingMessage(QString path);
    // A playlist file that could not be read: its key and why, for the browser to show.
    void loadFailed(QString key, QString message);

protected:
    void run() override;

private:
    bool stopping() const { return m_stop.load(std::memory_order_relaxed); }
    // Hands a job's list to the table, with its total length.
    void hand(const dj::dbase::TrackList& list, const QString& key);
    void requestTags(const QStringList& paths, bool immediate);
    QStringList musicFilters() const;
    // The visible files of one folder (not its sub-folders) whose names match the
    // filters (case ignored), sorted by name ignoring case. False when a stop came
    // while listing.
    bool listFiles(const QString& folder, const QStringList& filters, QFileInfoList* files) const;

    void filterDir(const QDir& dir);
    void LoadPlaylist(const QString& path);
    void filterAllSongs();
    void filterRecordings();
    void filterAllSamples();
    void filterLoopSamples();
    // Lists the fixed sample folders, in order, into one list under the key.
    void sampleScan(const QStringList& folders, const QString& key);

    VPlaylistDatabase* m_library = nullptr;
    std::function<void()> m_recordingsListedHook;
    std::atomic<bool> m_quit{false};
    QDir m_dir;
    QString m_folderPath;
    QString m_playlistPath;
    mutable QMutex m_mutex;
    std::atomic<bool> m_stop{false};
    dj::dbase::CATEGORY m_category = CATEGORY_ROOT;
    // Counts the requests stored, so that a request repeated while its twin runs is
    // served again rather than taken for the one just served.
    quint64 m_requestNumber = 0;
};

} // namespace dbase
} // namespace dj
