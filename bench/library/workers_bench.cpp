/*
 * Times the library's background workers on generated input: an iTunes import, a scan of 10,000
 * files into a new library, then one worker's folder and playlist listings and its stop. Each
 * timed job but the stop is started and then waited for in spin(), which serves the event loop
 * until a flag or count set by a signal handler, or a row count, shows the end. Home keeps the
 * files in a temporary folder. The folder measurements share one library and build on each other:
 * the second listing is of records the first made known, so their order matters.
 */
#include "workers_bench.h"

#include "bench.h"

#include "app/FileUtils.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/workers/ITunesImporter.h"
#include "dbase/workers/ScanTracksFolderWorker.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace dj::dbase;

namespace {

// Processor time spent so far by the threads whose name starts with the given text (the
// workers' threads carry their class name), in milliseconds. On a busy machine the wall
// time says little; the workers' own processor time does.
double threadCpuMs(const char* name)
{
    // Linux keeps at most 15 characters of a thread's name, so `name` must be no longer than that:
    // "dj::dbase::ITun" is exactly 15 and matches, while a full class name would never match.
    double total = 0;
    // Only living threads have an entry here, so the sum drops when a worker's thread ends. One
    // that ends between the listing and the open fails to open and is left out.
    for (const QString& tid : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + tid + "/comm");
        if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith(name))
            continue;
        // The first field of schedstat is the time spent on a processor in nanoseconds: 12500000
        // adds 12.5 ms.
        QFile sched("/proc/self/task/" + tid + "/schedstat");
        if (sched.open(QIODevice::ReadOnly))
            total += sched.readAll().split(' ').value(0).toDouble() / 1e6;
    }
    return total;
}

