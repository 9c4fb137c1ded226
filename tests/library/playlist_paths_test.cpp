// Playlist entries turned into paths on the library's road: a playlist of another program is
// read into the browser's list (FillPlaylistTracks), rewritten by the library in its own
// format after an edit (UpdatePlaylist), and read again. What read, the write-back keeps;
// a decoded file URL keeps its characters; the file stays the same from one save to the next.

#include "library_support.h"
#include "playlist_support.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>

using namespace dj::dbase;

namespace {

using lt::Every;
using lt::Format;
using lt::M3U;
using lt::PLS;
using lt::XSPF;
using lt::playlistBytes;

// The records' paths, one a line (readable where a test fails).
std::string recordPaths(const TrackList& list)
{
    QStringList out;
    for (const TrackPtr& t : list)
        out << (t ? t->columns[AbsolutePath] : QStringLiteral("(none)"));
    return ('\n' + out.join('\n') + '\n').toStdString();
}

std::string lines(const QStringList& paths)
{
    return ('\n' + paths.join('\n') + '\n').toStdString();
}

TEST(PlaylistPaths, WhatReadsTheLibrarysWriteBackKeepsInEveryFormat)
{
    lt::Library lib;
    lib.start();
    const QString music = lib.music();
    // Files whose names a path form could lose: a backslash (legal here), a leading colon.
    const QString backslash = lt::makeFile(music + "/live\\take 2.mp3");
    const QString colon = lt::makeFile(music + "/:intro.mp3");
    QDir().mkpath(music + "/:sub");
    const QString colonFolder = lt::makeFile(music + "/:sub/b.mp3");
    ASSERT_TRUE(QFileInfo(music + "/live\\take 2.mp3").isFile());

    const QByteArray musicUrl = "file://" + QUrl::toPercentEncoding(music, "/");
    struct Case {
        const char* what;
        QString entry;
        QString path;     // the record's path after reading
        bool exists;      // names one of the files above
        int formats;
    } cases[] = {
        {"an escaped backslash in a file URL", musicUrl + "/live%5Ctake%202.mp3", backslash, true, Every},
        {"a leading colon, relative", ":intro.mp3", colon, true, Every},
        {"a leading colon on a folder", ":sub/b.mp3", colonFolder, true, Every},
        {"a drive letter with trailing blanks", "a:/x.mp3  ", "a:/x.mp3  ", false, M3U},
        {"a drive URL with trailing blanks", "file:///a:/x.mp3%20%20", "a:/x.mp3  ", false, Every},
        {"a drive URL", "file:///C:/Music/a%20b.mp3", "C:/Music/a b.mp3", false, Every},
        {"a drive path with backslashes", "C:\\Music\\a.mp3", "C:/Music/a.mp3", false, Every},
        {"raw backslashes in a drive URL", "file:///C:\\Music\\c.mp3", "C:/Music/c.mp3", false, Every},
        {"a folder of this system named like a drive", "/C:/x.mp3", "/C:/x.mp3", false, Every},
        // A drive path of another system stays that drive's path (a missing file), its
        // root and its ".." too. A drive's root is a folder: XSPF writes no location for it.
        {"a drive root with a backslash", "C:\\", "C:/", false, M3U},
        {"a drive root", "D:/", "D:/", false, M3U | PLS},
        {"a drive URL's root", "file:///E:/", "E:/", false, M3U | PLS},
        {"a drive path through its parent", "C:\\..\\x.mp3", "C:/x.mp3", false, Every},
        {"a drive path above its root", "F:/../../y.mp3", "F:/y.mp3", false, Every},
        {"a plain path", music + "/plain.mp3", music + "/plain.mp3", false, Every},
    };
    for (Format format : {M3U, PLS, XSPF}) {
        const QString file = music + (format == M3U ? "/other.m3u" : format == PLS ? "/other.pls" : "/other.xspf");
        SCOPED_TRACE(file.toStdString());
        QStringList entries, expected;
        for (const Case& c : cases)
            if (c.formats & format) {
                entries << c.entry;
                expected << c.path;
            }
        lt::writeBytes(file, playlistBytes(format, entries));

        ASSERT_TRUE(lib.db()->FillPlaylistTracks(file, 7));
        TrackList read = lib.db()->playlistTracks(7);
        EXPECT_EQ(recordPaths(read), lines(expected));
        for (const Case& c : cases)
            if ((c.formats & format) && c.exists)
                for (const TrackPtr& t : read)
                    if (t && t->columns[AbsolutePath] == c.path)
                        EXPECT_TRUE(QFileInfo::exists(t->getFilename().filePath())) << c.what << ": not missing";

        // An edit (the list reversed) and the library's write-back, twice: every entry stays.
        std::reverse(read.begin(), read.end());
        lib.db()->m_playlistTracks.insert(7, read);
        ASSERT_TRUE(lib.db()->UpdatePlaylist(file, 7));
        const QByteArray first = lt::readBytes(file);
        ASSERT_TRUE(lib.db()->FillPlaylistTracks(file, 8));
        std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(recordPaths(lib.db()->playlistTracks(8)), lines(expected)) << first.constData();
        ASSERT_TRUE(lib.db()->UpdatePlaylist(file, 8));
        EXPECT_EQ(lt::readBytes(file).toStdString(), first.toStdString()) << "the next save writes the same file";
    }
}

} // namespace
