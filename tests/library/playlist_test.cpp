// Playlist files: the bytes the writers produce, round trips through each format, the
// files other programs write, damaged and hostile files, and writes that fail.

#include "library_support.h"
#include "playlist_support.h"

#include "dbase/workers/M3UPlaylist.h"
#include "dbase/workers/PLSPlaylist.h"
#include "dbase/workers/XSPFPlaylist.h"
#include "testkit/testkit.h"

#include <QDir>
#include <QDomElement>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace dj::dbase;

namespace {

// Fixture for the playlist tests: a temporary home, a folder for lists in it and a helper that
// puts a file name into that folder. The helpers below write and read by suffix, so a test picks
// its format just by the name it hands to at().
class Playlists : public ::testing::Test {
protected:
    kt::TempHome home;
    // Built from home, and members are initialised in the order they are declared, so home must
    // stay above this line.
    QString dir = home.path() + "/lists";
    QString at(const QString& name) const { return dir + "/" + name; }
};

// The titles a written file carries: the text after the first comma of each "#EXTINF:",
// each "TitleN=" value, or each track's "title".
QStringList writtenTitles(const QString& file)
{
    QStringList out;
    const QString text = QString::fromUtf8(lt::readBytes(file));
    // XSPF titles come back through the XSPF reader, while the two line formats are scanned as raw
    // text. For those, the titles are thus checked without help from their own readers.
    if (file.endsWith(".xspf")) {
        for (const XSPFTrack& t : XSPFPlaylist(QFileInfo(file), false).trackList())
            out << t.title;
        return out;
    }
    for (const QString& line : text.split('\n')) {
        // section(',', 1) keeps everything after the first comma, so "#EXTINF:1,A, B" gives "A,
        // B". The "=" below works the same way: "Title3=C=see" gives "C=see".
        if (line.startsWith("#EXTINF:"))
            out << line.section(',', 1);
        else if (line.startsWith("Title"))
            out << line.section('=', 1);
    }
    return out;
}

// Writes the tracks with the writer that fits the suffix and returns whether the save succeeded.
// The suffix test is case-sensitive, and a name with none of the M3U or PLS endings goes to the
// XSPF writer, so a mistyped suffix does not fail here.
bool writeAs(const QString& path, const TrackList& tracks, QString* error = nullptr)
{
    const QFileInfo target(path);
    bool ok = false;
    // The writer lives only inside its branch, so its result and its error text are copied out
    // before it is destroyed.
    QString why;
    if (path.endsWith(".m3u") || path.endsWith(".m3u8")) {
        M3UPlaylist p(tracks);
        p.setName(path);
        // The second argument stays false so that the entries carry their paths; M3UWriterBytes
        // shows what true does to an M3U file.
        ok = p.save(target, false);
        why = p.errorString();
    } else if (path.endsWith(".pls")) {
        PLSPlaylist p(tracks);
        ok = p.save(target, false);
        why = p.errorString();
    } else {
        XSPFPlaylist p(tracks);
        p.setName(path);
        ok = p.savePlaylist(target, false);
        why = p.errorString();
    }
    if (error)
        *error = why;
    return ok;
}

// Reads a list as a caller would: playlistForFile picks the reader, and the pointer here owns it.
// An empty result alone does not tell an empty list from a failed read; the error text does, which
// is why the tests check both.
QStringList readPaths(const QString& path, QString* error = nullptr)
{
    std::unique_ptr<PlaylistFile> p(playlistForFile(QFileInfo(path)));
    const QStringList paths = p->GetTracksPaths();
    // Taken after GetTracksPaths, so a failure met while reading is seen too. The string is
    // overwritten on every call, so one variable can serve a write and then a read.
    if (error)
        *error = p->errorString();
    return paths;
}

} // namespace

