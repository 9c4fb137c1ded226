// The playlist view's table: the model contract, the cells, dropped and moved rows, and
// saving the table as a registered playlist file.

#include "dbase/PlaylistTableModel.h"

#include "app/formats.h"
#include "app/helpers.h"
#include "app/nametables.h"
#include "dbase/QSqlQueryDebugOnError.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/track_values.h"
#include "dbase/display_text.h"
#include "dbase/workers/M3UPlaylist.h"
#include "dbase/workers/PLSPlaylist.h"
#include "dbase/workers/XSPFPlaylist.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlRecord>
#include <QSqlTableModel>

#include <memory>

namespace dj {
namespace dbase {

// Serves an in-memory list of shared track records to Qt views as a flat, read-only table and
// turns it into playlist files. Cells are formatted on request from m_tracks, so nothing is cached
// per cell. Dropped files are resolved to tracks through the VPlaylistDatabase singleton, edited
// into a copy of the list and published by setRows, which resets the views. Saving writes a file
// in the chosen format, registers it with the database and then keeps the id found for it in
// m_playlistId.
PlaylistTableModel::PlaylistTableModel(QObject* parent)
    : QAbstractItemModel(parent)
{
    registerTrackTypes();
}

PlaylistTableModel::~PlaylistTableModel() = default;

// The assignment has to sit between the two reset calls: attached views then discard the indexes
// they hold instead of using them on rows that may no longer exist.
void PlaylistTableModel::setRows(const TrackList& rows)
{
    beginResetModel();
    m_tracks = rows;
    endResetModel();
}

// ----- the model contract ----------------------------------------------------------------

QModelIndex PlaylistTableModel::index(int row, int column, const QModelIndex& parent) const
{
    // Row -1 gives an index that carries a column but fails isValid(), because Qt requires a row
    // of at least 0; data() therefore answers it with an empty variant.
    if (row == -1 && column >= 0)
        return createIndex(-1, column, quintptr(-1));
    // hasIndex() checks against the counts for this parent, and those are 0 under a valid parent,
    // so no cell ever has children.
    if (hasIndex(row, column, parent) && row < rowCount())
        return createIndex(row, column, quintptr(0));
    return QModelIndex();
}

QModelIndex PlaylistTableModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int PlaylistTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_tracks.size());
}

int PlaylistTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kTrackColumnCount;
}

QVariant PlaylistTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_tracks.size() || index.column() < 0
        || index.column() >= kTrackColumnCount)
        return QVariant();
    const TrackPtr& t = m_tracks.at(index.row());
    if (!t)
        return QVariant();
    // This role yields the track's absolute path whichever column is asked, so a caller can
    // identify the row from any of its cells.
    if (role == Qt::UserRole + 1)
        return columnOf(t, AbsolutePath);
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    const QString text = columnOf(t, index.column());
    switch (index.column()) {
    case Bpm: {
        // An unknown tempo stays blank; without this test the failed conversion below would show
        // it as 0.0.
        if (text.isEmpty())
            return QString(QLatin1String(""));
        bool ok = false;
        const float v = text.toFloat(&ok);
        // One decimal, rounded: "127.96" shows as 128.0, and text that is not a number as 0.0.
        return QString::asprintf("%.1f", ok ? double(v) : 0.0);
    }
    case Length:
        if (text.isEmpty())
            return QString(QLatin1String(""));
        // Fractions of a second are cut, not rounded: "215.7" is formatted as 215 seconds.
        return secToPrettyTime(int(text.toDouble()));
    case FileSize:
        // Clamped before the cast, since a negative size such as -1 would turn into a huge
        // unsigned number.
        return prettyFilesize((unsigned long long)qMax<qlonglong>(0, text.toLongLong(nullptr, 10)));
    default:
        return text;
    }
}

QVariant PlaylistTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 && section < columnNames.size())
        return columnNames.at(section);
    // Sections without a name, vertical headers and other roles get Qt's default, which for
    // display is the section number counted from 1.
    return QAbstractItemModel::headerData(section, orientation, role);
}

// ----- dropped and moved rows ------------------------------------------------------------------

void PlaylistTableModel::AddTempTrack(const QList<QUrl>& urls, bool move, int targetRow)
{
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    // All edits go to a copy, so the views see one reset at the end rather than one per file.
    TrackList rows = m_tracks;
    for (int i = 0; i < urls.size(); ++i) {
        const QString path = urls.at(i).toLocalFile();
        if (!isTrack(path))
            continue;
        // The lookup key is the absolute path with unified separators; a file that yields no track
        // is passed over.
        const TrackPtr t = db->m_allTracksValue(dj::toUniversalSeparators(QFileInfo(path).absoluteFilePath()));
        if (!t)
            continue;
        if (!move) {
            rows.append(t);
            continue;
        }
        // Only the first occurrence is taken out, and a track not yet in the table is simply
        // inserted.
        for (int r = 0; r < rows.size(); ++r)
            if (rows.at(r) == t) {
                rows.removeAt(r);
                break;
            }
        // The position counts in the list after the removal: moving A to row 2 in A B C D leaves B
        // C D and gives B C A D. Adding i keeps several files in drop order, and a target past the
        // end appends.
        const qsizetype at = qBound<qsizetype>(0, qsizetype(targetRow) + i, rows.size());
        rows.insert(at, t);
    }
    setRows(rows);
}

