// The program at rest with two loaded, paused decks, for idle_bench: the whole program in
// this process as its own start builds it (the sound layer on the paced null device, the
// main controller, the real library, the default skin's window, offscreen) over a home of
// its own. Two music tracks (MP3, four minutes, the two decks' apart) are dropped on the
// decks as a drag from a file manager ends there; once they are loaded, scanned and
// analysed, "decks loaded" goes to the standard output and the program serves its events,
// untouched, until SIGTERM ends it in order (its home removed).

#include "program_rig.h"

#include "dbase/VPlaylistDatabase.h"
#include "resources/resources.h"
#include "shell/LibraryPort.h"
#include "shell/MainController.h"
#include "shell/sound_hooks.h"
#include "shell/startup.h"
#include "sound/core/sound.h"
#include "testkit/audio_fixtures.h"
#include "testkit/testkit.h"
#include "view/skin_view.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QtTest/QTest>

#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace {

int g_stopPipe[2] = {-1, -1};

void onTerm(int)
{
    const char c = 1;
    (void)!::write(g_stopPipe[1], &c, 1);
}

int fail(const char* why)
{
    std::fprintf(stderr, "rest_decks: %s\n", why);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    dj::main::setUpHeap(); // as the program's own start does first
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("KELVRA_BINARY_DIR"))
        qputenv("KELVRA_BINARY_DIR", KELVRA_BINARY_DIR);
    qputenv("KELVRA_NETWORK_LOOPBACK_ONLY", "1");
    qputenv("KELVRA_AUTO_ANSWER_DIALOGS", "1");
    qputenv("KELVRA_AUDIO_DEVICE", "null");
    QApplication app(argc, argv);
    if (::pipe(g_stopPipe) != 0)
        return fail("no pipe");
    QSocketNotifier stop(g_stopPipe[0], QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    std::signal(SIGTERM, onTerm);
    std::signal(SIGINT, onTerm);

    kt::TempHome home;
    QString tracks[2];
    for (int d = 0; d < 2; ++d) {
        kt::AudioFixtureShape shape;
        // REST_DECKS_SECONDS shortens the tracks (their analysis under a slow tool).
        shape.seconds = (qEnvironmentVariableIsSet("REST_DECKS_SECONDS") ? qEnvironmentVariableIntValue("REST_DECKS_SECONDS")
                                                                         : 240) + 7 * d;
        shape.signal = kt::AudioSignal::Music;
        tracks[d] = QDir(home.path()).filePath(QStringLiteral("deck %1 track.mp3").arg(d + 1));
        if (!kt::makeAudioFixture(kt::AudioFormat::Mp3Cbr, tracks[d], shape))
            return fail("cannot encode the tracks (lame)");
    }

    kelvra::initResources();
    dj::main::registerBusTypes();
    dj::main::installSoundHooks();
    dj::main::setLibraryPort(dj::main::defaultLibraryPort());
    if (!snd::isInitialised())
        return fail("the sound layer did not start");
    auto* controller = new dj::main::MainController(nullptr, nullptr);
    if (!controller->show() || !controller->skinWindow())
        return fail("the program's window did not show");
    dj::view::skin_view* window = controller->skinWindow();
    const QString failed = rig::loadTwoDecks(window, tracks, 300000, "rest_decks");
    if (!failed.isEmpty())
        return fail(qPrintable(failed));
    std::printf("decks loaded\n");
    std::fflush(stdout);
    const int code = app.exec();
    delete controller;
    dj::main::removeSoundHooks();
    dj::main::setLibraryPort({});
    return code;
}
