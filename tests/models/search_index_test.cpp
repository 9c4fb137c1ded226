// The library's search index finds what walking every record finds: after insertions,
// removals, replaced and changed records, a reload from disk, with hostile texts, while
// another thread inserts, and while the index is still being built.

#include "models_support.h"

#include "dbase/TrackSearch.h"

#include <QSemaphore>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

using namespace dj::dbase;

namespace {

// Each test fills an empty library through its map calls and then runs the same query twice:
// SearchTrack, which may use the index, and SearchTrackPlain, which walks the records. The walk
// serves as the reference, so few expectations are written out by hand. expectSame compares one
// query and expectAllSame a grid of texts and field masks, which tests call again after each kind
// of change. The `where` text tells in a failure which change came before it.
class SearchIndex : public ::testing::Test {
protected:
    void SetUp() override
    {
        lib = std::make_unique<lt::Library>();
        db = lib->db();
    }
    void TearDown() override { lib.reset(); }

    // Searches both ways and compares the hits as sets and the totals.
    void expectSame(const QString& text, int mask, const char* where)
    {
        TrackList indexed, walked;
        const int a = db->SearchTrack(indexed, text, mask);
        const int b = db->SearchTrackPlain(walked, text, mask);
        // The two searches may give their hits in different orders, so records are compared as
        // sets.
        QSet<const Track*> x, y;
        for (const TrackPtr& t : indexed)
            x << t.data();
        for (const TrackPtr& t : walked)
            y << t.data();
        EXPECT_EQ(x, y) << where << ": " << text.toStdString() << " mask " << mask;
        // A set hides a record that is returned twice, and the list sizes bring that out.
        EXPECT_EQ(indexed.size(), walked.size()) << where;
        EXPECT_EQ(a, b) << where << ": " << text.toStdString();
    }
    void expectAllSame(const char* where)
    {
        // 19 texts times 10 masks make 190 comparisons per call. The masks take fields singly,
        // three together (0x00B is 0x001, 0x002 and 0x008) and all eleven bits at once (0x7FF).
        // Single characters and the empty text are there because they give an index little to look
        // up.
        for (const char* text : {"a", "song 1", "SONG 12", "house", "19", "128", "7", "maj", "m", "", "zz", "o'n", "é",
                                 "\xc3\x84pfel", "k", "\xce\xa3", "\xf0\x90\x90\x80", ".mp3", "deep house"})
            for (int mask : {0x001, 0x002, 0x004, 0x00B, 0x010, 0x020, 0x040, 0x200, 0x400, 0x7FF})
                expectSame(QString::fromUtf8(text), mask, where);
    }

    std::unique_ptr<lt::Library> lib;
    VPlaylistDatabase* db = nullptr;
};

// The texts depend on `i` alone, so a second call with the same number makes a different record
// with the same path and texts. Some values are odd on purpose: every ninth tempo is empty, every
// eleventh track number is "x" and every tenth key is 31. Example: 10 gives /music/3/Song 10.mp3,
// House, 1990, tempo 110, key 31 and length 70.75.
TrackPtr numbered(int i)
{
    static const char* const genres[] = {"House", "Deep House", "Techno", "Ambient", ""};
    return mt::track(QString("/music/%1/Song %2.mp3").arg(i % 7).arg(i),
                     {{Title, QString("Song %1").arg(i)},
                      {Artist, QString("Artist %1").arg(i % 13)},
                      {Album, QString("Album %1").arg(i % 5)},
                      {Genre, genres[i % 5]},
                      {Year, QString::number(1980 + i % 40)},
                      {Bpm, i % 9 == 0 ? QString() : QString::number(100 + (i % 40) + 0.5 * (i % 2))},
                      {Tracknumber, i % 11 == 0 ? QString("x") : QString::number(i % 11)},
                      {Key, i % 10 == 0 ? QString("31") : QString::number(i % 24)},
                      {Length, QString::number(60 + i % 300) + ".75"}});
}

} // namespace

TEST_F(SearchIndex, FollowsTheMapAndChangedRecords)
{
    TrackList all;
    for (int i = 0; i < 300; ++i) {
        all << numbered(i);
        db->m_allTracksInsert(all.last()->columns[AbsolutePath], all.last());
    }
    expectAllSame("inserted");

    // A record changed in place and reported.
    {
        // The record's mutex guards its columns. The block ends before the change is reported, so
        // whoever reads the record during the report can take the mutex.
        QMutexLocker lock(&all.at(5)->mutex);
        all.at(5)->columns[Title] = "Zzyzx Deep House";
        all.at(5)->columns[Key] = "2";
        all.at(5)->columns[Bpm] = "128.9";
    }
    // An edit in place goes through no map call, so the library has to be told of it.
    db->trackTextChanged(all.at(5));
    expectAllSame("changed");
    TrackList hits;
    db->SearchTrack(hits, "zzyzx", 0x1);
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits.first(), all.at(5));

    // Removed, replaced under the same path, and cleared.
    db->m_allTracksRemove(all.at(6)->columns[AbsolutePath]);
    const TrackPtr replacement = numbered(7);
    replacement->columns[Title] = "Replacement";
    // The path is the same, so the new record takes the place of the old one, and the old one must
    // not turn up in a search any more.
    db->m_allTracksInsert(all.at(7)->columns[AbsolutePath], replacement);
    expectAllSame("removed and replaced");
    hits.clear();
    // The text still finds Song 70 to 79 and others, so the loop below has hits to look at. The
    // replacement has another title.
    db->SearchTrack(hits, "Song 7", 0x1);
    for (const TrackPtr& t : hits)
        EXPECT_NE(t, all.at(7));
    db->m_allTracksClear();
    hits.clear();
    EXPECT_EQ(db->SearchTrack(hits, "song", 0x1), 0);
    EXPECT_TRUE(hits.isEmpty());
}

