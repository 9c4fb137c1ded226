// The tag-reading thread: its reading order, batches and counts, urgent requests, stops,
// unreadable files, and work queued as it ends.

#include "analysis_support.h"
#include "testkit/testkit.h"

#include "dbase/workers/FileInfoThread.h"

#include <QFile>
#include <gtest/gtest.h>

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace at;
using dj::dbase::FileInfoThread;
using dj::dbase::TrackList;

namespace {

// Tagged MP3 files made from one encoding, each with its own title.
struct Library {
    // Both the base and its copies get their paths here, so a Library has to outlive the thread
    // that reads them.
    Files files;
    QString base;
    // The one second of audio is encoded once and then copied, so 25 files cost a single encoding.
    // The length checks for 1.0 rest on it.
    Library() { base = files.make(drumLoop(120, 1.0).audio, Encoder::Mp3Lame, "base"); }
    QStringList make(const QString& prefix, int n)
    {
        // Numbers start at 0 and the title equals the file name without its suffix: make("t", 25)
        // gives t0 to t24. Prefixes must differ within one Library, since QFile::copy does not
        // overwrite an existing file.
        QStringList out;
        for (int i = 0; i < n; ++i) {
            const QString p = files.path(QString("%1%2.mp3").arg(prefix).arg(i));
            QFile::copy(base, p);
            // Passing true creates the ID3v2 tag if the copied base has none, so there is always a
            // tag to hold the title.
            TagLib::MPEG::File f(QFile::encodeName(p).constData());
            f.ID3v2Tag(true)->setTitle(TagLib::String(QString("%1%2").arg(prefix).arg(i).toUtf8().constData(),
                                                      TagLib::String::UTF8));
            f.save();
            out << p;
        }
        return out;
    }
};

// Collects what the thread signals. A test may read the fields without the lock once the thread
// has finished; before that it has to take the mutex.
struct Seen {
    std::mutex mutex;
    std::vector<int> batchSizes;
    std::vector<int> counts;
    QStringList order; // titles in reading order
    TrackList records;

