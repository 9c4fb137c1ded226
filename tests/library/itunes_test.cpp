// The iTunes library import: the file's place, track entries and playlists as iTunes
// writes them and as other tools re-format them, damaged and hostile files, a second
// import, and an importer destroyed while it reads.

#include "playlist_support.h"

#include "app/FileUtils.h"
#include "dbase/workers/ITunesImporter.h"
#include "library_support.h"
#include "testkit/hostile_xml.h"
#include "testkit/testkit.h"

#include <QDir>
#include <QSignalSpy>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>

using namespace dj::dbase;

namespace {

// The number in the key and the "Track ID" inside the dict are independent. The first test writes
// key 100 around Track ID 7, and the import files that track under 7.
QByteArray entry(int number, const QByteArray& pairs)
{
    return "\t\t<key>" + QByteArray::number(number) + "</key>\n\t\t<dict>\n" + pairs + "\t\t</dict>\n";
}

// The value goes in unchanged, so the caller escapes it for XML. That lets a test pass character
// references through to the reader.
QByteArray pair(const char* key, const char* type, const QByteArray& value)
{
    return QByteArray("\t\t\t<key>") + key + "</key><" + type + ">" + value + "</" + type + ">\n";
}

// Here the key and the Track ID agree. The location is not percent-encoded either: callers encode
// a real path themselves, or pass raw backslashes on purpose.
QByteArray song(int id, const char* name, const QByteArray& location)
{
    return entry(id, pair("Track ID", "integer", QByteArray::number(id)) + pair("Name", "string", name)
                         + pair("Location", "string", location));
}

// What `extra` holds stands between the name and the items, so the reader has to pass over true,
// false and data values before it reaches the items. Ids may repeat or name no track.
QByteArray playlist(const char* name, const QList<int>& ids, const QByteArray& extra = QByteArray())
{
    QByteArray items;
    for (int id : ids)
        items += "\t\t\t\t<dict>\n\t\t\t\t\t<key>Track ID</key><integer>" + QByteArray::number(id)
                 + "</integer>\n\t\t\t\t</dict>\n";
    // The name is made a QByteArray because a string literal and a char pointer cannot be added.
    return "\t\t<dict>\n\t\t\t<key>Name</key><string>" + QByteArray(name) + "</string>\n" + extra
           + "\t\t\t<key>Playlist Items</key>\n\t\t\t<array>\n" + items + "\t\t\t</array>\n\t\t</dict>\n";
}

// Other tests cut and patch this text by searching it: for "<key>Music Folder</key>", for
// "<key>Playlist Items" and for the closing dict and plist with one line break between them.
// QByteArray::replace does nothing when its text is not found, so a change of layout here could
// quietly turn a damaged file into a good one.
QByteArray library(const QByteArray& tracks, const QByteArray& playlists)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n\t<key>Major Version</key><integer>1</integer>\n"
           "\t<key>Application Version</key><string>12.9</string>\n\t<key>Tracks</key>\n\t<dict>\n"
           + tracks + "\t</dict>\n\t<key>Playlists</key>\n\t<array>\n" + playlists
           + "\t</array>\n\t<key>Music Folder</key><string>file:///Users/a/Music/</string>\n</dict>\n</plist>\n";
}

// Each test gets a fixture of its own, and so a home of its own. A test writes the library file,
// then lets run() take an importer from its start to its one end signal.
class Itunes : public ::testing::Test {
protected:
    // This name is preferred when "iTunes Library.xml" stands beside it, as the test of the file's
    // place shows.
    QString file() const { return FileUtils::getMusicDir() + "/iTunes/iTunes Music Library.xml"; }
    void write(const QByteArray& bytes) { lt::writeBytes(file(), bytes); }

    // Runs one import to its end; true when it succeeded.
    bool run(ITunesImporter& importer)
    {
        // Both spies are connected before the start, so an import that ends at once is still
        // counted.
        QSignalSpy ok(&importer, &ITunesImporter::importSucceeded);
        QSignalSpy failed(&importer, &ITunesImporter::importFailed);
        importer.startImporting();
        importer.startImporting(); // a second start while one runs changes nothing
        // Either outcome ends the wait, so a failed import returns at once instead of using up the
        // 30 s.
        EXPECT_TRUE(kt::waitFor([&] { return ok.size() + failed.size() > 0; }, 30000));
        // End signals still queued are delivered before the count. If the second start had begun a
        // second import that has also ended, the sum would be 2 and not 1.
        QCoreApplication::processEvents();
        EXPECT_EQ(ok.size() + failed.size(), 1);
        EXPECT_FALSE(importer.importing());
        // A timeout returns false as well, after the expectation above has already failed.
        return ok.size() == 1;
    }

