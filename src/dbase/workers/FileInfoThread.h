#pragma once
// The tag-reading thread: reads the tags of queued files in the background and returns
// each as a new track record, in batches of 11 (at once after an urgent request). The
// newest list is read first; a single waiting path asked for again is read next.
//
// A read record whose file had no readable tag has tagsLoaded false: its tag columns
// then hold only what the file name gives, and the library keeps its own.

#include "app/Track.h"
#include "dbase/workers/QueueWorker.h"

#include <QSet>
#include <QStringList>

#include <atomic>

namespace dj {
namespace dbase {

class FileInfoThread : public QueueWorker {
    Q_OBJECT
public:
    static constexpr int kBatchSize = 11;

    FileInfoThread(QStringList paths, bool quick);
    ~FileInfoThread() override;

    void UpdateTracksToProcess(QStringList paths, bool urgent);
    // Stops after the file being read and waits; the unfinished batch is dropped.
    void stop();
    // The paths still waiting, in queue order.
    QStringList queued() const;

public slots:
    void stop_thread_recieved();

signals:
    void updateTracks(TrackList tracks, bool quick);
    void updateReadTagsNumber(int count);

protected:
    void run() override;
    void clearStopRequest() override { m_stop.store(false); }

private:
    void ProcessTracks();
    void Job_Process_Tracks();
    void emitBatch();

    std::atomic<bool> m_stop{false};
    QSet<QString> m_pending;
    QStringList m_queue;
    QString m_currentPath;
    TrackList m_batch;
    bool m_urgent = false;
    const bool m_quick;
    int m_currentIndex = 0;
    int m_savedIndex = -1;
};

} // namespace dbase
} // namespace dj