// Points HOME at a fresh folder for the life of the object.
class Home {
public:
    Home()
    {
        m_old = qgetenv("HOME");
        qputenv("HOME", m_dir.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (m_dir.path() + "/.config").toLocal8Bit());
    }
    // The body runs before the members are destroyed, so HOME is set back while the temporary
    // folder still exists.
    ~Home() { qputenv("HOME", m_old); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

// Runs the event loop until done() holds, measuring the longest gap between the ticks of
// a 2 ms timer: the longest time the GUI thread could not answer.
double spin(const std::function<bool()>& done, int timeoutMs = 600000)
{
    // The gaps are counted from here, so a block before the first tick is measured as well.
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer tick;
    // Lateness is what is measured, so the timer must not be allowed the slack of Qt's default
    // coarse type.
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(2);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start();
    // done() runs in this thread between batches of events, so a slow test counts as a gap itself.
    // A timeout ends the loop just as success does; callers that must tell them apart check their
    // counts afterwards.
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Adds the stretch since the last tick; otherwise a block during which done() became true
    // would go unseen.
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - last);
    // The timer's own 2 ms are taken off: a gap of 52 ms is a stall of 50 ms. Gaps shorter than
    // the interval give 0 rather than a negative figure.
    return std::max(0.0, longest / 1e6 - 2.0);
}

// One byte is enough for a file that is listed by its name; there is no audio or tag in it. The
// folder must exist already, as QFile does not create it.
void makeFile(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("x");
}

// Builds the XML text an iTunes library file holds: a dictionary of tracks keyed by ID, then an
// array of playlists that refer to those IDs. `tracks` must be above 0 when there are playlist
// items, as it is a divisor there.
QByteArray itunesLibrary(int tracks, int playlists, int itemsPerPlaylist)
{
    QByteArray out;
    // Reserved once, 140 million bytes for 100,000 tracks, so that the appends below seldom or
    // never have to move a large buffer.
    out.reserve(qsizetype(tracks) * 1400);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n\t<key>Major Version</key><integer>1</integer>\n"
           "\t<key>Minor Version</key><integer>1</integer>\n\t<key>Tracks</key>\n\t<dict>\n";
    for (int i = 1; i <= tracks; ++i) {
        const QByteArray id = QByteArray::number(i);
        // The names repeat as in a real collection: 100,000 tracks share 2,000 artists, 50 tracks
        // each, and 5,000 albums of 20.
        const QByteArray artist = "Artist " + QByteArray::number(i % 2000);
        out += "\t\t<key>" + id + "</key>\n\t\t<dict>\n";
        out += "\t\t\t<key>Track ID</key><integer>" + id + "</integer>\n";
        out += "\t\t\t<key>Name</key><string>Song number " + id + "</string>\n";
        out += "\t\t\t<key>Artist</key><string>" + artist + "</string>\n";
        out += "\t\t\t<key>Album Artist</key><string>" + artist + "</string>\n";
        // The escaped ampersand makes the reader decode an entity in every track.
        out += "\t\t\t<key>Composer</key><string>Someone &amp; Other</string>\n";
        out += "\t\t\t<key>Album</key><string>Album " + QByteArray::number(i % 5000) + "</string>\n";
        out += "\t\t\t<key>Genre</key><string>House</string>\n";
        out += "\t\t\t<key>Kind</key><string>MPEG audio file</string>\n";
        out += "\t\t\t<key>Size</key><integer>" + QByteArray::number(5000000 + i) + "</integer>\n";
        // iTunes states this in milliseconds: from 180000, three minutes, to 279999, just under
        // 4:40.
        out += "\t\t\t<key>Total Time</key><integer>" + QByteArray::number(180000 + i % 100000) + "</integer>\n";
        out += "\t\t\t<key>Track Number</key><integer>" + QByteArray::number(i % 12 + 1) + "</integer>\n";
        out += "\t\t\t<key>Year</key><integer>" + QByteArray::number(1990 + i % 30) + "</integer>\n";
        out += "\t\t\t<key>Date Modified</key><date>2015-06-01T12:00:00Z</date>\n";
        out += "\t\t\t<key>Date Added</key><date>2014-03-05T09:07:03Z</date>\n";
        out += "\t\t\t<key>Bit Rate</key><integer>320</integer>\n";
        out += "\t\t\t<key>Sample Rate</key><integer>44100</integer>\n";
        out += "\t\t\t<key>Play Count</key><integer>" + QByteArray::number(i % 40) + "</integer>\n";
        out += "\t\t\t<key>Play Date</key><integer>3477000000</integer>\n";
        out += "\t\t\t<key>Play Date UTC</key><date>2014-03-05T09:07:03Z</date>\n";
        // iTunes stores 20 for each star, so the values run from 0 to 100: track 7 gets (7 % 6) *
        // 20 = 20, one star.
        out += "\t\t\t<key>Rating</key><integer>" + QByteArray::number((i % 6) * 20) + "</integer>\n";
        // The large base keeps the IDs ten hex digits long and distinct: track 255 becomes
        // 10000000FF.
        out += "\t\t\t<key>Persistent ID</key><string>" + QByteArray::number(0x1000000000LL + i, 16).toUpper()
               + "</string>\n";
        out += "\t\t\t<key>Track Type</key><string>File</string>\n";
        // Locations are percent-encoded URLs, so the reader has to decode each one ("Artist 1" is
        // written Artist%201). No such files are created.
        out += "\t\t\t<key>Location</key><string>file://localhost/Users/dj/Music/iTunes/iTunes%20Media/Music/"
               + artist.toPercentEncoding() + "/Song%20" + id + ".mp3</string>\n";
        out += "\t\t\t<key>File Folder Count</key><integer>5</integer>\n";
        out += "\t\t</dict>\n";
    }
    out += "\t</dict>\n\t<key>Playlists</key>\n\t<array>\n";
    for (int p = 0; p < playlists; ++p) {
        out += "\t\t<dict>\n\t\t\t<key>Name</key><string>Playlist " + QByteArray::number(p) + "</string>\n";
        out += "\t\t\t<key>Playlist ID</key><integer>" + QByteArray::number(100000 + p) + "</integer>\n";
        out += "\t\t\t<key>Playlist Persistent ID</key><string>ABCDEF0123456789</string>\n";
        out += "\t\t\t<key>All Items</key><true/>\n\t\t\t<key>Playlist Items</key>\n\t\t\t<array>\n";
        // The remainder plus 1 stays within 1 to `tracks`, so every item names a track that
        // exists: playlist 2, item 3 gives 194 + 39 = 233, track 234.
        for (int k = 0; k < itemsPerPlaylist; ++k)
            out += "\t\t\t\t<dict>\n\t\t\t\t\t<key>Track ID</key><integer>"
                   + QByteArray::number((p * 97 + k * 13) % tracks + 1) + "</integer>\n\t\t\t\t</dict>\n";
        out += "\t\t\t</array>\n\t\t</dict>\n";
    }
    out += "\t</array>\n</dict>\n</plist>\n";
    return out;
}

void itunesFigures()
{
    Home home;
    // The importer is given no path, so the file goes where it is expected under the music folder,
    // asked for only after `home` has changed HOME.
    const QString file = FileUtils::getMusicDir() + "/iTunes/iTunes Music Library.xml";
    QDir().mkpath(QFileInfo(file).absolutePath());
    {
        // The braces close the file, so the whole text is written before the import starts. The
        // generated text is a temporary, freed before the memory is sampled below.
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(itunesLibrary(100000, 1000, 50));
    }
    std::fprintf(stderr, "iTunes library file: %.1f MB\n", QFileInfo(file).size() / 1048576.0);
    const double before = residentMb();
    ITunesImporter importer;
    bool ended = false;
    QString failure;
    // An error only leaves its text for the report; the wait ends on importSucceeded or
    // importFailed.
    QObject::connect(&importer, &ITunesImporter::importError, [&](const QString& message) { failure = message; });
    QObject::connect(&importer, &ITunesImporter::importSucceeded, [&] { ended = true; });
    QObject::connect(&importer, &ITunesImporter::importFailed, [&] { ended = true; });
    QElapsedTimer timer;
    timer.start();
    importer.startImporting();
    double readerCpu = 0; // sampled while the reader's thread lives
    QElapsedTimer sample;
    sample.start();
    // The thread's time can't be read once it has ended, so it is sampled every 50 ms while
    // waiting. The maximum survives the drop to 0 at the end; work after the last sample is
    // missed, hence "at least" in the report.
    spin([&] {
        if (sample.elapsed() >= 50) {
            readerCpu = std::max(readerCpu, threadCpuMs("dj::dbase::ITun"));
            sample.restart();
        }
        return ended;
    });
    bench::figure("itunes_import_s", timer.nsecsElapsed() / 1e9, "s");
    std::fprintf(stderr, "itunes_import: at least %.2f s of the reader's processor time\n", readerCpu / 1e3);
    // Read while the importer still holds its tracks and playlists, so they are part of the
    // figure.
    bench::figure("itunes_rss_mb", residentMb(), "MB");
    std::fprintf(stderr, "itunes: %lld tracks, %lld playlists, %.0f MB more resident memory, %s\n",
                 qlonglong(importer.tracks().size()), qlonglong(importer.playlistNames().size()),
                 residentMb() - before, qPrintable(failure));
}

void folderFigures()
{
    Home home;
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    db->LoadDatabase(db->mainRoot() + "KELVRA.db");
    const QString music = home.path() + "/Music/Scan";
    // 100 folders of 100 files, ten albums to an artist: folder 37 is "Artist 3/Album 37".
    for (int folder = 0; folder < 100; ++folder) {
        const QString dir = music + QStringLiteral("/Artist %1/Album %2").arg(folder / 10).arg(folder);
        QDir().mkpath(dir);
        for (int i = 0; i < 100; ++i)
            makeFile(dir + QStringLiteral("/%1 - Track %2.mp3").arg(folder).arg(i));
    }
    int finished = 0;
    QObject::connect(db, &VPlaylistDatabase::send_ui_action, [&](dj::UIActionEnum action, int, dj::control_value) {
        if (action == dj::UI_scan_files_finished)
            ++finished;
    });
    QElapsedTimer timer;
    timer.start();
    db->PopulateFilesInDirs(music, true);
    double stall = spin([&] { return finished > 0; });
    bench::figure("scan_walk_s", timer.nsecsElapsed() / 1e9, "s");
    // A connection of its own sees only what has been committed to the file, so the count tells
    // when rows are really stored, not just held in memory.
    QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "bench-count");
    raw.setDatabaseName(db->mainRoot() + "KELVRA.db");
    raw.open();
    auto rows = [&] {
        QSqlQuery q(raw);
        // A query that fails counts as 0 rows, and the poll simply tries again.
        return q.exec("SELECT count(*) FROM tracks") && q.next() ? q.value(0).toInt() : 0;
    };
    QElapsedTimer poll;
    poll.start();
    int stored = 0;
    // The count runs in the GUI thread and would itself show up as a stall, so it is made at most
    // every 20 ms. The timer is not restarted: scan_saved_s runs from the start of the scan and
    // includes scan_walk_s.
    stall = std::max(stall, spin([&] {
        if (poll.elapsed() < 20)
            return false;
        poll.restart();
        stored = rows();
        return stored >= 10000;
    }));
    bench::figure("scan_saved_s", timer.nsecsElapsed() / 1e9, "s");
    bench::figure("gui_stall_ms", stall, "ms");
    if (stored != 10000 || db->m_allTracksSize() != 10000)
        std::fprintf(stderr, "scan: %d rows, %d records, expected 10000\n", stored, db->m_allTracksSize());

