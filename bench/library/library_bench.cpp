// A library of 100,000 synthetic tracks, each with a beat grid and two cues, in a
// temporary user folder. Prints the start-up load time, a text search over all tracks,
// the track table models' figures on them (model_figures.cpp), the time to save 10,000
// changed records and the resident memory with the library loaded, one "name value unit"
// line each; before them the library workers' figures (workers_bench.cpp) and the import of
// another library database (import_bench.cpp).

#include "bench.h"
#include "library_fill.h"
#include "model_figures.h"
#include "import_bench.h"
#include "workers_bench.h"

#include "app/sysutils.h"
#include "dbase/VPlaylistDatabase.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

using namespace dj::dbase;

namespace {

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

double residentMb()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

int main(int argc, char** argv)
{
    pinLocalTimeZone(); // as the program does
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qSetMessagePattern("%{if-warning}%{message}%{endif}%{if-critical}%{message}%{endif}");
    if (argc > 1 && QByteArray(argv[1]) == "import") {
        importFigures(); // the import's figures only
        return 0;
    }
    workerFigures();
    if (argc > 1 && QByteArray(argv[1]) == "workers")
        return 0; // the workers' figures only
    importFigures();
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    setVolumesRoot(home.path() + "/volumes");
    const int count = 100000;

    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    const QString file = db->mainRoot() + "KELVRA.db";
    db->LoadDatabase(file);
    db->Cleanup(nullptr, nullptr);
    bench::fillLibrary(file, count);

    db = VPlaylistDatabase::getInstance();
    db->LoadDatabase(file);
    QElapsedTimer timer;
    timer.start();
    const double cpu0 = processCpuSeconds();
    db->LoadTracksFromDb(nullptr, nullptr);
    bench::figure("load_s", timer.nsecsElapsed() / 1e9, "s");
    // On a busy machine the wall time says little; the processor time of the load does.
    std::fprintf(stderr, "load_cpu_s %.3f s (all threads)\n", processCpuSeconds() - cpu0);
    if (db->m_allTracksSize() != count)
        std::fprintf(stderr, "loaded %d tracks, expected %d\n", db->m_allTracksSize(), count);
    bench::figure("rss_mb", residentMb(), "MB");

    // The best of 20 runs: a search the user repeats while typing finds warm caches.
    double best = 1e9;
    for (int run = 0; run < 20; ++run) {
        TrackList result;
        timer.restart();
        db->SearchTrack(result, QStringLiteral("song 4242"), 0x00B); // title, artist, album
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    bench::figure("search_ms", best, "ms");
    std::fprintf(stderr, "rss with the search index %.1f MB\n", residentMb());

    modelFigures(db, home.path());

    TrackList changed = db->m_allTracksValues().mid(0, 10000);
    for (const TrackPtr& t : changed) {
        t->columns[PlayCount] = QString::number(t->getPlayCount() + 1);
        t->maxValGain = -6.0f;
    }
    timer.restart();
    db->UpdateTracksToSave(changed);
    db->WaitForSaves(600000);
    bench::figure("save_10k_s", timer.nsecsElapsed() / 1e9, "s");

    db->Cleanup(nullptr, nullptr);
    return 0;
}
