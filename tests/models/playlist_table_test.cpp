// The playlist view's table model: the contract through drops, moves, edits and sorts, its
// cells, saving under a checked name into the user's playlist folder, and its stable sort.

#include "models_support.h"

#include "app/FileUtils.h"
#include "app/helpers.h"
#include "dbase/PlaylistTableModel.h"

#include <QFile>
#include <QSqlQuery>
#include <QUrl>

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace dj::dbase;

namespace {

// Each test gets a fresh temporary library holding the twenty records and an empty
// PlaylistTableModel on top of it. Tests fill the table through AddTempTrack, which takes file
// URLs, and then compare model->tracks() with the expected records. Both helpers take index
// numbers into `tracks`: urls() turns them into what goes in and rows() into what must come out,
// so an expectation reads as a list of fixture positions. SetUp fills the library before it makes
// the model, and TearDown takes them down the other way round.
class PlaylistTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        mt::initResources();
        lib = std::make_unique<lt::Library>();
        lib->start();
        db = lib->db();
        tracks = mt::fixture(lib->music());
        mt::insertAll(db, tracks);
        model = std::make_unique<PlaylistTableModel>(nullptr);
    }
    void TearDown() override
    {
        // The model goes first, so it does not outlive the library whose records it lists.
        model.reset();
        lib.reset();
    }
    QList<QUrl> urls(const QList<int>& rows) const
    {
        // A URL carries just the path, so the model has to find the record in the library by that
        // path. That is why insertAll runs in SetUp.
        QList<QUrl> out;
        for (int r : rows)
            out << QUrl::fromLocalFile(tracks.at(r)->columns[AbsolutePath]);
        return out;
    }
    TrackList rows(const QList<int>& which) const
    {
        // These are the fixture's own pointers, so an equal list means that the table holds the
        // library's records and not copies of them.
        TrackList out;
        for (int r : which)
            out << tracks.at(r);
        return out;
    }

    std::unique_ptr<lt::Library> lib;
    // Borrowed from `lib` and dangling once `lib` is reset.
    VPlaylistDatabase* db = nullptr;
    TrackList tracks;
    std::unique_ptr<PlaylistTableModel> model;
};

} // namespace

TEST_F(PlaylistTable, ContractHoldsThroughDropsMovesEditsAndSorts)
{
    // The watch is set up before the first change, so that it sees every step below. It is a
    // local, so it is gone before TearDown resets the model.
    mt::ContractWatch watch(model.get());
    // Nine URLs go in and eight rows come out, because the text file makes no row.
    model->AddTempTrack(urls({0, 1, 2, 3, 4, 5, 6, 7}) + QList<QUrl>{QUrl::fromLocalFile("/m/notes.txt")}, false, -1);
    EXPECT_EQ(model->rowCount(), 8);
    model->AddTempTrack(urls({0, 1}), true, 3);
    model->SortTable(Title, Qt::AscendingOrder);
    model->SortTable(LastPlayed, Qt::DescendingOrder);
    model->SortTable(Key, Qt::AscendingOrder); // no key: nothing happens
    model->RemoveItem({1, 4}, false);
    // Track 2 is added twice, so RemoveDuplicateItems runs on a list that does hold repeats.
    model->AddTempTrack(urls({2, 2}), false, -1);
    model->RemoveDuplicateItems();
    model->ManagePlayedTracks(0);
    model->RemovePlayedTracks();
    model->AutoRemoveTrack(0);
    // Row 99 lies past the end. The call is made for what it might signal to the views, which the
    // watch would collect.
    model->AutoRemoveTrack(99);
    model->shuffle();
    model->clear();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(watch.failures(), QStringList());
}

