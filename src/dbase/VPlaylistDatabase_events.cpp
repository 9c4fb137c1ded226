// Folder imports, tag results, engine and deck events, track file operations and
// relocation.

#include "dbase/VPlaylistDatabase.h"

#include "app/bus/engine_reports.h"
#include "app/formats.h"
#include "app/helpers.h"
#include "app/trace.h"
#include "dbase/QSqlQueryDebugOnError.h"
#include "dbase/workers/CoverProviderThread.h"
#include "dbase/workers/SystemDirsThread.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace dj {
namespace dbase {

// ----- folder import ----------------------------------------------------------------------

void VPlaylistDatabase::PopulateFilesInDirs(const QString& folder, bool importOnly)
{
    // The thread object is kept between imports, so a second folder goes to the existing one
    // through UpdatePaths. The connections below are therefore made once per object; repeating
    // them would deliver each result twice. If the thread is still running it is not started again
    // here; what it leaves pending is picked up in sysDirsThreadFinished.
    if (m_systemDirsThread) {
        m_systemDirsThread->UpdatePaths(folder, importOnly);
        if (!m_systemDirsThread->isRunning())
            m_systemDirsThread->startThreadQueued();
        return;
    }
    m_systemDirsThread = new SystemDirsThread();
    QStringList filters;
    // Turns each known suffix into a name filter for the walk, so a suffix "mp3" becomes "*.mp3".
    for (const QString& suffix : getTrackStringList())
        filters.append(QStringLiteral("*.") + suffix);
    m_systemDirsThread->init(folder, QDir::Files | QDir::NoSymLinks, QDir::Name, filters, true, importOnly);
    registerTrackTypes();
    connect(m_systemDirsThread, &SystemDirsThread::dirTracksPopulated, this, &VPlaylistDatabase::sysDirsLoaded);
    connect(m_systemDirsThread, &SystemDirsThread::indexedFilesNumbersSignal, this, &VPlaylistDatabase::indexedFilesSlot);
    connect(m_systemDirsThread, &SystemDirsThread::saveFilesToDB, this, &VPlaylistDatabase::SaveScanedFilesToDB);
    // The slot may start this same object again, so the end of a run is not the end of the object;
    // DeleteSysDirThread is where it goes away.
    connect(m_systemDirsThread, &QThread::finished, this, &VPlaylistDatabase::sysDirsThreadFinished);
    m_systemDirsThread->startThreadQueued();
}

void VPlaylistDatabase::DeleteSysDirThread()
{
    if (!m_systemDirsThread)
        return;
    // Destroying a QThread that still runs aborts the program, so the caller blocks here until the
    // walk has ended. Clearing the pointer afterwards makes the next PopulateFilesInDirs build and
    // connect a new thread.
    m_systemDirsThread->wait();
    delete m_systemDirsThread;
    m_systemDirsThread = nullptr;
}

void VPlaylistDatabase::SaveScanedFilesToDB(TrackList tracks)
{
    // A file the library holds already keeps its record (and its row): only records
    // stored here for the first time are saved.
    TrackList fresh;
    for (const TrackPtr& t : std::as_const(tracks)) {
        if (!t)
            continue;
        bool created = false;
        // The lambda hands over the scanned record itself, so a record added here is the very
        // object the library holds from then on, and the one that is saved. If three files are
        // scanned and two are already held, created is true once and one record goes to the save
        // queue.
        m_allTracksTakeOrInsert(t->columns[AbsolutePath], [&] { return t; }, &created);
        if (created)
            fresh.append(t);
    }
    if (!fresh.isEmpty())
        UpdateTracksToSave(fresh);
}

void VPlaylistDatabase::sysDirsLoaded(TrackList tracks, bool importOnly)
{
    // A folder without music files ends its scan with its count of 0 alone.
    if (tracks.isEmpty())
        return;
    // Both branches read tags: AnalyzeImportedTracks calls updateAllTracks itself before it queues
    // the analysis. The flag decides only whether analysis follows.
    if (importOnly)
        updateAllTracks(tracks);
    else
        AnalyzeImportedTracks(tracks);
}

void VPlaylistDatabase::updateAllTracks(const TrackList& tracks)
{
    // The folder's files whose tags were never read are queued together.
    QStringList paths;
    {
        // The map is read directly under one lock for the whole list. The block ends before
        // ProcessTracks, so the map is not kept locked while the files are queued.
        QMutexLocker lock(&m_allTracksMutex);
        for (const TrackPtr& t : tracks) {
            if (!t)
                continue;
            const QString& path = t->columns[AbsolutePath];
            const TrackPtr held = m_allTracks.value(path);
            // A path the library does not hold counts as unread as well. The stored record's flag
            // decides here, not the one on the scanned record, which may be a second object for
            // the same file.
            if (!held || !held->tagsRead)
                paths.append(path);
        }
    }
    if (!paths.isEmpty())
        ProcessTracks(paths, false);
    // Sent even when no file needed its tags read. It reports that the walk's result was taken in,
    // not that the queued tag reading is over.
    emitAction(UI_scan_files_finished, 0);
}

void VPlaylistDatabase::AnalyzeImportedTracks(const TrackList& tracks)
{
    // Runs before the empty check, so an empty list still sends the notice that the scan has
    // finished.
    updateAllTracks(tracks);
    if (tracks.isEmpty()) {
        emit show_stop_analyze(false);
        return;
    }
    for (const TrackPtr& t : tracks)
        if (t)
            AnalyzeTrack(t->columns[AbsolutePath], t->getFloatBpm(), 0, dj::enPriorityNormal);
    // Sent once the requests are handed over; the argument is false in the empty case above, where
    // nothing was queued.
    emit show_stop_analyze(true);
}

void VPlaylistDatabase::indexedFilesSlot(int count)
{
    emitAction(UI_update_tracks_indexes, 0, QString::number(count));
}

void VPlaylistDatabase::sysDirsThreadFinished()
{
    qDebug() << "populate dir thread finished" << m_systemDirsThread;
    // A folder handed over while the thread was ending is walked now.
    if (m_systemDirsThread && m_systemDirsThread->hasPending())
        m_systemDirsThread->startThreadQueued();
}

// ----- tag results ------------------------------------------------------------------------

void VPlaylistDatabase::updateTracksSlot(TrackList tracks, bool)
{
    qDebug() << "updateTracksSlot : " << m_fileInfoThread;
    // The results come as separate records and are merged into the ones the library holds. Without
    // a tag thread object, a late delivery is dropped whole.
    if (!m_fileInfoThread)
        return;
    for (const TrackPtr& read : tracks) {
        // A file may have been renamed, moved or deleted between queueing and this result. Its old
        // path then no longer exists on disk or is no longer held, and the result is skipped
        // instead of bringing the old path back.
        if (!read || read->columns[AbsolutePath].isEmpty() || !QFileInfo::exists(read->columns[AbsolutePath]))
            continue;
        const QString path = read->columns[AbsolutePath];
        TrackPtr stored = m_allTracksValue(path);
        if (!stored)
            continue;
        {
            QMutexLocker lock(&stored->mutex);
            // A file whose tags could not be read keeps the stored tag columns; a file the
            // decoder could not read keeps its stored length and bit rate.
            if (read->tagsLoaded) {
                for (int c : {Title, Artist, Genre, Album, Comment, Composer, AlbumArtist, Tracknumber, Year})
                    stored->columns[c] = read->columns[c];
                // The BPM from the tag only fills a gap. A stored "128" stays when the tag says
                // "127", so reading tags does not undo an analysed value.
                if (stored->columns[Bpm].isEmpty())
                    stored->columns[Bpm] = read->columns[Bpm];
            }
            if (read->columns[Length].toDouble() > 0) {
                stored->columns[Length] = read->columns[Length];
                stored->columns[Bitrate] = read->columns[Bitrate];
            }
            // Both flags are set even when the tags could not be read. Otherwise updateAllTracks
            // would queue such a file again on each import of its folder.
            stored->tagsLoaded = true;
            stored->tagsRead = true;
        }
        trackTextChanged(stored);
        SetGenreColor(stored->columns[Genre]);
        emitAction(UI_database, 0, path, QVariant(0));
        UpdateTracksToSave({stored});
    }
    emit updateTracksTable(tracks, false);
}

void VPlaylistDatabase::updateTagsReadNumber(int count)
{
    emitAction(UI_tags_to_read_number, 0, QString::number(count));
}

void VPlaylistDatabase::scan_tracks_thread_finished()
{
    qDebug() << "Scan file tags Thread finished normally: " << m_fileInfoThread;
    // The flag is false for the batches sent by updateTracksSlot and true here, once the thread
    // has ended.
    emit updateTracksTable(QString(), true);
}

void VPlaylistDatabase::updateTableViewSlot() {}

void VPlaylistDatabase::updateSearchTable(QString& folder)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(GetMusicTypeFileList());
    // Taken once before the loop, so the entries of one refresh share the same time however long
    // the listing takes.
    const QDateTime now = QDateTime::currentDateTime();
    for (const QFileInfo& entry : entries)
        updateFileEntry(entry, now);
}

