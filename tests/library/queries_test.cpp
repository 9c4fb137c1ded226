// Text search with each search key, and the history, recently added, top, genre and
// artist selections over the in-memory library.

#include "library_support.h"

#include <gtest/gtest.h>

using namespace dj::dbase;

namespace {

struct Row {
    const char* title;
    const char* artist;
    const char* file;
    const char* album;
    const char* genre;
    const char* year;
    const char* bpm;
    const char* comment;
    const char* albumArtist;
    const char* number;
    const char* key;
};

// The same word sits in different columns of different rows: "Deep" is in a title, an album and a
// genre, and "Alpha" is an artist in one row and part of a title in another. A search that looked
// in the wrong column would therefore return the wrong track. The empty columns of the last row
// must not match by accident.
const Row kRows[] = {
    {"Deep Night", "Alpha", "deep_night.mp3", "Nocturnes", "Deep House", "1997", "128.4", "warm up", "Various", "7", "0"},
    {"Morning", "Beta Band", "sunrise.mp3", "Day", "Techno", "2019", "129", "peak", "Beta", "12", "15"},
    {"Alpha Wave", "Gamma", "wave.mp3", "Deep Sea", "Ambient", "1989", "", "", "", "", ""},
};

TrackPtr makeRow(const Row& r)
{
    TrackPtr t(new Track(false));
    t->columns[Title] = r.title;
    t->columns[Artist] = r.artist;
    t->columns[AbsolutePath] = QStringLiteral("/music/") + r.file;
    t->columns[Album] = r.album;
    t->columns[Genre] = r.genre;
    t->columns[Year] = r.year;
    t->columns[Bpm] = r.bpm;
    t->columns[Comment] = r.comment;
    t->columns[AlbumArtist] = r.albumArtist;
    t->columns[Tracknumber] = r.number;
    t->columns[Key] = r.key;
    // The fraction is there to show where a total is truncated, since every track counts as 100.
    t->columns[Length] = "100.7";
    return t;
}

QStringList titles(const TrackList& list)
{
    QStringList out;
    for (const TrackPtr& t : list)
        out << t->columns[Title];
    // Sorted so that the comparisons do not depend on the order in which the library returns its
    // tracks.
    out.sort();
    return out;
}

class LibraryQueries : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tracks go into the in-memory table by path, and the library is not started, so these
        // tests need no database file.
        for (const Row& r : kRows) {
            TrackPtr t = makeRow(r);
            lib.db()->m_allTracksInsert(t->columns[AbsolutePath], t);
        }
    }
    lt::Library lib;
};

} // namespace

TEST_F(LibraryQueries, TextSearchByEachKey)
{
    struct Case {
        int mask;
        const char* text;
        QStringList expected;
    };
    // Each bit of the mask selects one column, and the rules differ. Year matches from its start:
    // "19" finds 1997 and 1989 but not 2019. Bpm compares whole numbers, so "128.9" finds 128.4,
    // and "fast" does not match an empty bpm. The track number is compared as a number, so "07"
    // finds 7. Key names have two blanks before the mode, so "A Maj" with one finds nothing. A
    // mask of 0 searches no column.
    const Case cases[] = {
        {0x001, "deep", {"Deep Night"}},
        {0x002, "alpha", {"Deep Night"}},
        {0x003, "ALPHA", {"Alpha Wave", "Deep Night"}},
        {0x004, "SUNRISE", {"Morning"}},
        {0x004, ".mp3", {"Alpha Wave", "Deep Night", "Morning"}},
        {0x008, "deep", {"Alpha Wave"}},
        {0x010, "house", {"Deep Night"}},
        {0x020, "19", {"Alpha Wave", "Deep Night"}},
        {0x020, "199", {"Deep Night"}},
        {0x020, "97", {}},
        {0x040, "128", {"Deep Night"}},
        {0x040, "128.9", {"Deep Night"}},
        {0x040, "fast", {}},
        {0x080, "PEAK", {"Morning"}},
        {0x100, "various", {"Deep Night"}},
        {0x200, "07", {"Deep Night"}},
        {0x400, "a  maj", {"Deep Night"}},
        {0x400, "A Maj", {}},
        {0x400, "min", {"Morning"}},
        {0x7FF, "zzz", {}},
        {0, "deep", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("mask %1 text %2").arg(c.mask, 0, 16).arg(c.text).toStdString());
        TrackList result;
        lib.db()->SearchTrack(result, c.text, c.mask);
        EXPECT_EQ(titles(result), c.expected);
    }
}

TEST_F(LibraryQueries, SearchListsEachTrackOnceAndTruncatesEachAddition)
{
    TrackList result;
    // "Alpha Wave" matches on title and "Deep Night" on artist; every track matches a
    // file name ending in .mp3, yet none is listed twice.
    const int total = lib.db()->SearchTrack(result, "a", 0x007);
    EXPECT_EQ(result.size(), 3);
    // Each length is cut before it is added, 3 times 100; cutting the sum of 302.1 would give 302.
    EXPECT_EQ(total, 300);
}