    // The track table's listing of one folder of 10,000 files the library does not know
    // yet, then a playlist of 10,000 entries, then a listing stopped while it runs.
    const QString flat = home.path() + "/Music/Flat";
    const QString other = home.path() + "/Music/Listed";
    QDir().mkpath(flat);
    QDir().mkpath(other);
    QByteArray m3u("#EXTM3U\n");
    for (int i = 0; i < 10000; ++i) {
        makeFile(flat + QStringLiteral("/Track %1.mp3").arg(i));
        const QString entry = other + QStringLiteral("/Entry %1.mp3").arg(i);
        makeFile(entry);
        m3u += "#EXTINF:200,Entry " + QByteArray::number(i) + "\n" + entry.toUtf8() + "\n";
    }
    {
        // Closed at the end of the braces, so the playlist is complete on disk before the worker
        // reads it.
        QFile out(home.path() + "/Music/big.m3u");
        out.open(QIODevice::WriteOnly);
        out.write(m3u);
    }
    // Each timed listing starts once the library has read the tags and saved the records
    // the one before asked for, so that the figures are the listing's own.
    int tagsLeft = -1;
    QObject::connect(db, &VPlaylistDatabase::send_ui_action, [&](dj::UIActionEnum action, int, dj::control_value v) {
        if (action == dj::UI_tags_to_read_number)
            tagsLeft = v.text.toInt();
    });
    auto settle = [&] {
        QElapsedTimer wait;
        wait.start();
        // Waits for a reported count of 0, but no longer than two minutes, so a report that never
        // comes delays the run instead of hanging it.
        spin([&] { return tagsLeft == 0 || wait.elapsed() > 120000; });
        db->WaitForSaves(120000);
        // Back to "nothing reported yet"; otherwise the 0 of this round would end the next wait at
        // once.
        tagsLeft = -1;
    };
    settle();
    auto worker = std::make_unique<ScanTracksFolderWorker>();
    int lists = 0;
    int size = 0;
    // `lists` counts every list delivered and is not reset, so each wait below names the total it
    // expects: 1, 2, then 3.
    QObject::connect(worker.get(), &ScanTracksFolderWorker::updateTracksTable, [&](TrackList list, QString) {
        ++lists;
        size = int(list.size());
    });
    worker->init(CATEGORY_FOLDER, flat, QString());
    timer.restart();
    // The thread is started this once; for the later listings init() alone brings the next list.
    worker->StartThreadQueued();
    spin([&] { return lists == 1; });
    bench::figure("fill_folder_ms", timer.nsecsElapsed() / 1e6, "ms");
    // The thread is new, so its total needs no starting value; the later figures subtract one.
    double cpu = threadCpuMs("dj::dbase::Scan");
    std::fprintf(stderr, "fill_folder: %.1f ms of the worker's processor time\n", cpu);
    settle();
    timer.restart();
    worker->init(CATEGORY_FOLDER, flat, QString());
    spin([&] { return lists == 2; });
    std::fprintf(stderr, "fill_folder with known records: %.1f ms, %.1f ms of processor time (%d listed)\n",
                 timer.nsecsElapsed() / 1e6, threadCpuMs("dj::dbase::Scan") - cpu, size);