// ----- engine events --------------------------------------------------------------------------

void VPlaylistDatabase::received_audio_property_changed(dj::AUDIOEnum property, int channel, QVariant value)
{
    switch (property) {
    case AUDIO_cue_set:
        UpdateTrackCues(value.value<dj::AudioCue>());
        break;
    case AUDIO_cues_after_removal:
        DeleteTrackCue(value.value<dj::AudioCue>());
        break;
    case AUDIO_media_info: {
        const dj::AudioMediaInfo info = value.value<dj::AudioMediaInfo>();
        // The key of -1 tells UpdateTrackBPM to leave the Key column alone, since this report
        // brings a tempo but no key.
        UpdateTrackBPM(info.path, info.bpm, -1);
        if (!info.path.isEmpty())
            emitAction(UI_database, channel, info.path, QVariant(0));
        break;
    }
    case AUDIO_bpm_results: {
        const dj::AUDIOBPMResults results = value.value<dj::AUDIOBPMResults>();
        // Takes and releases m_analyzeMutex and the track's mutex inside the call, so neither is
        // held when the notice below is emitted.
        UpdateTrackBeats(results);
        if (!results.path.isEmpty())
            emitAction(UI_database, channel, results.path, QVariant(0));
        break;
    }
    case AUDIO_file_media_info: {
        const dj::AudioMediaInfo info = value.value<dj::AudioMediaInfo>();
        if (!m_allTracksContains(info.path))
            break;
        TrackPtr t = m_allTracksValue(info.path);
        if (!t)
            break;
        // The analysis mutex comes first and the track's mutex second, the same order as in
        // UpdateTrackBeats. Taking them the other way round in one place could leave two threads
        // waiting for each other.
        QMutexLocker lock(&m_analyzeMutex);
        QMutexLocker trackLock(&t->mutex);
        t->columns[Artist] = info.artist;
        t->columns[Title] = info.title;
        t->columns[Album] = info.album;
        t->columns[Genre] = info.genre;
        t->columns[Year] = info.year;
        t->columns[Comment] = info.comment;
        t->columns[Tracknumber] = info.trackNumber;
        t->columns[Composer] = info.composer;
        t->columns[AlbumArtist] = info.albumArtist;
        // Six significant digits without trailing zeros: 128.0 becomes "128" and 123.456789
        // becomes "123.457". UpdateTrackBPM formats the same way, which lets it compare tempos as
        // text.
        t->columns[Bpm] = QString::number(double(info.bpm), 'g', 6);
        t->columns[Length] = QString::number(info.length, 'g', 6);
        t->columns[Bitrate] = QString::number(info.bitrate, 'g', 6);
        trackTextChanged(t);
        break;
    }
    case AUDIO_recording_state:
        // A recording file is done (the recorder's notice with its path and recording
        // stopped, such as the Ogg file of a conversion): it becomes a recording record.
        // The notices of a recording that runs, and those without a path, change nothing.
        if (value.canConvert<dj::AudioRecord>()) {
            const dj::AudioRecord record = value.value<dj::AudioRecord>();
            if (record.recording == 0 && !record.path.isEmpty())
                CreateRecordTrack(record.path);
        }
        break;
    case AUDIO_sample_file_made:
        // A QVariant that holds another type would yield a default-constructed value without any
        // error, so the type is checked before the value is used.
        if (value.canConvert<dj::AudioSampleFile>())
            TakeSampleFile(value.value<dj::AudioSampleFile>());
        break;
    case AUDIO_automix_next_track:
        // The returned track info is not needed here. The call matters for moving the mix one
        // track on and requesting the media info of the track that follows.
        SetNextTrack();
        break;
    default:
        break;
    }
}

