#pragma once
// A PLS playlist file. Written as "[Playlist]", "NumberOfEntries=", per entry "FileN=",
// "TitleN=" and "LengthN=", and "Version=2", in UTF-8 with LF line ends. Read in file
// order: the lines up to a "[playlist]" header (lower case) belong to no playlist, a File
// line counts when its number lies between 1 and the number of File lines, relative
// entries are joined to the playlist's folder, file URLs decoded, and a file that is not
// valid UTF-8 is read as Latin-1 (a byte-order mark dropped). Unknown lines (the writer's
// own "[Playlist]" among them), a wrong count and another version are logged as warnings
// and the rest is read.

#include "dbase/workers/PlaylistFile.h"

#include <QFileInfo>

namespace dj {
namespace dbase {

class PLSPlaylist : public PlaylistFile {
public:
    PLSPlaylist();
    explicit PLSPlaylist(QList<QSharedPointer<Track>> tracks);
    explicit PLSPlaylist(const QFileInfo& file);

    QString name() const override;
    QString prettyName() const override;
    QString path() const override;
    QString description() const override;
    void setName(const QString& name) override;
    // The entries: for an object over a file, new records of its entries (the file is read
    // on the first call that can open it).
    TrackList tracks() override;
    // The paths of the file's entries, in file order.
    QStringList GetTracksPaths() override;
    bool isWritable() override;
    bool load(QTextStream& in) override;

    bool loadPls(QTextStream& in);
    unsigned int loadPls_extractIndex(const QString& line) const;
    // Writes the tracks to the target and makes it the object's file. The whole file or,
    // on failure, the old one kept.
    bool save(const QFileInfo& target, bool flag);
    using PlaylistFile::save;

    static QByteArray encode(const TrackList& tracks);

private:
    bool readFile();

    TrackList m_tracks;
    QFileInfo m_fileInfo;
    bool m_loaded = false;
    QStringList m_paths;
};

} // namespace dbase
} // namespace dj
