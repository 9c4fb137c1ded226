#pragma once
// Small helpers for the playlist-file tests: tracks with chosen columns, fixture files
// written byte for byte, and a tmpfs that is full.

#include "app/Track.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace lt {

// A record of a path with the given title and length column.
dj::dbase::TrackPtr trackOf(const QString& path, const QString& title, const QString& length = QString());
// Writes the bytes to the path (creating its folder) and returns the path.
QString writeBytes(const QString& path, const QByteArray& bytes);
QByteArray readBytes(const QString& path);

// The playlist formats other programs write, as flags of a set.
enum Format { M3U = 1, PLS = 2, XSPF = 4, Every = M3U | PLS | XSPF };
// The bytes of a playlist file of the format listing the entries as another program writes them.
QByteArray playlistBytes(Format format, const QStringList& entries);
// Makes a FIFO at the path; false when the system does not allow it.
bool makeFifo(const QString& path);

// A small tmpfs mounted on a folder for the life of the object, filled to the last byte
// by fill(). mounted() is false where mounting is not allowed.
class FullDisk {
public:
    explicit FullDisk(const QString& folder);
    ~FullDisk();
    bool mounted() const { return m_mounted; }
    // Writes a filler file until the file system refuses more.
    void fill();

private:
    QString m_folder;
    bool m_mounted = false;
};

} // namespace lt
