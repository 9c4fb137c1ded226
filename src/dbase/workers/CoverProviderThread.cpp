/*
 * Turns queued cover requests into cached pictures on a worker thread. AddTrackToProcess files the
 * requests per track path in m_requests and one entry per path in m_queue; ProcessCovers takes one
 * entry at a time with its requests and hands both to Job_Process_Cover, which answers by signal.
 * m_queueMutex guards the queue, the requests and both indexes, the record's own mutex guards its
 * columns, and the two are not held together. The stop flag is looked at between tracks, so a
 * track in hand is finished first.
 */
#include "dbase/workers/CoverProviderThread.h"

#include "app/FileUtils.h"
#include "app/trace.h"
#include "dbase/CoverImageFetcher.h"
#include "dbase/CoverImageManager.h"
#include "dbase/TagsManagement.h"

#include <QDir>
#include <QFileInfo>

namespace dj {
namespace dbase {

namespace {

// "<album>.jpg" in the track's folder, when the album names a plain file there.
QString albumFileBeside(const QString& folder, const QString& album)
{
    // The album text becomes a file name, so an album such as "Live/Studio" gives a null string
    // instead of a path into another folder.
    if (album.isEmpty() || album == QLatin1String(".") || album == QLatin1String("..")
        || album.contains(QLatin1Char('/')) || album.contains(QLatin1Char('\\')) || album.contains(QChar(0)))
        return QString();
    const QString path = QDir(folder).filePath(album + QStringLiteral(".jpg"));
    // Only a regular file (or a link to one) is read: a FIFO would hold the thread.
    if (!QFileInfo(path).isFile())
        return QString();
    return path;
}

} // namespace

CoverProviderThread::CoverProviderThread() = default;

CoverProviderThread::~CoverProviderThread()
{
    // The thread must have ended before the members it uses are destroyed.
    m_stop.store(true);
    wait();
}

// One path keeps one queue entry: asking for 64 x 64 and then 128 x 128 while it waits leaves two
// requests under it, and an exact repeat adds nothing. A new path goes to the head and is served
// next. A null track is ignored.
void CoverProviderThread::AddTrackToProcess(QSharedPointer<dj::dbase::Track> track, QSize size, QVariant cookie)
{
    if (!track)
        return;
    QString key;
    {
        QMutexLocker recordLock(&track->mutex);
        key = track->columns[AbsolutePath];
    }
    QMutexLocker lock(&m_queueMutex);
    auto it = m_requests.find(key);
    if (it != m_requests.end()) {
        // Makes the waiting entry the next one and remembers where to go on afterwards. The search
        // compares records, not paths; another record with the same path leaves -1, which
        // ProcessCovers turns into 0.
        m_savedIndex = m_currentIndex;
        m_currentIndex = -1;
        for (int i = 0; i < m_queue.size(); ++i)
            if (m_queue.at(i).track == track) {
                m_currentIndex = i;
                break;
            }
        for (const SizeDataInfo& r : std::as_const(*it))
            if (r.size == size && r.cookie == cookie)
                return;
        it->append({size, cookie});
        return;
    }
    m_requests.insert(key, {{size, cookie}});
    m_queue.prepend({track, key});
    m_currentIndex = 0;
}

void CoverProviderThread::stop()
{
    m_stop.store(true);
    wait();
}

void CoverProviderThread::stop_thread_recieved()
{
    m_stop.store(true);
}

void CoverProviderThread::run()
{
    Block trace("virtual void dj::dbase::CoverProviderThread::run()");
    ProcessCovers();
}

QString CoverProviderThread::coverFolder() const
{
    return m_coverFolder.isEmpty() ? dj::get_user_directory() + QStringLiteral("/Covers/") : m_coverFolder;
}

void CoverProviderThread::ProcessCovers()
{
    m_stop.store(false);
    for (;;) {
        TrackPtr track;
        QList<SizeDataInfo> requests;
        {
            // The emptiness test and leave run under one lock, so no request can be added between
            // them.
            QMutexLocker lock(&m_queueMutex);
            if (m_requests.isEmpty() || m_queue.isEmpty()) {
                m_requests.clear();
                leave(lock);
                break;
            }
            if (m_currentIndex < 0 || m_currentIndex >= m_queue.size())
                m_currentIndex = 0;
            const Queued next = m_queue.takeAt(m_currentIndex);
            track = next.track;
            // Looked up by the path noted at queueing, so a record whose path has changed since
            // still finds its requests.
            requests = m_requests.take(next.key);
            // The jump counts once: with the index at 0 and a repeat found at 5, entry 5 is taken
            // and the index is 0 again.
            if (m_savedIndex != -1) {
                m_currentIndex = m_savedIndex;
                m_savedIndex = -1;
            }
        }
        Job_Process_Cover(track, requests);
        if (m_stop.load()) {
            QMutexLocker lock(&m_queueMutex);
            leave(lock);
            return;
        }
    }
    m_stop.store(true);
}

void CoverProviderThread::Job_Process_Cover(QSharedPointer<dj::dbase::Track> track, QList<SizeDataInfo> requests)
{
    if (!track || requests.isEmpty())
        return;
    CoverImageManager* cache = CoverImageManager::getInstance();
    QString path, coverPath, album, artist, folder;
    {
        // Copies the columns so that the record is not locked during the file reads below.
        QMutexLocker recordLock(&track->mutex);
        path = track->columns[AbsolutePath];
        coverPath = track->columns[Coverimage];
        album = track->columns[Album];
        artist = track->columns[Artist];
        folder = track->columns[FilePath];
    }

    // 1. Sizes already in the cache are answered at once.
    for (auto it = requests.begin(); it != requests.end();) {
        if (!cache->getImage(coverPath, path, it->size).isNull()) {
            emit updateCoverForTrack(path, it->size, it->cookie);
            it = requests.erase(it);
        } else {
            ++it;
        }
    }
    if (requests.isEmpty())
        return;

    // 2. The source picture and the key it is filed under.
    QImage source;
    QString key;
    source = cache->getOrigImage(path);
    if (!source.isNull()) {
        key = path;
    } else if (!coverPath.isEmpty()) {
        source = cache->getOrigImage(coverPath);
        key = coverPath;
    }
    // Tags are read only for a track with no cached original and no cover path; an embedded
    // picture then goes before a cover file.
    if (source.isNull() && coverPath.isEmpty()) {
        dj::AudioMediaInfo info;
        dj::audio::TagsManagement().readTags(path, &info, true);
        if (!info.cover.isNull()) {
            source = info.cover;
            key = path;
            cache->addOrigImage(path, source);
        } else if (!album.isEmpty()) {
            QString found = albumFileBeside(folder.isEmpty() ? QFileInfo(path).absolutePath() : folder, album);
            if (found.isEmpty()) {
                const QString covers = coverFolder();
                QDir().mkpath(covers);
                const QString candidate = QDir(covers).filePath(
                    CoverImageFetcher::getCoverFilename(album, artist, path) + QStringLiteral(".jpg"));
                if (QFileInfo(candidate).isFile())
                    found = candidate;
            }
            if (!found.isEmpty()) {
                coverPath = found;
                {
                    // Unlocked again before the signal, so a directly connected slot can lock the
                    // record.
                    QMutexLocker recordLock(&track->mutex);
                    track->columns[Coverimage] = found;
                }
                emit trackCoverFound({track});
            }
        }
    }
    if (source.isNull() && !coverPath.isEmpty()) {
        // Filing by cover path lets tracks with the same cover file share its pictures.
        key = coverPath;
        source = cache->getOrigImage(coverPath);
        if (source.isNull()) {
            source = dj::audio::TagsManagement::loadPictureFile(coverPath);
            cache->addOrigImage(coverPath, source);
        }
    }

    // 3. Each remaining request gets its size; a track without a picture gets the one
    // answer "no cover".
    if (source.isNull()) {
        emit updateCoverForTrack(path, QSize(0, 0), QVariant(QSize(0, 0)));
        return;
    }
    for (const SizeDataInfo& r : std::as_const(requests)) {
        // A cover path found just now may already have this size from another track, as the first
        // check used the old path.
        if (cache->getImage(key, r.size).isNull())
            cache->addImage(key, r.size, source, !r.cookie.isNull());
        if (!cache->getImage(key, r.size).isNull())
            emit updateCoverForTrack(path, r.size, r.cookie);
    }
}

} // namespace dbase
} // namespace dj
