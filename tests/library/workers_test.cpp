// The background workers: the bounded pool, the directory listing thread, the folder
// import thread on its own and inside the library, and the save thread's drain at exit.

#include "library_support.h"
#include "playlist_support.h"

#include "app/formats.h"
#include "dbase/workers/DirThread.h"
#include "dbase/workers/SaveToDatabaseThread.h"
#include "dbase/workers/SystemDirsThread.h"
#include "dbase/workers/ThreadPool.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace dj::dbase;

namespace {

// A pooled thread that records its start and waits to be let go.
class PooledThread : public QThread {
public:
    // The thread keeps references to the test's pool, semaphore, counters and list, so those must
    // outlive it. The tests declare them before the threads, which are therefore destroyed first.
    PooledThread(ThreadPool& pool, int number, QSemaphore& release, std::atomic<int>& running,
                 std::atomic<int>& peak, QList<int>& order, QMutex& orderMutex)
        : m_pool(pool), m_number(number), m_release(release), m_running(running), m_peak(peak), m_order(order),
          m_orderMutex(orderMutex)
    {
    }
    // Written by run() and read by the test after wait(). The initial value differs from the
    // expected LowPriority, so a thread that never ran would fail the check.
    QThread::Priority seenPriority = QThread::InheritPriority;

protected:
    // The order of the steps matters. The running count drops before the pool hears of the end,
    // because threadEnded() lets the next thread in; the other way round, the newcomer could be
    // counted together with this one and push the peak to 11.
    void run() override
    {
        seenPriority = priority();
        const int now = ++m_running;
        int peak = m_peak.load();
        // Raises the shared peak without a lock. A failed exchange reloads the local copy: with
        // now = 7 and peak = 5, if another thread stores 8 first, the copy becomes 8 and the loop
        // ends without lowering it.
        while (now > peak && !m_peak.compare_exchange_weak(peak, now)) {
        }
        {
            QMutexLocker lock(&m_orderMutex);
            m_order << m_number;
        }
        // Keeps the pool slot occupied until the test hands out a permit.
        m_release.acquire();
        --m_running;
        m_pool.threadEnded(this);
    }

private:
    ThreadPool& m_pool;
    int m_number;
    QSemaphore& m_release;
    std::atomic<int>& m_running;
    std::atomic<int>& m_peak;
    QList<int>& m_order;
    QMutex& m_orderMutex;
};

// Resolves symbolic links, so expected paths compare equal to imported ones even if the temporary
// home is reached through a link. The files must exist, since canonicalFilePath() is empty
// otherwise. Sorting takes the walk order out of the comparison.
QStringList canonical(const QStringList& paths)
{
    QStringList out;
    for (const QString& p : paths)
        out << QFileInfo(p).canonicalFilePath();
    out.sort();
    return out;
}

// Sorted like canonical(), so the two lists can be compared directly. Each entry must be a
// non-null track.
QStringList pathsOf(const TrackList& tracks)
{
    QStringList out;
    for (const TrackPtr& t : tracks)
        out << t->columns[AbsolutePath];
    out.sort();
    return out;
}

} // namespace

TEST(LibraryWorkers, PoolRunsAtMostTenInOrderAtLowPriority)
{
    ThreadPool pool(10);
    // Starts without permits, so each thread that gets a slot stays in it until the test releases
    // one.
    QSemaphore release;
    std::atomic<int> running{0}, peak{0};
    QList<int> order;
    QMutex orderMutex;
    // The pool is handed raw pointers. Owning the threads through unique_ptr keeps their addresses
    // fixed while the vector grows.
    std::vector<std::unique_ptr<PooledThread>> threads;
    for (int i = 0; i < 25; ++i) {
        threads.push_back(std::make_unique<PooledThread>(pool, i, release, running, peak, order, orderMutex));
        pool.startThread(threads.back().get());
    }
    ASSERT_TRUE(kt::waitFor([&] { return running == 10; }));
    EXPECT_EQ(pool.waitingCount(), 15);
    EXPECT_EQ(pool.freeSlots(), 0);
    // Each end lets exactly the next waiting thread in, in the order they were handed in.
    for (int next = 10; next < 25; ++next) {
        // One permit ends one of the ten blocked threads, no matter which, and frees one slot.
        // After the first round the list has 11 entries and ends with thread 10. The first ten may
        // start in any order among themselves, so their order is not checked.
        release.release();
        ASSERT_TRUE(kt::waitFor([&] {
            QMutexLocker lock(&orderMutex);
            return order.size() == next + 1;
        }));
        QMutexLocker lock(&orderMutex);
        EXPECT_EQ(order.last(), next);
    }
    // The loop gave out 15 permits for 25 threads; these ten end the rest and leave the semaphore
    // at zero for the second part.
    release.release(10);
    for (auto& t : threads)
        ASSERT_TRUE(t->wait(10000));
    EXPECT_EQ(peak.load(), 10);
    // threadEnded() is called inside run(), so waiting for the threads is enough for the slots to
    // be back.
    EXPECT_EQ(pool.freeSlots(), 10);
    for (auto& t : threads)
        EXPECT_EQ(t->seenPriority, QThread::LowPriority);

    // A thread withdrawn while it waits is never started.
    ThreadPool one(1);
    // With no permits left, this thread blocks in the only slot, which keeps the second one
    // waiting until it is withdrawn.
    PooledThread a(one, 0, release, running, peak, order, orderMutex);
    PooledThread b(one, 1, release, running, peak, order, orderMutex);
    one.startThread(&a);
    one.startThread(&b);
    EXPECT_TRUE(one.removeThread(&b));
    release.release();
    ASSERT_TRUE(a.wait(10000));
    EXPECT_FALSE(b.isRunning());
    // Not running could also mean already done; both checks together show that the thread was
    // never started.
    EXPECT_FALSE(b.isFinished());
    EXPECT_EQ(one.freeSlots(), 1);
}