TEST_F(Playlists, M3UWriterBytes)
{
    // Each row gives the whole file, byte for byte. A length is cut to its whole part, so 245.9
    // gives 245 and -3.5 gives -3, and text that is no number gives 0. A null record adds neither
    // of its two lines. A path with a line break is percent-encoded, so its second half cannot be
    // taken for an entry of its own.
    struct Case {
        const char* what;
        TrackList tracks;
        QByteArray bytes;
    } cases[] = {
        {"empty list", {}, "#EXTM3U\n"},
        {"one track", {lt::trackOf("/Music/a.mp3", "Intro", "245.73")}, "#EXTM3U\n#EXTINF:245,Intro\n/Music/a.mp3\n"},
        {"lengths truncate toward zero",
         {lt::trackOf("/a", "t", "245.9"), lt::trackOf("/b", "t", "0.4"), lt::trackOf("/c", "t", "-3.5"),
          lt::trackOf("/d", "t", "abc"), lt::trackOf("/e", "", "")},
         "#EXTM3U\n#EXTINF:245,t\n/a\n#EXTINF:0,t\n/b\n#EXTINF:-3,t\n/c\n#EXTINF:0,t\n/d\n#EXTINF:0,\n/e\n"},
        {"commas stay, a null record leaves nothing, UTF-8 bytes",
         {lt::trackOf("/x/caf\u00e9.mp3", "A, B, C", "1"), TrackPtr(), lt::trackOf("/y.mp3", "y", "2")},
         "#EXTM3U\n#EXTINF:1,A, B, C\n/x/caf\xC3\xA9.mp3\n#EXTINF:2,y\n/y.mp3\n"},
        {"a title cannot add a line, and ends at a NUL",
         {lt::trackOf("/a.mp3", "one\r\ntwo\n/etc/passwd\0x", "1")},
         QByteArray("#EXTM3U\n#EXTINF:1,one  two /etc/passwd\n/a.mp3\n")},
        {"a path that would break its line goes as its file URL",
         {lt::trackOf("/evil\n/etc/passwd", "x", "1"), lt::trackOf("/ok.mp3", "ok", "1")},
         "#EXTM3U\n#EXTINF:1,x\nfile:///evil%0A/etc/passwd\n#EXTINF:1,ok\n/ok.mp3\n"},
    };
    // A C string ends at its first zero byte, so the literal in the table cannot bring the NUL and
    // the "x" into the title; they are added here. The writer turns CR and LF into one blank each,
    // hence the two blanks in "one  two", and drops the text from the NUL on. The index counts
    // rows from 0, so a row put in above the title row must move it.
    cases[4].tracks[0]->columns[Title] = QString::fromUtf8("one\r\ntwo\n/etc/passwd") + QChar(0) + "x";
    for (const Case& c : cases) {
        // All rows write the same file, so a shorter list has to replace a longer one completely:
        // 58 bytes for the row with commas follow 85 for the row on lengths.
        const QString path = at("bytes.m3u");
        ASSERT_TRUE(writeAs(path, c.tracks)) << c.what;
        EXPECT_EQ(lt::readBytes(path), c.bytes) << c.what;
    }
    // With the flag set the path lines stay empty.
    M3UPlaylist p(TrackList{lt::trackOf("/a.mp3", "A", "1")});
    ASSERT_TRUE(p.save(QFileInfo(at("flag.m3u")), true));
    // The empty line is still written, so an entry keeps its two lines with the flag set.
    EXPECT_EQ(lt::readBytes(at("flag.m3u")), QByteArray("#EXTM3U\n#EXTINF:1,A\n\n"));
}

TEST_F(Playlists, PLSWriterBytes)
{
    // Even an empty list gets its header, a count of 0 and the version line.
    ASSERT_TRUE(writeAs(at("empty.pls"), {}));
    EXPECT_EQ(lt::readBytes(at("empty.pls")), QByteArray("[Playlist]\nNumberOfEntries=0\nVersion=2\n"));
    // Three entries for three rules: 245.9 is cut to 245, the length "x" becomes 0, and the "=" in
    // a title is written as it is, since only the first one on a line separates key from value.
    ASSERT_TRUE(writeAs(at("three.pls"), {lt::trackOf("/m/a.mp3", "A", "245.9"), lt::trackOf("/m/b.mp3", "B", "x"),
                                          lt::trackOf("/m/c.mp3", "C=see", "3")}));
    // Entries are numbered from 1, the count stands ahead of them and the version line closes the
    // file.
    EXPECT_EQ(lt::readBytes(at("three.pls")),
              QByteArray("[Playlist]\nNumberOfEntries=3\nFile1=/m/a.mp3\nTitle1=A\nLength1=245\nFile2=/m/b.mp3\n"
                         "Title2=B\nLength2=0\nFile3=/m/c.mp3\nTitle3=C=see\nLength3=3\nVersion=2\n"));
}