QMap<int, dj::AudioCue> VPlaylistDatabase::GetTrackCueInfo(const QString& path)
{
    // The path is brought to the separator form used for the map's keys before the lookup. An
    // unknown track gives an empty map, the same answer as a track without cues.
    TrackPtr t = m_allTracksValue(dj::toUniversalSeparators(path));
    if (!t)
        return {};
    QMutexLocker lock(&t->mutex);
    // Returns a copy made under the lock, so the caller may go through it while a deck changes the
    // track's cues.
    return t->cues;
}

void VPlaylistDatabase::ProcessTracksCover(TrackPtr track, QSize size, QVariant cookie)
{
    // Built on the first request and then kept, so the two connections below exist once per thread
    // object.
    if (!m_coverThread) {
        m_coverThread = new CoverProviderThread();
        connect(m_coverThread, &CoverProviderThread::updateCoverForTrack, this, &VPlaylistDatabase::updateCoverForTrack);
        // A cover file found for a track is stored with the track; the save queue takes
        // records from any thread.
        connect(m_coverThread, &CoverProviderThread::trackCoverFound, this,
                [this](const TrackList& tracks) { UpdateTracksToSave(tracks); }, Qt::DirectConnection);
    }
    // Queued before the thread is started, so a thread that starts now already finds its work. The
    // running state is sampled in between just for the log line.
    m_coverThread->AddTrackToProcess(track, size, cookie);
    const bool running = m_coverThread->isRunning();
    m_coverThread->startForWork(QThread::LowestPriority);
    if (!running)
        qDebug() << "Scan files tags Thread start: " << m_coverThread;
}