// Reads tblPlaylist into a new list that the caller must delete; m_tracks is untouched. The list
// is empty, never null, when there is no main database or the select fails.
TrackList* PlaylistTableModel::GetPlaylistTracks()
{
    auto* list = new TrackList();
    QSqlDatabase* main = VPlaylistDatabase::getInstance()->MainDatabasePtr();
    if (!main)
        return list;
    QSqlTableModel table(nullptr, *main);
    table.setTable(QStringLiteral("tblPlaylist"));
    if (!table.select())
        return list;
    // With SQLite the model loads rows in blocks of 256, and rowCount() counts only those loaded;
    // without this loop a table of 600 rows would end at 256.
    while (table.canFetchMore())
        table.fetchMore();
    static const struct { const char* name; int column; } map[] = {
        {"album", Album},          {"albumartist", AlbumArtist}, {"artist", Artist},       {"bitrate", Bitrate},
        {"bpm", Bpm},              {"comment", Comment},         {"composer", Composer},   {"coverimage", Coverimage},
        {"title", Title},          {"tracknumber", Tracknumber}, {"drive", Drive},         {"filepath", FilePath},
        {"filename", FileName},    {"absolutepath", AbsolutePath}, {"filetype", FileType}, {"key", Key},
        {"genre", Genre},          {"filesize", FileSize},       {"length", Length},       {"rating", Rating},
        {"filedate", FileDate},    {"year", Year},               {"playcount", PlayCount}, {"first_played", FirstPlayed},
        {"last_played", LastPlayed}, {"first_seen", FirstSeen},
    };
    for (int r = 0; r < table.rowCount(); ++r) {
        const QSqlRecord record = table.record(r);
        TrackPtr t(new Track(false));
        // A field the table lacks yields an invalid variant and so an empty text, not an error.
        for (const auto& m : map)
            t->columns[m.column] = record.value(QString::fromLatin1(m.name)).toString();
        list->append(t);
    }
    return list;
}

// ----- saving ------------------------------------------------------------------------------------

bool PlaylistTableModel::SavePlaylist(int format, const QString& name)
{
    // The name is joined to the playlist folder as it is: a separator in it would name a
    // file in another folder.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
    const TrackList tracks = m_tracks;
    const QString base = QDir::homePath() + QStringLiteral("/My Documents/KELVRA/Playlist/") + name;
    std::unique_ptr<PlaylistFile> playlist;
    QString extension;
    switch (format) {
    case FormatM3U: playlist = std::make_unique<M3UPlaylist>(tracks); extension = QStringLiteral("m3u"); break;
    case FormatPLS: playlist = std::make_unique<PLSPlaylist>(tracks); extension = QStringLiteral("pls"); break;
    case FormatXSPF: playlist = std::make_unique<XSPFPlaylist>(tracks); extension = QStringLiteral("xspf"); break;
    default: return false;
    }
    // Both values go into one arg() call, so a "%2" inside the playlist name stays as typed;
    // chained calls would replace it with the extension.
    const QString path = QStringLiteral("%1.%2").arg(base, extension);
    const QFileInfo file(path);
    playlist->setName(path);
    // The casts hold because the switch above built the object from the same format value; a new
    // format has to be added in both places.
    if (format == FormatXSPF)
        static_cast<XSPFPlaylist*>(playlist.get())->savePlaylist(file, false);
    else if (format == FormatPLS)
        static_cast<PLSPlaylist*>(playlist.get())->save(file, false);
    else
        static_cast<M3UPlaylist*>(playlist.get())->save(file, false);
    // The pointer is only lent: the playlist is destroyed when this method returns.
    AddPlaylist(playlist.get());
    return true;
}

void PlaylistTableModel::AddPlaylist(PlaylistFile* playlist)
{
    if (!playlist)
        return;
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    // Found again by its file, not by its name: another folder's playlist of the same name
    // keeps its rows.
    const QString url = dj::toUniversalSeparators(playlist->path());
    // Registration comes before the query, which looks up the id under the same url.
    db->RegisterPlaylist(url, playlist->name(), playlist->tracks());
    QSqlDatabase* main = db->MainDatabasePtr();
    if (!main)
        return;
    QSqlQueryDebugOnError q(*main);
    q.prepare(QStringLiteral("SELECT id FROM playlistdesc WHERE url=:url"));
    q.bindValue(QStringLiteral(":url"), url);
    // If the query fails or finds no row, the previous m_playlistId stays.
    if (q.exec() && q.next())
        m_playlistId = q.value(0).toString();
}

bool PlaylistTableModel::CheckDbForPlaylist(const QString& url)
{
    return VPlaylistDatabase::getInstance()->CheckDbForPlaylist(url);
}

QStringList PlaylistTableModel::GetTracksIds(const TrackList& tracks)
{
    return VPlaylistDatabase::getInstance()->GetTracksIds(tracks);
}

} // namespace dbase
} // namespace dj
