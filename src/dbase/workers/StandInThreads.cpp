/*
 * Formats times and sizes for display, lists directories on a thread of their own, and fills the
 * track table from the library. Both workers take requests under a mutex and do the slow work
 * unlocked, then emit the result as a signal. The directory lister keeps a queue of requests,
 * while the table worker has one slot that a newer request overwrites. A table job emits its list
 * first and queues tag reading after it, so rows can appear before their tags are known.
 */
#include "dbase/workers/StandInThreads.h"

#include "app/FileUtils.h"
#include "app/helpers.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/workers/PlaylistFiles.h"
#include "app/formats.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QTimer>

#include <memory>

namespace dj {
namespace dbase {

// ----- display texts ---------------------------------------------------------------------

QString secToPrettyTime(int seconds)
{
    // The sign is split off so that division and remainder work on a positive number, in 64 bits
    // because the lowest int has no positive counterpart. 65 gives 1:05, -65 gives -1:05, 3599
    // gives 59:59 and 3600 gives 1:00:00.
    const bool negative = seconds < 0;
    const qint64 s = negative ? -qint64(seconds) : qint64(seconds);
    QString text;
    if (s <= 3599)
        text = QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    else
        text = QStringLiteral("%1:%2:%3")
                   .arg(s / 3600)
                   .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
                   .arg(s % 60, 2, 10, QLatin1Char('0'));
    return negative ? QLatin1Char('-') + text : text;
}

QString prettyFilesize(unsigned long long bytes)
{
    // Each limit belongs to the smaller unit: 1024 gives "1024 bytes", 1536 gives "1.50KB" and
    // 1048576 gives "1024.00KB".
    if (bytes <= 1024ULL)
        return QStringLiteral("%1 bytes").arg(bytes);
    if (bytes <= 1048576ULL)
        return QString::asprintf("%.2fKB", double(bytes) / 1024.0);
    if (bytes <= 1073741824ULL)
        return QString::asprintf("%.2fMB", double(bytes) / 1048576.0);
    return QString::asprintf("%.2fGB", double(bytes) / 1073741824.0);
}

// ----- directory listings ----------------------------------------------------------------

DirThread::DirThread()
{
    // Registered under both spellings, so that a queued connection finds the type whether or not
    // the signal's signature carries the namespace.
    qRegisterMetaType<BrowserTreeInfoPtr>("BrowserTreeInfoPtr");
    qRegisterMetaType<BrowserTreeInfoPtr>("dj::dbase::BrowserTreeInfoPtr");
}

DirThread::~DirThread()
{
    stop();
}

void DirThread::AddItemToQueue(const QString& path, QDir::Filters filters, QDir::SortFlags sort,
                               const QStringList& nameFilters)
{
    QMutexLocker lock(&m_mutex);
    // Requests are told apart by path alone: while one is queued, another for the same path is
    // dropped even if its filters or sorting differ.
    if (m_queuedPaths.contains(path))
        return;
    m_queue.append({path, filters, sort, nameFilters});
    m_queuedPaths.insert(path);
    m_wake.wakeAll();
}

void DirThread::stop()
{
    {
        // The flag changes under the lock, so the worker cannot test it, miss the wake-up and then
        // sleep on.
        QMutexLocker lock(&m_mutex);
        m_stop = true;
        m_wake.wakeAll();
    }
    wait();
}

void DirThread::run()
{
    for (;;) {
        DirInfo request;
        {
            QMutexLocker lock(&m_mutex);
            // Tested again after each wake-up, since a wake-up does not prove there is work. A
            // stop wins over queued requests, which are then left unserved.
            while (!m_stop && m_queue.isEmpty())
                m_wake.wait(&m_mutex);
            if (m_stop)
                return;
            // The newest request goes first: A, B and C queued together are served as C, B, A. The
            // path leaves the set under the same lock, so it can be queued again while its listing
            // runs.
            request = m_queue.takeLast();
            m_queuedPaths.remove(request.path);
        }
        // Listing runs without the lock, so a slow drive does not block callers that add requests.
        // A folder that cannot be listed still produces a signal, with no entries.
        BrowserTreeInfoPtr info(new BrowserTreeInfo);
        info->path = request.path;
        if (request.path == QLatin1String("Drives") || request.path == QLatin1String("Drives2"))
            info->entries = QDir::drives();
        else
            info->entries = QDir(request.path).entryInfoList(request.nameFilters, request.filters, request.sort);
        info->lastModified = QFileInfo(request.path).lastModified();
        emit itemReady(info);
    }
}

// ----- track-table fill worker -----------------------------------------------------------

ScanTracksFolderWorker::ScanTracksFolderWorker() = default;

ScanTracksFolderWorker::~ScanTracksFolderWorker()
{
    stop();
}

void ScanTracksFolderWorker::init(dj::dbase::CATEGORY category, const QString& path, const QString& text)
{
    // A request not yet taken is replaced, so of several stored in quick succession only the last
    // is served.
    QMutexLocker lock(&m_mutex);
    m_category = category;
    m_path = path;
    m_text = text;
    m_wake.wakeAll();
}

void ScanTracksFolderWorker::StartThreadQueued()
{
    start(QThread::LowPriority);
}

void ScanTracksFolderWorker::stop()
{
    m_quit = true;
    {
        QMutexLocker lock(&m_mutex);
        m_stop = true;
        m_wake.wakeAll();
    }
    // The jobs do not look at the stop flags, so this wait lasts until a job already running has
    // finished.
    wait();
}

void ScanTracksFolderWorker::run()
{
    while (!m_quit) {
        int category = 0;
        QString path, text;
        {
            QMutexLocker lock(&m_mutex);
            // Both texts empty means no request. The time limit makes the loop look at m_quit
            // again at least about every 89 ms, even without a wake-up.
            while (!m_quit && m_path.isEmpty() && m_text.isEmpty())
                m_wake.wait(&m_mutex, 89);
            if (m_quit)
                break;
            category = m_category;
            path = m_path;
            text = m_text;
            // Cleared before the job starts, not after it, so that a request stored during the job
            // survives and is served next.
            m_path.clear();
            m_text.clear();
        }
        if (m_stop)
            break;
        // A playlist is named by the second text of init and a folder by the first. The library
        // selections use neither, though one must be non-empty for the loop to get here.
        switch (category) {
        case CATEGORY_PLAYLIST:
        case CATEGORY_PARTY_PLAYLIST:
            playlistJob(text);
            break;
        case CATEGORY_FOLDER:
            folderJob(path);
            break;
        case CATEGORY_RECORDINGS:
        case CATEGORY_ALL_SONGS:
        case CATEGORY_ALL_SAMPLES:
        case CATEGORY_SAMPLES:
            selectionJob(category);
            break;
        default:
            break;
        }
    }
}

namespace {

// Tag reading is queued from the library's own thread.
void queueTags(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    // The paths are copied into the call, which runs later in the event loop of the library's
    // thread, after the job's own list may be gone.
    QMetaObject::invokeMethod(db, [db, paths] { db->ProcessTracks(paths, false); }, Qt::QueuedConnection);
}

// The library's record of a file, made and stored when it has none.
TrackPtr recordOf(VPlaylistDatabase* db, const QString& path, QStringList& toRead)
{
    // A record already held is returned without adding its path to toRead, so callers that want a
    // changed file read again must check that themselves.
    if (TrackPtr t = db->m_allTracksValue(path))
        return t;
    TrackPtr t(new Track(QFileInfo(path), false, false));
    t->Set_Path_is_relative(db->IsPathOnRemovableDrive(path));
    db->UpdateTracksToSave({t});
    db->m_allTracksInsert(path, t);
    toRead.append(path);
    return t;
}

} // namespace

void ScanTracksFolderWorker::folderJob(const QString& folder)
{
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    const QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(db->GetMusicTypeFileList(), QDir::Files | QDir::Readable,
                                                    QDir::Name | QDir::IgnoreCase);
    emit notifyLoadingMessage(dir.absolutePath());
    TrackList list;
    QStringList toRead;
    for (const QFileInfo& entry : entries) {
        const QString path = dj::toUniversalSeparators(entry.filePath());
        if (TrackPtr t = db->m_allTracksValue(path)) {
            const QString date = entry.lastModified().toString(Qt::TextDate);
            bool read = false;
            {
                QMutexLocker lock(&t->mutex);
                // A record with tags is read again only when the file's date text differs from the
                // stored one, and the new date is stored at once so that the next listing does not
                // ask again. A record without tags is queued on each listing.
                if (t->tagsRead && t->columns[FileDate] != date) {
                    t->columns[FileDate] = date;
                    t->SetDates();
                    read = true;
                } else if (!t->tagsRead) {
                    read = true;
                }
            }
            if (read)
                toRead.append(path);
            list.append(t);
            continue;
        }
        list.append(recordOf(db, path, toRead));
    }
    emit updateTracksTable(list, dj::toUniversalSeparators(dir.absolutePath()));
    queueTags(toRead);
}

void ScanTracksFolderWorker::playlistJob(const QString& file)
{
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    const QFileInfo fi(file);
    TrackList list;
    QStringList toRead;
    // A file that is missing, unreadable or of another format skips this block, and an empty list
    // still goes out under its key.
    if (fi.isFile() && fi.isReadable()) {
        std::unique_ptr<PlaylistFile> playlist;
        switch (getFormat(fi)) {
        case FormatM3U: playlist = std::make_unique<M3UPlaylist>(fi); break;
        case FormatPLS: playlist = std::make_unique<PLSPlaylist>(fi); break;
        case FormatXSPF: playlist = std::make_unique<XSPFPlaylist>(fi, false); break;
        default: break;
        }
        if (playlist)
            for (const QString& entry : playlist->GetTracksPaths())
                list.append(recordOf(db, dj::toUniversalSeparators(entry), toRead));
    }
    emit updateTracksTable(list, file);
    queueTags(toRead);
}

void ScanTracksFolderWorker::selectionJob(int category)
{
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    TrackList list;
    QString source;
    QString loops = dj::toUniversalSeparators(dj::get_loop_samples_directory());
    // absolutePath() below has no trailing slash, so "/music/loops/" must become "/music/loops" to
    // compare equal. The comparison is exact: samples in sub-folders do not match.
    while (loops.endsWith(QLatin1Char('/')))
        loops.chop(1);
    for (const TrackPtr& t : db->m_allTracksValues()) {
        bool take = false;
        // The flags are not exclusive: a record marked as both sample and recording appears in All
        // Samples and in Mix, but not in All Songs.
        switch (category) {
        case CATEGORY_ALL_SONGS: take = !t->isSample && !t->isRecording; break;
        case CATEGORY_ALL_SAMPLES: take = t->isSample; break;
        case CATEGORY_RECORDINGS: take = t->isRecording; break;
        case CATEGORY_SAMPLES: take = t->isSample && t->getFilename().absolutePath() == loops; break;
        default: break;
        }
        if (take)
            list.append(t);
    }
    switch (category) {
    case CATEGORY_ALL_SONGS: source = QStringLiteral("All Songs"); break;
    case CATEGORY_ALL_SAMPLES: source = QStringLiteral("All Samples"); break;
    case CATEGORY_RECORDINGS: source = QStringLiteral("Mix"); break;
    // Of the categories that run passes here, only CATEGORY_SAMPLES reaches the default.
    default: source = QStringLiteral("Samples"); break;
    }
    emit updateTracksTable(list, source);
}

// ----- iTunes import -----------------------------------------------------------------------

ITunesImporter::ITunesImporter(QObject* parent)
    : QObject(parent)
{
}

void ITunesImporter::startImporting()
{
    // The zero timer emits the signal from the event loop after this call has returned, so a
    // caller may still connect to it afterwards. The calling thread needs a running event loop,
    // and nothing is emitted if the importer is destroyed first.
    QTimer::singleShot(0, this, &ITunesImporter::importFailed);
}

} // namespace dbase
} // namespace dj