TEST_F(Playlists, EachFormatReadsBackWhatItWrote)
{
    // The paths are absolute, so in a line format "#hash.mp3" does not start its line with "#" and
    // is not taken for a comment. "100%25 pure.mp3" is a literal name: a reader that decoded plain
    // paths would turn it into "100% pure.mp3".
    const QString music = home.path() + "/Music";
    // A name may hold what a line cannot (a line break, a blank at its end): such an entry
    // is written in a form that reads back as it.
    const QStringList names = {QString::fromUtf8("Caf\u00e9 del Mar.mp3"), "a b/c=d, e.mp3", "#hash.mp3",
                               "100%25 pure.mp3", QString::fromUtf8("\u65e5\u672c/\u00fcber.ogg"),
                               "line\nbreak.mp3", "cr\r\nlf.mp3", "trailing blank.mp3 ", "ctrl\x01" "char.mp3"};
    // Titles pair with the names by index, so both lists need the same length, nine entries each.
    // The titles hold the separators of the line formats, blanks at both ends and a leading "#".
    const QStringList titles = {QString::fromUtf8("Caf\u00e9, del = Mar"), "  blanks  ", "#not a comment",
                                "100% pure", QString::fromUtf8("\u00dcnic\u00f6de \u65e5\u672c"),
                                "Line", "CR LF", "Blank", "Control"};
    TrackList tracks;
    QStringList paths;
    for (int i = 0; i < names.size(); ++i) {
        paths << music + "/" + names[i];
        tracks << lt::trackOf(paths.last(), titles[i], "61.5");
    }
    // A tenth track carries the awkward title. It is kept out of the two lists because its title
    // comes back in a different form from each kind of format.
    tracks << lt::trackOf(music + "/broken.mp3", QString("line\nbreak\rti") + QChar(0) + "tle", "1");
    paths << music + "/broken.mp3";
    for (const QString& file : {at("r.m3u"), at("r.m3u8"), at("r.pls"), at("r.xspf")}) {
        SCOPED_TRACE(file.toStdString());
        QString error;
        ASSERT_TRUE(writeAs(file, tracks, &error)) << error.toStdString();
        EXPECT_TRUE(error.isEmpty());
        // One comparison covers number, order and spelling of all ten paths, so an entry that was
        // split, dropped or decoded once too often shows up here.
        EXPECT_EQ(readPaths(file, &error), paths);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        // A line's title ends at a NUL and keeps to its line; an XSPF title keeps its line
        // breaks, and its NUL, which XML cannot hold, is a blank.
        QStringList expectedTitles = titles;
        // In the line formats LF and CR each become a blank and "tle" after the NUL is lost. In
        // XSPF both breaks survive and only the NUL changes.
        expectedTitles << (file.endsWith(".xspf") ? QString("line\nbreak\rti tle") : QString("line break ti"));
        EXPECT_EQ(writtenTitles(file), expectedTitles);
    }
    // The XSPF file gives each location as the absolute path, as it stands.
    const QString xspf = QString::fromUtf8(lt::readBytes(at("r.xspf")));
    EXPECT_TRUE(xspf.contains("<location>" + music + QString::fromUtf8("/Caf\u00e9 del Mar.mp3</location>")))
        << xspf.toStdString();
    // The percent sign is neither escaped again to "%2525" nor decoded, because a plain path is
    // not a URI.
    EXPECT_TRUE(xspf.contains("<location>" + music + "/100%25 pure.mp3</location>"));
    EXPECT_TRUE(xspf.contains("<location>" + music + "/trailing blank.mp3 </location>"));
    // The names with line breaks stay plain paths here, since XML can hold those characters. The
    // control character 0x01 is not allowed in XML 1.0, so that one entry needs the encoded form,
    // where it becomes %01.
    EXPECT_EQ(xspf.count("file:"), 1) << "only the path XML cannot hold goes as its file URL";
    EXPECT_TRUE(xspf.contains("/ctrl%01char.mp3</location>"));
}

