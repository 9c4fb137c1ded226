#pragma once
// Which files count as tracks and as playlists, and where new playlist files go.

#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace dj {
namespace dbase {

// Playlist file formats; the numbers index getFormatStringList().
enum PlaylistFormat : int { FormatM3U = 0, FormatPLS = 1, FormatXSPF = 2, FormatNone = 3 };

// The audio suffixes the program plays, lower case; filled once on first use.
extern QStringList g_supported_extenstion_list;

void initSupportedExtentions();
// Exact, case-sensitive test of a suffix without the dot.
bool isSuppordetExtension(const QString& suffix);
// True when the path's last suffix, lower-cased, is supported.
bool isTrack(const QString& path);
QStringList getTrackStringList();
// 0 for "m3u"/"m3u8", 1 "pls", 2 "xspf", 3 otherwise (case-sensitive).
int getFormat(const QFileInfo& file);
QStringList getFormatStringList();
// "<user folder>/Playlist/<name>.<suffix>". Separators and other characters that could
// lead out of the folder are replaced in the name.
QString createPlaylistPath(const QString& name, int format);
// The first free "~/Playlists/Playlist_N.<suffix>".
QFileInfo newPlaylistFilePath(const QString& suffix);

} // namespace dbase
} // namespace dj
