#pragma once
// The automix cursor: the paths of the working track list automix plays and the current,
// next and previous path. Minimal stand-in for the library workers' cursor, to be
// replaced by the full worker.

#include "app/Track.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace dj {
namespace dbase {

class AutoMixManager : public QObject {
    Q_OBJECT
public:
    AutoMixManager();
    // A cursor over a working list: the paths of its records whose files exist, the
    // first of them current and previous.
    AutoMixManager(int key, const TrackList& list);
    ~AutoMixManager() override;

    // m_paths = every record's path, existing or not; nothing else changes.
    void UpdateTracks(const TrackList& list);
    void ContinueAutoMix();
    void SetNextTrack();

    int m_playlistKey = -1;
    QStringList m_paths;
    QString m_currentPath;
    QString m_nextPath;
    QString m_previousPath;
    bool m_repeat = false;
    int m_fadeDuration = 4;
    int m_reserved = 0;
};

} // namespace dbase
} // namespace dj
