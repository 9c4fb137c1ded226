// Filling the track table: worker-backed requests (folders, playlist files, all songs,
// samples, recordings), selections from the in-memory library (artists, genres, history,
// last added, most played, top rated), lists handed in, and refreshed rows.

#include "dbase/SearchTableModel.h"

#include "app/nametables.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/track_values.h"
#include "dbase/workers/ScanTracksFolderWorker.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace dj {
namespace dbase {

// ----- worker-backed requests -------------------------------------------------------------

void SearchTableModel::requestFromWorker(dj::dbase::CATEGORY category, const QString& source, const QString& path,
                                         const QString& text, bool emptyFirst)
{
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    m_totalSeconds = 0;
    m_shownPlaylistId.clear();
    // A folder and "All Songs" empty the table until their list arrives; the other
    // requests leave the previous list in view. Only the current table list is touched:
    // the lists of stored playlists and of other tables stay.
    if (emptyFirst)
        setCurrentList(TrackList());
    db->m_currentTableSource = source;
    if (m_scanWorker) {
        m_scanWorker->init(category, path, text);
    } else {
        auto* worker = new ScanTracksFolderWorker();
        worker->init(category, path, text);
        registerTrackTypes();
        connect(worker, &ScanTracksFolderWorker::updateTracksTable, this, &SearchTableModel::updateTrackFiles);
        connect(worker, &QThread::finished, this, &SearchTableModel::filterDirThreadFinished);
        connect(worker, &ScanTracksFolderWorker::notifyLoadingMessage, this, &SearchTableModel::sendLoadingNotif);
        connect(worker, &ScanTracksFolderWorker::loadFailed, this, &SearchTableModel::playlistLoadFailed);
        worker->StartThreadQueued();
        m_scanWorker = worker;
    }
    // The loading text shows until the list arrives.
    emit sendLoadingMessage(tr("Loading files.Please wait..."));
}

void SearchTableModel::LoadPlaylist(const QString& path)
{
    requestFromWorker(CATEGORY_PLAYLIST, path, QString(), path, false);
}

void SearchTableModel::filterDir(const QString& path)
{
    requestFromWorker(CATEGORY_FOLDER, path, path, QString(), true);
}

void SearchTableModel::filterAllSongs()
{
    requestFromWorker(CATEGORY_ALL_SONGS, QStringLiteral("All Songs"), QStringLiteral("."), QString(), true);
}

void SearchTableModel::filterAllSamples()
{
    requestFromWorker(CATEGORY_ALL_SAMPLES, QStringLiteral("All Samples"), QStringLiteral("."), QString(), false);
}

void SearchTableModel::filterRecordings()
{
    requestFromWorker(CATEGORY_RECORDINGS, QStringLiteral("Mix"), QStringLiteral("."), QString(), false);
}

void SearchTableModel::filterLoopSamples()
{
    requestFromWorker(CATEGORY_SAMPLES, QStringLiteral("Samples"), QStringLiteral("."), QString(), false);
}

namespace {

// Whether a worker's result answers the request the table waits for. The same folder
// written differently (a trailing separator, a relative path) is the same request.
bool answersRequest(const QString& source)
{
    const QString wanted = VPlaylistDatabase::getInstance()->m_currentTableSource;
    return !wanted.isEmpty() && (source == wanted || QDir(wanted) == QDir(source));
}

} // namespace

void SearchTableModel::playlistLoadFailed(QString source, QString message)
{
    if (answersRequest(source))
        emit loadFailed(message);
}

void SearchTableModel::updateTrackFiles(TrackList tracks, QString source)
{
    // A result for an earlier request, or for one a later selection made stale, is
    // dropped.
    if (!answersRequest(source))
        return;
    emit sendLoadingMessage(QString());
    m_totalSeconds = wholeSecondsInt(tracks);
    setCurrentList(tracks);
    emit updateTable();
}

// ----- selections from the in-memory library --------------------------------------------

void SearchTableModel::beginSelection()
{
    m_totalSeconds = 0;
    m_shownPlaylistId.clear();
    // No worker result still on its way is taken after this.
    VPlaylistDatabase::getInstance()->m_currentTableSource.clear();
    emit sendLoadingMessage(QString());
}

void SearchTableModel::selectByDate(const QDateTime& from, const QDateTime& to, int type, const QString& text)
{
    TrackList list;
    VPlaylistDatabase::getInstance()->m_allTracksSelectAccordingToDate(list, m_totalSeconds, from, to,
                                                                       searchType(type), text);
    setCurrentList(list);
}

namespace {

QDateTime midnightOf(const QDate& date)
{
    return QDateTime(date, QTime(0, 0));
}

} // namespace

void SearchTableModel::filterArtists(const QString& artist)
{
    beginSelection();
    const QDateTime now = QDateTime::currentDateTime();
    selectByDate(now.addYears(-100), now, SEARCH_ARTIST, artist);
}

void SearchTableModel::filterGenres(const QString& genre)
{
    beginSelection();
    const QDateTime now = QDateTime::currentDateTime();
    selectByDate(now.addYears(-100), now, SEARCH_GENRE, genre);
}

void SearchTableModel::filterRecentlyAdded()
{
    beginSelection();
    const QDateTime now = QDateTime::currentDateTime();
    selectByDate(midnightOf(now.date().addDays(-5)), QDateTime::currentDateTime(), SEARCH_FIRST_SEEN, QString());
}

void SearchTableModel::filterMostPlayed()
{
    beginSelection();
    TrackList all;
    int total = 0;
    const QDateTime now = QDateTime::currentDateTime();
    VPlaylistDatabase::getInstance()->m_allTracksSelectAccordingToDate(all, total, now.addYears(-100), now,
                                                                       SEARCH_PLAYED, QString());
    TrackList kept;
    for (const TrackPtr& t : all) {
        QMutexLocker lock(&t->mutex);
        if (t->getPlayCount() > 0)
            kept.append(t);
    }
    std::sort(kept.begin(), kept.end(), &SearchTableModel::PlayCountLessThan);
    m_totalSeconds = wholeSecondsInt(kept);
    setCurrentList(kept);
}

void SearchTableModel::filterTopRated()
{
    beginSelection();
    TrackList all;
    int total = 0;
    const QDateTime now = QDateTime::currentDateTime();
    VPlaylistDatabase::getInstance()->m_allTracksSelectAccordingToDate(all, total, now.addYears(-100), now,
                                                                       SEARCH_SONGS, QString());
    TrackList kept;
    for (const TrackPtr& t : all)
        if (intOf(columnOf(t, Rating)) >= 4)
            kept.append(t);
    std::sort(kept.begin(), kept.end(), &SearchTableModel::RatingLessThan);
    m_totalSeconds = wholeSecondsInt(kept);
    setCurrentList(kept);
}

void SearchTableModel::GetTodayHistory()
{
    const QDateTime now = QDateTime::currentDateTime();
    selectByDate(midnightOf(now.date()), QDateTime::currentDateTime(), SEARCH_PLAYED, QString());
}

void SearchTableModel::GetLast7DaysHistory()
{
    const QDateTime now = QDateTime::currentDateTime();
    selectByDate(midnightOf(now.addDays(-7).date()), QDateTime::currentDateTime(), SEARCH_PLAYED, QString());
}

void SearchTableModel::GetThisMonthHistory()
{
    const QDateTime now = QDateTime::currentDateTime();
    selectByDate(midnightOf(now.addMonths(-1).date()), QDateTime::currentDateTime(), SEARCH_PLAYED, QString());
}

void SearchTableModel::GetOlderHistory()
{
    const QDateTime now = QDateTime::currentDateTime();
    selectByDate(now.addYears(-100), midnightOf(QDateTime::currentDateTime().addMonths(-1).date()), SEARCH_PLAYED,
                 QString());
}

void SearchTableModel::filterHistory(const QString& name)
{
    beginSelection();
    switch (historyPeriodOf(name)) {
    case 0: GetTodayHistory(); break;
    case 1: GetLast7DaysHistory(); break;
    case 2: GetThisMonthHistory(); break;
    case 3: GetOlderHistory(); break;
    default: break; // the previous list stays
    }
}

// ----- lists handed in and refreshed rows ------------------------------------------------

void SearchTableModel::ReplaceTracks(const TrackList& tracks)
{
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    m_totalSeconds = 0;
    m_shownPlaylistId.clear();
    db->m_currentTableSource.clear();
    emit sendLoadingMessage(QString());
    QStringList toRead;
    TrackList list;
    list.reserve(tracks.size());
    for (const TrackPtr& given : tracks) {
        if (!given)
            continue;
        const QString path = columnOf(given, AbsolutePath);
        if (TrackPtr stored = db->m_allTracksValue(path)) {
            const QFileInfo file(path);
            const QString date = file.exists() ? file.lastModified().toString(Qt::TextDate) : QString();
            bool changed = false;
            {
                QMutexLocker lock(&stored->mutex);
                if (stored->columns[FileDate] != date) {
                    stored->columns[FileDate] = date;
                    stored->SetDates();
                    changed = true;
                }
            }
            if (changed)
                toRead.append(path);
            list.append(stored);
        } else {
            toRead.append(path);
            list.append(given);
            db->m_allTracksInsert(path, given);
        }
    }
    m_totalSeconds = wholeSecondsInt(list);
    setCurrentList(list);
    if (!toRead.isEmpty())
        db->ProcessTracks(toRead, false);
}

void SearchTableModel::UpdateData(const TrackList& tracks)
{
    if (tracks.isEmpty() || m_rows.isEmpty())
        return;
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    if (!m_rowOfTrackValid) {
        m_rowOfTrack.clear();
        m_rowOfTrack.reserve(m_rows.size());
        for (int r = 0; r < m_rows.size(); ++r)
            m_rowOfTrack.insert(m_rows.at(r).data(), r); // a record on several rows: its last row
        m_rowOfTrackValid = true;
    }
    bool found = false;
    for (const TrackPtr& given : tracks) {
        if (!given)
            continue;
        // The tag thread hands over its own copies: the row shows the library's record.
        const TrackPtr stored = db->m_allTracksValue(columnOf(given, AbsolutePath));
        auto it = m_rowOfTrack.constFind(stored ? stored.data() : given.data());
        if (it == m_rowOfTrack.constEnd())
            continue;
        found = true;
        emit dataChanged(index(it.value(), 0), index(it.value(), columnCount() - 1));
    }
    if (found)
        updateTotalSeconds();
}

void SearchTableModel::UpdateData()
{
    // A current table list stored by someone else (a drop on the table, the browser) is
    // taken over now; otherwise the rows are only painted again.
    if (!inSearchMode() && !m_rows.isSharedWith(currentList())) {
        listChanged();
        m_totalSeconds = wholeSecondsInt(currentList());
        showRows(currentList());
        return;
    }
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, kTrackColumnCount - 1));
}

} // namespace dbase
} // namespace dj
