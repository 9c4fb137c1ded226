// The jobs of the track-table fill worker: a folder, a playlist file, All Songs, the
// recordings, All Samples and the loop samples.

#include "dbase/workers/ScanTracksFolderWorker.h"

#include "app/FileUtils.h"
#include "app/app_settings.h"
#include "app/helpers.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/track_values.h"
#include "dbase/workers/PlaylistFile.h"

#include <QDateTime>
#include <QFileInfo>

#include <memory>

namespace dj {
namespace dbase {

void ScanTracksFolderWorker::hand(const TrackList& list, const QString& key)
{
    emit updateTracksTable(list, key, wholeSecondsInt(list));
}

void ScanTracksFolderWorker::filterDir(const QDir& dir)
{
    if (stopping())
        return;
    QFileInfoList entries;
    if (!listFiles(dir.path(), musicFilters(), &entries))
        return;
    emit notifyLoadingMessage(dir.absolutePath());
    // The key of a record is the clean absolute path, however the folder was named.
    const QString folder = dj::toUniversalSeparators(QDir::cleanPath(dir.absolutePath()));
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    TrackList list;
    QStringList tags;
    for (const QFileInfo& entry : std::as_const(entries)) {
        if (stopping())
            return;
        if (!entry.isFile())
            continue; // anything but a regular file (or a link to one)
        const QString path = prefix + entry.fileName();
        bool created = false;
        TrackPtr track = m_library->m_allTracksTakeOrInsert(
            path,
            [&] {
                TrackPtr t(new Track(path == entry.filePath() ? entry : QFileInfo(path), false, false));
                t->Set_Path_is_relative(m_library->IsPathOnRemovableDrive(path));
                return t;
            },
            &created);
        if (created) {
            m_library->UpdateTracksToSave(TrackList{track}); // each new record as it is made
            tags.append(path);
        } else {
            QMutexLocker lock(&track->mutex);
            if (!track->tagsRead) {
                tags.append(path);
            } else {
                const QString date = entry.lastModified().toString(Qt::TextDate);
                if (date != track->columns[FileDate]) {
                    track->columns[FileDate] = date;
                    tags.append(path);
                }
            }
        }
        list.append(track);
    }
    hand(list, folder);
    requestTags(tags, false);
}

void ScanTracksFolderWorker::LoadPlaylist(const QString& path)
{
    if (stopping())
        return;
    const QFileInfo file(path);
    if (!file.isReadable()) {
        emit loadFailed(path, QStringLiteral("Playlist \"%1\": %2")
                                  .arg(file.fileName(), file.exists() ? QStringLiteral("the file cannot be read")
                                                                      : QStringLiteral("the file does not exist")));
        hand(TrackList(), path);
        return;
    }
    std::unique_ptr<PlaylistFile> playlist(playlistForFile(file));
    if (!playlist)
        return; // no playlist format: the table keeps what it shows
    const QStringList entries = playlist->GetTracksPaths();
    if (!playlist->errorString().isEmpty()) {
        // An unreadable or damaged file changes nothing in the library.
        emit loadFailed(path, playlist->errorString());
        hand(TrackList(), path);
        return;
    }
    TrackList list;
    QStringList tags;
    for (const QString& entry : entries) {
        if (stopping())
            return;
        const QFileInfo fi(entry);
        const bool regular = fi.isFile(); // one look at the file serves every question below
        const bool exists = regular || fi.exists();
        if (exists && !regular)
            continue; // a folder, FIFO or device never becomes a track
        bool created = false;
        TrackPtr track = m_library->m_allTracksTakeOrInsert(
            entry, [&] { return TrackPtr(new Track(fi, false, false)); }, &created);
        if (!created) {
            const QString date = fi.lastModified().toString(Qt::TextDate);
            QMutexLocker lock(&track->mutex);
            if (date != track->columns[FileDate]) {
                track->columns[FileDate] = date;
                tags.append(entry);
            }
        } else {
            tags.append(entry);
        }
        list.append(track);
    }
    hand(list, path);
    // The rows follow the file's entries, none for a file that lists nothing.
    const QString name = playlist->name().isEmpty() ? file.fileName() : playlist->name();
    m_library->AddPlaylist(playlist->path(), name, list);
    requestTags(tags, true);
}

void ScanTracksFolderWorker::filterAllSongs()
{
    if (stopping())
        return;
    TrackList list;
    int total = 0;
    int seconds = 0;
    const QDateTime now = QDateTime::currentDateTime();
    m_library->m_allTracksSelectAccordingToDate(list, total, now.addYears(-100), QDateTime::currentDateTime(),
                                                SEARCH_SONGS, QString(), &seconds);
    if (stopping())
        return;
    emit updateTracksTable(list, QStringLiteral("All Songs"), seconds);
    // The table has its list; the records still without tags are read after it.
    QStringList tags;
    for (const TrackPtr& t : std::as_const(list)) {
        if (stopping())
            return;
        QMutexLocker lock(&t->mutex);
        if (!t->tagsRead)
            tags.append(t->columns[AbsolutePath]);
    }
    requestTags(tags, false);
}

void ScanTracksFolderWorker::filterRecordings()
{
    if (stopping())
        return;
    const QString folder = dj::global_settings.snapshot().record_directory;
    QFileInfoList entries;
    if (!folder.isEmpty() && !listFiles(folder, musicFilters(), &entries))
        return;
    if (m_recordingsListedHook)
        m_recordingsListedHook();
    TrackList list;
    QStringList tags;
    for (const QFileInfo& entry : entries) {
        if (stopping())
            return;
        if (!entry.isFile())
            continue;
        // A file gone since it was listed has no canonical path: a record for it would
        // name no file (the library would hold it under "", and list it as a recording).
        const QString path = dj::toUniversalSeparators(entry.canonicalFilePath());
        if (path.isEmpty())
            continue;
        m_library->CheckAndAddRecord(path);
        bool created = false;
        TrackPtr track = m_library->m_allTracksTakeOrInsert(
            path, [&] { return TrackPtr(new Track(QFileInfo(path), false, true)); }, &created);
        if (!created) {
            // A song the library already holds keeps its tags and analysis: it is only
            // marked as a recording.
            QMutexLocker lock(&track->mutex);
            track->isRecording = true;
        }
        tags.append(path);
        list.append(track);
    }
    hand(list, QStringLiteral("Mix"));
    requestTags(tags, false);
}

void ScanTracksFolderWorker::filterAllSamples()
{
    // The sampler's kit beside the program (looked at, never made), then the loop samples.
    const QString kit = QDir(dj::get_application_directory() + QStringLiteral("/Samples")).absolutePath();
    sampleScan({kit, dj::get_loop_samples_directory()}, QStringLiteral("All Samples"));
}

void ScanTracksFolderWorker::filterLoopSamples()
{
    sampleScan({dj::get_loop_samples_directory()}, QStringLiteral("Samples"));
}

void ScanTracksFolderWorker::sampleScan(const QStringList& folders, const QString& key)
{
    if (stopping())
        return;
    const QStringList filters = musicFilters();
    QStringList paths;
    for (const QString& folder : folders) {
        QFileInfoList entries;
        if (!listFiles(folder, filters, &entries))
            return;
        for (const QFileInfo& entry : std::as_const(entries)) {
            if (!entry.isFile())
                continue;
            const QString path = dj::toUniversalSeparators(entry.canonicalFilePath());
            if (!path.isEmpty())
                paths.append(path);
        }
    }
    TrackList list;
    QStringList fresh;
    for (const QString& path : std::as_const(paths)) {
        if (stopping())
            return;
        m_library->CheckAndAddSample(path);
        bool created = false;
        TrackPtr track = m_library->m_allTracksTakeOrInsert(
            path, [&] { return TrackPtr(new Track(QFileInfo(path), true, false)); }, &created);
        if (created)
            fresh.append(path);
        list.append(track);
    }
    hand(list, key);
    requestTags(fresh, false);
}

} // namespace dbase
} // namespace dj