TEST_F(PlaylistTable, CellsHeadersAndIndexes)
{
    model->AddTempTrack(urls({0}), false, -1);
    TrackPtr t = tracks.at(0);
    struct Case {
        int column;
        const char* stored;
        const char* shown;
    };
    // An empty text stays empty, but a tempo that is no number reads as 0.0. Lengths lose their
    // fraction: 245.9 becomes 245 seconds, which is 4 * 60 + 5. A size is given in bytes up to and
    // including 1024, and 1025 is the first one in KB.
    const Case cases[] = {
        {Bpm, "", ""},          {Bpm, "127.96", "128.0"}, {Bpm, "abc", "0.0"},       {Length, "245.9", "4:05"},
        {Length, "3600", "1:00:00"}, {Length, "", ""},    {FileSize, "", "0 bytes"}, {FileSize, "1024", "1024 bytes"},
        {FileSize, "1025", "1.00KB"}, {Genre, "Rock", "Rock"},
    };
    for (const Case& c : cases) {
        // The text is written straight into the record and no signal is sent. The cell must show
        // it at once, since data() reads the record when it is asked.
        t->columns[c.column] = c.stored;
        EXPECT_EQ(model->index(0, c.column).data().toString(), c.shown) << c.column << " " << c.stored;
    }
    EXPECT_EQ(model->index(0, Genre).data(Qt::UserRole + 1).toString(), t->columns[AbsolutePath]);
    EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString(), "Bpm");
    // Section 28 still has to give a text, although a cell in column 28 has no value.
    EXPECT_NE(model->headerData(28, Qt::Horizontal).toString(), "");
    // An index with row -1 is invalid by Qt's rule, yet it must carry the row and column it was
    // asked for.
    const QModelIndex before = model->index(-1, 2);
    EXPECT_EQ(before.row(), -1);
    EXPECT_EQ(before.column(), 2);
    EXPECT_FALSE(model->index(1, 0).isValid());
    EXPECT_FALSE(model->index(0, 28).data().isValid());
}

TEST_F(PlaylistTable, DroppedRowsMoveToTheirTarget)
{
    model->AddTempTrack(urls({0, 1, 2, 3, 4}), false, -1); // a b c d e
    // The expected order follows from taking each dropped track out first and putting it in at the
    // target plus its place in the drop. a leaves b c d e and goes to 3, giving b c d a e; then b
    // goes to 4, giving c d a e b.
    model->AddTempTrack(urls({0, 1}), true, 3);
    EXPECT_EQ(model->tracks(), rows({2, 3, 0, 4, 1})); // c d a e b
    // With target -1, d goes to the front, giving d c a e b, and e goes in front of it.
    model->AddTempTrack(urls({3, 4}), true, -1);
    EXPECT_EQ(model->tracks(), rows({4, 3, 2, 0, 1}));
    // A track the table does not hold is inserted without removing a row; files the
    // library does not know are skipped but keep their place in the list.
    model->AddTempTrack({QUrl::fromLocalFile("/nowhere/x.mp3"), QUrl::fromLocalFile(tracks.at(9)->columns[AbsolutePath])},
                        true, 0);
    // The unknown file uses up place 0, so track 9 lands at 0 + 1, behind track 4.
    EXPECT_EQ(model->tracks(), rows({4, 9, 3, 2, 0, 1}));
}

TEST_F(PlaylistTable, EditsRemoveExactlyWhatTheyName)
{
    model->AddTempTrack(urls({0, 1, 2, 3, 4, 5}), false, -1);
    // The numbers name rows as they stand before the call. Taking out row 2 must not shift what
    // row 5 means.
    model->RemoveItem({2, 5}, false);
    EXPECT_EQ(model->tracks(), rows({0, 1, 3, 4}));
    model->RemoveItem({9}, true);
    EXPECT_EQ(model->tracks(), rows({0, 1, 3, 4}));
    model->AddTempTrack(urls({3, 0, 7}), false, -1);
    // Changes no row: the views are reset and read the table again.
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
    model->RemoveDuplicateItems();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model->tracks(), rows({0, 1, 3, 4, 3, 0, 7}));
    // Rows 4 and 5 are the repeats of tracks 3 and 0. Removal goes by row, so their earlier rows
    // stay.
    model->RemoveItem({4, 5}, false);
    EXPECT_EQ(model->tracks(), rows({0, 1, 3, 4, 7}));
    // Row -1 names no track, and afterwards no record in the table may be marked as played.
    model->ManagePlayedTracks(-1);
    for (const TrackPtr& t : model->tracks())
        EXPECT_FALSE(t->played);
    model->AddTempTrack(urls({1}), false, -1); // the same record on two rows
    // The mark sits on the record, so marking row 1 makes both rows of track 1 go.
    model->ManagePlayedTracks(1);
    model->RemovePlayedTracks();
    EXPECT_EQ(model->tracks(), rows({0, 3, 4, 7}));
}

