/*
 * Pins the fixed tables of the track library and the rules for file names. The table tests read
 * entries by position, so an entry inserted or moved shows up as a mismatch. The format tests
 * cover which suffixes count as tracks or playlists and how playlist paths are built, using a
 * temporary home wherever a path depends on the user's folder.
 */
#include <gtest/gtest.h>

#include "app/formats.h"
#include "app/nametables.h"
#include "testkit/testkit.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <vector>

using namespace dj::dbase;

TEST(StoreNameTables, FreshLibraryShowsElevenColumnsInDefaultOrder)
{
    ASSERT_EQ(columnNames.size(), 28);
    ASSERT_EQ(defaultcolumnsview.size(), 28);
    // One fewer than the names: the last column has a name but no entry in the type table.
    ASSERT_EQ(columnTypes.size(), 27);

    std::vector<std::pair<int, QString>> shown;
    for (int c = 0; c < kTrackColumnCount; ++c) {
        // For a visible column, the first number of its order entry is its place on screen. A
        // hidden column must have 0 as its second number.
        if (defaultcolumnsview[c])
            shown.emplace_back(defaultColumnOrder[c].first, columnNames[c]);
        else
            EXPECT_EQ(defaultColumnOrder[c].second, 0) << columnNames[c].toStdString();
    }
    // Pairs sort by their first member, so the names come out in screen order and not in column
    // order.
    std::sort(shown.begin(), shown.end());
    QStringList names;
    for (const auto& s : shown)
        names << s.second;
    EXPECT_EQ(names, QStringList({"Title", "Artist", "Bpm", "Length", "Album", "Key", "Genre",
                                  "Match", "Coverimage", "Comment", "First Seen"}));
    EXPECT_EQ(columnNames[FileDate], "File date");
    EXPECT_EQ(columnNames[AlbumArtist], "Album Artist");
    EXPECT_EQ(columnNames[Tracknumber], "Tracknumber");
}

TEST(StoreNameTables, EachColumnGetsTheTypeOfItsOwnTableColumn)
{
    struct Case { int column; const char* type; };
    const Case cases[] = {
        {Title, "CHARACTER VARYING(255)"}, {Bpm, "DECIMAL(5,1)"}, {Length, "DATETIME"},
        {Genre, "CHARACTER VARYING(100)"}, {Key, "INTEGER"}, {Comment, "CHARACTER VARYING(100)"},
        {Drive, "CHARACTER VARYING(16)"}, {FileType, "CHARACTER VARYING(16)"},
        {Rating, "INTEGER"}, {FileDate, "DATETIME"}, {Year, "INTEGER"}, {FirstSeen, "DATETIME"},
        {Id, ""}, {Match, ""}, {28, ""}, {-1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(columnTypeOf(c.column), QString::fromLatin1(c.type)) << c.column;
}

TEST(StoreNameTables, HistoryLanguagesAndNumbers)
{
    EXPECT_EQ(historyPeriodOf("Last 7 days"), 1);
    // The match is case-sensitive, and an unknown period gives -1.
    EXPECT_EQ(historyPeriodOf("last 7 days"), -1);
    EXPECT_EQ(historyPeriodOf("Older"), 3);
    EXPECT_EQ(searchOptionsKeyNames.size(), 11);
    EXPECT_EQ(searchOptionsKeyNames[10], "SEARCHBY&KEY");
    EXPECT_STREQ(dj::LangList[2].code, "nl");
    EXPECT_STREQ(dj::LangList[3].code, "en");
    // The literal is split because a hex escape takes in every hex digit that follows, and the a
    // of ais is one.
    EXPECT_EQ(dj::LangList[4].displayName(), QString::fromUtf8("Fran\xc3\xa7" "ais"));
    // QString counts UTF-16 units, so this is the length of the decoded name and not its number of
    // bytes.
    EXPECT_EQ(dj::LangList[8].displayName().size(), 3);
    EXPECT_EQ(dj::pitch_range[9], 100);
    EXPECT_EQ(dj::audio::g_bitrates[14], 320);
    EXPECT_EQ(dj::prelisten_time[2], 10);
    EXPECT_EQ(dj::resolutions_names[0], "16Bits (default)");
}

TEST(StoreFormats, SuffixRules)
{
    struct Case { const char* path; bool track; };
    // Only the last suffix of the file name counts, in either case. A folder called music.mp3 does
    // not make the file inside it a track.
    const Case tracks[] = {
        {"SONG.MP3", true}, {"/music/a.b.mp3", true}, {"x.aifc", true}, {"song", false},
        {"song.flac", false}, {"/music.mp3/readme", false},
    };
    for (const Case& c : tracks)
        EXPECT_EQ(isTrack(c.path), c.track) << c.path;

    EXPECT_TRUE(isSuppordetExtension("aifc"));
    // Unlike isTrack(), this function compares the text as given: lower case and without the dot.
    EXPECT_FALSE(isSuppordetExtension("AIFC"));
    EXPECT_FALSE(isSuppordetExtension(".mp3"));
    EXPECT_EQ(getTrackStringList().size(), 9);

    struct Fmt { const char* name; int format; };
    // Both m3u spellings give 0, and 3 stands for anything unknown. Case matters here, so mix.M3U
    // is unknown although SONG.MP3 is a track.
    const Fmt formats[] = {
        {"mix.m3u", 0}, {"mix.m3u8", 0}, {"a.pls", 1}, {"set.xspf", 2}, {"mix.M3U", 3}, {"mix.txt", 3},
    };
    for (const Fmt& f : formats)
        EXPECT_EQ(getFormat(QFileInfo(f.name)), f.format) << f.name;
    EXPECT_EQ(getFormatStringList(), QStringList({"m3u", "pls", "xspf"}));
}

TEST(StoreFormats, PlaylistPathsStayInTheirFolder)
{
    kt::TempHome home;
    const QString folder = home.path() + "/Documents/KELVRA 18/Playlist/";
    EXPECT_EQ(createPlaylistPath("Friday", 0), folder + "Friday.m3u");
    EXPECT_EQ(createPlaylistPath("Friday", 2), folder + "Friday.xspf");
    // A format number without an entry leaves the name without a suffix.
    EXPECT_EQ(createPlaylistPath("Friday", 7), folder + "Friday");
    // Names that try to climb out of the folder or add a level to it, plus an empty one.
    for (const char* name : {"../../evil", "a/b", "..", "x\\..\\y", ""}) {
        const QString path = createPlaylistPath(name, 1);
        EXPECT_TRUE(path.startsWith(folder)) << name;
        // With no slash after the folder part, the file sits directly in the playlist folder.
        EXPECT_FALSE(path.mid(folder.size()).contains('/')) << name;
        EXPECT_NE(QFileInfo(path).fileName(), "..");
    }
}

TEST(StoreFormats, NewPlaylistTakesTheFirstFreeNumber)
{
    kt::TempHome home;
    // The folder does not exist yet, which counts as having no numbers taken.
    EXPECT_EQ(newPlaylistFilePath("pls").filePath(), home.path() + "/Playlists/Playlist_1.pls");
    QDir(home.path()).mkpath("Playlists");
    for (const char* name : {"Playlist_1.m3u", "Playlist_2.m3u"}) {
        QFile f(home.path() + "/Playlists/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Numbers are counted for each suffix: 1 and 2 are taken for m3u, so it gets 3, while pls
    // still starts at 1.
    EXPECT_EQ(newPlaylistFilePath("m3u").fileName(), "Playlist_3.m3u");
    EXPECT_EQ(newPlaylistFilePath("pls").fileName(), "Playlist_1.pls");
}