// ----- track updates from the decks ----------------------------------------------------------

void VPlaylistDatabase::UpdateTrackPlayCount(const QString& path)
{
    TrackPtr t = m_allTracksValue(path);
    if (!t)
        return;
    {
        QMutexLocker lock(&t->mutex);
        // Read before the increment, because the old count decides about FirstPlayed. The first
        // play finds 0, sets both dates and stores "1"; a later play that finds 4 moves LastPlayed
        // alone and stores "5".
        const int count = t->getPlayCount();
        const QString now = QDateTime::currentDateTime().toString(Qt::TextDate);
        if (count == 0)
            t->columns[FirstPlayed] = now;
        t->columns[LastPlayed] = now;
        t->SetDates();
        t->columns[PlayCount] = QString::number(count + 1);
    }
    // The track's mutex is released by now: the record goes back to the map and on to the save
    // queue without it being held.
    m_allTracksInsert(path, t);
    // Plays are kept: the record is saved, not only changed in memory.
    UpdateTracksToSave({t});
}

void VPlaylistDatabase::UpdateTrackBPM(const QString& path, float bpm, int key)
{
    if (path.isEmpty())
        return;
    TrackPtr t = m_allTracksValue(path);
    if (!t)
        return;
    bool changed = false;
    {
        QMutexLocker lock(&t->mutex);
        // Negative arguments mean "leave as it is": a bpm of -1 or a key of -1 skips its column. A
        // bpm of 0 is a value and is written as "0".
        if (bpm > -1) {
            const QString text = QString::number(double(bpm), 'g', 6);
            // Compared as the text that would be stored, so a report that formats to the same
            // digits does not queue another save. A deck that reports 128.0 twice causes at most
            // one.
            changed = changed || t->columns[Bpm] != text;
            t->columns[Bpm] = text;
        }
        if (key >= 0) {
            const QString text = QString::number(key);
            changed = changed || t->columns[Key] != text;
            t->columns[Key] = text;
        }
    }
    // Runs after the columns are written, so it judges the new values, and with the track's mutex
    // released, as in UpdateTrackBeats.
    t->CheckIsAnalyzed();
    m_allTracksInsert(path, t);
    if (changed)
        UpdateTracksToSave({t});
}

