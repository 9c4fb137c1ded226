/*
 * Answers the audio engine's questions about tracks by running them in the thread of the library
 * object. Most overrides pack their arguments into a function taking the library: askLibrary()
 * posts it there and hands its result to the reply, while tellLibrary() posts one without a
 * result. Posted calls run in the order they were queued, and the caller does not wait for them.
 * Reading tags is the exception and answers before it returns.
 */
#include "shell/EngineLibraryPort.h"

#include "audio/engine/AutomixLibrary.h"
#include "dbase/TagsManagement.h"
#include "dbase/VPlaylistDatabase.h"

#include <QFileInfo>

#include <QMetaObject>

#include <functional>
#include <memory>

namespace dj::main {

namespace {

using dj::audio::LibraryReply;
using dj::dbase::VPlaylistDatabase;

// Carries a question into the library's thread; the answer goes back through the reply,
// which the engine made to deliver it queued to its own thread. Without a library the
// reply is dropped unanswered and so gives its stand-in answer.
template <class R>
void askLibrary(LibraryReply<R> reply, std::function<R(VPlaylistDatabase*)> call)
{
    if (!VPlaylistDatabase::hasInstance())
        return;
    VPlaylistDatabase* library = VPlaylistDatabase::getInstance();
    // The library is also the context object, so Qt drops a call still queued when it is
    // destroyed, and the captured pointer is not used after that.
    QMetaObject::invokeMethod(
        library, [reply = std::move(reply), call = std::move(call), library] { reply(call(library)); },
        Qt::QueuedConnection);
}

// A notice that wants no answer.
void tellLibrary(std::function<void(VPlaylistDatabase*)> call)
{
    if (!VPlaylistDatabase::hasInstance())
        return;
    VPlaylistDatabase* library = VPlaylistDatabase::getInstance();
    QMetaObject::invokeMethod(library, [call = std::move(call), library] { call(library); }, Qt::QueuedConnection);
}

class LibraryAutomixPort : public dj::audio::AutomixLibrary {
public:
    void hasPlaylistTracks(int playlistId, LibraryReply<bool> reply) override
    {
        // value() gives an empty list for an unknown id, so that case answers false without adding
        // an entry.
        askLibrary<bool>(std::move(reply), [playlistId](VPlaylistDatabase* l) {
            return !l->m_playlistTracks.value(playlistId).isEmpty();
        });
    }
    void startAutomix(int playlistId, bool continueAutomix, LibraryReply<dj::AUDIOTrackInfo> reply) override
    {
        askLibrary<dj::AUDIOTrackInfo>(std::move(reply), [=](VPlaylistDatabase* l) {
            return l->StartAutomix(playlistId, continueAutomix);
        });
    }
    void setNextTrack(LibraryReply<dj::AUDIOTrackInfo> reply) override
    {
        askLibrary<dj::AUDIOTrackInfo>(std::move(reply), [](VPlaylistDatabase* l) { return l->SetNextTrack(); });
    }
    void numberOfAutomixTracks(LibraryReply<int> reply) override
    {
        askLibrary<int>(std::move(reply), [](VPlaylistDatabase* l) { return l->NumberOfAutomixTracks(); });
    }
    void currentAutomixTrack(LibraryReply<int> reply) override
    {
        askLibrary<int>(std::move(reply), [](VPlaylistDatabase* l) { return l->GetCurrentAutomixTrack(); });
    }
    void getMediaInfo(const QString& path, bool analyse, int channel, dj::enAnalyzePriority priority,
                      LibraryReply<dj::AUDIOTrackInfo> reply) override
    {
        // The capture takes a copy of path, which is needed because the call runs later, when the
        // caller's reference may have ended.
        askLibrary<dj::AUDIOTrackInfo>(std::move(reply), [=](VPlaylistDatabase* l) {
            return l->GetMediaInfo(path, analyse, channel, priority);
        });
    }
    void trackCues(const QString& path, LibraryReply<QMap<int, dj::AudioCue>> reply) override
    {
        askLibrary<QMap<int, dj::AudioCue>>(std::move(reply),
                                            [=](VPlaylistDatabase* l) { return l->GetTrackCueInfo(path); });
    }
    void readTags(const QString& path, LibraryReply<dj::AudioMediaInfo> reply) override
    {
        // The tag reader keeps no state and no connection: it reads in the asking thread.
        dj::AudioMediaInfo info;
        // Path and name are filled in before the tags are read: for /music/a.mp3 the name is
        // a.mp3.
        info.path = path;
        info.fileName = QFileInfo(path).fileName();
        dj::audio::TagsManagement().readTags(path, &info, false);
        reply(info);
    }
    void restartAnalyze(int channel, bool restart) override
    {
        tellLibrary([=](VPlaylistDatabase* l) { l->RestartAnalyze(channel, restart); });
    }
    void updateTrackPlayCount(const QString& path) override
    {
        tellLibrary([=](VPlaylistDatabase* l) { l->UpdateTrackPlayCount(path); });
    }
};

} // namespace

void installEngineLibraryPort()
{
    // The engine is given a bare pointer, so the port is static and stays valid after this
    // returns; a repeated call installs the same object.
    static LibraryAutomixPort port;
    dj::audio::setLibraryAutomixPort(&port);
}

} // namespace dj::main
