#pragma once
// The cursor automix follows through one playlist: the absolute paths of its tracks in
// playlist order, the current one, the one the last advance chose, and the one current
// before that (so that a resumed automix can go back one step). The next track is the
// entry after the current one; at the end nothing, or with repeat on the first entry.
// The cursor remembers where in the list the current path stands, so a path listed twice
// is played at each of its places. It shuffles, loads and reports nothing.
//
// Threads: used in the library's thread only.

#include "app/Track.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace dj {
namespace dbase {

class AutoMixManager : public QObject {
    Q_OBJECT
public:
    // An empty cursor that belongs to no playlist.
    AutoMixManager();
    // A cursor over the library's list for the playlist id: the paths of its records
    // whose files exist, the first of them current and previous.
    explicit AutoMixManager(int playlistId);
    // The same over a given list.
    AutoMixManager(int playlistId, const TrackList& tracks);
    ~AutoMixManager() override;

    // Takes over another cursor's playlist id, list, paths and place; the repeat flag,
    // fade duration and option value stay.
    void takeOver(const AutoMixManager& other);

    void SetNextTrack();
    void ContinueAutoMix();
    // Rebuilds the list from the library's list for the cursor's playlist (every record,
    // whether its file exists or not); the paths stay and are found again by place.
    void UpdateTracks();
    void UpdateTracks(const TrackList& tracks);
    // Makes the path current (also one outside the list).
    void setCurrentTrack(const QString& path);
    // The place of the current path in the list, -1 when it is not there.
    int currentPosition() const;

    bool m_repeat = false;
    int m_fadeDuration = 4;
    int m_optionFlag = 0;
    QString m_currentTrack;
    QString m_nextTrack;
    QString m_previousTrack;
    QStringList m_tracks;
    int m_playlistId = -1;

private:
    // The place of the current path: the remembered one while it still holds that path,
    // else its first place in the list.
    int placeOfCurrent() const;

    int m_currentIndex = -1;
    int m_previousIndex = -1;
};

} // namespace dbase
} // namespace dj
