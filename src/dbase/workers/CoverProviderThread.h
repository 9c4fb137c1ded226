#pragma once
// The cover provider thread: produces the cover pictures of tracks at the sizes the views
// ask for and files them in the cover cache. The sources, in order: unscaled pictures in
// the cache, the picture embedded in the file's tags, a cover file (the track's cover path,
// "<album>.jpg" beside the track, or the album's file in the user's cover folder). A track
// with a cover is answered for each size asked, with that request's cookie; a track without
// one is answered once, with the size 0 x 0.

#include "app/Track.h"
#include "dbase/workers/QueueWorker.h"

#include <QHash>
#include <QList>
#include <QSize>
#include <QVariant>

#include <atomic>

namespace dj {
namespace dbase {

class CoverProviderThread : public QueueWorker {
    Q_OBJECT
public:
    struct SizeDataInfo {
        QSize size;
        QVariant cookie; // null: fit inside the size; any other: fill it
    };

    CoverProviderThread();
    ~CoverProviderThread() override;

    void AddTrackToProcess(QSharedPointer<dj::dbase::Track> track, QSize size, QVariant cookie);
    // Stops after the track in hand and waits; the requests still waiting get no answer.
    void stop();

    // The folder a track's cover file is looked for in when the album has no file beside
    // the track ("<user folder>/Covers" unless set).
    void setCoverFolder(const QString& folder) { m_coverFolder = folder; }

public slots:
    void stop_thread_recieved();

signals:
    void updateCoverForTrack(QString path, QSize size, QVariant cookie);
    // A track whose "Coverimage" column was set from a cover file found for it; the library
    // hands it to its save thread.
    void trackCoverFound(dj::dbase::TrackList tracks);

protected:
    void run() override;
    void clearStopRequest() override { m_stop.store(false); }

private:
    void ProcessCovers();
    void Job_Process_Cover(QSharedPointer<dj::dbase::Track> track, QList<SizeDataInfo> requests);
    QString coverFolder() const;

    struct Queued {
        TrackPtr track;
        QString key; // the track's "Absolute Path" when it was asked for
    };

    std::atomic<bool> m_stop{false};
    QHash<QString, QList<SizeDataInfo>> m_requests;
    QList<Queued> m_queue;
    int m_currentIndex = 0;
    int m_savedIndex = -1;
    QString m_coverFolder;
};

} // namespace dbase
} // namespace dj
