#pragma once
// The base of the playlists that live in a file (M3U, PLS, XSPF). Each format class keeps
// its own file; writing is not part of the interface, so a writer holds the concrete
// class it made for the format. A read or a write that goes wrong leaves its reason,
// naming the file, in errorString() for the browser to show.

#include "dbase/workers/Playlist.h"

#include <QStringList>
#include <QUrl>

class QTextStream;

namespace dj {
namespace dbase {

class PlaylistFile : public Playlist {
public:
    PlaylistFile();
    ~PlaylistFile() override;

    PlaylistProvider* provider() const override;
    void setName(const QString& name) override;

    virtual bool isWritable();
    // Saving by URL is not supported: false, nothing written.
    virtual bool save(const QUrl& target, bool flag);
    virtual bool load(QTextStream& in);
    virtual void setGroups(const QStringList& groups);
    virtual QStringList groups();
    virtual void setProvider(PlaylistProvider* provider);

    // Why the last read or write failed; empty after one that went well.
    QString errorString() const { return m_error; }

protected:
    PlaylistProvider* m_provider = nullptr;
    QStringList m_groups;
    QString m_error;
};

// The playlist object for a file by its suffix ("m3u"/"m3u8", "pls", "xspf"); null for
// any other suffix. The caller owns it.
PlaylistFile* playlistForFile(const QFileInfo& file);

} // namespace dbase
} // namespace dj
