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
#include <QSet>
#include <QTime>

#include <algorithm>

namespace dj {
namespace dbase {

// ----- playlists ---------------------------------------------------------------------------------

QString SearchTableModel::createPlaylist(const QString& name, int format, const QList<QModelIndex>& rows)
{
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
    showRows(m_rows);
    m_totalSeconds = 0;
    QSqlDatabase* main = db->MainDatabasePtr();
    if (!main)
        return;
    QSqlQueryDebugOnError q(*main);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT trackId FROM playlists WHERE playlistId=:id"));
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
    setCurrentList(list); // the total stays 0: it is not summed again here
    announceLayout();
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
    const QString folder = QFileInfo(path).absoluteDir().canonicalPath();
    if (!VPlaylistDatabase::getInstance()->RenamePlaylist(path, newName))
        return false;
    followRenamedPlaylist(path, folder + QLatin1Char('/') + newName);
    return true;
}

void SearchTableModel::followRenamedPlaylist(const QString& path, const QString& renamed)
{
    // The list and the rows stay the entries of the file under its new name.
    if (VPlaylistDatabase::samePlaylistFile(currentListPlaylist(), path))
        storeCurrentList(currentList(), renamed);
    if (VPlaylistDatabase::samePlaylistFile(m_rowsPlaylist, path))
        m_rowsPlaylist = renamed;
}

void SearchTableModel::deletePlaylist(const QString& path)
{
    // The table is emptied whichever playlist goes.
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    m_shownPlaylistId.clear();
    db->m_currentTableSource.clear();
    m_totalSeconds = 0;
    setCurrentList(TrackList());
    db->DeletePlaylist(path);
    automixFollow();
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
        showRows(m_searchTracks);
    } else {
        // What this table shows, less the rows, is the current table list again.
        storeCurrentList(rest, m_rowsPlaylist);
        m_totalSeconds = wholeSecondsInt(rest);
        showRows(rest);
    }
    announceLayout();
    automixFollow();
}

void SearchTableModel::RemoveDuplicateItems()
{
    // Outside a search the list is the one this table shows.
    const TrackList current = inSearchMode() ? currentList() : m_rows;
    const QString file = inSearchMode() ? currentListPlaylist() : m_rowsPlaylist;
    showRows(m_rows);
    QSet<QString> paths;
    bool repeats = false;
    for (const TrackPtr& t : current) {
        const QString path = columnOf(t, AbsolutePath);
        if (paths.contains(path))
            repeats = true;
        paths.insert(path);
    }
    if (!repeats)
        return;
    // One entry per record, in the order of its first row (the order of a playlist is kept).
    QSet<const Track*> seen;
    TrackList rest;
    for (const TrackPtr& t : current)
        if (!seen.contains(t.data())) {
            seen.insert(t.data());
            rest.append(t);
        }
    storeCurrentList(rest, file);
    m_totalSeconds = wholeSecondsInt(rest);
    if (!inSearchMode())
        showRows(rest);
    else
        listChanged();
    announceLayout();
    automixFollow();
}

int SearchTableModel::randomize(int a, int b)
{
    const qint64 low = qMin(a, b);
    const qint64 high = qMax(a, b);
    return int(low + qint64(guiSequence().next31()) % (high - low + 1));
}

void SearchTableModel::shuffle()
{
    const TrackList current = inSearchMode() ? currentList() : m_rows;
    const QString file = inSearchMode() ? currentListPlaylist() : m_rowsPlaylist;
    showRows(m_rows);
    guiSequence().seed(quint32(QTime::currentTime().msec()));
    const QVector<int> order = drawnOrder(int(current.size()), [this](int n) { return randomize(0, n - 1); });
    TrackList shuffled;
    shuffled.reserve(current.size());
    for (int p : order)
        shuffled.append(current.at(p));
    storeCurrentList(shuffled, file);
    if (!inSearchMode())
        showRows(shuffled);
    else
        listChanged();
    announceLayout();
    automixFollow();
}

} // namespace dbase
} // namespace dj