bool VPlaylistDatabase::UpdateTrackBeats(const dj::AUDIOBPMResults& results)
{
    if (results.path.isEmpty())
        return false;
    // The result is true only if a known track's beat data changed. An empty or unknown path gives
    // false, the same as a result equal to what is stored.
    TrackPtr t = m_allTracksValue(results.path);
    if (!t)
        return false;
    bool changed = false;
    {
        QMutexLocker lock(&m_analyzeMutex);
        {
            QMutexLocker trackLock(&t->mutex);
            QVector<double> beats;
            beats.reserve(results.beats.size());
            // Only the position of each beat is kept, in the order the engine gave.
            for (const dj::BeatInfo& b : results.beats)
                beats.append(b.position);
            // Must come before the assignments below, which overwrite what it compares with. The
            // beat positions are compared exactly, so the smallest shift counts as a change.
            changed = beats != t->beats || t->timeSignature != results.timeSignature
                      || t->bpmOffset != results.bpmOffset;
            t->beats = beats;
            t->timeSignature = results.timeSignature;
            t->bpmOffset = results.bpmOffset;
        }
        t->CheckIsAnalyzed();
    }
    m_allTracksInsert(results.path, t);
    // Saved even when nothing changed; the flag only tells the caller.
    UpdateTracksToSave({t});
    return changed;
}

void VPlaylistDatabase::changeTrackCues(const QString& file,
                                        const std::function<void(QMap<qint32, dj::AudioCue>&)>& change)
{
    if (file.isEmpty())
        return;
    TrackPtr t = m_allTracksValue(file);
    if (!t)
        return;
    {
        QMutexLocker lock(&t->mutex);
        // The callback runs with the track's mutex held, so it must not lock the track again and
        // should stay short. Setting and removing a cue both go through here and thus share the
        // lookup, the locking and the save.
        change(t->cues);
    }
    UpdateTracksToSave({t});
}

void VPlaylistDatabase::UpdateTrackCues(const dj::AudioCue& cue)
{
    // Cues are keyed by number, so setting number 3 again replaces the old cue 3 instead of adding
    // a second one.
    changeTrackCues(cue.file, [&](QMap<qint32, dj::AudioCue>& cues) { cues.insert(cue.number, cue); });
}

void VPlaylistDatabase::DeleteTrackCue(const dj::AudioCue& cue)
{
    changeTrackCues(cue.file, [&](QMap<qint32, dj::AudioCue>& cues) { cues.remove(cue.number); });
}

void VPlaylistDatabase::UpdatePlayedTrack(const QString& path)
{
    // A mark in memory that is not queued for saving. It is separate from PlayCount, so
    // ClearPlayedTracks leaves the counted plays alone.
    if (TrackPtr t = m_allTracksValue(path))
        t->played = true;
}

