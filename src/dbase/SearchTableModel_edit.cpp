// The track table's playlists (save rows as a playlist, show, rename and delete stored
// playlists, clear) and its list editing (remove rows, remove duplicates, shuffle).

#include "dbase/SearchTableModel.h"

#include "app/formats.h"
#include "app/helpers.h"
#include "app/trace.h"
#include "dbase/QSqlQueryDebugOnError.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/row_positions.h"
#include "dbase/track_values.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>

namespace dj {
namespace dbase {

// ----- playlists ---------------------------------------------------------------------------------

QString SearchTableModel::createPlaylist(const QString& name, int format, const QList<QModelIndex>& rows)
{
    if (!isPlainPlaylistName(name) || format < FormatM3U || format > FormatXSPF)
        return QString();
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    TrackList collected;
    for (const QModelIndex& i : rows) {
        const QString path = data(i, Qt::UserRole + 2).toString();
        if (!isTrack(path))
            continue;
        const QFileInfo file(path);
        QString rebuilt = file.path();
        if (!file.absoluteDir().isRoot())
            rebuilt += QLatin1Char('/');
        rebuilt += file.fileName();
        if (TrackPtr t = db->m_allTracksValue(dj::toUniversalSeparators(rebuilt)))
            collected.append(t);
    }
    m_shownPlaylistId.clear();
    m_totalSeconds = wholeSecondsInt(collected);
    setCurrentList(collected);
    const QString path = db->SavePlaylist(format, name, 0, false);
    if (!path.isEmpty()) {
        // The list is now the new file's entries.
        storeCurrentList(collected, path);
        if (m_rows.isSharedWith(collected))
            m_rowsPlaylist = path;
    }
    return path;
}

void SearchTableModel::filterPlaylist(const QString& playlistId)
{
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    m_totalSeconds = 0;
    QSqlDatabase* main = db->MainDatabasePtr();
    if (!main)
        return;
    QSqlQueryDebugOnError q(*main);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT trackId FROM playlists WHERE playlistId=:id ORDER BY id"));
    q.bindValue(QStringLiteral(":id"), playlistId);
    if (!q.exec())
        TRACE("playlist tracks retrieval errors");
    if (!q.isActive())
        return;
    TrackList list;
    QStringList changed;
    while (q.next()) {
        const QString path = q.value(0).toString();
        const QFileInfo file(path);
        if (!file.exists())
            continue;
        const TrackPtr t = db->m_allTracksValue(path);
        if (!t)
            continue;
        list.append(t);
        const QString date = file.lastModified().toString(Qt::TextDate);
        bool differs = false;
        {
            QMutexLocker lock(&t->mutex);
            if (t->columns[FileDate] != date) {
                t->columns[FileDate] = date;
                t->SetDates();
                differs = true;
            }
        }
        if (differs)
            changed.append(path);
    }
    db->m_currentTableSource.clear();
    m_shownPlaylistId = playlistId;
    m_totalSeconds = wholeSecondsInt(list);
    setCurrentList(list);
    if (!changed.isEmpty())
        db->ProcessTracks(changed, false);
    automixFollow();
}

void SearchTableModel::clearPlaylist(const QString& playlistFile)
{
    m_shownPlaylistId.clear();
    m_totalSeconds = 0;
    setCurrentList(TrackList(), playlistFile);
    automixFollow();
}

bool SearchTableModel::renamePlaylist(const QString& path, const QString& newName)
{
    const QString source = currentListPlaylist();
    const bool listed = VPlaylistDatabase::samePlaylistFile(source, path);
    const bool shown = VPlaylistDatabase::samePlaylistFile(m_rowsPlaylist, path);
    const QString folder = QFileInfo(path).absoluteDir().canonicalPath();
    if (!VPlaylistDatabase::getInstance()->RenamePlaylist(path, newName))
        return false;
    // The list and the rows stay the entries of the file under its new name.
    const QString renamed = folder + QLatin1Char('/') + newName;
    if (listed)
        storeCurrentList(currentList(), renamed);
    if (shown)
        m_rowsPlaylist = renamed;
    return true;
}

void SearchTableModel::deletePlaylist(const QString& path)
{
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    // The table is emptied only when it shows the playlist that goes.
    bool shown = VPlaylistDatabase::samePlaylistFile(currentListPlaylist(), path)
                 || VPlaylistDatabase::samePlaylistFile(m_rowsPlaylist, path);
    const QString source = db->m_currentTableSource;
    if (VPlaylistDatabase::samePlaylistFile(source, path))
        shown = true; // still being read for the table
    if (!m_shownPlaylistId.isEmpty()) {
        const QStringList rows = db->GetPlayLists();
        for (int i = 0; i + 2 < rows.size(); i += 3)
            if (rows.at(i) == m_shownPlaylistId && VPlaylistDatabase::samePlaylistFile(rows.at(i + 2), path))
                shown = true;
    }
    db->DeletePlaylist(path);
    if (shown) {
        m_shownPlaylistId.clear();
        db->m_currentTableSource.clear();
        m_totalSeconds = 0;
        setCurrentList(TrackList());
        automixFollow();
    }
}

// ----- editing -----------------------------------------------------------------------------------

void SearchTableModel::RemoveItem(const QList<int>& rows, bool flag)
{
    Q_UNUSED(flag) // the listed rows are removed whatever the flag
    // The row numbers are this table's: they name the rows it shows, even when another
    // table stored a list of its own meanwhile.
    const TrackList shown = m_rows;
    const QList<int> positions = distinctRows(rows, shown.size());
    QVector<char> drop(shown.size(), 0);
    for (int p : positions)
        drop[p] = 1;
    if (positions.isEmpty()) {
        automixFollow();
        return;
    }
    TrackList rest;
    rest.reserve(shown.size() - positions.size());
    for (int i = 0; i < shown.size(); ++i)
        if (!drop[i])
            rest.append(shown.at(i));
    if (inSearchMode()) {
        // The removed hits leave the current table list as well, every row of them.
        QSet<const Track*> gone;
        for (int p : positions)
            gone.insert(shown.at(p).data());
        TrackList current;
        for (const TrackPtr& t : currentList())
            if (!gone.contains(t.data()))
                current.append(t);
        storeCurrentList(current, currentListPlaylist());
        m_searchTracks = rest;
        m_totalSeconds = wholeSecondsInt(current);
        m_searchTotalSeconds = wholeSecondsInt(rest);
        removeShownRows(positions, m_searchTracks);
    } else {
        // What this table shows, less the rows, is the current table list again.
        storeCurrentList(rest, m_rowsPlaylist);
        m_totalSeconds = wholeSecondsInt(rest);
        removeShownRows(positions, rest);
    }
    automixFollow();
}

void SearchTableModel::RemoveDuplicateItems()
{
    // Outside a search the list is the one this table shows.
    const TrackList current = inSearchMode() ? currentList() : m_rows;
    const QString file = inSearchMode() ? currentListPlaylist() : m_rowsPlaylist;
    QSet<QString> seen;
    QList<int> positions;
    TrackList rest;
    for (int i = 0; i < current.size(); ++i) {
        const QString path = columnOf(current.at(i), AbsolutePath);
        if (seen.contains(path)) {
            positions.append(i);
            continue;
        }
        seen.insert(path);
        rest.append(current.at(i));
    }
    if (positions.isEmpty())
        return;
    storeCurrentList(rest, file);
    m_totalSeconds = wholeSecondsInt(rest);
    if (!inSearchMode()) {
        removeShownRows(positions, rest);
    } else {
        listChanged();
    }
    automixFollow();
}

int SearchTableModel::randomize(int a, int b)
{
    const qint64 low = qMin(a, b);
    const qint64 high = qMax(a, b);
    return int(low + qint64(QRandomGenerator::global()->bounded(quint64(high - low + 1))));
}

void SearchTableModel::shuffle()
{
    const TrackList current = inSearchMode() ? currentList() : m_rows;
    const QString file = inSearchMode() ? currentListPlaylist() : m_rowsPlaylist;
    const int n = int(current.size());
    QVector<int> newToOld(n);
    for (int i = 0; i < n; ++i)
        newToOld[i] = i;
    for (int i = n - 1; i > 0; --i)
        std::swap(newToOld[i], newToOld[randomize(0, i)]);
    TrackList shuffled;
    shuffled.reserve(n);
    for (int p : newToOld)
        shuffled.append(current.at(p));
    storeCurrentList(shuffled, file);
    if (!inSearchMode())
        reorderShownRows(shuffled, newToOld);
    else
        listChanged();
    automixFollow();
}

} // namespace dbase
} // namespace dj