    kt::TempHome home;
};

} // namespace

// One file mixes entries that must come in with entries that must be dropped, so it also shows
// that a dropped entry does not disturb its neighbours.
TEST_F(Itunes, TracksAndPlaylistsAsITunesWritesThem)
{
    const QString music = FileUtils::getMusicDir();
    const QString real = lt::makeFile(music + "/Real Song.mp3");
    // A name with a backslash, legal here: its location escapes it as "%5C".
    const QString backslash = lt::makeFile(music + "/live\\take 2.mp3");
    // The FIFO and the folder both carry a music suffix, so the suffix cannot rule them out.
    // Opening a FIFO to read waits for a writer, so an importer that opened it would hang.
    lt::makeFifo(music + "/pipe.mp3");
    QDir().mkpath(music + "/folder.mp3");
    // The first entry has one of each value the importer turns into a column, and the entries
    // after it differ in one respect each. toPercentEncoding is told to leave "/" alone, so a real
    // path keeps its separators while its spaces become "%20".
    const QByteArray tracks =
        entry(100, pair("Track ID", "integer", "7") + pair("Name", "string", "Caf&#233; %2F One")
                       + pair("Artist", "string", "Art &amp; Co") + pair("Album", "string", "LP")
                       + pair("Genre", "string", "House") + pair("Year", "integer", "1999")
                       + pair("BPM", "integer", "128") + pair("Play Count", "integer", "3")
                       + pair("Rating", "integer", "80") + pair("Total Time", "integer", "245999")
                       + pair("Size", "integer", "9000") + pair("Bit Rate", "integer", "320")
                       + pair("Comments", "string", "fine") + pair("name", "string", "lower-case key is another key")
                       + pair("Date Added", "date", "2014-03-05T09:07:03Z")
                       + pair("Play Date", "integer", "3477000000")
                       + pair("Location", "string", "file://localhost" + QUrl::toPercentEncoding(real, "/")))
        + entry(8, pair("Name", "string", "No id, upper-case suffix") + pair("Rating", "integer", "100")
                       + pair("Location", "string", "file://localhost/Users/a/My%20Music/100%25%20Pure.MP3"))
        + song(9, "no host part", "file:///Users/a/x.aiff") + song(10, "protected", "file:///Users/a/x.m4p")
        + song(11, "no suffix", "file:///Users/a/noext") + entry(12, pair("Track ID", "integer", "12"))
        + song(13, "a FIFO", "file://localhost" + QUrl::toPercentEncoding(music + "/pipe.mp3", "/"))
        + song(14, "a folder", "file://localhost" + QUrl::toPercentEncoding(music + "/folder.mp3", "/"))
        + song(15, "first of two", "file:///a/dup1.mp3") + song(15, "second of two", "file:///a/dup2.mp3")
        + song(16, "escaped backslash", "file://localhost" + QUrl::toPercentEncoding(backslash, "/"))
        + song(17, "raw backslashes", "file://localhost/C:\\Music\\raw.mp3");
    // Five playlists give four names: the second "Set" replaces the first, with its repeated 9 and
    // its unknown 404, and the one without a Name is held under the empty string.
    const QByteArray lists = playlist("Library", {7, 9}, "\t\t\t<key>Master</key><true/>\n\t\t\t<key>Visible</key><false/>\n")
                             + playlist("Set", {9, 9, 7, 404}) + playlist("Set", {15})
                             + "\t\t<dict>\n\t\t\t<key>Playlist Items</key>\n\t\t\t<array>\n\t\t\t</array>\n\t\t</dict>\n"
                             + playlist("Smart", {7}, "\t\t\t<key>Smart Criteria</key><data>AQEA</data>\n");
    write(library(tracks, lists));
    ITunesImporter importer;
    ASSERT_TRUE(run(importer));

    const QHash<int, TrackPtr>& t = importer.tracks();
    // The six are 7, -1, 9, 15, 16 and 17; id 15 stands in the file twice and counts once.
    EXPECT_EQ(t.keys().size(), 6);
    ASSERT_TRUE(t.contains(7));
    const TrackPtr one = t.value(7);
    // The title is decoded twice over: the XML reader resolves the character reference, and "%2F"
    // then becomes a slash.
    EXPECT_EQ(one->columns[Title], QString::fromUtf8("Caf\u00e9 / One"));
    EXPECT_EQ(one->columns[Artist], "Art & Co");
    EXPECT_EQ(one->columns[Album], "LP");
    EXPECT_EQ(one->columns[Genre], "House");
    EXPECT_EQ(one->columns[Year], "1999");
    EXPECT_EQ(one->columns[Bpm], "128");
    EXPECT_EQ(one->columns[PlayCount], "3");
    EXPECT_EQ(one->columns[Rating], "4") << "iTunes' 0 to 100 is 0 to 5 stars";
    // 245999 milliseconds are cut to whole seconds; rounding would give 246.
    EXPECT_EQ(one->columns[Length], "245");
    EXPECT_EQ(one->columns[FileSize], "9000");
    EXPECT_EQ(one->columns[Bitrate], "320");
    EXPECT_EQ(one->columns[Comment], "fine");
    EXPECT_EQ(one->columns[AbsolutePath], real);
    EXPECT_EQ(one->columns[FileType], "mp3");
    EXPECT_EQ(one->columns[FileName], "Real Song.mp3");
    EXPECT_EQ(one->columns[FilePath], music);
    EXPECT_EQ(one->columns[FileDate], QFileInfo(real).lastModified().toString(Qt::TextDate));
    // The "Z" in the file means UTC. The column shows that moment in local time, while the sort
    // key counts milliseconds since the epoch and so is the same in every time zone.
    const QDateTime added(QDate(2014, 3, 5), QTime(9, 7, 3), Qt::UTC);
    EXPECT_EQ(one->columns[FirstSeen], added.toLocalTime().toString(Qt::TextDate));
    EXPECT_EQ(one->sortKeys[FirstSeen], added.toMSecsSinceEpoch());
    // The column's text is parsed back and must be the very moment the sort key holds. Otherwise
    // only the year is fixed, which keeps the test independent of the machine's time zone.
    const QDateTime played = QDateTime::fromString(one->columns[LastPlayed], Qt::TextDate);
    EXPECT_TRUE(played.isValid()) << one->columns[LastPlayed].toStdString();
    EXPECT_EQ(played.date().year(), 2014);
    EXPECT_EQ(one->sortKeys[LastPlayed], played.toMSecsSinceEpoch());

    // An entry without a Track ID is filed under -1; its dict key, 8, is not used in its place.
    ASSERT_TRUE(t.contains(-1));
    EXPECT_EQ(t.value(-1)->columns[AbsolutePath], "/Users/a/My Music/100% Pure.MP3") << "decoded once";
    EXPECT_EQ(t.value(-1)->columns[FileType], "mp3");
    EXPECT_EQ(t.value(-1)->columns[Rating], "5");
    EXPECT_TRUE(t.value(-1)->columns[FileDate].isEmpty()) << "a missing file is listed without a date";
    EXPECT_EQ(t.value(-1)->columns[Artist], "unknown artist");
    EXPECT_EQ(t.value(9)->columns[AbsolutePath], "/Users/a/x.aiff");
    EXPECT_EQ(t.value(15)->columns[Title], "second of two");
    ASSERT_TRUE(t.contains(16));
    // An escaped backslash stays part of the file name, while a raw one (track 17) becomes a
    // slash. Once the location is decoded the two look the same, so the raw ones have to be
    // converted first.
    EXPECT_EQ(t.value(16)->columns[AbsolutePath].toStdString(), backslash.toStdString());
    EXPECT_EQ(t.value(16)->columns[FileName].toStdString(), "live\\take 2.mp3");
    EXPECT_EQ(t.value(16)->columns[FilePath].toStdString(), music.toStdString());
    EXPECT_FALSE(t.value(16)->columns[FileDate].isEmpty()) << "the file is found";
    EXPECT_EQ(t.value(17)->columns[AbsolutePath].toStdString(), "/C:/Music/raw.mp3") << "a raw backslash is a separator";
    // 10 has the suffix m4p, 11 has no suffix, 12 has no location, 13 is a FIFO and 14 a folder.
    // That a file does not exist is no reason to drop it: 9 is kept.
    for (int dropped : {10, 11, 12, 13, 14})
        EXPECT_FALSE(t.contains(dropped)) << dropped;

    // The names keep the file's order, and a repeated name appears once.
    EXPECT_EQ(importer.playlistNames(), QStringList({"Library", "Set", "", "Smart"}));
    EXPECT_EQ(importer.playlists().value("Library")->trackIds, QVector<int>({7, 9}));
    EXPECT_EQ(importer.playlists().value("Set")->trackIds, QVector<int>({15})) << "the later playlist of a name stands";
    EXPECT_TRUE(importer.playlists().value("")->trackIds.isEmpty());
    EXPECT_EQ(importer.playlists().value("Smart")->trackIds, QVector<int>({7}));
    // The ids are resolved to tracks in the playlist's own order, here 7 and then 9.
    EXPECT_EQ(importer.playlistTracks("Library"), TrackList({one, t.value(9)}));
}

