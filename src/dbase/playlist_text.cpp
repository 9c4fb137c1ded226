#include "dbase/playlist_text.h"

#include <QDir>
#include <QUrl>

namespace dj {
namespace dbase {

QString oneLine(const QString& text)
{
    QString s = text;
    for (QChar& c : s)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0)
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

QByteArray playlistEntryText(const QString& path)
{
    const bool trimmed = path.isEmpty() || (!path.front().isSpace() && !path.back().isSpace());
    if (isOneLinePath(path) && trimmed)
        return path.toUtf8();
    if (!QDir::isAbsolutePath(path))
        return QByteArray();
    return QUrl::fromLocalFile(path).toEncoded(QUrl::FullyEncoded);
}

} // namespace dbase
} // namespace dj
