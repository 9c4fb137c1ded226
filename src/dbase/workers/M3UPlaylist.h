#pragma once
// An M3U or M3U8 playlist file. Written as extended M3U: "#EXTM3U", then per track an
// "#EXTINF:" line with the whole seconds and the title and a line with the path, every
// line ended by LF, titles and paths in UTF-8. Read back into paths: comment and blank
// lines skipped, lines ended by LF, CR LF or a lone CR, relative entries resolved against
// the playlist's folder, file URLs decoded, a ".m3u" that is not valid UTF-8 read as
// Latin-1.

#include "dbase/workers/PlaylistFile.h"

#include <QFileInfo>

namespace dj {
namespace dbase {

class M3UPlaylist : public PlaylistFile {
public:
    M3UPlaylist();
    explicit M3UPlaylist(QList<QSharedPointer<Track>> tracks);
    explicit M3UPlaylist(const QFileInfo& file);

    QString name() const override;
    QString prettyName() const override;
    QString path() const override;
    QString description() const override;
    // Takes the path as the playlist's file.
    void setName(const QString& path) override;
    int trackCount() const override;
    TrackList tracks() override;
    QStringList GetTracksPaths() override;
    bool isWritable() override;
    bool load(QTextStream& in) override;

    bool loadM3u(QTextStream& in);
    // Writes the tracks to the target: the whole file or, on failure, the old one kept.
    // True when written. With flag set the path lines are left empty.
    bool save(const QFileInfo& target, bool flag);
    using PlaylistFile::save;

    // The bytes save writes for a list of tracks.
    static QByteArray encode(const TrackList& tracks, bool flag);

private:
    QFileInfo m_fileInfo;
    TrackList m_tracks;
    QStringList m_tracksPaths;
};

} // namespace dbase
} // namespace dj