TEST_F(SearchIndex, HostileTextsAreFoundAsAPlainScanFindsThem)
{
    // The word stands behind 200000 other characters, so an index that kept just the beginning of
    // a text would not find it.
    const QString huge = QString(200000, QChar('x')) + "needle";
    const struct { const char* title; const char* artist; } rows[] = {
        {"\xc3\x84PFEL", "K\xe2\x84\xaaLVIN"},          // Ä and the Kelvin sign
        {"\xcf\x83\xcf\x82\xce\xa3", ""},                 // sigmas
        {"\xf0\x90\x90\x80 desert", "\xf0\x90\x90\xa8"}, // Deseret capital and small
        {"", ""},
        {"'; DROP TABLE tracks; --", "a\"b"},
        {"\x01\x02 control", "tab\there"},
    };
    int n = 0;
    for (const auto& r : rows) {
        TrackPtr t = mt::track(QString("/m/h%1.mp3").arg(n++), {{Title, QString::fromUtf8(r.title)},
                                                                 {Artist, QString::fromUtf8(r.artist)}});
        db->m_allTracksInsert(t->columns[AbsolutePath], t);
    }
    TrackPtr big = mt::track("/m/huge.mp3", {{Comment, huge}, {Title, huge}});
    db->m_allTracksInsert(big->columns[AbsolutePath], big);
    for (const char* text : {"needle", "\xc3\xa4pfel", "kelvin", "\xce\xa3", "\xcf\x83", "\xf0\x90\x90\x80",
                             "\xf0\x90\x90\xa8", "drop table", "\"", "\t", "\x01", "x"})
        for (int mask : {0x001, 0x002, 0x080, 0x7FF})
            expectSame(QString::fromUtf8(text), mask, "hostile");
    TrackList hits;
    // The title holds the word as well, but mask 0x80 looks in the comment alone.
    db->SearchTrack(hits, "NEEDLE", 0x80);
    ASSERT_EQ(hits.size(), 1);
}

TEST_F(SearchIndex, ARecordLoadedFromDiskIsIndexed)
{
    lib->start();
    TrackList all;
    for (int i = 0; i < 50; ++i) {
        all << numbered(i);
        db->m_allTracksInsert(all.last()->columns[AbsolutePath], all.last());
    }
    db->UpdateTracksToSave(all);
    // Reopening gives a new database object, so the pointer has to be fetched again.
    lib->reopen();
    db = lib->db();
    // Without this check, two empty results would pass as equal.
    ASSERT_EQ(db->m_allTracksSize(), 50);
    expectAllSame("reloaded");
}

TEST_F(SearchIndex, SearchesWhileAnotherThreadInserts)
{
    for (int i = 0; i < 500; ++i) {
        TrackPtr t = numbered(i);
        db->m_allTracksInsert(t->columns[AbsolutePath], t);
    }
    std::atomic<bool> stop{false};
    QThread* writer = QThread::create([&] {
        for (int i = 500; i < 3000 && !stop; ++i) {
            TrackPtr t = numbered(i);
            db->m_allTracksInsert(t->columns[AbsolutePath], t);
            // The path is built the way numbered() builds it, for the record 400 numbers back.
            // Records therefore go while others come.
            if (i % 3 == 0)
                db->m_allTracksRemove(QString("/music/%1/Song %2.mp3").arg((i - 400) % 7).arg(i - 400));
        }
    });
    writer->start();
    int rounds = 0;
    while (!writer->isFinished() && rounds < 2000) {
        TrackList hits;
        // The hits are not compared here, because the library changes between any two searches.
        // The comparison waits until the writer is done.
        db->SearchTrack(hits, "song 1", 0x7FF);
        ++rounds;
    }
    stop = true;
    // A QThread must have finished before it is deleted.
    writer->wait();
    delete writer;
    expectAllSame("after concurrent inserts");
}