// The helpers put a key and its value on one line. Here line breaks, indentation and a comment
// stand between them, so a reader that takes the very next node as the value would fail.
TEST_F(Itunes, ReformattedFilesAreReadTheSame)
{
    // Key and value on lines of their own, indented, with comments between them.
    const QByteArray tracks = "\t\t<key>1</key>\n\t\t<dict>\n\t\t\t<key>Track ID</key>\n\t\t\t<integer>1</integer>\n"
                              "\t\t\t<key>Name</key>\n\t\t\t<!-- a note -->\n\t\t\t<string>Split</string>\n"
                              "\t\t\t<key>Location</key>\n\t\t\t<string>file:///m/split.mp3</string>\n\t\t</dict>\n"
                              + song(2, "After", "file:///m/after.mp3");
    // Both tracks exist, so the second item is passed over for the order of its keys and not for
    // an unknown id.
    const QByteArray lists = "\t\t<dict>\n\t\t\t<key>Name</key>\n\t\t\t<string>Two lines</string>\n"
                             "\t\t\t<key>Playlist Items</key>\n\t\t\t<array>\n\t\t\t\t<dict>\n\t\t\t\t\t<key>Track ID</key>\n"
                             "\t\t\t\t\t<integer>2</integer>\n\t\t\t\t</dict>\n\t\t\t\t<dict><key>Other</key><integer>5</integer>"
                             "<key>Track ID</key><integer>1</integer></dict>\n\t\t\t</array>\n\t\t</dict>\n";
    write(library(tracks, lists));
    ITunesImporter importer;
    ASSERT_TRUE(run(importer));
    // This is an assertion because value() returns an empty pointer for an id that is not there,
    // and the next lines dereference it.
    ASSERT_EQ(importer.tracks().size(), 2);
    EXPECT_EQ(importer.tracks().value(1)->columns[Title], "Split");
    EXPECT_EQ(importer.tracks().value(2)->columns[Title], "After");
    EXPECT_EQ(importer.playlists().value("Two lines")->trackIds, QVector<int>({2}))
        << "an item whose first key is not Track ID adds no id";
}