// All requests are queued before the thread starts, which makes the answer order predictable. Six
// requests give five answers because the second one for the first folder joins the one still
// waiting.
TEST(LibraryWorkers, DirectoryThreadAnswersNewestFirstOncePerWaitingPath)
{
    kt::TempHome home;
    const QString a = home.path() + "/a", b = home.path() + "/b/", c = home.path() + "/c";
    lt::makeFile(a + "/1.mp3");
    lt::makeFile(a + "/2.txt");
    lt::makeFile(home.path() + "/b/x.mp3");
    QDir().mkpath(c);
    DirThread thread;
    QList<BrowserTreeInfoPtr> results;
    QObject::connect(&thread, &DirThread::itemReady, [&](BrowserTreeInfoPtr info) { results << info; });
    thread.AddItemToQueue(a, QDir::Files, QDir::Name, {"*.mp3"});
    thread.AddItemToQueue(b, QDir::Files, QDir::Name, {});
    thread.AddItemToQueue(c, QDir::Files, QDir::Name, {});
    thread.AddItemToQueue(a, QDir::AllEntries, QDir::Name, {}); // waits already: keeps its own filters
    thread.AddItemToQueue("Drives", QDir::AllEntries, QDir::Name, {});
    thread.AddItemToQueue(home.path() + "/missing", QDir::AllEntries, QDir::Name, {});
    EXPECT_EQ(thread.queuedCount(), 5);
    thread.start(QThread::LowPriority);
    ASSERT_TRUE(kt::waitFor([&] { return results.size() == 5; }));
    QStringList order;
    for (const BrowserTreeInfoPtr& r : results)
        order << r->path;
    EXPECT_EQ(order, QStringList({home.path() + "/missing", "Drives", c, b, a}));
    // A missing folder still gets an answer, with no entries and an invalid time. The empty but
    // existing folder further down differs from it by its valid time.
    EXPECT_TRUE(results[0]->entries.isEmpty());
    EXPECT_FALSE(results[0]->lastModified.isValid());
    ASSERT_EQ(results[1]->entries.size(), 1);
    EXPECT_EQ(results[1]->entries[0].absoluteFilePath(), "/");
    EXPECT_FALSE(results[1]->lastModified.isValid());
    EXPECT_TRUE(results[2]->entries.isEmpty());
    EXPECT_TRUE(results[2]->lastModified.isValid());
    ASSERT_EQ(results[3]->entries.size(), 1) << "the path with its trailing slash is listed";
    ASSERT_EQ(results[4]->entries.size(), 1) << "the first request's name filter stands";
    EXPECT_EQ(results[4]->entries[0].fileName(), "1.mp3");

    // A path is queued again once it was taken; "drives" in lower case is an ordinary path.
    thread.AddItemToQueue(a, QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name, {});
    thread.AddItemToQueue("drives", QDir::AllEntries, QDir::Name, {});
    ASSERT_TRUE(kt::waitFor([&] { return results.size() == 7; }));
    // The thread may take the first of these before the second is queued: either order.
    const bool drivesFirst = results[5]->path == "drives";
    const BrowserTreeInfoPtr lower = results[drivesFirst ? 5 : 6];
    const BrowserTreeInfoPtr again = results[drivesFirst ? 6 : 5];
    EXPECT_EQ(lower->path, "drives");
    EXPECT_TRUE(lower->entries.isEmpty());
    EXPECT_EQ(again->path, a);
    EXPECT_EQ(again->entries.size(), 2);
}

