#pragma once
// What the display widgets need of the track library and its cover cache: look-ups in the
// library's track map, the rename of a sample file, cover requests and the cached covers,
// and the notice that a requested cover is ready. The shell installs the functions over
// the real library and relays its cover notice to received_cover_update; until it does
// (and in tests that install none) the library holds no track and no cover.

#include "app/Track.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QVariant>

#include <functional>

namespace dj::view {

class library_access : public QObject {
    Q_OBJECT
public:
    static library_access* instance();

    struct Functions {
        // The track record under an absolute path; null when the library holds none.
        std::function<dj::dbase::TrackPtr(const QString& path)> track;
        // Renames the track's file in its folder to name plus its old suffix; false when
        // the file was not renamed.
        std::function<bool(dj::dbase::TrackPtr track, const QString& name)> rename;
        // Queues a cover request; the answer comes as updateCoverForTrack.
        std::function<void(dj::dbase::TrackPtr track, QSize size, QVariant cookie)> requestCover;
        // The cached cover of that size under the first key, else the second; null when
        // neither is cached.
        std::function<QImage(const QString& key, const QString& otherKey, QSize size)> cachedCover;
    };
    void install(Functions functions);

    bool contains(const QString& path) const { return bool(track(path)); }
    dj::dbase::TrackPtr track(const QString& path) const;
    bool renameTrack(dj::dbase::TrackPtr track, const QString& name) const;
    void processTracksCover(dj::dbase::TrackPtr track, QSize size, QVariant cookie) const;
    QImage coverImage(const QString& key, const QString& otherKey, QSize size) const;

public slots:
    // The library's notice: the scaled cover of that size is in the cache (size 0 x 0:
    // the track has no cover picture).
    void received_cover_update(QString path, QSize size, QVariant cookie);

signals:
    void updateCoverForTrack(QString path, QSize size, QVariant cookie);

private:
    library_access() = default;
    Functions m_functions;
};

} // namespace dj::view
