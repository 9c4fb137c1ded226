#pragma once
// Playlist files as the library reads and writes them: M3U (UTF-8), PLS and XSPF.
// Minimal stand-in for the library workers' playlist file family, to be replaced by the
// full classes. Files are written through QSaveFile, so a failed write leaves the old
// file in place.

#include "app/Track.h"

#include <QFileInfo>
#include <QObject>
#include <QString>
#include <QStringList>

namespace dj {
namespace dbase {

class Playlist : public QObject {
    Q_OBJECT
public:
    ~Playlist() override = default;
    virtual QString name() const = 0;
    virtual QString path() const = 0;
    virtual void setName(const QString& name) = 0;
    virtual TrackList tracks() = 0;
    virtual QStringList GetTracksPaths() = 0;
};

class PlaylistFile : public Playlist {
    Q_OBJECT
public:
    explicit PlaylistFile(const TrackList& tracks) : m_tracks(tracks) {}
    explicit PlaylistFile(const QFileInfo& file) : m_file(file) {}
    QString name() const override { return m_file.fileName(); }
    QString path() const override { return m_file.filePath(); }
    void setName(const QString& name) override { m_file = QFileInfo(name); }
    TrackList tracks() override { return m_tracks; }
    QStringList GetTracksPaths() override;

protected:
    // Entry paths of the playlist file in file order, relative entries resolved against
    // the playlist's folder.
    virtual QStringList readEntries() = 0;
    bool writeText(const QFileInfo& file, const QByteArray& data);
    QString resolve(const QString& entry) const;

    QFileInfo m_file;
    TrackList m_tracks;
};

class M3UPlaylist : public PlaylistFile {
    Q_OBJECT
public:
    using PlaylistFile::PlaylistFile;
    bool save(const QFileInfo& file, bool relative);

protected:
    QStringList readEntries() override;
};

class PLSPlaylist : public PlaylistFile {
    Q_OBJECT
public:
    using PlaylistFile::PlaylistFile;
    void setName(const QString&) override {}
    bool save(const QFileInfo& file, bool relative);

protected:
    QStringList readEntries() override;
};

class XSPFPlaylist : public PlaylistFile {
    Q_OBJECT
public:
    explicit XSPFPlaylist(const TrackList& tracks) : PlaylistFile(tracks) {}
    XSPFPlaylist(const QFileInfo& file, bool flag) : PlaylistFile(file) { Q_UNUSED(flag) }
    QString name() const override { return m_title.isEmpty() ? m_file.fileName() : m_title; }
    void setName(const QString& name) override { m_title = name; }
    bool savePlaylist(const QFileInfo& file, bool relative);

protected:
    QStringList readEntries() override;

private:
    QString m_title;
};

} // namespace dbase
} // namespace dj