TEST_F(PlaylistTable, SortIsStableAndKeyedByTheColumnsKind)
{
    const TrackList four = {mt::track("/m/1.mp3", {{Title, "b"}, {PlayCount, "10"}, {Bpm, "120"}, {LastPlayed, ""}}),
                            mt::track("/m/2.mp3", {{Title, "a"}, {PlayCount, "9"}, {Bpm, "120.0"},
                                                   {LastPlayed, "Tue Jan 5 11:00:00 2021"}}),
                            mt::track("/m/3.mp3", {{Title, "B"}, {PlayCount, ""}, {Bpm, "119"}, {LastPlayed, "junk"}}),
                            mt::track("/m/4.mp3", {{Title, "a"}, {PlayCount, "word"}, {Bpm, "nan"},
                                                   {LastPlayed, "Mon Jan 4 10:00:00 2021"}})};
    // AddTempTrack skips files the library does not know, so these records have to be in its map
    // first.
    mt::insertAll(db, four);
    auto take = [&](const QList<int>& order) {
        TrackList out;
        for (int i : order)
            out << four.at(i);
        return out;
    };
    QList<QUrl> all;
    for (const TrackPtr& t : four)
        all << QUrl::fromLocalFile(t->columns[AbsolutePath]);
    struct Case {
        int column;
        Qt::SortOrder order;
        QList<int> expected;
    };
    // Titles compare by character code here, so "B" comes before "a". Equal rows keep their list
    // order in both directions: 1 stays ahead of 3 either way. Play counts compare as numbers, 10
    // above 9, and "" and "word" both count as 0. Dates that cannot be read come before all real
    // ones, and so does the tempo "nan". Id, Match and column 30 leave the order as it was.
    const Case cases[] = {
        {Title, Qt::AscendingOrder, {2, 1, 3, 0}},      {Title, Qt::DescendingOrder, {0, 1, 3, 2}},
        {PlayCount, Qt::DescendingOrder, {0, 1, 2, 3}}, {LastPlayed, Qt::AscendingOrder, {0, 2, 3, 1}},
        {Bpm, Qt::AscendingOrder, {3, 2, 0, 1}},        {Id, Qt::AscendingOrder, {0, 1, 2, 3}},
        {Match, Qt::DescendingOrder, {0, 1, 2, 3}},     {30, Qt::AscendingOrder, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        // Each case starts from the same order again. A list left over from the case before would
        // change how ties come out.
        model->clear();
        model->AddTempTrack(all, false, -1);
        model->SortTable(c.column, c.order);
        EXPECT_EQ(model->tracks(), take(c.expected)) << c.column << " " << c.order;
        // Asking for the same sort twice must neither reverse the list nor move its ties.
        model->SortTable(c.column, c.order);
        EXPECT_EQ(model->tracks(), take(c.expected)) << "twice " << c.column;
    }
}

// Saved into "My Documents/KELVRA/Playlist" of the home folder (the test's own).
TEST_F(PlaylistTable, SavesUnderAPlainNameIntoThePlaylistFolderAndRegistersByPath)
{
    model->AddTempTrack(urls({1, 0, 1}), false, -1);
    // A name with a path separator is refused, and so is format 3, even with a plain name.
    EXPECT_FALSE(model->SavePlaylist(0, "../x"));
    EXPECT_FALSE(model->SavePlaylist(0, "a/b"));
    EXPECT_FALSE(model->SavePlaylist(3, "Fine"));
    const QString folder = dj::toUniversalSeparators(QDir::homePath() + "/My Documents/KELVRA/Playlist/");
    // This stops the test before a save can write into a real home folder.
    ASSERT_TRUE(folder.startsWith(lib->home()));
    EXPECT_FALSE(QFileInfo::exists(folder + "x.m3u"));
    EXPECT_TRUE(db->GetPlayLists().isEmpty());

    // Both kinds of quote have to survive as part of a file name and as a text in the database.
    const QString name = "Tom's \"best\" set";
    for (int format : {0, 1, 2}) {
        ASSERT_TRUE(model->SavePlaylist(format, name)) << format;
        EXPECT_FALSE(model->playlistId().isEmpty());
    }
    ASSERT_TRUE(model->SavePlaylist(0, name)); // again: no second registration
    const QStringList stored = db->GetPlayLists();
    // Each playlist takes up three texts, with its id first and its path third. Three playlists
    // give 9, and a second registration of the first one would give 12.
    ASSERT_EQ(stored.size(), 9);
    for (const char* suffix : {"m3u", "pls", "xspf"}) {
        const QString path = folder + name + "." + suffix;
        EXPECT_TRUE(QFileInfo::exists(path)) << suffix;
        EXPECT_TRUE(stored.contains(path)) << suffix;
        // The name is the file's name; an XSPF's is its title, which is the whole path.
        const QString stem = QString(suffix) == "xspf" ? path : name + "." + suffix;
        // The XSPF title equals the path, so that text is counted once as name and once as path.
        EXPECT_EQ(stored.count(stem), QString(suffix) == "xspf" ? 2 : 1) << suffix;
        // The file reads back as the table's rows, in order.
        db->FillPlaylistTracks(path, 40);
        EXPECT_EQ(db->m_playlistTracks.value(40), rows({1, 0, 1})) << suffix;
    }
    // The stored rows name the tracks by path, so the browser's table reads them.
    lt::RawDb raw(lib->root() + "KELVRA.db");
    // playlistId() names the playlist saved last. Track 1 was in the table twice and is stored on
    // two rows.
    EXPECT_EQ(raw.column("SELECT trackId FROM playlists WHERE playlistId=" + model->playlistId() + " ORDER BY id"),
              mt::column(rows({1, 0, 1}), AbsolutePath));
    // The duplicate routine keeps one row of the track.
    model->RemoveDuplicatesFromPlaylistsTable(tracks.at(1)->columns[AbsolutePath]);
    EXPECT_EQ(raw.column("SELECT trackId FROM playlists WHERE playlistId=" + model->playlistId() + " ORDER BY id"),
              mt::column(rows({1, 0}), AbsolutePath));
    // The routine must leave its helper table empty, also for a path that has no rows, as checked
    // next.
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM dupPlaylistsTable").toInt(), 0);
    model->RemoveDuplicatesFromPlaylistsTable("/no/such/track.mp3");
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM dupPlaylistsTable").toInt(), 0);
}

TEST_F(PlaylistTable, ReadsTheStoredPlaylistTableWhenThereIsOne)
{
    // Without a stored table the result is an empty list and not null. The caller owns the list.
    std::unique_ptr<TrackList> none(model->GetPlaylistTracks());
    EXPECT_TRUE(none->isEmpty());
    lt::RawDb raw(lib->root() + "KELVRA.db");
    ASSERT_TRUE(raw.exec("CREATE TABLE tblPlaylist (title TEXT, absolutepath TEXT, bpm TEXT)"));
    ASSERT_TRUE(raw.exec("INSERT INTO tblPlaylist VALUES ('O''Neil', '/m/a.mp3', '128'), ('B', '/m/b.mp3', NULL)"));
    std::unique_ptr<TrackList> two(model->GetPlaylistTracks());
    ASSERT_EQ(two->size(), 2);
    EXPECT_EQ(two->at(0)->columns[Title], "O'Neil");
    // A NULL in the database reads as an empty text.
    EXPECT_EQ(two->at(1)->columns[Bpm], "");
    EXPECT_EQ(two->at(1)->columns[Genre], ""); // a column the table lacks
}