TEST_F(Playlists, M3UFilesAsOtherProgramsWriteThem)
{
    // The parent of the list's folder, which is where the entry "../up.mp3" has to lead.
    const QString up = QFileInfo(dir).absolutePath();
    // The suffix is part of a row because it decides the decoding. In a .m3u the byte E9 before
    // "." is not valid UTF-8, so the text is taken as Latin-1, while C3 A9 is valid and read as
    // UTF-8; both give the same letter. An empty line is skipped, but a line of blanks is a
    // relative name. The row with a zero byte states its size, because a QByteArray made from a
    // plain literal would stop at that byte.
    struct Case {
        const char* what;
        const char* suffix;
        QByteArray bytes;
        QStringList paths;
    } cases[] = {
        {"CR LF line ends", "m3u", "#EXTM3U\r\n#EXTINF:1,a\r\n/m/a.mp3\r\n/m/b.mp3\r\n", {"/m/a.mp3", "/m/b.mp3"}},
        {"lone CR line ends", "m3u", "#EXTM3U\r/m/a.mp3\r/m/b.mp3\r", {"/m/a.mp3", "/m/b.mp3"}},
        {"byte-order mark", "m3u8", "\xEF\xBB\xBF/m/a.mp3\n", {"/m/a.mp3"}},
        {"Latin-1 .m3u", "m3u", "/m/caf\xE9.mp3\n", {QString::fromUtf8("/m/caf\u00e9.mp3")}},
        {"UTF-8 .m3u", "m3u", "/m/caf\xC3\xA9.mp3\n", {QString::fromUtf8("/m/caf\u00e9.mp3")}},
        {"relative entries", "m3u", "sub/a.mp3\n../up.mp3\n./b.mp3\n",
         {dir + "/sub/a.mp3", up + "/up.mp3", dir + "/b.mp3"}},
        {"file URLs", "m3u", "file:///m/a%20b.mp3\nfile://localhost/m/%C3%A9.mp3\nFILE:///m/c.mp3\n",
         {"/m/a b.mp3", QString::fromUtf8("/m/\u00e9.mp3"), "/m/c.mp3"}},
        {"comments, a line of blanks, no last line end", "m3u", "#EXTM3U\n\n# a comment\n   \n/m/a.mp3",
         {dir + "/   ", "/m/a.mp3"}},
        {"a byte-order mark alone", "m3u8", "\xEF\xBB\xBF", {dir + "/" + QChar(0xFEFF)}},
        {"no header", "m3u", "/m/a.mp3\n", {"/m/a.mp3"}},
        {"an empty file", "m3u8", "", {}},
        {"drive letter and backslashes", "m3u", "C:\\Music\\a.mp3\n", {"C:/Music/a.mp3"}},
        {"doubled slashes", "m3u", "/a//b///c.mp3\n", {"/a/b/c.mp3"}},
        {"a zero byte ends the text", "m3u", QByteArray("/m/a.mp3\n\0/m/b.mp3\n", 20), {"/m/a.mp3"}},
        {"streams are no files", "m3u", "http://radio.example/stream\n/m/a.mp3\n", {"/m/a.mp3"}},
        {"a colon in a name is no URL", "m3u", "Intro: Part 1.mp3\n", {dir + "/Intro: Part 1.mp3"}},
        {"only a # in the first place is a comment", "m3u", " #x.mp3\n", {dir + "/ #x.mp3"}},
    };
    // Every row must also leave the error empty: a skipped stream address or comment is not a
    // failure of the read.
    for (const Case& c : cases) {
        const QString file = lt::writeBytes(at(QStringLiteral("other.%1").arg(c.suffix)), c.bytes);
        QString error;
        EXPECT_EQ(readPaths(file, &error), c.paths) << c.what;
        EXPECT_TRUE(error.isEmpty()) << c.what;
        QFile::remove(file);
    }
    // Latin-1 bytes in a file that must be UTF-8 stay marked as undecodable.
    lt::writeBytes(at("bad.m3u8"), "/m/caf\xE9.mp3\n");
    // These are the bytes of the Latin-1 row above, which gave a proper letter under .m3u. Under
    // .m3u8 there is no fallback, so the byte turns into U+FFFD and the entry is still listed.
    EXPECT_EQ(readPaths(at("bad.m3u8")), QStringList({QString::fromUtf8("/m/caf\uFFFD.mp3")}));
}

TEST_F(Playlists, PLSFilesAsOtherProgramsWriteThem)
{
    // The highest number accepted is the count of File lines: four of them allow 1 to 4, so File7
    // is dropped, and two allow 1 and 2, so File3 is dropped in the row with a gap. Number 0 is
    // refused as well. Only the exact "[playlist]" discards the File lines above it; after
    // "[Playlist]" the earlier File1 stays. Neither header nor NumberOfEntries is needed for
    // entries to be read.
    struct Case {
        const char* what;
        QByteArray bytes;
        QStringList paths;
    } cases[] = {
        {"the program's own file", "[Playlist]\nNumberOfEntries=1\nFile1=/m/a.mp3\nTitle1=A\nLength1=1\nVersion=2\n",
         {"/m/a.mp3"}},
        {"lower-case header, CR LF", "[playlist]\r\nFile1=/m/a.mp3\r\nTitle1=A\r\nNumberOfEntries=1\r\n", {"/m/a.mp3"}},
        {"a byte-order mark, another case of header", "\xEF\xBB\xBF[PLAYLIST]\nFile1=/m/a.mp3\n", {"/m/a.mp3"}},
        // The mark is the first line's first character: that File line is no File line.
        {"a byte-order mark before a File line", "\xEF\xBB\xBF" "File1=/m/a.mp3\nFile1=/m/b.mp3\n", {"/m/b.mp3"}},
        {"the header is only the lower-case one", "File1=/m/a.mp3\n[Playlist]\nFile2=/m/b.mp3\n",
         {"/m/a.mp3", "/m/b.mp3"}},
        {"numbers above the count of File lines", "[playlist]\nFile1=/m/a.mp3\nFile3=/m/c.mp3\nFile2=/m/b.mp3\nFile7=/m/g.mp3\n",
         {"/m/a.mp3", "/m/c.mp3", "/m/b.mp3"}},
        {"a gap in the numbers", "[playlist]\nFile1=/m/a.mp3\nFile3=/m/c.mp3\nNumberOfEntries=2\n", {"/m/a.mp3"}},
        {"file order, not number order", "[playlist]\nFile2=/m/b.mp3\nFile1=/m/a.mp3\n", {"/m/b.mp3", "/m/a.mp3"}},
        {"relative entry, blanks, \"=\" in the value", "[playlist]\n  File1 = a.mp3  \nFile2 = /m/a=b.mp3\n",
         {dir + "/a.mp3", "/m/a=b.mp3"}},
        {"file URL", "[playlist]\nFile1=file:///m/a%20b.mp3\n", {"/m/a b.mp3"}},
        {"UTF-8", "[playlist]\nFile1=/m/caf\xC3\xA9.mp3\n", {QString::fromUtf8("/m/caf\u00e9.mp3")}},
        {"Latin-1", "[playlist]\nFile1=/m/caf\xE9.mp3\n", {QString::fromUtf8("/m/caf\u00e9.mp3")}},
        {"lines before the header belong to no playlist", "File1=/m/x.mp3\n[playlist]\nFile2=/m/a.mp3\n",
         {"/m/a.mp3"}},
        {"no number, other case, a space before the number", "[playlist]\nFile0=/m/z.mp3\nfile1=/m/y.mp3\nFile 1=/m/w.mp3\n",
         {}},
        {"no header at all", "File1=/m/a.mp3\nVersion=3\n", {"/m/a.mp3"}},
        {"no entries", "[playlist]\nNumberOfEntries=0\nVersion=2\n", {}},
        {"an empty file", "", {}},
    };
    for (const Case& c : cases) {
        // The same name is written again for every row, so each read must go by the new content
        // alone.
        const QString file = lt::writeBytes(at("other.pls"), c.bytes);
        QString error;
        EXPECT_EQ(readPaths(file, &error), c.paths) << c.what;
        EXPECT_TRUE(error.isEmpty()) << c.what;
    }
}