// Odd structure alone is no failure: each of these files ends in success without an error, even
// the empty one.
TEST_F(Itunes, EveryKeyIsReadWhereverItStands)
{
    const QByteArray one = song(1, "One", "file:///m/1.mp3");
    const QByteArray listOne = playlist("P", {1});
    // `ids` is compared directly with the keys of a QHash, whose order is undefined, so a case can
    // expect one id at most. `names` is compared in the file's order.
    struct Case {
        const char* what;
        QByteArray text;
        QStringList names;
        QList<int> ids;
    } cases[] = {
        {"an empty file", "", {}, {}},
        {"a document that is no property list", "<html><body>hello</body></html>", {}, {}},
        {"keys under another root", "<library><key>Tracks</key><dict>" + one + "</dict><key>Playlists</key><array>" + listOne +
                                        "</array></library>", {"P"}, {1}},
        {"a Playlists key inside another value", library(one, "") .replace("<key>Music Folder</key>",
                                                          "<key>Folders</key><dict><key>Playlists</key><array>" + listOne +
                                                          "</array></dict><key>Music Folder</key>"), {"P"}, {1}},
        // The items end at the first element that is no dict, and so does the playlist; the
        // dict after it is taken for a playlist of its own (without a name or items).
        {"an item that is no dict", library(one, "<dict><key>Name</key><string>Q</string><key>Playlist Items</key><array>"
                                                 "<dict><key>Track ID</key><integer>1</integer></dict><string>x</string>"
                                                 "<dict><key>Track ID</key><integer>2</integer></dict></array></dict>"),
         {"Q", ""}, {1}},
        // A value holding elements ends the reading there: what came before it stands, and
        // the playlist in hand goes with what it held.
        {"a value holding elements", library(one, listOne + "<dict><key>Name</key><string>R</string><key>Folder</key>"
                                                            "<dict><key>x</key><string>y</string></dict>"
                                                            "<key>Playlist Items</key><array></array></dict>" + listOne),
         {"P", "R"}, {1}},
    };
    // A new importer is made for each case, because the collections of one importer add up over
    // its imports.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(c.text);
        ITunesImporter importer;
        QSignalSpy errors(&importer, &ITunesImporter::importError);
        EXPECT_TRUE(run(importer));
        EXPECT_TRUE(errors.isEmpty());
        EXPECT_EQ(importer.playlistNames(), c.names);
        EXPECT_EQ(importer.tracks().keys(), c.ids);
        if (QByteArray(c.what) == "an item that is no dict")
            EXPECT_EQ(importer.playlists().value("Q")->trackIds, QVector<int>({1}));
    }
    // A plain location (not a file URL) is decoded too.
    write(library(song(3, "Plain", "/m/a%20b.mp3"), ""));
    ITunesImporter importer;
    ASSERT_TRUE(run(importer));
    ASSERT_TRUE(importer.tracks().contains(3));
    EXPECT_EQ(importer.tracks().value(3)->columns[AbsolutePath], "/m/a b.mp3");
}

