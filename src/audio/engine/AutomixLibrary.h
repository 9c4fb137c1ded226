#pragma once
// What the engine asks of the track library: whether a playlist holds tracks, the automix
// cursor (start, advance, current index, size), a track's media information and stored
// cues, and two notices (a deck's analysis restarts, a track was played).
//
// Every question is asked without waiting: it carries a reply, and the answer comes back
// through it. The engine makes its replies so that the answer is delivered queued to the
// engine thread, whichever thread gives it: the library's port carries each question into
// the library's thread and answers there, a stand-in may answer at once. The engine goes
// on working meanwhile; an action that needs the answer goes on when it arrives.

#include "app/bus/audiotypes.h"
#include "audio/engine/automix_clock.h"
#include "app/bus/analysis_request.h"

#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

namespace dj::audio {

// The answer to one question. It is given at most once; a reply dropped without an answer
// (the library went away before it answered) gives its stand-in answer, so whoever waits
// for it is never left waiting. Copies share the one answer.
template <class T>
class LibraryReply {
public:
    LibraryReply() = default;
    LibraryReply(std::function<void(T)> deliver, T unanswered)
        : m_state(std::make_shared<State>(std::move(deliver), std::move(unanswered)))
    {
    }
    // A reply nobody waits for.
    static LibraryReply ignored() { return LibraryReply(); }

    void operator()(T answer) const
    {
        if (m_state && !m_state->answered.exchange(true))
            m_state->deliver(std::move(answer));
    }

private:
    struct State {
        State(std::function<void(T)> d, T u) : deliver(std::move(d)), unanswered(std::move(u)) {}
        ~State()
        {
            if (!answered.exchange(true) && deliver)
                deliver(std::move(unanswered));
        }
        std::function<void(T)> deliver;
        T unanswered;
        std::atomic<bool> answered{false};
    };
    std::shared_ptr<State> m_state;
};

class AutomixLibrary {
public:
    virtual ~AutomixLibrary() = default;
    // True when the library holds a non-empty track list for the playlist id.
    virtual void hasPlaylistTracks(int playlistId, LibraryReply<bool> reply) = 0;
    virtual void startAutomix(int playlistId, bool continueAutomix, LibraryReply<dj::AUDIOTrackInfo> reply) = 0;
    virtual void setNextTrack(LibraryReply<dj::AUDIOTrackInfo> reply) = 0;
    virtual void numberOfAutomixTracks(LibraryReply<int> reply) = 0;
    // 0-based index of the current automix track, -1 when it is not in the list.
    virtual void currentAutomixTrack(LibraryReply<int> reply) = 0;
    virtual void getMediaInfo(const QString& path, bool analyse, int channel, dj::enAnalyzePriority priority,
                              LibraryReply<dj::AUDIOTrackInfo> reply) = 0;
    // What loading a track asks besides its media information; without a library the
    // cues are empty and the notices do nothing.
    virtual void trackCues(const QString& path, LibraryReply<QMap<int, dj::AudioCue>> reply)
    {
        Q_UNUSED(path);
        reply({});
    }
    virtual void restartAnalyze(int channel, bool restart) { Q_UNUSED(channel); Q_UNUSED(restart); }
    // The tags and media data of a file as the tag reader finds them, without its cover;
    // without a library only its path and file name.
    virtual void readTags(const QString& path, LibraryReply<dj::AudioMediaInfo> reply)
    {
        dj::AudioMediaInfo info;
        info.path = path;
        info.fileName = QFileInfo(path).fileName();
        reply(info);
    }
    virtual void updateTrackPlayCount(const QString& path) { Q_UNUSED(path); }
};

// A library that knows nothing: no playlists, no automix list, empty track records, every
// answer given at once. What the engine asks before a library is installed; tests derive
// from it and answer what they look at.
class EmptyAutomixLibrary : public AutomixLibrary {
public:
    void hasPlaylistTracks(int, LibraryReply<bool> reply) override { reply(false); }
    void startAutomix(int, bool, LibraryReply<dj::AUDIOTrackInfo> reply) override { reply({}); }
    void setNextTrack(LibraryReply<dj::AUDIOTrackInfo> reply) override { reply({}); }
    void numberOfAutomixTracks(LibraryReply<int> reply) override { reply(0); }
    void currentAutomixTrack(LibraryReply<int> reply) override { reply(-1); }
    void getMediaInfo(const QString&, bool, int, dj::enAnalyzePriority, LibraryReply<dj::AUDIOTrackInfo> reply) override
    {
        reply({});
    }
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
