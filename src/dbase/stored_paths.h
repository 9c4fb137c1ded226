#pragma once
// The paths the library's databases hold. This system writes them in its own form ("/" the
// only separator, a backslash a character of a name: "/m/live\take 2.mp3", on a volume
// "#live\take 2.mp3"). A system with drive letters wrote its paths with backslashes for
// separators ("C:\Music\x.mp3", "\\server\share\x.mp3"): only such paths have their
// backslashes turned into "/", by the path repair of a database and by every reader of rows.

#include <QString>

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

} // namespace dbase
} // namespace dj