// Every case must end in importFailed with exactly one importError, and what was read before the
// damage must still be there.
TEST_F(Itunes, DamagedFilesFailAndKeepWhatTheyHeld)
{
    const QByteArray good = library(song(1, "Kept", "file:///m/kept.mp3"), playlist("Kept", {1}));
    QByteArray deep = "<plist><dict><key>Extra</key>";
    for (int i = 0; i < 70; ++i)
        deep += "<array>";
    // A case that leaves out `names` and `ids` expects nothing to be kept. Cut before "Playlist
    // Items", the file has already given track 1 and the playlist's name, so both stand. Cut 8
    // characters into the Location key, at "<key>Loc", the track's dict never ends and the track
    // is not kept.
    struct Case {
        const char* what;
        std::function<void(const QString&)> make;
        QStringList names = {}; // what the file held before its damage
        QList<int> ids = {};
    } cases[] = {
        {"missing", [](const QString& f) { QFile::remove(f); }},
        {"truncated inside the playlists", [&](const QString& f) { lt::writeBytes(f, good.left(good.indexOf("<key>Playlist Items"))); },
         {"Kept"}, {1}},
        {"truncated inside a track", [&](const QString& f) { lt::writeBytes(f, good.left(good.indexOf("<key>Location") + 8)); }},
        {"not well-formed", [&](const QString& f) { lt::writeBytes(f, QByteArray(good).replace("</dict>\n</plist>", "</plist>")); },
         {"Kept"}, {1}},
        {"entity declarations", [](const QString& f) {
             // The declared entity is never used; declaring it is enough for the refusal. The
             // DOCTYPE that library() writes declares none and is accepted.
             lt::writeBytes(f, "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaa\">]><plist><dict>"
                               "<key>Tracks</key><dict></dict></dict></plist>");
         }},
        {"deep nesting", [&](const QString& f) { lt::writeBytes(f, deep); }},
        {"too large", [](const QString& f) {
             QFile file(f);
             file.open(QIODevice::WriteOnly);
             file.write("<plist><dict><key>Tracks</key><dict>");
             // Growing the file by resize spares the test from building 513 MB of text. The file
             // is closed when the lambda returns, before the import starts.
             file.resize(513LL * 1024 * 1024);
         }},
        {"garbage after the document", [&](const QString& f) { lt::writeBytes(f, good + "<plist>"); }, {"Kept"}, {1}},
        {"a folder in the file's place", [](const QString& f) {
             QFile::remove(f);
             QDir().mkpath(f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This removes only a folder standing in the file's place. On a regular file it does
        // nothing, which is why the "missing" case removes the file itself.
        QDir(file()).removeRecursively();
        c.make(file());
        ITunesImporter importer;
        QSignalSpy errors(&importer, &ITunesImporter::importError);
        EXPECT_FALSE(run(importer));
        // Asserted, since the next line reads the first recorded signal. Its text is empty for
        // every kind of damage.
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0][0].toString().isEmpty());
        // What the file held before its damage is there, the playlist in hand included.
        EXPECT_EQ(importer.playlistNames(), c.names);
        EXPECT_EQ(importer.tracks().keys(), c.ids);
    }
}

// Unlike the damaged files, these all go through one importer that already holds a track, so the
// test also shows that a refusal leaves earlier results alone.
TEST_F(Itunes, HostileLibraryFilesAreRefused)
{
    const QByteArray good = library(song(1, "Kept", "file:///m/kept.mp3"), playlist("Kept", {1}));
    ITunesImporter importer;
    write(good);
    ASSERT_TRUE(run(importer));
    for (const kt::HostileXml& h : kt::hostileDocuments(good, "plist", "dict")) {
        SCOPED_TRACE(h.name);
        write(h.text);
        // 50 MB of blanks in an empty property list are within a library file's size.
        EXPECT_EQ(run(importer), QByteArray(h.name) == "50 MB");
        // This holds for the accepted 50 MB document too: its property list is empty, so it adds
        // no track.
        EXPECT_EQ(importer.tracks().keys(), QList<int>({1})) << "nothing comes of a refused document";
    }
}

TEST_F(Itunes, TheFileIsFoundWhereITunesKeepsItAndASecondImportAddsToTheFirst)
{
    const QString folder = FileUtils::getMusicDir() + "/iTunes";
    // Only this name exists at first, so it is the one found. The preferred name is written later,
    // and the path then changes without the first file being removed.
    lt::writeBytes(folder + "/iTunes Library.xml", library(song(2, "Second", "file:///m/2.mp3"), ""));
    EXPECT_EQ(ITunesImporter::libraryFilePath(), folder + "/iTunes Library.xml");
    ITunesImporter importer;
    ASSERT_TRUE(run(importer));
    EXPECT_EQ(importer.tracks().keys(), QList<int>({2}));

    write(library(song(1, "First", "file:///m/1.mp3"), playlist("P", {1})));
    EXPECT_EQ(ITunesImporter::libraryFilePath(), file());
    ASSERT_TRUE(run(importer));
    QList<int> ids = importer.tracks().keys();
    // QHash gives its keys in no defined order, so they are sorted before the comparison.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, QList<int>({1, 2})) << "the collections are never cleared";
    EXPECT_EQ(importer.playlistNames(), QStringList({"P"}));
}

// The importer goes out of scope in the middle of its work; its destructor must end the reading
// without either end signal arriving.
TEST_F(Itunes, AnImporterDestroyedWhileReadingStopsItsReader)
{
    // 40000 tracks are meant to keep the reader busy well beyond the 20 ms the test waits before
    // it destroys the importer.
    QByteArray tracks;
    for (int i = 1; i <= 40000; ++i)
        tracks += song(i, "Song", "file:///m/" + QByteArray::number(i) + ".mp3");
    write(library(tracks, ""));
    // Declared outside the inner scope because the lambdas write to it by reference, and it must
    // outlive the importer that calls them.
    bool ended = false;
    {
        ITunesImporter importer;
        QObject::connect(&importer, &ITunesImporter::importSucceeded, [&] { ended = true; });
        QObject::connect(&importer, &ITunesImporter::importFailed, [&] { ended = true; });
        importer.startImporting();
        // Sleeping instead of running the event loop gives the reader time to start, while nothing
        // queued for this thread is delivered yet.
        QThread::msleep(20);
    }
    // Anything the importer left in the queue would be delivered here, after its destruction, and
    // would set `ended`.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ended);
}
