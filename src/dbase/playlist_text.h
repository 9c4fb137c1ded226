#pragma once
// The one-line rule of every playlist-like file the library writes (M3U, PLS, the history
// export): a title cannot add a line, and a path is written in a form that reads back.

#include <QByteArray>
#include <QString>

namespace dj {
namespace dbase {

// A title or other value on one line: it ends at a NUL, and CR and LF become blanks.
QString oneLine(const QString& text);
// True when a path can stand on a line of its own.
bool isOneLinePath(const QString& path);
// "C:/" or "C:\" at the start: a path written on a system with drive letters.
bool startsWithDrive(const QString& path);
// How an entry's path is written on its line so that it reads back as the same path: the
// path itself, or its file URL for a path that holds a line break, a NUL or a backslash
// (which a plain entry takes for a folder separator), or, where the reader trims its lines
// (PLS), begins or ends with a blank. Empty for a relative path that cannot stand on a line.
QByteArray playlistEntryText(const QString& path, bool trimmedLines = false);
// The file URL of a path, as the playlist readers read it back: a drive path as
// "file:///C:/...", and a path of this system whose first folder looks like a drive
// ("/C:/...") with its leading slash doubled, so that it does not read as one.
QByteArray playlistFileUrl(const QString& path);

} // namespace dbase
} // namespace dj
