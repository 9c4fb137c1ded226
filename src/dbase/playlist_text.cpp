/*
 * Decides how titles and paths are written to line-based playlists. playlistEntryText keeps a path
 * as plain UTF-8 where the line can carry it and otherwise hands it to playlistFileUrl, whose
 * percent-encoding removes the characters that would break the line. A relative path has no URL
 * form, so it can come back empty.
 */
#include "dbase/playlist_text.h"

#include <QDir>
#include <QUrl>

namespace dj {
namespace dbase {

QString oneLine(const QString& text)
{
    // Without a NUL, indexOf gives -1, and left(-1) returns the whole text.
    QString s = text.left(text.indexOf(QChar(0)));
    for (QChar& c : s)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return s;
}

bool isOneLinePath(const QString& path)
{
    for (const QChar c : path)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0)
            return false;
    return true;
}

bool startsWithDrive(const QString& path)
{
    return path.size() >= 3 && path.at(0).isLetter() && path.at(0).unicode() < 0x80 && path.at(1) == QLatin1Char(':')
        && (path.at(2) == QLatin1Char('/') || path.at(2) == QLatin1Char('\\'));
}

QByteArray playlistEntryText(const QString& path, bool trimmedLines)
{
    // The empty test protects front() and back(), which need at least one character.
    const bool trimmed = !trimmedLines || path.isEmpty() || (!path.front().isSpace() && !path.back().isSpace());
    if (isOneLinePath(path) && trimmed && !path.contains(QLatin1Char('\\')))
        return path.toUtf8();
    if (!QDir::isAbsolutePath(path) && !startsWithDrive(path))
        return QByteArray();
    return playlistFileUrl(path);
}

QByteArray playlistFileUrl(const QString& path)
{
    const bool driveLike = path.startsWith(QLatin1Char('/')) && startsWithDrive(path.mid(1));
    return QUrl::fromLocalFile(driveLike ? QLatin1Char('/') + path : path).toEncoded(QUrl::FullyEncoded);
}

} // namespace dbase
} // namespace dj