void VPlaylistDatabase::ClearPlayedTracks()
{
    for (const TrackPtr& t : m_allTracksValues())
        if (t && t->played)
            t->played = false;
}

QStringList VPlaylistDatabase::GetHistory()
{
    return {QStringLiteral("test")};
}

// ----- track file operations -------------------------------------------------------------

namespace {

// A new file name may not lead out of the track's folder.
bool safeFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // Both kinds of slash are refused on every platform, as are control characters. "Mix 1"
    // passes; "../Mix" and "a\b" do not.
    for (QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            return false;
    return true;
}

} // namespace

bool VPlaylistDatabase::RenameTrack(TrackPtr track, const QString& newName)
{
    if (!track || newName.isEmpty() || !safeFileName(newName))
        return false;
    const QString oldPath = track->columns[AbsolutePath];
    // The new name comes without a suffix and the file keeps its own, so renaming "a.mp3" to "b"
    // gives "b.mp3". Only the part after the last dot counts as the suffix.
    const QString suffix = QFileInfo(oldPath).suffix();
    const QString newFileName = newName + QLatin1Char('.') + suffix;
    if (!safeFileName(newFileName))
        return false;
    const QString newPath = dj::toUniversalSeparators(track->columns[FilePath] + QLatin1Char('/') + newFileName);
    // The disk comes first: if the target exists or the rename fails, neither the record nor the
    // map has been touched.
    if (QFileInfo::exists(newPath) || !QFile::rename(oldPath, newPath))
        return false;
    // No file existed at the new path until now, so a record still held under it belongs to a file
    // that is gone and must not stay beside the renamed track.
    m_allTracksRemove(newPath);
    {
        QMutexLocker lock(&track->mutex);
        // Only the first old path is kept while the field is filled. Renaming a to b and then b to
        // c still leaves a here.
        if (track->previousPath.isEmpty())
            track->previousPath = oldPath;
        track->columns[FileName] = newFileName;
        track->columns[AbsolutePath] = newPath;
        // Makes updateAllTracks queue the file's tags again the next time its folder is imported.
        track->tagsRead = false;
    }
    // The record is found under its new path at once; a sample stays under both.
    if (!track->isSample)
        m_allTracksRemove(oldPath);
    m_allTracksInsert(newPath, track);
    UpdateTracksToSave({track});
    // The table is refreshed only for a sample and only while one of the two sample lists is on
    // display; the names are compared without regard to case.
    if (track->isSample
        && (m_currentTableSource.compare(QLatin1String("Samples"), Qt::CaseInsensitive) == 0
            || m_currentTableSource.compare(QLatin1String("All Samples"), Qt::CaseInsensitive) == 0))
        emit update_current_tracks_table();
    return true;
}

bool VPlaylistDatabase::MovedTrack(TrackPtr track, const QString& destinationFolder)
{
    // Only the records are brought in line with a move; no file is moved here. A null track and a
    // move to the same place both count as success.
    if (!track)
        return true;
    // A move into a folder that does not exist did not happen: the track keeps its file,
    // its rows and its analysis.
    if (!QFileInfo(destinationFolder).isDir())
        return false;
    // Cleaning removes a trailing slash and ".." parts, so "/m/new/" and "a.mp3" join to
    // "/m/new/a.mp3". A doubled slash would make a different map key for the same file.
    const QString folder = dj::toUniversalSeparators(QDir::cleanPath(destinationFolder));
    const QString oldPath = track->columns[AbsolutePath];
    const QString newPath = dj::toUniversalSeparators(folder + QLatin1Char('/') + track->columns[FileName]);
    if (newPath == oldPath)
        return true;
    m_allTracksRemove(newPath);
    {
        QMutexLocker lock(&track->mutex);
        if (track->previousPath.isEmpty())
            track->previousPath = oldPath;
        track->columns[FilePath] = folder;
        track->columns[AbsolutePath] = newPath;
        // A relative track keeps its Drive, because that column is the part relocateTrackRows
        // swaps for "#" when it builds the stored path.
        if (!track->pathIsRelative)
            track->columns[Drive] = Track::driveOf(QFileInfo(newPath));
        track->tagsRead = false;
    }
    // Done for samples too, unlike in RenameTrack. The same-path return above matters here:
    // without it the record would be needlessly taken out and saved again.
    m_allTracksRemove(oldPath);
    m_allTracksInsert(newPath, track);
    UpdateTracksToSave({track});
    return true;
}