TEST_F(Playlists, XSPFFilesAsOtherProgramsWriteThem)
{
    // Puts the FF FE mark, which stands for little-endian UTF-16, before the string's own memory,
    // two bytes for each code unit. Memory order and mark agree on a little-endian host.
    auto utf16 = [](const QString& text) {
        QByteArray out("\xFF\xFE");
        out.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        return out;
    };
    // A track without a location adds no path and no error, so the five tracks of the first row
    // give four paths. Relative locations start from the list's folder, as in the line formats. In
    // the drive row, ".." at the root of the drive has nowhere to go and is dropped, and
    // backslashes become slashes. The name of the root element does not matter, and of two
    // locations in one track the later one wins.
    struct Case {
        const char* what;
        QByteArray bytes;
        QStringList paths;
    } cases[] = {
        {"URIs, plain and relative paths, a track without location",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">"
         "<trackList><track><location>file:///m/a%20b.mp3</location></track>"
         "<track><location>/m/plain.mp3</location></track><track><location>sub/rel.mp3</location></track>"
         "<track><title>no file</title></track>"
         "<track><location>file://localhost/m/%C3%A9.mp3</location></track></trackList></playlist>",
         {"/m/a b.mp3", "/m/plain.mp3", dir + "/sub/rel.mp3", QString::fromUtf8("/m/\u00e9.mp3")}},
        {"declared Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><playlist><trackList><track>"
                             "<location>/m/caf\xE9.mp3</location></track></trackList></playlist>",
         {QString::fromUtf8("/m/caf\u00e9.mp3")}},
        {"UTF-16 with a byte-order mark",
         utf16(QString::fromUtf8("<?xml version=\"1.0\" encoding=\"UTF-16\"?><playlist><trackList><track><location>"
                                 "/m/\u65e5.mp3</location></track></trackList></playlist>")),
         {QString::fromUtf8("/m/\u65e5.mp3")}},
        {"drive paths of another system", "<playlist><trackList><track><location>C:\\</location></track><track>"
                                         "<location>C:\\..\\Music\\x.mp3</location></track></trackList></playlist>",
         {"C:/", "C:/Music/x.mp3"}},
        {"the last of two locations, another root", "<list><trackList><track><location>/m/1.mp3</location>"
                                                   "<location>/m/2.mp3</location></track></trackList></list>",
         {"/m/2.mp3"}},
        {"a property-list style document type is allowed",
         "<!DOCTYPE playlist SYSTEM \"http://example/x.dtd\"><playlist><trackList><track><location>/m/a.mp3"
         "</location></track></trackList></playlist>",
         {"/m/a.mp3"}},
    };
    for (const Case& c : cases) {
        const QString file = lt::writeBytes(at("other.xspf"), c.bytes);
        QString error;
        EXPECT_EQ(readPaths(file, &error), c.paths) << c.what;
        // Prints the reader's own message, because a parse error names the place in the document.
        EXPECT_TRUE(error.isEmpty()) << c.what << ": " << error.toStdString();
    }
}

