/*
 * Decides by suffix alone whether a file is a track or a playlist, and builds the paths of new
 * playlist files. The track tests and the list getter share one global suffix list, which each of
 * them fills on demand before reading it. The playlist functions keep no state; one of them probes
 * the disk for a free name.
 */
#include "app/formats.h"

#include "app/FileUtils.h"
#include "app/helpers.h"

#include <QDir>

#include <mutex>

namespace dj {
namespace dbase {

QStringList g_supported_extenstion_list;

namespace {
std::once_flag g_extensionsOnce;

// A playlist name as one path component: separators and control characters become
// "_", and the names "." and ".." (which would name a folder) become "_".
QString cleanPlaylistName(const QString& name)
{
    QString clean;
    clean.reserve(name.size());
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            clean += QLatin1Char('_');
        else
            clean += c;
    }
    // Tested after the replacement, so that an empty name also gets a usable file name; "AC/DC"
    // has become "AC_DC" by now.
    if (clean.isEmpty() || clean == QLatin1String(".") || clean == QLatin1String(".."))
        clean = QStringLiteral("_");
    return clean;
}
} // namespace

void initSupportedExtentions()
{
    // Threads that arrive during the first call wait until the list is complete. The list starts
    // out empty, so code that reads the global directly must call this function first.
    std::call_once(g_extensionsOnce, [] {
        if (g_supported_extenstion_list.isEmpty())
            g_supported_extenstion_list = {
                QStringLiteral("mp3"),  QStringLiteral("ogg"), QStringLiteral("aac"),
                QStringLiteral("wav"),  QStringLiteral("aiff"), QStringLiteral("aif"),
                QStringLiteral("aifc"), QStringLiteral("m4a"), QStringLiteral("wma"),
            };
    });
}

bool isSuppordetExtension(const QString& suffix)
{
    initSupportedExtentions();
    return g_supported_extenstion_list.contains(suffix, Qt::CaseSensitive);
}

bool isTrack(const QString& path)
{
    // Lower-cased because the list test is case-sensitive: "Mix.MP3" gives "mp3" and counts.
    return isSuppordetExtension(QFileInfo(path).suffix().toLower());
}

QStringList getTrackStringList()
{
    initSupportedExtentions();
    return g_supported_extenstion_list;
}

int getFormat(const QFileInfo& file)
{
    // Not lower-cased, so "list.M3U" yields FormatNone although isTrack() accepts capitals.
    const QString suffix = file.suffix();
    if (suffix == QLatin1String("m3u") || suffix == QLatin1String("m3u8"))
        return FormatM3U;
    if (suffix == QLatin1String("pls"))
        return FormatPLS;
    if (suffix == QLatin1String("xspf"))
        return FormatXSPF;
    return FormatNone;
}

QStringList getFormatStringList()
{
    return {QStringLiteral("m3u"), QStringLiteral("pls"), QStringLiteral("xspf")};
}

QString createPlaylistPath(const QString& name, int format)
{
    QString path = dj::get_user_directory() + QStringLiteral("/Playlist/") + cleanPlaylistName(name);
    switch (format) {
    case FormatM3U: path += QStringLiteral(".m3u"); break;
    case FormatPLS: path += QStringLiteral(".pls"); break;
    case FormatXSPF: path += QStringLiteral(".xspf"); break;
    default: break;
    }
    // Collapses the "//" that arises when the user directory ends in "/".
    return dj::toUniversalSeparators(path);
}

QFileInfo newPlaylistFilePath(const QString& suffix)
{
    const QString home = QDir::homePath();
    QString candidate = QStringLiteral("%1/Playlists/Playlist_1.%2").arg(home, suffix);
    int counter = 1;
    // With Playlist_1 taken, the first pass builds number 1 again and the second number 2. The
    // name is found, not reserved.
    while (QFileInfo::exists(candidate)) {
        candidate = QStringLiteral("%1/Playlists/Playlist_%2.%3").arg(home).arg(counter).arg(suffix);
        ++counter;
    }
    return QFileInfo(candidate);
}

} // namespace dbase
} // namespace dj
