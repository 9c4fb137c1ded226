#pragma once
// The interface through which the library reads and registers a playlist whatever its
// file format: its name and file path, its tracks and the track paths read from its
// file. A playlist object lives for one read or one write, has no parent and is deleted
// by its creator.

#include "app/Track.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace dj {
namespace dbase {

// Whatever owns a playlist; the playlists only store and return the pointer.
class PlaylistProvider;

class Playlist : public QObject {
    Q_OBJECT
public:
    Playlist();
    ~Playlist() override;

    virtual QString name() const = 0;
    virtual QString prettyName() const = 0;
    virtual QString path() const = 0;
    virtual QString description() const;
    virtual PlaylistProvider* provider() const;
    virtual void setName(const QString& name);
    virtual int trackCount() const;
    virtual TrackList tracks() = 0;
    // The track paths of the playlist file, in file order.
    virtual QStringList GetTracksPaths() = 0;
    virtual void addTrack(TrackPtr track, int position);
    virtual void removeTrack(int position);

protected:
    QString m_name;
};

} // namespace dbase
} // namespace dj