bool VPlaylistDatabase::RemoveTrack(TrackPtr track)
{
    if (!track)
        return true;
    // Set before the record is queued, so the save sees it as removed. The queue gets the record
    // before the map lets it go, and the file on disk is not touched.
    track->removed = true;
    UpdateTracksToSave({track});
    m_allTracksRemove(track->columns[AbsolutePath]);
    return true;
}

bool VPlaylistDatabase::AppendTrack(const QString& path)
{
    // A file the library already holds keeps its record (analysis, cues, plays).
    if (m_allTracksContains(dj::toUniversalSeparators(path)))
        return true;
    TrackPtr t(new Track(QFileInfo(path), false, false));
    // Keyed by the path the new record worked out for itself, so key and column agree even if the
    // argument was spelled differently.
    m_allTracksInsert(t->columns[AbsolutePath], t);
    UpdateTracksToSave({t});
    return true;
}

// ----- relocating --------------------------------------------------------------------------

void VPlaylistDatabase::RelocateTrack(TrackPtr track, const QString& newPath)
{
    if (!track)
        return;
    // Re-keyed around the change: cues for a deck loading it, plays counted and removal
    // find the record under its new path.
    QString held;
    {
        QMutexLocker lock(&track->mutex);
        // Taken before relocateTrackRows rewrites the column; afterwards the old key could no
        // longer be worked out from the record.
        held = dj::toUniversalSeparators(track->columns[AbsolutePath]);
    }
    m_allTracksRemove(held);
    relocateTrackRows(track, newPath);
    m_allTracksInsert(newPath, track);
}

void VPlaylistDatabase::relocateTrackRows(const TrackPtr& track, const QString& newPath)
{
    QSqlDatabase db;
    // Looked up from the old path, since the rows to change lie in the database of the root the
    // track was in. A track outside the known roots belongs to the main one.
    QString root = m_connections.rootContaining(track->columns[AbsolutePath]);
    if (root.isEmpty())
        root = m_mainRoot;
    QSqlDatabase* conn = connectDB(root, true);
    if (!conn)
        return;
    db = *conn;
    QString oldStored, newStored, newFolder;
    {
        QMutexLocker lock(&track->mutex);
        // Old stored path and drive are kept before updateFileTrack rewrites the columns. The
        // WHERE clauses below can find the rows only by the old form.
        oldStored = track->absolutepath_2_db();
        const QString oldDrive = track->columns[Drive];
        track->updateFileTrack(QFileInfo(newPath));
        if (track->columns[AbsolutePath].isEmpty())
            track->columns[AbsolutePath] = dj::toUniversalSeparators(newPath);
        // The drive of a relative track is the root its stored path is measured from, so it is put
        // back after the update, with the database's root standing in when it was empty.
        if (track->pathIsRelative)
            track->columns[Drive] = oldDrive.isEmpty() ? root : oldDrive;
        newFolder = track->filepath_2_db();
        // With the drive "/mnt/usb", the path "/mnt/usb/sets/a.mp3" is stored as "#/sets/a.mp3". A
        // track that is not relative is stored with its full path.
        newStored = track->pathIsRelative ? QString(newPath).replace(track->columns[Drive], QStringLiteral("#")) : newPath;
    }
    trackTextChanged(track);
    // Each statement takes effect on its own.
    QSqlQueryDebugOnError q(db);
    q.prepare(QStringLiteral("UPDATE tracks SET absolutepath=:newPath WHERE absolutepath=:oldPath"));
    q.bindValue(QStringLiteral(":newPath"), newStored);
    q.bindValue(QStringLiteral(":oldPath"), oldStored);
    if (!q.exec())
        TRACE("UNABLE TO CHANGE ABSOLUTE FILE PATH IN TRACKS");
    // Only the moved track's folder changes, not every track of the old folder.
    q.prepare(QStringLiteral("UPDATE tracks SET filepath=:newPath WHERE absolutepath=:absolutePath"));
    q.bindValue(QStringLiteral(":newPath"), newFolder);
    q.bindValue(QStringLiteral(":absolutePath"), newStored);
    if (!q.exec())
        TRACE("UNABLE TO CHANGE FILE PATH IN TRACKS");
    // trackCues and trackBeats refer to a track by its stored path, not by a number. If they did
    // not follow, the track would lose its cues and beats.
    q.prepare(QStringLiteral("UPDATE trackCues SET trackId=:newPath WHERE trackId=:oldPath"));
    q.bindValue(QStringLiteral(":newPath"), newStored);
    q.bindValue(QStringLiteral(":oldPath"), oldStored);
    if (!q.exec())
        TRACE("UNABLE TO CHANGE ABSOLUTE PATH IN TRACKCUES");
    q.prepare(QStringLiteral("UPDATE trackBeats SET trackId=:newPath WHERE trackId=:oldPath"));
    q.bindValue(QStringLiteral(":newPath"), newStored);
    q.bindValue(QStringLiteral(":oldPath"), oldStored);
    if (!q.exec())
        TRACE("UNABLE TO CHANGE ABSOLUTE PATH IN TRACKBEATS");
}