TEST(LibraryWorkers, FolderImportWalksRegularVisibleFilesOnly)
{
    // The tree mixes files that must be found with look-alikes. Wanted are upper-case extensions,
    // deep folders and a file inside a folder that is itself named like a track. Hidden entries,
    // links, a text file and a pipe must be left out.
    kt::TempHome home;
    const QString root = home.path() + "/Import";
    const QStringList wanted = {lt::makeFile(root + "/a.mp3"), lt::makeFile(root + "/B.MP3"),
                                lt::makeFile(root + "/sub/deeper/d.WAV"), lt::makeFile(root + "/g.mp3/h.ogg")};
    lt::makeFile(root + "/c.txt");
    lt::makeFile(root + "/.hidden.mp3");
    lt::makeFile(root + "/.hiddendir/e.mp3");
    lt::makeFile(home.path() + "/elsewhere/f.mp3");
    // Following this link would list a.mp3 twice, as both names have the same canonical path.
    QFile::link(root + "/a.mp3", root + "/link.mp3");
    QFile::link(home.path() + "/elsewhere", root + "/linkdir");
    // The name matches the track filter, but a pipe is not a regular file, and opening one to read
    // can block.
    lt::makeFifo(root + "/fifo.mp3");

    SystemDirsThread thread;
    QStringList filters;
    for (const QString& s : getTrackStringList())
        filters << "*." + s;
    thread.init(root, QDir::Files | QDir::NoSymLinks, QDir::Name, filters, true, true);
    // QSignalSpy records in the emitting thread, so the lists are complete once wait() returns,
    // with no event loop run in between.
    QSignalSpy saves(&thread, &SystemDirsThread::saveFilesToDB);
    QSignalSpy counts(&thread, &SystemDirsThread::indexedFilesNumbersSignal);
    QSignalSpy done(&thread, &SystemDirsThread::dirTracksPopulated);
    thread.startThreadQueued();
    ASSERT_TRUE(thread.wait(30000));
    ASSERT_EQ(done.size(), 1);
    const TrackList all = done[0][0].value<TrackList>();
    EXPECT_EQ(pathsOf(all), canonical(wanted));
    EXPECT_TRUE(done[0][1].toBool());
    // Each of the four files is sent for saving in a list of its own, while dirTracksPopulated
    // carries all of them once at the end.
    ASSERT_EQ(saves.size(), 4);
    for (const QList<QVariant>& s : saves)
        EXPECT_EQ(s[0].value<TrackList>().size(), 1);
    EXPECT_EQ(counts.first()[0].toInt(), 1);
    EXPECT_EQ(counts.last()[0].toInt(), 4);
    EXPECT_FALSE(thread.hasPending());

    // A stop during the walk: no final count, no list, the folder stays pending and the
    // next start walks it again from its start.
    for (int i = 0; i < 200; ++i)
        lt::makeFile(root + QStringLiteral("/many/%1.mp3").arg(i));
    thread.UpdatePaths(root, true);
    QSignalSpy again(&thread, &SystemDirsThread::dirTracksPopulated);
    // The direct connection makes the stop run inside the walking thread, right after the first
    // file is sent. A queued one would sit in this thread's event loop, which does not run during
    // wait(), and the walk would finish first.
    auto stopper = QObject::connect(&thread, &SystemDirsThread::saveFilesToDB, &thread,
                                    [&] { thread.stop_thread_recieved(); }, Qt::DirectConnection);
    saves.clear();
    thread.startThreadQueued();
    ASSERT_TRUE(thread.wait(30000));
    EXPECT_EQ(saves.size(), 1);
    EXPECT_TRUE(again.isEmpty());
    EXPECT_TRUE(thread.hasPending());
    // Left connected, the stopper would end the next walk after one file as well.
    QObject::disconnect(stopper);
    counts.clear();
    thread.startThreadQueued();
    ASSERT_TRUE(thread.wait(30000));
    ASSERT_EQ(again.size(), 1);
    // The 4 files of the first walk plus 200 new ones: files already reported are listed again.
    EXPECT_EQ(again[0][0].value<TrackList>().size(), 204);
    EXPECT_EQ(counts.first()[0].toInt(), 1) << "the count starts again with the folder";
}

