#pragma once
// What automix asks of the track library: whether a playlist holds tracks, the automix
// cursor (start, advance, current index, size) and a track's media information. The
// engine calls these in its own thread; the library's port carries each call into the
// library's thread and waits a bounded time for the answer, so the engine never touches
// the library's state (or its database connections) from its own thread.

#include "app/bus/audiotypes.h"
#include "audio/engine/AutomixFadeClock.h"
#include "app/bus/analysis_request.h"

#include <QMap>
#include <QString>
#include <QtGlobal>

namespace dj::audio {

class AutomixLibrary {
public:
    virtual ~AutomixLibrary() = default;
    // True when the library holds a non-empty track list for the playlist id.
    virtual bool hasPlaylistTracks(int playlistId) = 0;
    virtual dj::AUDIOTrackInfo startAutomix(int playlistId, bool continueAutomix) = 0;
    virtual dj::AUDIOTrackInfo setNextTrack() = 0;
    virtual int numberOfAutomixTracks() = 0;
    // 0-based index of the current automix track, -1 when it is not in the list.
    virtual int currentAutomixTrack() = 0;
    virtual dj::AUDIOTrackInfo getMediaInfo(const QString& path, bool analyse, int channel,
                                            dj::enAnalyzePriority priority) = 0;
    // What loading a track asks besides its media information; without a library these
    // do nothing.
    virtual QMap<int, dj::AudioCue> trackCues(const QString& path) { Q_UNUSED(path); return {}; }
    virtual void restartAnalyze(int channel, bool restart) { Q_UNUSED(channel); Q_UNUSED(restart); }
    virtual void updateTrackPlayCount(const QString& path) { Q_UNUSED(path); }
};

// The port onto the track library, installed by the program at start-up; until then (and
// in a run without a library) every answer is empty.
AutomixLibrary* libraryAutomixPort();
void setLibraryAutomixPort(AutomixLibrary* port);

// Start of the running automix crossfade and time of its latest tick, in crossfade clock
// milliseconds (automix_clock.h); engine thread only.
extern qint64 timestamp0;
extern qint64 timestamp1;

} // namespace dj::audio
