// Opening the settings window as the skin window's "settings" action does, over a library
// of 100,000 tracks, with every page the program registers: from the call to the window
// shown with every page open and drawn. Prints the median of 7 openings as
// settings_open_ms (and the first opening on stderr).

#include "bench.h"
#include "library_fill.h"

#include "app/app_settings.h"
#include "app/library_tools.h"
#include "app/settings_manager.h"
#include "app/settings_panel.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/library_types.h"
#include "dbase/settings_library_tools.h"
#include "online/updateChecker.h"
#include "resources/resources.h"
#include "settings/settings_about.h"
#include "settings/settings_audio.h"
#include "settings/settings_browser.h"
#include "settings/settings_connect.h"
#include "settings/settings_general_ui.h"
#include "settings/settings_keyboard_control.h"
#include "settings/settings_mapping.h"
#include "settings/settings_mixer_ui.h"
#include "settings/settings_record_ui.h"
#include "settings/settings_skin_ui.h"
#include "settings/settings_window.h"
#include "sound/core/sound.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace dj;

int main(int argc, char** argv)
{
    // The platform plugin is picked when QApplication is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("KELVRA_AUDIO_DEVICE", "null");
    qputenv("KELVRA_NETWORK_LOOPBACK_ONLY", "1");
    QApplication app(argc, argv);
    // Messages other than critical ones format to nothing, which keeps stderr readable.
    qSetMessagePattern("%{if-critical}%{message}%{endif}");
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    kelvra::initResources();
    dbase::setVolumesRoot(home.path() + "/volumes");
    snd::init();
    const int count = 100000;

    // The library, filled and loaded as at start-up.
    dbase::VPlaylistDatabase* db = dbase::VPlaylistDatabase::getInstance();
    const QString file = db->mainRoot() + "KELVRA.db";
    db->LoadDatabase(file);
    // The first load is closed again before fillLibrary writes to the same path; the filled file
    // is then loaded through an instance fetched anew.
    db->Cleanup(nullptr, nullptr);
    bench::fillLibrary(file, count);
    set_library_tools(dbase::settingsLibraryTools());
    dbase::VPlaylistDatabase::setConfiguredDatabasePath(file);
    db = dbase::VPlaylistDatabase::getInstance();
    db->LoadDatabase(file);
    db->LoadTracksFromDb(nullptr, nullptr);
    // A wrong count is reported but does not end the run, so look at stderr before comparing
    // figures.
    if (db->m_allTracksSize() != count)
        std::fprintf(stderr, "loaded %d tracks, expected %d\n", db->m_allTracksSize(), count);

    // Every page, registered as the start-up does.
    settings_window::install();
    settings_manager* store = settings_manager::instance();
    // The about page gets this object's address, so it has to live until release() at the end.
    common::updateChecker checker;
    // The pages are constructed here, ahead of the timer, so settings_open_ms covers showing and
    // drawing them and not their construction.
    store->register_settings_panel(SETTINGS_AUDIO, new audio::settings_audio(nullptr));
    store->register_settings_panel(SETTINGS_CONNECT, new settings_connect(nullptr));
    store->register_settings_panel(SETTINGS_SKIN, new settings_skin_ui(nullptr));
    auto* general = new settings_panel_group(nullptr);
    general->add_element(new settings_general_ui(nullptr));
    store->register_settings_panel(SETTINGS_GENERAL, general);
    auto* record = new settings_panel_group(nullptr);
    record->add_element(new audio::settings_record_ui(nullptr));
    store->register_settings_panel(SETTINGS_RECORD, record);
    store->register_settings_panel(SETTINGS_MIXER, new settings_mixer_ui(nullptr));
    store->register_settings_panel(SETTINGS_BROWSER, new settings_browser(nullptr));
    store->register_settings_panel(SETTINGS_ABOUT, new settings_about(&checker, nullptr));
    store->register_settings_panel(SETTINGS_KEYBOARD, new settings_keyboard_control(nullptr));
    store->register_settings_panel(SETTINGS_MAPPING, new settings_mapping(nullptr));

    QWidget skin;
    skin.resize(1280, 800);
    skin.show();
    store->set_main_window(&skin, &skin);
    // Clears the events left by showing the skin window, so they don't fall into the first
    // opening.
    QCoreApplication::processEvents();

    std::vector<double> times;
    for (int run = 0; run < 8; ++run) {
        QElapsedTimer timer;
        timer.start();
        store->show_settings_window(true); // what the "settings" action runs
        settings_window_host* window = store->window();
        // Showing a window may leave its painting to the event loop; repaint() draws at once, and
        // processEvents() handles what was posted before the clock is read.
        window->repaint();
        QCoreApplication::processEvents();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!window->isVisible())
            std::fprintf(stderr, "the window is not shown\n");
        // Each run hides the window and drains the events outside the timed part, so the next one
        // opens from a closed state.
        store->hide_settings_window(true);
        QCoreApplication::processEvents();
    }
    std::fprintf(stderr, "settings_open_first_ms %.1f ms\n", times.front());
    // The first of the 8 openings is left out; the other 7 are sorted and index 7 / 2 = 3 is the
    // fourth, their median.
    std::vector<double> later(times.begin() + 1, times.end());
    std::sort(later.begin(), later.end());
    bench::figure("settings_open_ms", later[later.size() / 2], "ms");

    store->set_main_window(&skin, nullptr);
    // Released while skin, checker and the sound core still exist; the library and the sound core
    // are closed after it.
    store->release();
    db->Cleanup(nullptr, nullptr);
    snd::shutdown();
    return 0;
}