// Files that go while a folder is walked (here: all but the first, removed the moment its
// record is made) have no canonical path any more: they get no record, which the library
// would hold under "" for no file.
TEST(LibraryWorkers, FolderImportPassesOverFilesGoneDuringTheWalk)
{
    lt::Library lib;
    lib.start();
    const QString root = lib.music() + "/Going";
    QStringList made;
    for (const char* name : {"a.mp3", "b.mp3", "c.wav", "d.ogg"})
        made << lt::makeFile(root + "/" + name);
    SystemDirsThread thread;
    QStringList filters;
    for (const QString& s : getTrackStringList())
        filters << "*." + s;
    thread.init(root, QDir::Files | QDir::NoSymLinks, QDir::Name, filters, true, true);
    QObject::connect(&thread, &SystemDirsThread::saveFilesToDB, lib.db(), &VPlaylistDatabase::SaveScanedFilesToDB);
    QString first;
    // Direct again, so the files are gone before the walk moves on to the next one. Whichever file
    // comes first is spared, so the test does not depend on the walk order.
    QObject::connect(
        &thread, &SystemDirsThread::saveFilesToDB, &thread,
        [&](TrackList tracks) {
            if (!first.isEmpty())
                return;
            // value(0) gives a null pointer for an empty list. The "?" then matches no file, so
            // everything is removed and the path check below fails instead of crashing.
            first = tracks.value(0) ? tracks.value(0)->columns[AbsolutePath] : QStringLiteral("?");
            for (const QString& f : made)
                if (f != first)
                    QFile::remove(f);
        },
        Qt::DirectConnection);
    QSignalSpy done(&thread, &SystemDirsThread::dirTracksPopulated);
    QSignalSpy counts(&thread, &SystemDirsThread::indexedFilesNumbersSignal);
    thread.startThreadQueued();
    ASSERT_TRUE(thread.wait(30000));
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(pathsOf(done[0][0].value<TrackList>()), QStringList({first}));
    EXPECT_EQ(counts.last()[0].toInt(), 1);
    kt::spin(50); // the records reach the library
    EXPECT_FALSE(lib.db()->m_allTracksContains(QString()));
    EXPECT_EQ(lib.db()->m_allTracksSize(), 1);
}

TEST(LibraryWorkers, LibraryImportStoresEachFileOnceAndCountsAtMostThreeTimesASecond)
{
    lt::Library lib;
    lib.start();
    const QString root = lib.music() + "/Tree";
    QStringList made;
    // 20 folders of 150 files make 3000 tracks, spread over five parents. File names repeat from
    // folder to folder, so tracks can be told apart by their full path but not by name.
    for (int folder = 0; folder < 20; ++folder)
        for (int i = 0; i < 150; ++i)
            made << lt::makeFile(root + QStringLiteral("/f%1/%2/t%3.mp3").arg(folder % 5).arg(folder).arg(i), 1);
    lt::makeFile(root + "/f0/readme.txt");
    lt::makeFifo(root + "/f1/pipe.ogg");
    QSignalSpy actions(lib.db(), &VPlaylistDatabase::send_ui_action);
    // Counts afresh from the recorded signals on each poll, so clearing the spy resets it for the
    // second import.
    auto finished = [&] {
        int n = 0;
        for (const QList<QVariant>& a : actions)
            n += a[0].value<dj::UIActionEnum>() == dj::UI_scan_files_finished;
        return n;
    };
    QElapsedTimer timer;
    timer.start();
    lib.db()->PopulateFilesInDirs(root, true);
    ASSERT_TRUE(kt::waitFor([&] { return finished() == 1; }, 60000));
    const double seconds = timer.elapsed() / 1000.0;
    QList<int> counts;
    for (const QList<QVariant>& a : actions)
        if (a[0].value<dj::UIActionEnum>() == dj::UI_update_tracks_indexes)
            counts << a[2].value<dj::control_value>().text.toInt();
    ASSERT_FALSE(counts.isEmpty());
    EXPECT_EQ(counts.last(), made.size());
    // The allowance grows with the measured time: an import of 2 seconds may send at most 2 + 6 +
    // 1 = 9 counts, far fewer than one per file.
    EXPECT_LE(counts.size(), 2 + int(seconds * 3.0) + 1) << "counts are throttled to about three a second";
    EXPECT_EQ(lib.db()->m_allTracksSize(), made.size());
    // The end of the scan does not mean the rows are written. Counting them before the saves are
    // through could come out short.
    ASSERT_TRUE(lib.db()->WaitForSaves(60000));
    lt::RawDb raw(lib.root() + "KELVRA.db");
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM tracks").toInt(), made.size());

    // The same tree again: no new record, no second row.
    actions.clear();
    lib.db()->PopulateFilesInDirs(root, true);
    ASSERT_TRUE(kt::waitFor([&] { return finished() == 1; }, 60000));
    ASSERT_TRUE(lib.db()->WaitForSaves(60000));
    EXPECT_EQ(lib.db()->m_allTracksSize(), made.size());
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM tracks").toInt(), made.size());
    EXPECT_EQ(raw.scalar("SELECT count(DISTINCT absolutepath) FROM tracks").toInt(), made.size());
}

