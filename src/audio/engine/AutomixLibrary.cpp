#include "audio/engine/AutomixLibrary.h"

#include "app/sysutils.h"

#include <QDebug>
#include <QMetaObject>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>

namespace dj::audio {

qint64 timestamp0 = 0;
qint64 timestamp1 = 0;

namespace {

// Without a library every answer is empty.
class NoLibrary : public AutomixLibrary {
public:
    bool hasPlaylistTracks(int) override { return false; }
    dj::AUDIOTrackInfo startAutomix(int, bool) override { return {}; }
    dj::AUDIOTrackInfo setNextTrack() override { return {}; }
    int numberOfAutomixTracks() override { return 0; }
    int currentAutomixTrack() override { return -1; }
    dj::AUDIOTrackInfo getMediaInfo(const QString&, bool, int, dj::enAnalyzePriority) override { return {}; }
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