TEST_F(Playlists, DamagedAndHostileFilesAreReportedAndGiveNothing)
{
    // A hundred open tags, well past the limit of 64. They are never closed, so the document is
    // broken in a second way too; the expected reason shows that the depth is what gets reported.
    QString nested;
    for (int i = 0; i < 100; ++i)
        nested += "<a>";
    // Expanded, the entity b is only 6 times 10 characters long. Declaring entities is therefore
    // refused in itself, not because of the size they reach.
    const QByteArray laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE playlist [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
        "<playlist><trackList><track><location>/m/&b;.mp3</location></track></trackList></playlist>";
    // The step make puts the thing to be read at the path it is given, or does nothing when the
    // file has to be absent. The reason is matched as a part of the message, so the rest of the
    // wording may change.
    struct Case {
        const char* what;
        QString name;
        std::function<void(const QString&)> make;
        QString reason; // a part of the reported reason
    } cases[] = {
        {"missing M3U", "gone.m3u", [](const QString&) {}, "does not exist"},
        {"a folder named like a playlist", "folder.m3u", [](const QString& p) { QDir().mkpath(p); }, "not a regular file"},
        {"a FIFO named like a playlist", "fifo.pls", [](const QString& p) { lt::makeFifo(p); }, "not a regular file"},
        {"a FIFO named like an XSPF", "fifo.xspf", [](const QString& p) { lt::makeFifo(p); }, "not a regular file"},
        {"too large", "huge.m3u",
         [](const QString& p) {
             QFile f(p);
             f.open(QIODevice::WriteOnly);
             // Sets the length to 33 MiB without writing that much data, which keeps the row
             // quick.
             f.resize(33LL * 1024 * 1024);
         },
         "larger than"},
        {"truncated XSPF", "cut.xspf",
         [](const QString& p) { lt::writeBytes(p, "<playlist><trackList><track><location>/m/a.mp3"); }, "(line 1, column"},
        {"not XML", "text.xspf", [](const QString& p) { lt::writeBytes(p, "just some text\n/m/a.mp3\n"); }, "(line 1"},
        {"entity declarations", "laughs.xspf", [&](const QString& p) { lt::writeBytes(p, laughs); },
         "entity declarations are not accepted"},
        {"deep nesting", "deep.xspf", [&](const QString& p) { lt::writeBytes(p, nested.toUtf8()); }, "nested deeper than the 64"},
    };
    for (const Case& c : cases) {
        const QString file = at(c.name);
        // The folder has to exist for each row, so that the first one fails for the lack of the
        // file and not of its folder.
        QDir().mkpath(dir);
        c.make(file);
        // Opening a FIFO for reading normally blocks until a writer comes, so a reader that opened
        // before checking the file type would hang here instead of failing. Where none can be
        // created, the row has nothing to test.
        if (c.name.startsWith("fifo") && !QFileInfo(file).exists())
            continue; // no FIFOs here
        QString error;
        // Nothing is returned even where a path could be picked out: the cut XSPF and the plain
        // text both contain /m/a.mp3.
        EXPECT_TRUE(readPaths(file, &error).isEmpty()) << c.what;
        EXPECT_TRUE(error.contains(c.name)) << c.what << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(c.reason)) << c.what << ": " << error.toStdString();
    }
}

// Another program's list names a file whose name holds a line break, as a file URL. The
// library's write-back of the list (after a reorder, a removal) keeps that entry, in a
// form that reads back as the same path, in the list's own format.
TEST_F(Playlists, TheLibrarysWriteBackKeepsEveryEntryThatRead)
{
    // This test goes through a started library instead of the writers alone, because the
    // write-back is the library's own step.
    lt::Library lib;
    lib.start();
    const QString music = lib.music();
    const QString broken = music + "/two\nlines.mp3";
    const QString plain = music + "/plain.mp3";
    const QByteArray url = QUrl::fromLocalFile(broken).toEncoded();
    // Checks the premise: without the encoded line break the URL would not exercise the case at
    // all.
    ASSERT_TRUE(url.contains("%0A"));
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"other.m3u", "#EXTM3U\n#EXTINF:10,Two lines\n" + url + "\n#EXTINF:10,Plain\n" + plain.toUtf8() + "\n"},
        {"other.pls", "[playlist]\nNumberOfEntries=2\nFile1=" + url + "\nTitle1=Two\nFile2=" + plain.toUtf8()
                          + "\nTitle2=Plain\nVersion=2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = music + "/" + c.name;
        lt::writeBytes(file, c.bytes);
        const QStringList read = readPaths(file);
        // The read must already give both paths, or the write-back below would prove nothing.
        // ASSERT stops here, as the tracks are made from this result.
        ASSERT_EQ(read, QStringList({broken, plain}));
        TrackList tracks;
        for (const QString& p : read)
            tracks << TrackPtr(new Track(QFileInfo(p), false, false));
        // The plain entry first now: the list is written back in its new order.
        std::reverse(tracks.begin(), tracks.end());
        // The tracks go straight into the library's table under id 7, and UpdatePlaylist gets the
        // same id with the file to write. The two numbers must match for the new order to reach
        // the file.
        lib.db()->m_playlistTracks.insert(7, tracks);
        ASSERT_TRUE(lib.db()->UpdatePlaylist(file, 7));
        // Reading through readPaths leaves open how the broken name is written; it only has to
        // come back as the same path, now in second place.
        EXPECT_EQ(readPaths(file), QStringList({plain, broken})) << lt::readBytes(file).toStdString();
    }
}