    const QString list = home.path() + "/Music/big.m3u";
    settle();
    // Taken again after settle(), so that nothing the thread did in the meantime is charged to the
    // playlist.
    cpu = threadCpuMs("dj::dbase::Scan");
    timer.restart();
    worker->init(CATEGORY_PLAYLIST, QString(), list);
    spin([&] { return lists == 3; });
    bench::figure("playlist_10k_ms", timer.nsecsElapsed() / 1e6, "ms");
    std::fprintf(stderr, "playlist_10k: %.1f ms of the worker's processor time\n", threadCpuMs("dj::dbase::Scan") - cpu);
    if (size != 10000)
        std::fprintf(stderr, "playlist: %d entries listed, expected 10000\n", size);

    // A direct connection runs the lambda in the thread that emits the message, so the sleep slows
    // the listing itself and keeps it running until stop() is called. Queued, it would hold up the
    // GUI thread instead.
    QObject::connect(worker.get(), &ScanTracksFolderWorker::notifyLoadingMessage, worker.get(),
                     [&] { QThread::msleep(1); }, Qt::DirectConnection);
    const QString huge = home.path() + "/Music/Huge";
    QDir().mkpath(huge);
    for (int i = 0; i < 30000; ++i)
        makeFile(huge + QStringLiteral("/%1.mp3").arg(i));
    worker->init(CATEGORY_FOLDER, huge, QString());
    QThread::msleep(60); // the listing is under way
    timer.restart();
    // Only the call is timed: how long stopping a busy listing holds its caller.
    worker->stop();
    bench::figure("fill_stop_ms", timer.nsecsElapsed() / 1e6, "ms");
    // Destroyed while the library still exists and before the counters its handlers write to go
    // out of scope.
    worker.reset();

    raw.close();
    // Drops the last handle to the connection, which removeDatabase() requires; otherwise Qt warns
    // that it is still in use.
    raw = QSqlDatabase();
    QSqlDatabase::removeDatabase("bench-count");
    db->Cleanup(nullptr, nullptr);
}

} // namespace

// The iTunes part goes first, since its resident memory would otherwise include what the folder
// part's library leaves in the process.
void workerFigures()
{
    itunesFigures();
    folderFigures();
}