TEST(LibraryWorkers, SaveThreadDrainsWithPercentagesUntilTheCallbackSaysNo)
{
    struct Calls {
        QList<int> percents;
        int answerFalseAt = -1;
    };
    // Captures nothing, so it can turn into a plain function pointer; its state travels through
    // the user argument.
    auto callback = [](int percent, void* user) {
        auto* c = static_cast<Calls*>(user);
        c->percents << percent;
        // The current call is already in the list. With answerFalseAt = 2 the first two calls
        // return true and the third false, which gives three percentages but two written records.
        return c->answerFalseAt < 0 || c->percents.size() <= c->answerFalseAt;
    };
    struct Case {
        const char* what;
        bool withCallback;
        int answerFalseAt;
        QList<int> percents;
        // The percentage is reported before each record is written: with five waiting, 0, 20, 40,
        // 60 and 80, so 100 is never seen. Without a callback none of the five is written.
        int written; // besides the record in hand when the stop came
    } cases[] = {
        {"the callback allows everything", true, -1, {0, 20, 40, 60, 80}, 5},
        {"the callback says no at once", true, 0, {0}, 0},
        {"the callback says no at the third record", true, 2, {0, 20, 40}, 2},
        {"no callback", false, -1, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaveToDatabaseThread thread;
        QMutex mutex;
        QStringList written;
        std::atomic<bool> inFirst{false};
        // Holding "/first" until the stop request shows keeps the other five in the queue, so the
        // drain starts from the same state in each case. The time limit turns a stop that never
        // shows into a failed check instead of a hang.
        thread.setSaver([&](const TrackPtr& t) {
            if (t->columns[AbsolutePath] == "/first") {
                inFirst = true;
                // The first record is written while the stop request arrives.
                QElapsedTimer timer;
                timer.start();
                while (!thread.stopRequested() && timer.elapsed() < 30000)
                    QThread::msleep(1);
            }
            QMutexLocker lock(&mutex);
            written << t->columns[AbsolutePath];
        });
        thread.start(QThread::LowPriority);
        thread.UpdateTracksList({lt::trackOf("/first", "")});
        // The five records are queued once the first is in the saver's hands, so the percentages
        // count five and not six.
        ASSERT_TRUE(kt::waitFor([&] { return inFirst.load(); }));
        TrackList five;
        for (int i = 0; i < 5; ++i)
            five << lt::trackOf(QStringLiteral("/r%1").arg(i), "");
        thread.UpdateTracksList(five);
        Calls calls;
        calls.answerFalseAt = c.answerFalseAt;
        // The unary plus turns the lambda into a function pointer, without which the conditional
        // has no common type with nullptr. The results are read after the join.
        std::thread stopper([&] { thread.stop(c.withCallback ? +callback : nullptr, &calls); });
        stopper.join();
        EXPECT_EQ(calls.percents, c.percents);
        QStringList expected{"/first"};
        for (int i = 0; i < c.written; ++i)
            expected << QStringLiteral("/r%1").arg(i);
        EXPECT_EQ(written, expected);
    }

    // Records queued before the thread starts are written once it runs; a stop while
    // idle ends the thread.
    SaveToDatabaseThread thread;
    QStringList written;
    thread.setSaver([&](const TrackPtr& t) { written << t->columns[AbsolutePath]; });
    TrackPtr twice = lt::trackOf("/twice", "");
    // The same record queued twice is written twice, in its place in the queue; waiting records
    // are not merged.
    thread.UpdateTracksList({twice, lt::trackOf("/other", ""), twice});
    thread.start(QThread::LowPriority);
    ASSERT_TRUE(thread.waitIdle(10000));
    EXPECT_EQ(written, QStringList({"/twice", "/other", "/twice"}));
    thread.stop(nullptr, nullptr);
    EXPECT_TRUE(thread.isFinished());
}