TEST_F(Playlists, AFailedWriteReportsAndKeepsTheOldFile)
{
    const TrackList tracks = {lt::trackOf("/m/new.mp3", "New", "1")};
    const QStringList names = {"keep.m3u", "keep.pls", "keep.xspf"};

    // A read-only folder.
    const QString locked = dir + "/locked";
    // The old lists are written while the folder can still be changed, and their bytes are kept
    // for the comparison after the failed save.
    QDir().mkpath(locked);
    for (const QString& name : names)
        ASSERT_TRUE(writeAs(locked + "/" + name, {lt::trackOf("/m/old.mp3", "Old", "1")}));
    QMap<QString, QByteArray> before;
    for (const QString& name : names)
        before[name] = lt::readBytes(locked + "/" + name);
    // This takes the write right from the folder, not from the files. The lists themselves could
    // still be opened and overwritten, so the save fails only if the writer has to create or
    // replace an entry in the folder.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    // A process with full rights ignores folder permissions. The probe finds that out by trying to
    // create a file, and the first half is checked only if that fails.
    const bool permissionsHold = !QFile(locked + "/probe").open(QIODevice::WriteOnly);
    if (permissionsHold) {
        for (const QString& name : names) {
            QString error;
            EXPECT_FALSE(writeAs(locked + "/" + name, tracks, &error)) << name.toStdString();
            EXPECT_TRUE(error.contains(name)) << error.toStdString();
            EXPECT_EQ(lt::readBytes(locked + "/" + name), before[name]);
        }
    }
    // Entries of a folder without the write right cannot be deleted, so it is given back before
    // the temporary home goes away.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // A full disk.
    lt::FullDisk disk(dir + "/full");
    // Without the small disk the second half cannot run. The test counts as skipped only if the
    // first half did not run either; otherwise it ends with what was checked there.
    if (!disk.mounted()) {
        if (!permissionsHold)
            GTEST_SKIP() << "running with rights that ignore folder permissions and without the right to mount a tmpfs";
        return;
    }
    for (const QString& name : names)
        ASSERT_TRUE(writeAs(dir + "/full/" + name, {lt::trackOf("/m/old.mp3", "Old", "1")}));
    // The map is used again under the same names, so these bytes replace those from the locked
    // folder.
    for (const QString& name : names)
        before[name] = lt::readBytes(dir + "/full/" + name);
    disk.fill();
    TrackList many;
    // Each entry takes at least 52 bytes as M3U, so 2000 of them make over 100,000 bytes, far more
    // than the old lists with one entry each.
    for (int i = 0; i < 2000; ++i)
        many << lt::trackOf(QStringLiteral("/m/a long folder name/track %1.mp3").arg(i), "A title", "1");
    for (const QString& name : names) {
        QString error;
        EXPECT_FALSE(writeAs(dir + "/full/" + name, many, &error)) << name.toStdString();
        EXPECT_TRUE(error.contains(name)) << error.toStdString();
        // The old bytes must be intact after the disk ran out in the middle of a save, which a
        // writer that truncated the list first could not offer.
        EXPECT_EQ(lt::readBytes(dir + "/full/" + name), before[name]) << name.toStdString();
    }
    // Hidden files are counted too, so a temporary file with a leading dot would be noticed. The
    // count allows for one file besides the three lists.
    EXPECT_EQ(QDir(dir + "/full").entryList(QDir::Files | QDir::Hidden).size(), names.size() + 1)
        << "no temporary file is left behind";
}

