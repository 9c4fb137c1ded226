/*
 * Builds the set of functions through which the controller drives the real track library. They
 * look the library up when they are called, not when the port is made. connectBus joins it to the
 * engine by signals and gives the party dialog, the display widgets and the sample buttons
 * functions that ask it later, so those parts need no pointer to it.
 */
#include "shell/LibraryPort.h"

#include "shell/EngineLibraryPort.h"
#include "audio/BassControl.h"
#include "dbase/CoverImageManager.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/settings_library_tools.h"
#include "online/party_upload_widget.h"
#include "view/button_view.h"
#include "view/library_access.h"

namespace dj::main {

LibraryPort defaultLibraryPort()
{
    using dj::dbase::VPlaylistDatabase;
    // The settings pages reach the library's file, tools and genre colours through these.
    dj::set_library_tools(dj::dbase::settingsLibraryTools());
    LibraryPort port;
    port.load = [](ProgressCallback cb, void* ctx) { VPlaylistDatabase::getInstance()->LoadTracksFromDb(cb, ctx); };
    port.connectBus = [](QObject* engineObject) {
        // The engine arrives as a plain QObject; for null or another type the cast gives null and
        // nothing is connected.
        auto* engine = qobject_cast<dj::audio::BassControl*>(engineObject);
        auto* library = VPlaylistDatabase::getInstance();
        if (!engine)
            return;
        installEngineLibraryPort();
        QObject::connect(library, &VPlaylistDatabase::send_ui_action, engine,
                         &dj::audio::BassControl::received_ui_action); // S24
        QObject::connect(engine, &dj::audio::BassControl::send_audio_property_changed, library,
                         &VPlaylistDatabase::received_audio_property_changed); // S25
        // The party dialog publishes the list the browser shows.
        dj::party_upload_widget::setTrackSource([] {
            // Tested on each call, so that asking after the library has gone gives an empty list.
            return VPlaylistDatabase::hasInstance() ? VPlaylistDatabase::getInstance()->playlistTracks(0)
                                                    : dj::dbase::TrackList();
        });
        // The display widgets look tracks up, rename samples and ask for covers here.
        dj::view::library_access::Functions access;
        // The containment test comes first so that an unknown path gives a default-constructed
        // TrackPtr.
        access.track = [](const QString& path) {
            auto* db = VPlaylistDatabase::getInstance();
            return db->m_allTracksContains(path) ? db->m_allTracksValue(path) : dj::dbase::TrackPtr();
        };
        access.rename = [](dj::dbase::TrackPtr track, const QString& name) {
            return VPlaylistDatabase::getInstance()->RenameTrack(track, name);
        };
        access.requestCover = [](dj::dbase::TrackPtr track, QSize size, QVariant cookie) {
            VPlaylistDatabase::getInstance()->ProcessTracksCover(track, size, cookie);
        };
        access.cachedCover = [](const QString& key, const QString& otherKey, QSize size) {
            return dj::CoverImageManager::getInstance()->getImage(key, otherKey, size);
        };
        dj::view::library_access::instance()->install(access);
        QObject::connect(library, &VPlaylistDatabase::updateCoverForTrack, dj::view::library_access::instance(),
                         &dj::view::library_access::received_cover_update);
        // The sample pop-up of the skin's buttons lists the library's sample files.
        dj::view::button_view::setSampleListProvider([] {
            return VPlaylistDatabase::hasInstance() ? VPlaylistDatabase::getInstance()->getSamples()
                                                    : QStringList();
        });
    };
    port.exists = [] { return VPlaylistDatabase::hasInstance(); };
    // Set on the class, not on an instance, so it does not depend on a library object existing
    // yet.
    port.setNoticeSink = [](std::function<void(const QString&)> sink) {
        VPlaylistDatabase::setNoticeSink(std::move(sink));
    };
    // MainController::run() calls this in its own thread. The test keeps a shutdown from creating
    // a library only to clean it up.
    port.cleanup = [](ProgressCallback cb, void* ctx) {
        if (VPlaylistDatabase::hasInstance())
            VPlaylistDatabase::getInstance()->Cleanup(cb, ctx);
    };
    return port;
}

} // namespace dj::main