TEST_F(LibraryQueries, SelectionsByDateGenreArtistAndSongs)
{
    VPlaylistDatabase* db = lib.db();
    const QDateTime now = QDateTime::currentDateTime();
    // Noon without milliseconds, because the text form of a date used below holds whole seconds
    // only and must read back as exactly the same moment.
    const QDateTime base(now.date().addDays(-10), QTime(12, 0, 0));
    const QStringList paths = {"/music/deep_night.mp3", "/music/sunrise.mp3", "/music/wave.mp3"};
    for (int i = 0; i < 3; ++i) {
        TrackPtr t = db->m_allTracksValue(paths[i]);
        t->columns[FirstSeen] = base.addDays(i).toString(Qt::TextDate);
        // The third track gets no play date, so it must stay out of the played selection.
        if (i < 2)
            t->columns[LastPlayed] = base.addDays(i).toString(Qt::TextDate);
        // Called after the text columns change, so that the track's dates follow them.
        t->SetDates();
    }
    db->m_allTracksValue(paths[2])->isSample = true;

    TrackList played;
    int total = -1;
    // Both plays lie exactly on an end of the window and both count, so this selection includes
    // its limits, unlike the next one.
    EXPECT_EQ(db->m_allTracksSelectAccordingToDate(played, total, base, base.addDays(1), SEARCH_PLAYED, {}), 2);
    EXPECT_EQ(total, 200);

    // First seen: strictly inside the window, newest first.
    TrackList recent;
    EXPECT_EQ(db->m_allTracksSelectAccordingToDate(recent, total, base, base.addDays(5), SEARCH_FIRST_SEEN, {}), 2);
    ASSERT_EQ(recent.size(), 2);
    EXPECT_EQ(recent[0]->columns[Title], "Alpha Wave");
    EXPECT_EQ(recent[1]->columns[Title], "Morning");

    TrackList songs;
    db->m_allTracksSelectAccordingToDate(songs, total, {}, {}, SEARCH_SONGS, {});
    // The track marked as a sample is left out here, yet the date selection above and the genre
    // selection below do list it.
    EXPECT_EQ(titles(songs), QStringList({"Deep Night", "Morning"}));

    TrackList genre;
    // A genre matches on any part of its name, and all three contain an "e". An artist must match
    // as a whole, though in any case, so "beta" does not find "Beta Band".
    db->m_allTracksSelectAccordingToDate(genre, total, {}, {}, SEARCH_GENRE, "e");
    EXPECT_EQ(titles(genre), QStringList({"Alpha Wave", "Deep Night", "Morning"}));

    TrackList artist;
    db->m_allTracksSelectAccordingToDate(artist, total, {}, {}, SEARCH_ARTIST, "beta band");
    EXPECT_EQ(titles(artist), QStringList({"Morning"}));
    artist.clear();
    db->m_allTracksSelectAccordingToDate(artist, total, {}, {}, SEARCH_ARTIST, "beta");
    EXPECT_TRUE(artist.isEmpty());

    TrackList none;
    // A type outside the handled ones selects nothing and gives a total of 0.
    EXPECT_EQ(db->m_allTracksSelectAccordingToDate(none, total, {}, {}, static_cast<searchType>(6), {}), 0);
    EXPECT_EQ(total, 0);

    QSet<QString> genres{"Existing"};
    db->m_allTrackGetGenres(genres);
    // The genres are added to the set, so what it held before stays.
    EXPECT_EQ(genres, QSet<QString>({"Existing", "Deep House", "Techno", "Ambient"}));
    QStringList artists = db->GetArtists();
    artists.sort();
    EXPECT_EQ(artists, QStringList({"Alpha", "Beta Band", "Gamma"}));
}

// A statement run on a library connection gives the first column of its rows in order; a
// statement that does not run gives nothing.
TEST(LibraryStatement, QueryGivesTheFirstColumnOfEveryRow)
{
    lt::Library lib;
    lib.start();
    {
        // The rows go in through a separate connection, closed at the end of the block before the
        // library reads. They are inserted out of order so that the sorted answer comes from the
        // statement.
        lt::RawDb raw(lib.root() + "KELVRA.db");
        for (const char* p : {"/q/b.mp3", "/q/a.mp3", "/q/c.mp3"})
            raw.exec(QStringLiteral("INSERT INTO tracks (title, absolutepath) VALUES ('t', '%1')").arg(p));
    }
    QSqlDatabase* db = lib.db()->MainDatabasePtr();
    EXPECT_EQ(lib.db()->query("SELECT absolutepath, title FROM tracks ORDER BY absolutepath", db),
              QStringList({"/q/a.mp3", "/q/b.mp3", "/q/c.mp3"}));
    EXPECT_TRUE(lib.db()->query("SELECT nothing FROM nowhere", db).isEmpty());
    EXPECT_TRUE(lib.db()->query("SELECT 1", nullptr).isEmpty());
}
