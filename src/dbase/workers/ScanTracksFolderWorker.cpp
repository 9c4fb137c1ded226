/*
 * Runs a loop on a pooled thread that turns the stored request into a job call and waits when
 * there is none. The owner's thread writes the request under m_mutex; the loop copies it under the
 * same lock and then runs the job unlocked, so init never waits for a job. Jobs use the helpers at
 * the end to list files and to pass on the paths whose tags are to be read.
 */
#include "dbase/workers/ScanTracksFolderWorker.h"

#include "dbase/VPlaylistDatabase.h"

#include <QDirIterator>
#include <QMetaObject>
#include <QMutexLocker>

namespace dj {
namespace dbase {

ThreadPool ScanTracksFolderWorker::m_threadPool(10);

ScanTracksFolderWorker::ScanTracksFolderWorker()
    : m_library(VPlaylistDatabase::getInstance())
{
    registerTrackTypes();
}

ScanTracksFolderWorker::~ScanTracksFolderWorker()
{
    stop();
}

void ScanTracksFolderWorker::init(dj::dbase::CATEGORY category, const QString& folderPath,
                                  const QString& playlistPath)
{
    QMutexLocker lock(&m_mutex);
    m_category = category;
    m_dir = QDir(folderPath);
    m_folderPath = folderPath;
    m_playlistPath = playlistPath;
    ++m_requestNumber;
}

void ScanTracksFolderWorker::StartThreadQueued()
{
    m_threadPool.startThread(this);
}

void ScanTracksFolderWorker::stop()
{
    // A worker still waiting for a slot is taken out first, so the pool never starts it.
    m_threadPool.removeThread(this);
    // m_quit is set before m_stop because run clears m_stop when it begins. If that clearing comes
    // after this stop, the loop still finds m_quit set and serves nothing.
    m_quit = true;
    {
        QMutexLocker lock(&m_mutex);
        m_stop = true;
    }
    wait();
}

void ScanTracksFolderWorker::run()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stop = false;
    }
    while (!m_quit) {
        dj::dbase::CATEGORY category;
        QDir dir;
        QString playlist;
        quint64 number = 0;
        bool idle = false;
        {
            QMutexLocker lock(&m_mutex);
            // The category alone does not make a request: even a job that uses neither text, such
            // as All Songs, needs one of them non-empty to be noticed.
            idle = m_folderPath.isEmpty() && m_playlistPath.isEmpty();
            category = m_category;
            dir = m_dir;
            playlist = m_playlistPath;
            number = m_requestNumber;
        }
        if (idle) {
            // No request: look again in a moment.
            QThread::msleep(89);
            continue;
        }
        switch (category) {
        case CATEGORY_FOLDER:
            filterDir(dir);
            break;
        case CATEGORY_PLAYLIST:
        case CATEGORY_PARTY_PLAYLIST:
            LoadPlaylist(playlist);
            break;
        case CATEGORY_ALL_SONGS:
            filterAllSongs();
            break;
        case CATEGORY_RECORDINGS:
            filterRecordings();
            break;
        case CATEGORY_ALL_SAMPLES:
            filterAllSamples();
            break;
        case CATEGORY_SAMPLES:
            filterLoopSamples();
            break;
        default:
            break; // no job: the request is only cleared
        }
        // The request is cleared only if it is still the one just served. If the job ran for
        // number 5 and init stored number 6 meanwhile, the texts stay and the next pass serves 6.
        QMutexLocker lock(&m_mutex);
        if (m_requestNumber == number) {
            m_folderPath.clear();
            m_playlistPath.clear();
        }
    }
    m_threadPool.threadEnded(this);
}

void ScanTracksFolderWorker::requestTags(const QStringList& paths, bool immediate)
{
    if (paths.isEmpty())
        return;
    // The library hands the queue to its tag reader under a lock of its own.
    m_library->ProcessTracks(paths, immediate);
}

QStringList ScanTracksFolderWorker::musicFilters() const
{
    return m_library->GetMusicTypeFileList();
}

// A stop during the listing leaves the caller's list untouched; one seen only at the end returns
// false with the list filled. Names that differ only in case keep the order in which they were
// found.
bool ScanTracksFolderWorker::listFiles(const QString& folder, const QStringList& filters, QFileInfoList* files) const
{
    // Streamed, so that a stop is seen within a few entries even in a very large folder.
    QList<QPair<QString, QFileInfo>> found;
    QDirIterator it(folder, filters, QDir::Files);
    while (it.hasNext()) {
        if (stopping())
            return false;
        it.next();
        found.append({it.fileName(), it.fileInfo()});
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
    });
    files->clear();
    files->reserve(found.size());
    for (const auto& f : std::as_const(found))
        files->append(f.second);
    return !stopping();
}

} // namespace dbase
} // namespace dj
