#pragma once
// The paths the library's databases hold. This system writes them in its own form ("/" the
// only separator, a backslash a character of a name: "/m/live\take 2.mp3", on a volume
// "#live\take 2.mp3"). A system with drive letters wrote its paths with backslashes for
// separators ("C:\Music\x.mp3", "\\server\share\x.mp3"): only such paths have their
// backslashes turned into "/", by the path repair of a database and by every reader of rows.
//
// A volume's database travels with its volume, and its rows are relative to the volume's
// root ("#Music\Sub\a.mp3" as a system with drive letters wrote it): a row whose relative
// part holds a backslash and no "/" may be either system's. The volume decides: the row
// names the file with the backslash in its name when that file is there, else the file its
// backslashes give as separators. A row holding a "/" is this system's.

#include <QHash>
#include <QString>

class QSqlDatabase;

namespace dj {
namespace dbase {

// True for a path written on a system with drive letters: a drive ("C:\", "C:/") or a
// network share ("\\") at its start.
bool isDriveSystemPath(const QString& path);
// A stored path in the library's form: a path of a system with drive letters with its
// backslashes made "/" (dj::foreignToUniversalSeparators), any other as this system's
// (dj::toUniversalSeparators).
QString storedPathToUniversal(const QString& path);
// The SQL condition that a column holds a path of a system with drive letters with a
// backslash in it: the rows the path repair rewrites.
QString driveSystemPathSql(const QString& column);

// True for a volume's stored path ("#...") whose relative part holds a backslash and no "/".
bool isAmbiguousVolumePath(const QString& stored);
// The file a volume's stored path ("#...") names under the volume's root (ending in "/").
// An ambiguous path names the file with the backslash in its name when that file exists,
// else the file its backslashes give as separators, unless that one would lie outside the
// volume. Only an ambiguous path is looked up on disk.
QString volumeFileOf(const QString& root, const QString& stored);
// The path repair of a volume's database for its ambiguous rows: a tracks row (at most
// limit of them are looked at) whose file is the one its backslashes give as separators is
// stored that way, its folder and cover with it, and so are its beat-grid and cue rows; a
// row of the slash form that is already there wins, as the path repair decides. Returns
// the stored paths it changed, old to new, so that a reader can key rows the database
// kept unchanged (a volume that cannot be written). Looks at the volume's files: it runs
// where a volume's database is read, off the GUI thread.
QHash<QString, QString> mendVolumeSeparators(QSqlDatabase& db, const QString& root, int limit);

} // namespace dbase
} // namespace dj
