#pragma once
// What the playlist files share: reading a playlist file under the library's limits,
// writing one so that a failure keeps the old file, turning an entry into a local path,
// and keeping a title from adding lines.

#include "dbase/playlist_text.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>

namespace dj {
namespace dbase {

// The largest playlist file the library reads, in any format: the XML reader's limit
// for playlists.
qint64 maxPlaylistBytes();

// The bytes of a playlist file. Refuses (false, with the reason naming the file) a file
// that is missing, not a regular file, larger than the limit or unreadable.
bool readPlaylistBytes(const QFileInfo& file, QByteArray* data, QString* error);
// Writes the whole file or nothing: the old file stays until the new one is complete.
// Creates the folder when it is missing. False, with the reason, when it cannot.
// `code`, when given, receives the file's error code.
bool writePlaylistBytes(const QFileInfo& file, const QByteArray& data, QString* error, int* code = nullptr);
// UTF-8 text, or Latin-1 when the bytes are not valid UTF-8 and fallback is set. A
// UTF-8 byte-order mark is dropped when skipByteOrderMark is set, else it is the text's
// first character.
QString decodePlaylistText(QByteArray data, bool latin1Fallback, bool skipByteOrderMark);
// The local path of a file URL ("file:" and what follows), decoded once: its characters
// kept (an escaped backslash, "%5C", is part of a name), a raw backslash, which is no URL
// character, read as a separator, "localhost" taken as this machine. Empty when it names
// no local file.
QString fileUrlLocalPath(const QString& url);
// How a plain entry of a playlist was written: on a line of an M3U or PLS file, where a
// backslash is a separator (text of a system with drive letters), or as the text of an XSPF
// "location", where an absolute path of this system keeps its backslashes (the program
// writes its paths there as they are).
enum class EntryForm { Line, Location };
// The local path an entry names: a file URL decoded once (its characters kept, an escaped
// backslash too; "file:///C:/..." giving the drive path "C:/..."); a plain entry with its
// backslashes made "/", and joined to the playlist's folder when relative (a leading ":"
// included); the path cleaned. A drive path stays that drive's path, cleaned within it
// ("C:\" is "C:/", "C:\..\x.mp3" is "C:/x.mp3"). Empty for an entry that names no local
// file (another URL scheme, nothing but blanks).
QString playlistEntryPath(const QString& entry, const QDir& base, EntryForm form = EntryForm::Line);
// A drive path ("C:/...", its separators made "/") cleaned within its drive.
QString cleanDrivePath(const QString& path);
// A track length column as whole seconds (truncated toward zero); 0 when not a number.
int wholeSeconds(const QString& length);

} // namespace dbase
} // namespace dj