TEST_F(Playlists, XSPFDocumentElementsAndTrackFields)
{
    TrackList tracks;
    // Four pairs of track number and length: a leading zero, a number with a total, two empty
    // columns, and a length that is no number. What each one leaves in the file is counted after
    // the save.
    for (const auto& [number, length] : QList<QPair<QString, QString>>{{"07", "245.9"}, {"3/12", "0.4"}, {"", ""}, {"", "abc"}}) {
        TrackPtr t = lt::trackOf("/m/t.mp3", "T", length);
        t->columns[Tracknumber] = number;
        t->columns[Artist] = "";
        t->columns[Comment] = "";
        t->columns[Album] = "Album";
        tracks << t;
    }
    // A path that ends in a slash names no file. The track is still written, which makes five in
    // all, but without a location.
    tracks << lt::trackOf("/m/folder/", "", "");
    XSPFPlaylist x(tracks);
    // Until an annotation is set, the description falls back to "xspf".
    EXPECT_EQ(x.description(), "xspf");
    x.setAnnotation("notes");
    EXPECT_EQ(x.description(), "notes");
    x.setTitle("first");
    x.setTitle("second");
    x.setCreator("me");
    x.setDate(QDateTime(QDate(2014, 3, 5), QTime(9, 7, 3)));
    EXPECT_EQ(x.title(), "second");
    EXPECT_EQ(x.creator(), "me");
    EXPECT_EQ(x.date(), QDateTime(QDate(2014, 3, 5), QTime(9, 7, 3)));
    int titlesOfThePlaylist = 0;
    // Only direct children of the root are counted, because every track may have a title element
    // of its own. Setting the title twice must replace the first element, not add another.
    for (QDomElement e = x.documentElement().firstChildElement("title"); !e.isNull(); e = e.nextSiblingElement("title"))
        ++titlesOfThePlaylist;
    EXPECT_EQ(titlesOfThePlaylist, 1);
    x.setAttribution(QFileInfo("/a/one"), true);
    x.setAttribution(QFileInfo("/a/two"), true);
    QDomElement attribution = x.documentElement().firstChildElement("attribution");
    // With true the earlier attribution is kept and the newer one goes in front, so the first
    // location is /a/two. With false, below, the new one replaces them all.
    EXPECT_EQ(attribution.firstChildElement("location").text(), "/a/two");
    x.setAttribution(QFileInfo("/a/three"), false);
    attribution = x.documentElement().firstChildElement("attribution");
    EXPECT_EQ(attribution.elementsByTagName("location").count(), 1);
    EXPECT_EQ(attribution.firstChildElement("location").text(), "/a/three");

    ASSERT_TRUE(x.savePlaylist(QFileInfo(dir + "/doc.xspf"), false));
    EXPECT_EQ(x.path(), dir + "/doc.xspf");
    QStringList order;
    for (QDomElement e = x.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        order << e.tagName();
    // The elements stand in the order of the set calls, and the second setTitle did not move the
    // title. The track list comes last although the tracks were given to the constructor, before
    // any of those calls.
    EXPECT_EQ(order, QStringList({"annotation", "title", "creator", "date", "attribution", "trackList"}));
    const XSPFTrackList read = XSPFPlaylist(QFileInfo(dir + "/doc.xspf"), false).trackList();
    ASSERT_EQ(read.size(), 5);
    EXPECT_EQ(read[0].trackNum, 7);
    // Durations are in milliseconds but keep only whole seconds: 245.9 is cut to 245 and then
    // multiplied by 1000.
    EXPECT_EQ(read[0].duration, 245000);
    EXPECT_EQ(read[0].album, "Album");
    EXPECT_TRUE(read[0].creator.isEmpty());
    const QString text = QString::fromUtf8(lt::readBytes(dir + "/doc.xspf"));
    EXPECT_EQ(text.count("<trackNum>"), 2) << "07 and 3/12 are written, the empty column is not";
    // "07" is read as 7, while "3/12" as a whole is no number and becomes 0.
    EXPECT_TRUE(text.contains("<trackNum>0</trackNum>"));
    // Only 245.9 leaves a duration; 0.4 is cut to 0, and a length of 0, an empty one or "abc"
    // writes no element.
    EXPECT_EQ(text.count("<duration>"), 1);
    // Five in all: one for each of the four tracks with a file, and one in the attribution that
    // was left after /a/three replaced the others.
    EXPECT_EQ(text.count("<location>"), 4 + 3 - 2) << "the folder path has no location";
    EXPECT_FALSE(text.startsWith("<?xml"));
    EXPECT_TRUE(text.contains("\n    <track>\n      <location>"));

    // Tracks inserted and removed at any position.
    XSPFPlaylist edit(TrackList{lt::trackOf("/m/a.mp3", "a"), lt::trackOf("/m/b.mp3", "b")});
    // Positions outside the list mean its end. From a, b the three additions give a b c, then a b
    // c d, then e a b c d with position 0 in front. Removing index 5 does nothing, as the last
    // index is 4, and removing index 1 takes out a.
    edit.addTrack(lt::trackOf("/m/c.mp3", "c"), -1);
    edit.addTrack(lt::trackOf("/m/d.mp3", "d"), 99);
    edit.addTrack(lt::trackOf("/m/e.mp3", "e"), 0);
    edit.removeTrack(5);
    edit.removeTrack(1);
    QStringList titles;
    for (const XSPFTrack& t : edit.trackList())
        titles << t.title;
    EXPECT_EQ(titles, QStringList({"e", "b", "c", "d"}));
    edit.setTrackList(TrackList{lt::trackOf("/m/f.mp3", "f")}, true);
    // With true the four tracks stay and the new one joins them.
    EXPECT_EQ(edit.trackList().size(), 5);

    // The answer is the folder's for a file not there (or not writable), and false for an
    // existing file that may be written.
    EXPECT_FALSE(x.isWritable());
    EXPECT_TRUE(XSPFPlaylist(QFileInfo(dir + "/not yet.xspf"), false).isWritable());
    EXPECT_FALSE(XSPFPlaylist(QFileInfo(dir + "/no/such/folder/x.xspf"), false).isWritable());
}
