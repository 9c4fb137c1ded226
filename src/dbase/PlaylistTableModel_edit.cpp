// The playlist view's table: editing its rows, the stored playlist's duplicate rows, and
// the stable sort by one column.

#include "dbase/PlaylistTableModel.h"

#include "dbase/QSqlQueryDebugOnError.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/row_positions.h"
#include "dbase/track_values.h"

#include <QDateTime>
#include <QSet>
#include <QSqlError>

#include <algorithm>
#include <cmath>
#include <limits>

namespace dj {
namespace dbase {

// Edits the playlist table's rows in memory, and in one case the stored playlist in the database.
// Most row edits and the sort collect the record pointers they keep in a new list and hand it to
// setRows, while the removal of a single row works in place between the model's own remove
// notices. The played mark lives in each record under its mutex: ManagePlayedTracks sets it and
// RemovePlayedTracks acts on it later. The sort first takes one key per row, then orders row
// numbers by those keys.
void PlaylistTableModel::RemoveItem(const QList<int>& rows, bool flag)
{
    Q_UNUSED(flag) // the listed rows go whatever the flag
    const QList<int> positions = distinctRows(rows, m_tracks.size());
    // One mark per row lets the removal use the old row numbers throughout: taking rows 1 and 3
    // from A B C D E leaves A C E, whereas removing them one by one would move D to row 2 before
    // its turn.
    QVector<char> drop(m_tracks.size(), 0);
    // The positions index the marks unchecked, so distinctRows has to give rows from 0 to size -
    // 1.
    for (int p : positions)
        drop[p] = 1;
    TrackList rest;
    for (int i = 0; i < m_tracks.size(); ++i)
        if (!drop[i])
            rest.append(m_tracks.at(i));
    setRows(rest);
}

void PlaylistTableModel::RemoveDuplicateItems()
{
    // The rows stay as they are; the views read them again.
    setRows(m_tracks);
}

// Works on the stored playlist alone; m_tracks keeps its rows. For a path stored under ids 4, 9
// and 12, the helper table gets one row with id 4 and dupcount 3, the select puts 4 in the keep
// list, and the delete removes 9 and 12. A path stored once gets no helper row, so nothing is
// deleted for it.
void PlaylistTableModel::RemoveDuplicatesFromPlaylistsTable(const QString& path)
{
    QSqlDatabase* main = VPlaylistDatabase::getInstance()->MainDatabasePtr();
    if (!main)
        return;
    {
        // Fails when the table exists already; the existing one is used.
        QSqlQueryDebugOnError create(*main);
        create.exec(QStringLiteral("CREATE TABLE dupPlaylistsTable( id              INTEGER   , playlistId      INTEGER   , "
                                   "trackId         INTEGER   , dupcount        INTEGER       );"));
    }
    // The playlist rows name their tracks by path; of each repeated track the row with the
    // lowest id stays.
    {
        QSqlQueryDebugOnError fill(*main);
        fill.prepare(QStringLiteral("INSERT INTO dupPlaylistsTable (id, playlistId, trackId, dupcount) "
                                    "SELECT MIN(id), playlistId, trackId, COUNT(*) FROM playlists "
                                    "WHERE playlistId=:playlistId GROUP BY trackId HAVING COUNT(*) > 1"));
        fill.bindValue(QStringLiteral(":playlistId"), m_playlistId);
        fill.exec();
    }
    QStringList keep;
    {
        QSqlQueryDebugOnError select(*main);
        select.prepare(QStringLiteral("SELECT id FROM dupPlaylistsTable WHERE trackId=:trackId"));
        select.bindValue(QStringLiteral(":trackId"), path);
        if (select.exec())
            while (select.next())
                keep.append(select.value(0).toString());
    }
    for (const QString& id : keep) {
        QSqlQueryDebugOnError del(*main);
        del.prepare(QStringLiteral("DELETE FROM playlists WHERE playlistId=:playlistId AND trackId=:trackId AND id<>:id"));
        del.bindValue(QStringLiteral(":playlistId"), m_playlistId);
        del.bindValue(QStringLiteral(":trackId"), path);
        del.bindValue(QStringLiteral(":id"), id);
        del.exec();
    }
    // The select above matches by trackId alone, so rows left here could give a later call for
    // another playlist an id that playlist does not have, and its delete would then remove every
    // row of the track.
    QSqlQueryDebugOnError empty(*main);
    empty.exec(QStringLiteral("DELETE FROM dupPlaylistsTable"));
}

// The old marks are cleared first, so at most one record is marked afterwards; a row outside the
// list, such as -1, only clears. The mark belongs to the record, so a record listed in two rows
// counts as played in both.
void PlaylistTableModel::ManagePlayedTracks(int row)
{
    for (const TrackPtr& t : std::as_const(m_tracks)) {
        QMutexLocker lock(&t->mutex);
        t->played = false;
    }
    if (row >= 0 && row < m_tracks.size()) {
        QMutexLocker lock(&m_tracks.at(row)->mutex);
        m_tracks.at(row)->played = true;
    }
}

void PlaylistTableModel::AutoRemoveTrack(int row)
{
    if (row >= 0 && row < m_tracks.size()) {
        // Qt needs the removal to happen between these two calls, so that selections and
        // persistent indexes follow the rows that move up; a model reset would drop them.
        beginRemoveRows(QModelIndex(), row, row);
        m_tracks.removeAt(row);
        endRemoveRows();
    }
    // Sent for a row outside the list as well; the views then only lay themselves out again.
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

void PlaylistTableModel::RemovePlayedTracks()
{
    TrackList kept;
    for (const TrackPtr& t : std::as_const(m_tracks)) {
        QMutexLocker lock(&t->mutex);
        if (!t->played)
            kept.append(t);
    }
    setRows(kept);
}

void PlaylistTableModel::shuffle()
{
    // Each draw takes the entry at pool size x r / 2147483647 of the rows left, r from the
    // GUI thread's sequence (not reseeded here); r = 2147483647 takes the last.
    const QVector<int> order = drawnOrder(int(m_tracks.size()), [](int left) {
        const qint64 r = guiSequence().next31();
        // With 5 rows left and r = 1000000000, the product 5000000000 needs 64 bits, and the
        // division gives entry 2.
        return int(qMin<qint64>(qint64(left) * r / 2147483647, left - 1));
    });
    TrackList rows;
    rows.reserve(m_tracks.size());
    for (int p : order)
        rows.append(m_tracks.at(p));
    setRows(rows);
}

void PlaylistTableModel::clear()
{
    setRows(TrackList());
}

// ----- sorting -----------------------------------------------------------------------------------

namespace {

// The kind decides which field of RowKey is filled and which one the comparison reads.
enum class KeyKind { None, Text, Integer, Float, Double, Date };

KeyKind kindOf(int column)
{
    switch (column) {
    case Title: case Artist: case Genre: case Album: case Comment: case Composer: case AlbumArtist: case Drive:
    case FilePath: case FileName: case AbsolutePath: case FileType:
        return KeyKind::Text;
    case Bitrate: case Tracknumber: case FileSize: case Rating: case Year: case PlayCount:
        return KeyKind::Integer;
    case Bpm:
        return KeyKind::Float;
    case Length:
        return KeyKind::Double;
    case FileDate: case FirstPlayed: case LastPlayed: case FirstSeen:
        return KeyKind::Date;
    // A column missing from the cases above cannot be sorted: SortTable returns for it without
    // touching the rows.
    default:
        return KeyKind::None;
    }
}

// Keys of one row; numbers that are not numbers (also not-a-number) read as 0, and dates
// that do not parse come before every date that does.
struct RowKey {
    QString text;
    double number = 0;
    qint64 date = std::numeric_limits<qint64>::min();
};

} // namespace

void PlaylistTableModel::SortTable(int column, Qt::SortOrder order)
{
    const KeyKind kind = kindOf(column);
    if (kind == KeyKind::None)
        return;
    const qsizetype n = m_tracks.size();
    // The keys are copies taken once per row, so comparisons stay consistent even if a record
    // changes during the sort.
    QVector<RowKey> keys(n);
    for (qsizetype i = 0; i < n; ++i) {
        const QString text = columnOf(m_tracks.at(i), column);
        RowKey& k = keys[i];
        switch (kind) {
        case KeyKind::Text:
            k.text = text;
            break;
        case KeyKind::Integer:
            k.number = intOf(text);
            break;
        case KeyKind::Float: {
            // Not-a-number sorts as 0.
            bool ok = false;
            const float v = text.toFloat(&ok);
            // Not-a-number compares false with everything, which would break the ordering that
            // std::stable_sort requires.
            k.number = ok && !std::isnan(v) ? double(v) : 0.0;
            break;
        }
        case KeyKind::Double: {
            bool ok = false;
            const double v = text.toDouble(&ok);
            k.number = ok && !std::isnan(v) ? v : 0.0;
            break;
        }
        case KeyKind::Date: {
            const QDateTime d = QDateTime::fromString(text, Qt::TextDate);
            if (d.isValid())
                k.date = d.toMSecsSinceEpoch();
            break;
        }
        case KeyKind::None:
            break;
        }
    }
    auto less = [&](int a, int b) {
        const RowKey& x = keys.at(a);
        const RowKey& y = keys.at(b);
        switch (kind) {
        // Compares by character code, so case counts: "Zoo" comes before "abba" in ascending
        // order.
        case KeyKind::Text: return x.text < y.text;
        case KeyKind::Date: return x.date < y.date;
        default: return x.number < y.number;
        }
    };
    QVector<int> order_(n);
    for (qsizetype i = 0; i < n; ++i)
        order_[i] = int(i);
    // Descending order swaps the arguments instead of reversing the result, so equal rows keep
    // their order: keys 3a, 5, 3b become 5, 3a, 3b, where a reversal would give 5, 3b, 3a.
    if (order == Qt::AscendingOrder)
        std::stable_sort(order_.begin(), order_.end(), less);
    else
        std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) { return less(b, a); });
    TrackList sorted;
    sorted.reserve(n);
    for (int i : order_)
        sorted.append(m_tracks.at(i));
    setRows(sorted);
}

} // namespace dbase
} // namespace dj