// A table's list searched keystroke after keystroke: the hits are the list's entries that
// match, in list order with their repeats, while the list and the library change between
// searches (an entry replaced in place, records removed, enough removals to compact).
TEST_F(SearchIndex, ListSearchIsAFilterOfTheListInOrder)
{
    TrackList all;
    for (int i = 0; i < 9000; ++i) {
        all << numbered(i);
        db->m_allTracksInsert(all.last()->columns[AbsolutePath], all.last());
    }
    TrackList list;
    for (int i = 0; i < 600; ++i)
        list << all.at((i * 37) % 9000);
    list << all.at(1) << all.at(1) << TrackPtr() << numbered(100000); // repeats, a null, one not indexed
    auto expectFilter = [&](const char* where) {
        for (const char* text : {"song 1", "house", "7", "m", "", "zz"})
            for (int mask : {0x001, 0x010, 0x040, 0x400, 0x7FF}) {
                // The expected hits come from asking the matcher about each entry in turn, which
                // needs no index.
                const TrackMatcher matcher(QString::fromUtf8(text), mask);
                TrackList want;
                for (const TrackPtr& t : std::as_const(list)) {
                    if (!t)
                        continue;
                    QMutexLocker lock(&t->mutex);
                    if (matcher.matches(*t))
                        want << t;
                }
                TrackList got;
                db->SearchTrackIn(list, got, QString::fromUtf8(text), mask);
                EXPECT_EQ(got, want) << where << ": " << text << " mask " << mask;
            }
    };
    expectFilter("first");
    expectFilter("again");
    // Nothing but the entry itself shows this change, so a result kept for the list must not be
    // recognised by its address and size alone.
    list[5] = all.at(8999); // same storage, same size
    list[6] = numbered(100001);
    expectFilter("entries replaced");
    // The removed records are still in the list, and a list search must go on finding them.
    for (int i = 0; i < 200; ++i)
        db->m_allTracksRemove(list.at(i)->columns[AbsolutePath]);
    expectFilter("records removed");
    for (int i = 0; i < 9000; i += 2)
        db->m_allTracksRemove(all.at(i)->columns[AbsolutePath]);
    expectFilter("after compaction");
    {
        QMutexLocker lock(&list.at(300)->mutex);
        // Entry 300 is record 300 * 37 % 9000 = 2100. That number is even, so the library has just
        // lost it, and its new title must count all the same.
        list.at(300)->columns[Title] = "Zzyzx";
    }
    db->trackTextChanged(list.at(300));
    expectFilter("record changed");
}

// The index is built on a worker. Until it is handed over, searches walk the records and
// find the same hits; what changed in the library meanwhile is in the index it hands over.
TEST_F(SearchIndex, SearchesWhileTheIndexIsBuiltFindWhatAPlainScanFinds)
{
    TrackList all;
    for (int i = 0; i < 3000; ++i) {
        all << numbered(i);
        db->m_allTracksInsert(all.last()->columns[AbsolutePath], all.last());
    }
    // The worker announces through `entered` that it has reached the hook and then waits on
    // `release`, so the test decides how long the build lasts.
    QSemaphore entered, release;
    db->setSearchIndexBuildHook([&] {
        entered.release();
        release.acquire();
    });
    // If an ASSERT leaves the test early, the destructor still lets the worker go on. It is
    // declared after the semaphores and so runs before they are destroyed.
    struct Release {
        QSemaphore& s;
        ~Release() { s.release(1000); }
    } guard{release};

    // The first search starts the build and is answered without the index.
    expectSame("song 1", 0x7FF, "build started");
    ASSERT_TRUE(entered.tryAcquire(1, 60000));
    EXPECT_FALSE(db->searchIndexReady());
    expectAllSame("while building");

    // Changes during the build: inserted, removed, replaced and edited records.
    for (int i = 3000; i < 3100; ++i) {
        all << numbered(i);
        db->m_allTracksInsert(all.last()->columns[AbsolutePath], all.last());
    }
    // Multiples of 3 go, so records 7 and 8 are still in the library when they are replaced and
    // edited below.
    for (int i = 0; i < 300; i += 3)
        db->m_allTracksRemove(all.at(i)->columns[AbsolutePath]);
    TrackPtr replacement = numbered(7);
    replacement->columns[Title] = "Replaced Deep House";
    db->m_allTracksInsert(all.at(7)->columns[AbsolutePath], replacement);
    {
        QMutexLocker lock(&all.at(8)->mutex);
        all.at(8)->columns[Title] = "Zzyzx";
    }
    db->trackTextChanged(all.at(8));
    EXPECT_FALSE(db->searchIndexReady());
    expectAllSame("changed while building");
    TrackList list = all.mid(0, 400);
    TrackList inList;
    db->SearchTrackIn(list, inList, "zz", 0x7FF);
    EXPECT_EQ(inList, TrackList{all.at(8)});

    release.release();
    db->waitForSearchIndex();
    EXPECT_TRUE(db->searchIndexReady());
    expectAllSame("handed over");
    TrackList hits;
    db->SearchTrack(hits, "zzyzx", 0x001);
    EXPECT_EQ(hits, TrackList{all.at(8)});
    // The hook refers to local semaphores, so it is taken out before they go.
    db->setSearchIndexBuildHook(nullptr);
}
