#include "audio/engine/AutomixLibrary.h"

#include <atomic>

namespace dj::audio {

qint64 timestamp0 = 0;
qint64 timestamp1 = 0;

namespace {

// Without a library every answer is empty.
class NoLibrary : public AutomixLibrary {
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

std::atomic<AutomixLibrary*> g_libraryPort{nullptr};

} // namespace

AutomixLibrary* libraryAutomixPort()
{
    static NoLibrary none;
    AutomixLibrary* port = g_libraryPort.load();
    return port ? port : &none;
}

void setLibraryAutomixPort(AutomixLibrary* port)
{
    g_libraryPort.store(port);
}

} // namespace dj::audio
