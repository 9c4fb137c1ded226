#include "shell/EngineLibraryPort.h"

#include "audio/engine/AutomixLibrary.h"
#include "dbase/VPlaylistDatabase.h"

#include <QDebug>
#include <QMetaObject>
#include <QSemaphore>
#include <QThread>

#include <functional>
#include <memory>

namespace dj::main {

namespace {

using dj::audio::AutomixLibrary;


// How long the engine waits for the library's thread to answer. The library's thread
// may itself be waiting for the engine (at shutdown); the engine then goes on with an
// empty answer instead of waiting for ever.
constexpr int kAnswerTimeoutMs = 3000;

template <class R>
R inLibrary(const std::function<R(dj::dbase::VPlaylistDatabase*)>& call, R fallback)
{
    if (!dj::dbase::VPlaylistDatabase::hasInstance())
        return fallback;
    dj::dbase::VPlaylistDatabase* library = dj::dbase::VPlaylistDatabase::getInstance();
    if (library->thread() == QThread::currentThread())
        return call(library);
    struct Answer {
        QSemaphore done;
        R result;
    };
    auto answer = std::make_shared<Answer>();
    answer->result = fallback;
    QMetaObject::invokeMethod(
        library,
        [answer, call, library] {
            answer->result = call(library);
            answer->done.release();
        },
        Qt::QueuedConnection);
    if (!answer->done.tryAcquire(1, kAnswerTimeoutMs)) {
        qWarning() << "Automix: the library did not answer in time";
        return fallback;
    }
    return answer->result;
}

class LibraryAutomixPort : public dj::audio::AutomixLibrary {
public:
    bool hasPlaylistTracks(int playlistId) override
    {
        return inLibrary<bool>(
            [playlistId](dj::dbase::VPlaylistDatabase* l) {
                return !l->m_playlistTracks.value(playlistId).isEmpty();
            },
            false);
    }
    dj::AUDIOTrackInfo startAutomix(int playlistId, bool continueAutomix) override
    {
        return inLibrary<dj::AUDIOTrackInfo>(
            [=](dj::dbase::VPlaylistDatabase* l) { return l->StartAutomix(playlistId, continueAutomix); }, {});
    }
    dj::AUDIOTrackInfo setNextTrack() override
    {
        return inLibrary<dj::AUDIOTrackInfo>([](dj::dbase::VPlaylistDatabase* l) { return l->SetNextTrack(); },
                                             {});
    }
    int numberOfAutomixTracks() override
    {
        return inLibrary<int>([](dj::dbase::VPlaylistDatabase* l) { return l->NumberOfAutomixTracks(); }, 0);
    }
    int currentAutomixTrack() override
    {
        return inLibrary<int>([](dj::dbase::VPlaylistDatabase* l) { return l->GetCurrentAutomixTrack(); }, -1);
    }
    dj::AUDIOTrackInfo getMediaInfo(const QString& path, bool analyse, int channel,
                                    dj::enAnalyzePriority priority) override
    {
        return inLibrary<dj::AUDIOTrackInfo>(
            [=](dj::dbase::VPlaylistDatabase* l) { return l->GetMediaInfo(path, analyse, channel, priority); }, {});
    }
    QMap<int, dj::AudioCue> trackCues(const QString& path) override
    {
        return inLibrary<QMap<int, dj::AudioCue>>(
            [=](dj::dbase::VPlaylistDatabase* l) { return l->GetTrackCueInfo(path); }, {});
    }
    void restartAnalyze(int channel, bool restart) override
    {
        inLibrary<bool>(
            [=](dj::dbase::VPlaylistDatabase* l) {
                l->RestartAnalyze(channel, restart);
                return true;
            },
            false);
    }
    void updateTrackPlayCount(const QString& path) override
    {
        inLibrary<bool>(
            [=](dj::dbase::VPlaylistDatabase* l) {
                l->UpdateTrackPlayCount(path);
                return true;
            },
            false);
    }
};

} // namespace

void installEngineLibraryPort()
{
    static LibraryAutomixPort port;
    dj::audio::setLibraryAutomixPort(&port);
}

} // namespace dj::main
