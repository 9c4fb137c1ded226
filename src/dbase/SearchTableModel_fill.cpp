// Filling the track table: worker-backed requests (folders, playlist files, all songs,
// samples, recordings), selections from the in-memory library (artists, genres, history,
// last added, most played, top rated), lists handed in, and refreshed rows.

#include "dbase/SearchTableModel.h"

#include "app/nametables.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/in_parts.h"
#include "dbase/track_values.h"
#include "dbase/workers/ScanTracksFolderWorker.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace dj {
namespace dbase {

// ----- worker-backed requests -------------------------------------------------------------

void SearchTableModel::requestFromWorker(dj::dbase::CATEGORY category, const QString& source, const QString& path,
                                         const QString& text, bool emptyFirst)
{
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    m_totalSeconds = 0;
    m_shownPlaylistId.clear();
    // A folder and "All Songs" empty the whole list store until their list arrives; the
    // other requests leave the previous list in view.
    if (emptyFirst) {
        db->m_playlistTracks.clear();
        setCurrentList(TrackList());
    } else {
        showRows(m_rows);
    }
    db->m_currentTableSource = source;
    m_requestIsPlaylist = category == CATEGORY_PLAYLIST || category == CATEGORY_PARTY_PLAYLIST;
    if (m_scanWorker) {
        m_scanWorker->init(category, path, text);
    } else {
        auto* worker = new ScanTracksFolderWorker();
        worker->init(category, path, text);
        registerTrackTypes();
        connect(worker, &ScanTracksFolderWorker::updateTracksTable, this, &SearchTableModel::updateTrackFiles);
        connect(worker, &QThread::finished, this, &SearchTableModel::filterDirThreadFinished);
        // Only a worker made for a folder tells when a folder job starts.
        if (category == CATEGORY_FOLDER)
            connect(worker, &ScanTracksFolderWorker::notifyLoadingMessage, this, &SearchTableModel::sendLoadingNotif);
        connect(worker, &ScanTracksFolderWorker::loadFailed, this, &SearchTableModel::playlistLoadFailed);
        worker->StartThreadQueued();
        m_scanWorker = worker;
    }
    // A folder's loading text comes from the worker when its job starts.
    if (category != CATEGORY_FOLDER)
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
    if (!answersRequest(source))
        return;
    // The empty list that follows is not the file's entries: storing it would overwrite
    // the file.
    m_requestIsPlaylist = false;
    emit loadFailed(message);
}

void SearchTableModel::updateTrackFiles(TrackList tracks, QString source, int seconds)
{
    // A result for an earlier request, or for one a later selection made stale, is
    // dropped.
    if (!answersRequest(source))
        return;
    emit sendLoadingMessage(QString());
    m_totalSeconds = seconds >= 0 ? seconds : wholeSecondsInt(tracks);
    // A playlist's list is that file's entries; edits of it may be stored back into it.
    setCurrentList(tracks, m_requestIsPlaylist ? source : QString());
    announceLayout();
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
    const QHash<QString, TrackPtr> map = VPlaylistDatabase::getInstance()->m_allTracksSnapshot();
    SelectedTracks s;
    s.tracks = VPlaylistDatabase::selectRecords(map, from, to, searchType(type), text, &s.seconds);
    takeSelection(s);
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
    announceLayout();
}

void SearchTableModel::filterGenres(const QString& genre)
{
    beginSelection();
    const QDateTime now = QDateTime::currentDateTime();
    selectByDate(now.addYears(-100), now, SEARCH_GENRE, genre);
    announceLayout();
}

void SearchTableModel::filterRecentlyAdded()
{
    beginSelection();
    const QDateTime now = QDateTime::currentDateTime();
    selectByDate(midnightOf(now.date().addDays(-5)), QDateTime::currentDateTime(), SEARCH_FIRST_SEEN, QString());
    announceLayout();
}

namespace {

// The records of the map, in its order, for which `key` gives a value of at least `least`,
// ordered by that value, highest first. Each record's value is read once (the records in
// parts on several threads) and the sort compares the values read: std::sort makes the same
// moves as when it compared the records themselves.
TrackList selectByValue(const QHash<QString, TrackPtr>& map, int least, int (*key)(Track&, qint64, qint64),
                        qint64 from, qint64 to)
{
    TrackList all;
    all.reserve(map.size());
    for (const TrackPtr& t : map)
        all.append(t);
    const qsizetype n = all.size();
    QVector<int> values(n, 0);
    inParts(n, [&](qsizetype first, qsizetype last) {
        for (qsizetype i = first; i < last; ++i)
            values[i] = all.at(i) ? key(*all.at(i), from, to) : least - 1;
    });
    struct Entry {
        int value;
        qsizetype at;
    };
    std::vector<Entry> kept;
    for (qsizetype i = 0; i < n; ++i)
        if (values.at(i) >= least)
            kept.push_back({values.at(i), i});
    std::sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) { return a.value > b.value; });
    TrackList out;
    out.reserve(qsizetype(kept.size()));
    for (const Entry& e : kept)
        out.append(all.at(e.at));
    return out;
}

// The play count of a track played between the two times (with a valid date), else 0.
int playCountIfPlayed(Track& t, qint64 fromMs, qint64 toMs)
{
    QMutexLocker lock(&t.mutex);
    const QDateTime played = t.getPlayedTime();
    if (!played.isValid() || played.toMSecsSinceEpoch() < fromMs || played.toMSecsSinceEpoch() > toMs)
        return 0;
    return t.getPlayCount();
}

// The rating of a song (no sample, no recording), else 0.
int songRating(Track& t, qint64, qint64)
{
    if (t.isSample || t.isRecording)
        return 0;
    QMutexLocker lock(&t.mutex);
    return intOf(t.columns[Rating]);
}

SelectedTracks select(const QHash<QString, TrackPtr>& map, int least, int (*key)(Track&, qint64, qint64),
                        qint64 from, qint64 to)
{
    SelectedTracks s;
    s.tracks = selectByValue(map, least, key, from, to);
    s.seconds = wholeSecondsInt(s.tracks);
    return s;
}

} // namespace

void SearchTableModel::selectFromLibrary(int least, int (*key)(Track&, qint64, qint64), qint64 from, qint64 to)
{
    beginSelection();
    takeSelection(select(VPlaylistDatabase::getInstance()->m_allTracksSnapshot(), least, key, from, to));
    announceLayout();
}

void SearchTableModel::takeSelection(const SelectedTracks& selection)
{
    m_totalSeconds = selection.seconds;
    setCurrentList(selection.tracks);
}

void SearchTableModel::filterMostPlayed()
{
    // Tracks played in the last hundred years and more than once, the most played first.
    const QDateTime now = QDateTime::currentDateTime();
    selectFromLibrary(1, &playCountIfPlayed, now.addYears(-100).toMSecsSinceEpoch(), now.toMSecsSinceEpoch());
}

void SearchTableModel::filterTopRated()
{
    // Songs rated 4 or more, the highest first.
    selectFromLibrary(4, &songRating, 0, 0);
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
    announceLayout();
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
    announceLayout();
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
        const QString path = columnOf(given, AbsolutePath);
        const TrackPtr stored = db->m_allTracksValue(path);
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
