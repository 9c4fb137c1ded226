/*
 * Holds the SQL text that creates the library's SQLite tables; nothing here runs a statement. Most
 * tables are fixed strings, while the tracks statement is assembled by createTracks from two
 * parallel lists, one of names and one of types. No table declares a foreign key, so SQLite does
 * not remove dependent rows, such as the playlists rows of a deleted playlistdesc row. The
 * declared text lengths are not enforced by SQLite either.
 */
#pragma once
// The tables of a library database, as created by the schema check.

#include <QString>
#include <QStringList>

namespace dj {
namespace dbase {
namespace schema {

// group is an SQL keyword, so this column name must stay quoted in statements that use it.
inline const QString kCreateAdmin = QStringLiteral(
    "CREATE TABLE 'tblAdmin' ('key' TEXT PRIMARY KEY  NOT NULL  UNIQUE , 'group' TEXT NOT NULL  DEFAULT GENERAL, 'keyval' TEXT)");
inline const QString kCreateSamples = QStringLiteral(
    "CREATE TABLE samples (id INTEGER PRIMARY KEY AUTOINCREMENT, sampleId CHARACTER VARYING(100))");
inline const QString kCreateRecordings = QStringLiteral(
    "CREATE TABLE recordings (id INTEGER PRIMARY KEY AUTOINCREMENT, recordId CHARACTER VARYING(100))");
inline const QString kCreateFolderScan = QStringLiteral(
    "CREATE TABLE tblFolderScan (Scan NUMERIC, FolderID INTEGER PRIMARY KEY, FolderPath TEXT, DisplayName TEXT)");
inline const QString kCreatePlaylistDesc = QStringLiteral(
    "CREATE TABLE playlistdesc (id INTEGER PRIMARY KEY AUTOINCREMENT, name CHARACTER VARYING(100), "
    "description CHARACTER VARYING(100), url CHARACTER VARYING(100))");
// trackId has text affinity here, so 42 is stored as '42'; SQLite turns it back into a number when
// it is compared with an INTEGER column.
inline const QString kCreatePlaylists = QStringLiteral(
    "CREATE TABLE playlists (id INTEGER PRIMARY KEY AUTOINCREMENT, playlistId INT, trackId CHARACTER VARYING(100))");
inline const QString kCreateBeats = QStringLiteral(
    "CREATE TABLE trackBeats (id INTEGER PRIMARY KEY AUTOINCREMENT, trackId CHARACTER VARYING(100), "
    "beatpos DECIMAL(5,1), timesignature INTEGER, bpmoffset DECIMAL(5,1))");
inline const QString kCreateCues = QStringLiteral(
    "CREATE TABLE trackCues (id INTEGER PRIMARY KEY AUTOINCREMENT, trackId CHARACTER VARYING(100), "
    "cuename CHARACTER VARYING(100), cuenumber INTEGER, cuepos DECIMAL(5,1))");
inline const QString kCreateHistory = QStringLiteral(
    "CREATE TABLE history (id INTEGER PRIMARY KEY AUTOINCREMENT, trackId CHARACTER VARYING(100), firstOpened DATETIME)");
// trackId is an INTEGER here, unlike in playlists, trackBeats, trackCues and history.
inline const QString kCreateCurrentPlaylist = QStringLiteral(
    "CREATE TABLE tblCurentPlaylist (id INTEGER PRIMARY KEY AUTOINCREMENT,   trackId    INTEGER)");

// The 30 columns of tracks, in creation order (the load reads them by position).
inline const QStringList& trackColumns()
{
    static const QStringList names = {
        "id", "album", "albumartist", "artist", "bitrate", "comment", "composer", "coverimage", "title",
        "smart_advisor", "bpm", "max_val_gain", "tracknumber", "drive", "filepath", "filename", "absolutepath",
        "filetype", "key", "genre", "filesize", "length", "rating", "filedate", "year", "playcount",
        "first_played", "last_played", "first_seen", "tags_read",
    };
    return names;
}

// Entry i is the type of entry i in trackColumns(): entry 10 is bpm with DECIMAL(5,1). A column
// added, moved or removed in one list needs the same change in the other, or the columns after it
// take the wrong type.
inline const QStringList& trackColumnTypes()
{
    static const QStringList types = {
        "INTEGER PRIMARY KEY AUTOINCREMENT", "CHARACTER VARYING(255)", "CHARACTER VARYING(255)",
        "CHARACTER VARYING(255)", "INTEGER", "CHARACTER VARYING(100)", "CHARACTER VARYING(255)",
        "CHARACTER VARYING(255)", "CHARACTER VARYING(255)", "INTEGER", "DECIMAL(5,1)", "FLOAT", "INTEGER",
        "CHARACTER VARYING(16)", "CHARACTER VARYING(255)", "CHARACTER VARYING(255)", "CHARACTER VARYING(255)",
        "CHARACTER VARYING(16)", "INTEGER", "CHARACTER VARYING(100)", "INTEGER", "DATETIME", "INTEGER",
        "DATETIME", "INTEGER", "INTEGER", "DATETIME", "DATETIME", "DATETIME", "INTEGER",
    };
    return types;
}

// The table name goes in unquoted, so it must be a valid SQL name as it stands. The loop counts
// the names, so a shorter type list would be read past its end.
inline QString createTracks(const QString& table)
{
    QStringList cols;
    for (int i = 0; i < trackColumns().size(); ++i)
        cols.append(trackColumns().at(i) + QLatin1Char(' ') + trackColumnTypes().at(i));
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(table, cols.join(QStringLiteral(", ")));
}

} // namespace schema
} // namespace dbase
} // namespace dj
