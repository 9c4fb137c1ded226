/*
 * Reads files one by one on a worker thread and delivers them as track records in batches. The
 * constructor and UpdateTracksToProcess fill m_queue, which sets the order, and m_pending, which
 * holds the same paths for quick lookup; both change together under m_queueMutex. ProcessTracks
 * puts the next path in m_currentPath, and Job_Process_Tracks turns it into a record in m_batch.
 * Signals are emitted without the lock, so a directly connected slot may queue more paths.
 */
#include "dbase/workers/FileInfoThread.h"

#include "app/trace.h"
#include "dbase/TagsManagement.h"

#include <QFileInfo>

namespace dj {
namespace dbase {

FileInfoThread::FileInfoThread(QStringList paths, bool quick) : m_quick(quick)
{
    QMutexLocker lock(&m_queueMutex);
    for (const QString& p : std::as_const(paths)) {
        if (m_pending.contains(p))
            continue;
        m_pending.insert(p);
        m_queue.append(p);
    }
}

FileInfoThread::~FileInfoThread()
{
    m_stop.store(true);
    wait();
}

void FileInfoThread::UpdateTracksToProcess(QStringList paths, bool urgent)
{
    QMutexLocker lock(&m_queueMutex);
    m_urgent = urgent;
    // An empty list queues nothing but still sets the urgency and moves the reading to the head.
    if (paths.isEmpty()) {
        m_currentIndex = 0;
        return;
    }
    if (paths.size() == 1 && m_pending.contains(paths.first())) {
        // A waiting path asked for again is read next; the reading then goes back.
        m_savedIndex = m_currentIndex;
        m_currentIndex = int(m_queue.indexOf(paths.first()));
        return;
    }
    // The list goes to the head in its order, paths that waited already included.
    QStringList head;
    // With a, b, c waiting, the list c, d, c gives c, d, a, b; the second c is skipped because the
    // first has already left m_queue.
    for (const QString& p : std::as_const(paths)) {
        if (m_pending.contains(p)) {
            if (head.contains(p))
                continue;
            m_queue.removeOne(p);
        } else {
            m_pending.insert(p);
        }
        head.append(p);
    }
    m_queue = head + m_queue;
    m_currentIndex = 0;
}

void FileInfoThread::stop()
{
    m_stop.store(true);
    wait();
}

void FileInfoThread::stop_thread_recieved()
{
    m_stop.store(true);
}

QStringList FileInfoThread::queued() const
{
    QMutexLocker lock(&m_queueMutex);
    return m_queue;
}

void FileInfoThread::run()
{
    Block trace("virtual void dj::dbase::FileInfoThread::run()");
    ProcessTracks();
}

void FileInfoThread::emitBatch()
{
    emit updateTracks(m_batch, m_quick);
    m_batch.clear();
}

void FileInfoThread::ProcessTracks()
{
    m_stop.store(false);
    for (;;) {
        {
            QMutexLocker lock(&m_queueMutex);
            if (m_pending.isEmpty()) {
                leave(lock);
                break;
            }
            if (m_currentIndex < 0 || m_currentIndex >= m_queue.size())
                m_currentIndex = 0;
            m_currentPath = m_queue.takeAt(m_currentIndex);
            m_pending.remove(m_currentPath);
            if (m_savedIndex != -1) {
                m_currentIndex = m_savedIndex;
                m_savedIndex = -1;
            }
        }
        Job_Process_Tracks();
        if (m_stop.load()) {
            // m_batch outlives the run, so records left in it would turn up in a later one.
            m_batch.clear();
            QMutexLocker lock(&m_queueMutex);
            leave(lock);
            return;
        }
    }
    emit updateReadTagsNumber(0);
    // Sends the rest that filled no batch: 25 files without urgency go out as 11, 11 and 3.
    if (!m_batch.isEmpty())
        emitBatch();
    m_stop.store(true);
}

void FileInfoThread::Job_Process_Tracks()
{
    if (m_currentPath.isEmpty())
        return;
    dj::AudioMediaInfo info;
    dj::audio::TagsManagement tags;
    const bool found = tags.readTags(m_currentPath, &info, m_quick);
    const QFileInfo file(m_currentPath);
    TrackPtr track(new Track(file, false, false));
    // A quick read copies no tag values into the record.
    if (!m_quick) {
        QVector<QString>& c = track->columns;
        dj::audio::TagsManagement::setTagColumns(c, info, m_currentPath);
        c[Bpm] = QString::number(double(info.bpm), 'g', 6);
        c[Length] = QString::number(info.length, 'g', 6);
        c[Bitrate] = QString::number(info.bitrate, 'g', 6);
        track->tagsLoaded = found;
    }
    m_batch.append(track);
    int waiting;
    {
        QMutexLocker lock(&m_queueMutex);
        waiting = int(m_pending.size());
    }
    emit updateReadTagsNumber(waiting);
    bool urgent;
    {
        // Read and cleared under one lock, so an urgent request cannot slip in between and be
        // wiped out; the flag sends one batch early.
        QMutexLocker lock(&m_queueMutex);
        urgent = m_urgent;
        m_urgent = false;
    }
    if (urgent || m_batch.size() >= kBatchSize)
        emitBatch();
}

} // namespace dbase
} // namespace dj