void VPlaylistDatabase::fixPathsInDB(const QString& absolutePath, const QString& folderPath)
{
    const QString newAbsolute = dj::toUniversalSeparators(absolutePath);
    const QString newFolder = dj::toUniversalSeparators(folderPath);
    QString root = m_connections.rootContaining(absolutePath);
    if (root.isEmpty())
        root = m_mainRoot;
    QSqlDatabase* db = connectDB(root, true);
    if (!db)
        return;
    // Each statement takes effect on its own.
    QSqlQueryDebugOnError q(*db);
    // Rewrites stored paths into the universal separator form. The filepath step matches on the
    // folder and so changes all tracks stored with that folder, while the other three touch the
    // rows of one file.
    const struct {
        const char* sql;
        QString oldValue;
        QString newValue;
        const char* failure;
    } steps[] = {
        {"UPDATE tracks SET absolutepath=:newPath WHERE absolutepath=:oldPath", absolutePath, newAbsolute,
         "UNABLE TO CHANGE ABSOLUTE FILE PATH IN TRACKS"},
        {"UPDATE tracks SET filepath=:newPath WHERE filepath=:oldPath", folderPath, newFolder,
         "UNABLE TO CHANGE FILE PATH IN TRACKS"},
        {"UPDATE trackCues SET trackId=:newPath WHERE trackId=:oldPath", absolutePath, newAbsolute,
         "UNABLE TO CHANGE ABSOLUTE PATH IN TRACKCUES"},
        {"UPDATE trackBeats SET trackId=:newPath WHERE trackId=:oldPath", absolutePath, newAbsolute,
         "UNABLE TO CHANGE ABSOLUTE PATH IN TRACKBEATS"},
    };
    for (const auto& s : steps) {
        q.prepare(QString::fromLatin1(s.sql));
        q.bindValue(QStringLiteral(":newPath"), s.newValue);
        q.bindValue(QStringLiteral(":oldPath"), s.oldValue);
        // A failed step is logged and the rest still run. The text is passed as an argument to
        // "%s", so it is not read as a format string.
        if (!q.exec())
            TRACE("%s", s.failure);
    }
}

} // namespace dbase
} // namespace dj
