// The whole program in use for a while: its default skin's window, the real library and the
// engine on the null device (rendered on the bench's own clock), in one process. One after
// the other, SOAK_TRACKS tracks (100; each a file of its own, SOAK_TRACK_SECONDS long)
// are dropped on the decks in turn, played from the skin's play button for
// SOAK_PLAY_SECONDS (3) of rendered sound with the window painting, and paused; the next
// load unloads the deck. The resident memory is read after the first ten and after all:
//   soak_rss_after_10_mb     the program's resident memory after ten tracks
//   soak_rss_after_all_mb    after every track
//   soak_growth_mb           the difference (a leak grows it with the tracks)
//   soak_rss_per_track_kb    the growth per track after the first ten

#include "program_rig.h"
#include "resident_memory.h"

#include "shell/startup.h"
#include "testkit/testkit.h"
#include "view/button_view.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace {

int setting(const char* name, int fallback)
{
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariableIntValue(name) : fallback;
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
    QApplication app(argc, argv);
    const int tracks = std::max(11, setting("SOAK_TRACKS", 100));
    const int trackSeconds = std::max(2, setting("SOAK_TRACK_SECONDS", 30));
    const int playSeconds = std::max(1, setting("SOAK_PLAY_SECONDS", 3));

    kt::TempHome home;
    rig::Program program;
    if (!program.started()) {
        std::fprintf(stderr, "soak_bench: the program did not start\n");
        return 1;
    }
    const QString folder = home.path() + QStringLiteral("/Music");
    QDir().mkpath(folder);
    double afterTen = -1;
    QString previous[2];
    for (int i = 0; i < tracks; ++i) {
        const int deck = 1 + i % 2;
        const QString path = folder + QStringLiteral("/track %1.wav").arg(i + 1, 3, 10, QLatin1Char('0'));
        if (!rig::writeMusicWav(path, trackSeconds - (i % 5))) {
            std::fprintf(stderr, "soak_bench: cannot write %s\n", qPrintable(path));
            return 1;
        }
        program.reports.clear();
        program.payloads.clear();
        if (!program.drop(deck, path) || !program.waitLoaded(deck)) {
            std::fprintf(stderr, "soak_bench: track %d did not load\n", i + 1);
            return 1;
        }
        // The file the deck held before is gone from the disk; the library keeps its row.
        if (!previous[deck - 1].isEmpty())
            QFile::remove(previous[deck - 1]);
        previous[deck - 1] = path;
        const QList<dj::view::button_view*> play = program.buttons(dj::UI_play_pause, deck);
        if (play.isEmpty())
            return 1;
        program.click(play.first());
        for (int block = 0; block < playSeconds * 10; ++block) {
            program.renderMaster(4410);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        program.click(play.first());
        kt::waitFor([] { return false; }, 200); // the window and the library catch up
        if (i == 9) {
            afterTen = bench::residentMb();
        }
    }
    kt::waitFor([] { return false; }, 2000);
    const double afterAll = bench::residentMb();
    std::printf("soak_rss_after_10_mb %.1f MB\n", afterTen);
    std::printf("soak_rss_after_all_mb %.1f MB\n", afterAll);
    std::printf("soak_growth_mb %.1f MB\n", afterAll - afterTen);
    std::printf("soak_rss_per_track_kb %.0f kB\n", (afterAll - afterTen) * 1024.0 / (tracks - 10));
    std::fflush(stdout);
    // SOAK_STOP_HERE: end without the program's teardown, so that a heap profiler sees
    // what the program held at this point.
    if (qEnvironmentVariableIsSet("SOAK_STOP_HERE"))
        std::_Exit(0);
    return 0;
}