    void attach(FileInfoThread& t)
    {
        // Connected without a receiver object, the lambda runs in whichever thread emits the
        // signal, which is why it locks. It also keeps a pointer to this Seen, so the thread must
        // be done before Seen goes away.
        QObject::connect(&t, &FileInfoThread::updateTracks, [this](TrackList tracks, bool) {
            std::lock_guard<std::mutex> lock(mutex);
            batchSizes.push_back(int(tracks.size()));
            for (const auto& r : tracks) {
                order << r->columns[dj::dbase::Title];
                records << r;
            }
        });
        QObject::connect(&t, &FileInfoThread::updateReadTagsNumber, [this](int n) {
            std::lock_guard<std::mutex> lock(mutex);
            counts.push_back(n);
        });
    }
};

// Returns true once the thread has ended and false if two minutes pass first, so a hang becomes a
// failed assertion.
bool run(FileInfoThread& t)
{
    t.startForWork(QThread::LowPriority);
    return t.wait(120000);
}

TEST(TagThread, BatchesOfElevenAndTheCountDown)
{
    Library lib;
    const QStringList paths = lib.make("t", 25);
    FileInfoThread thread(paths, false);
    Seen seen;
    seen.attach(thread);
    ASSERT_TRUE(run(thread));
    // 25 files make two full batches of 11 and a remainder of 3, which is delivered at the end
    // rather than held back.
    EXPECT_EQ(seen.batchSizes, (std::vector<int>{11, 11, 3}));
    std::vector<int> expected;
    for (int n = 24; n >= 0; --n)
        expected.push_back(n);
    // The count falls from 24 after the first file to 0 after the last, and the normal end sends
    // one more 0, making 26 counts for 25 files.
    expected.push_back(0);
    EXPECT_EQ(seen.counts, expected);
    ASSERT_EQ(seen.records.size(), 25);
    const auto& r = seen.records.front();
    EXPECT_EQ(r->columns[dj::dbase::Title], "t0");
    EXPECT_TRUE(r->tagsLoaded);
    // The copies were given a title and no tempo, and a missing tempo shows as the text "0", not
    // as an empty column.
    EXPECT_EQ(r->columns[dj::dbase::Bpm], "0");
    EXPECT_NEAR(r->columns[dj::dbase::Length].toDouble(), 1.0, 0.05);
    EXPECT_EQ(r->columns[dj::dbase::AbsolutePath], paths.front());
}

TEST(TagThread, ReadingOrder)
{
    Library lib;
    {
        // A new list goes in front of what waits, in its order.
        FileInfoThread thread(lib.make("old", 5), false);
        // The requests are made before the thread starts, so the resulting order does not depend
        // on timing.
        thread.UpdateTracksToProcess(lib.make("new", 3), false);
        Seen seen;
        seen.attach(thread);
        ASSERT_TRUE(run(thread));
        EXPECT_EQ(seen.order, (QStringList{"new0", "new1", "new2", "old0", "old1", "old2", "old3", "old4"}));
    }
    {
        // A single waiting path asked for again is read next, then the reading goes back.
        const QStringList ten = lib.make("p", 10);
        FileInfoThread thread(ten, false);
        // p7 is already queued, so it is not added twice: the result has ten titles, with p7 first
        // and missing from its old place between p6 and p8.
        thread.UpdateTracksToProcess({ten[7]}, false);
        Seen seen;
        seen.attach(thread);
        ASSERT_TRUE(run(thread));
        EXPECT_EQ(seen.order, (QStringList{"p7", "p0", "p1", "p2", "p3", "p4", "p5", "p6", "p8", "p9"}));
    }
    {
        // A new list read first leaves the place saved by a path asked for again: the
        // reading goes back there after the list.
        const QStringList ten = lib.make("s", 10);
        FileInfoThread thread(ten, false);
        thread.UpdateTracksToProcess({ten[7]}, false);
        // Asking for s7 moves the reading there, and asking for s2 then saves s7 as the place to
        // return to. After n0 the reading runs s7 to s9, wraps to s0 and ends at s6, with s2 read
        // in its ordinary turn.
        thread.UpdateTracksToProcess({ten[2]}, false);
        thread.UpdateTracksToProcess(lib.make("n", 1), false);
        Seen seen;
        seen.attach(thread);
        ASSERT_TRUE(run(thread));
        EXPECT_EQ(seen.order, (QStringList{"n0", "s7", "s8", "s9", "s0", "s1", "s2", "s3", "s4", "s5", "s6"}));
    }
    {
        // A list of which one path waits already still queues the others, around it.
        const QStringList waiting = lib.make("w", 3);
        FileInfoThread thread(waiting, false);
        const QStringList more = lib.make("m", 2);
        // The new list keeps its own order, m0, w1, m1, and w1 leaves its old place, so w0 and w2
        // follow and no file is read twice.
        thread.UpdateTracksToProcess({more[0], waiting[1], more[1]}, false);
        thread.UpdateTracksToProcess({}, false); // changes nothing but the flag and the position
        Seen seen;
        seen.attach(thread);
        ASSERT_TRUE(run(thread));
        EXPECT_EQ(seen.order, (QStringList{"m0", "w1", "m1", "w0", "w2"}));
    }
}

TEST(TagThread, AnUrgentRequestFlushesTheBatchAfterTheFileInHand)
{
    Library lib;
    const QStringList paths = lib.make("u", 8);
    const QString urgent = lib.make("urgent", 1).front();
    FileInfoThread thread(paths, false);
    Seen seen;
    seen.attach(thread);
    // Once urgent0 has been read, four of the first files are waiting again and the count can come
    // back to 4. The flag keeps the request from being made a second time.
    std::atomic<bool> asked{false};
    // With eight files the counts run 7, 6, 5, 4, so the request arrives when four records are in
    // the batch, well short of the usual 11.
    QObject::connect(&thread, &FileInfoThread::updateReadTagsNumber, [&](int n) {
        if (n == 4 && !asked.exchange(true))
            thread.UpdateTracksToProcess({urgent}, true);
    });
    ASSERT_TRUE(run(thread));
    ASSERT_GE(seen.batchSizes.size(), 2u);
    EXPECT_EQ(seen.batchSizes.front(), 4) << "flushed after the file being read";
    EXPECT_EQ(seen.order.at(4), "urgent0") << "and the urgent path is read next";
    EXPECT_EQ(seen.order.size(), 9);
}

TEST(TagThread, StopDropsTheUnfinishedBatch)
{
    Library lib;
    FileInfoThread thread(lib.make("s", 20), false);
    Seen seen;
    seen.attach(thread);
    // Of 20 files, 15 are left after the fifth. Those five records have not filled a batch of 11,
    // so the stop discards them, while the 15 unread paths stay queued.
    QObject::connect(&thread, &FileInfoThread::updateReadTagsNumber, [&](int n) {
        if (n == 15)
            thread.stop_thread_recieved();
    });
    ASSERT_TRUE(run(thread));
    EXPECT_TRUE(seen.batchSizes.empty());
    EXPECT_EQ(seen.counts.back(), 15) << "no final count after a stop";
    EXPECT_EQ(thread.queued().size(), 15);
}

TEST(TagThread, UnreadableFilesStillGiveARecord)
{
    Library lib;
    // Returns the full path. The file is closed when the lambda ends, so its bytes are on disk
    // before the thread reads them.
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(lib.files.path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    // The dot in the name tests the fallback title: just the last suffix is cut off, leaving "My
    // Song.final" and not "My Song".
    const QString untitled = lib.files.make(drumLoop(120, 1.0).audio, Encoder::Mp3Shine, "My Song.final");
    const QStringList paths = {write("junk.mp3", QByteArray(5000, 'z')), write("empty.ogg", {}),
                               lib.files.path("gone.wma"), untitled};
    FileInfoThread thread(paths, false);
    Seen seen;
    seen.attach(thread);
    ASSERT_TRUE(run(thread));
    ASSERT_EQ(seen.records.size(), 4);
    EXPECT_EQ(seen.records[0]->columns[dj::dbase::Title], "junk");
    EXPECT_EQ(seen.records[0]->columns[dj::dbase::FileName], "junk.mp3");
    // Junk bytes, an empty file and a path that was never created are all reported as not loaded,
    // yet each still yields its record in order.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(seen.records[i]->tagsLoaded) << seen.records[i]->columns[dj::dbase::FileName].toStdString();
    EXPECT_EQ(seen.records[3]->columns[dj::dbase::Title], "My Song.final") << "a tag without a title";
    EXPECT_NEAR(seen.records[3]->columns[dj::dbase::Length].toDouble(), 1.0, 0.1);
}

TEST(TagThread, WorkQueuedAsTheThreadLeavesIsServed)
{
    Library lib;
    const QStringList first = lib.make("a", 2), late = lib.make("late", 1);
    FileInfoThread thread(first, false);
    Seen seen;
    seen.attach(thread);
    // Declared last, so it is destroyed before the thread and the list its callback refers to.
    WhenLeaving leaving(thread, [&] {
        thread.UpdateTracksToProcess(late, false);
        thread.startForWork(QThread::LowPriority);
    });
    thread.startForWork(QThread::LowPriority);
    // A single wait() could return at the end of the first run, before late0 is read, so the test
    // polls for three titles: a0, a1 and late0. The lock is needed because the thread may be
    // appending meanwhile.
    ASSERT_TRUE(kt::waitFor([&] {
        std::lock_guard<std::mutex> lock(seen.mutex);
        return seen.order.size() == 3;
    }, 60000));
    // The thread must be finished before the locals its callbacks use are destroyed.
    thread.wait(60000);
    EXPECT_EQ(seen.order.last(), "late0");
}

} // namespace
