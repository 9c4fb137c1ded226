// A library of 100,000 synthetic tracks, each with a beat grid and two cues, in a
// temporary user folder. Prints the start-up load time, a text search over all tracks,
// the time to save 10,000 changed records and the resident memory with the library
// loaded, one "name value unit" line each; before them the library workers' figures
// (workers_bench.cpp).

#include "bench.h"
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

void fill(const QString& file, int count)
{
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bench-fill");
    db.setDatabaseName(file);
    db.open();
    db.transaction();
    QSqlQuery t(db), b(db), c(db);
    t.prepare("INSERT INTO tracks (album, albumartist, artist, bitrate, comment, composer, coverimage, title, bpm, "
              "max_val_gain, tracknumber, drive, filepath, filename, absolutepath, filetype, key, genre, filesize, length, "
              "rating, filedate, year, playcount, first_played, last_played, first_seen, tags_read) VALUES "
              "(?, ?, ?, 320, ?, '', '', ?, ?, -8.5, ?, '/home/', ?, ?, ?, 'mp3', ?, ?, 9000000, ?, 3, "
              "'Mon Jan 4 10:00:00 2021', ?, 2, 'Mon Jan 4 10:00:00 2021', 'Tue Jan 5 11:00:00 2021', "
              "'Mon Jan 4 10:00:00 2021', 1)");
    b.prepare("INSERT INTO trackBeats (trackId, beatpos, timesignature, bpmoffset) VALUES (?, ?, 4, 0)");
    c.prepare("INSERT INTO trackCues (trackId, cuename, cuenumber, cuepos) VALUES (?, ?, ?, ?)");
    static const char* const genres[] = {"House", "Techno", "Deep House", "Drum and Bass", "Ambient", "Disco"};
    for (int i = 0; i < count; ++i) {
        const QString folder = QStringLiteral("/home/dj/Music/Artist %1/Album %2").arg(i % 2000).arg(i % 97);
        const QString name = QStringLiteral("%1 - Song %2.mp3").arg(i % 2000).arg(i);
        const QString path = folder + '/' + name;
        int k = 0;
        t.bindValue(k++, QStringLiteral("Album %1").arg(i % 97));
        t.bindValue(k++, QStringLiteral("Various %1").arg(i % 13));
        t.bindValue(k++, QStringLiteral("Artist %1").arg(i % 2000));
        t.bindValue(k++, QStringLiteral("comment %1").arg(i % 50));
        t.bindValue(k++, QStringLiteral("Song %1").arg(i));
        t.bindValue(k++, 100 + (i % 60));
        t.bindValue(k++, i % 20 + 1);
        t.bindValue(k++, folder);
        t.bindValue(k++, name);
        t.bindValue(k++, path);
        t.bindValue(k++, i % 24);
        t.bindValue(k++, QString::fromLatin1(genres[i % 6]));
        t.bindValue(k++, 180 + (i % 240));
        t.bindValue(k++, 1990 + (i % 35));
        t.exec();
        b.bindValue(0, path);
        b.bindValue(1, 0.05 * (i % 10));
        b.exec();
        for (int n : {1, 2}) {
            c.bindValue(0, path);
            c.bindValue(1, QStringLiteral("Cue %1").arg(n));
            c.bindValue(2, n);
            c.bindValue(3, 10.0 * n);
            c.exec();
        }
    }
    db.commit();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("bench-fill");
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
    workerFigures();
    if (argc > 1 && QByteArray(argv[1]) == "workers")
        return 0; // the workers' figures only
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    setVolumesRoot(home.path() + "/volumes");
    const int count = 100000;

    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    const QString file = db->mainRoot() + "KELVRA.db";
    db->LoadDatabase(file);
    db->Cleanup(nullptr, nullptr);
    fill(file, count);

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
