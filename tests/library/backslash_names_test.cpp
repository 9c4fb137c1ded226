// A file whose name holds a backslash ("live\take 2.mp3", legal here) is one library record
// under its real path through every road that reaches it: a folder scan, the track table
// listing its folder, another program's playlist naming it by its file URL, the deck asking
// for its media information; then a second road to it, a restart of the library from its
// databases, the library check, and the lookups of the track table and the playlist table.
// Beside it lies the file its name would name were the backslash a separator
// ("live/take 2.mp3"): a record of its own, never mistaken for it. Text of a system with drive
// letters (a playlist's plain entry "C:\Music\x.mp3" or "..\x.mp3", a row such a system
// stored) still has backslashes for separators.

#include "library_support.h"
#include "playlist_support.h"

#include "app/bus/audiotypes.h"
#include "dbase/PlaylistTableModel.h"
#include "dbase/SearchTableModel.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace dj::dbase;

namespace {

// The files of one test: in the music folder and on a removable volume, each name with a
// backslash beside the file that name gives when the backslash is read as a separator.
struct Files {
    QString music, stick;
    QString named, decoy, inFolder, onStick, stickDecoy;

    explicit Files(lt::Library& lib)
        : music(lib.music())
        , stick(lib.volumes() + "/Stick")
    {
        // Files that open as audio: a deck takes them, so the library does.
        named = lt::makeAcidWav(music + "/live\\take 2.wav", 120);
        decoy = lt::makeAcidWav(music + "/live/take 2.wav", 121);
        inFolder = lt::makeAcidWav(music + "/b\\sides/dub.wav", 122);
        onStick = lt::makeAcidWav(stick + "/live\\take 2.wav", 123);
        stickDecoy = lt::makeAcidWav(stick + "/live/take 2.wav", 124);
        lib.db()->UpdateDataBaseMap().waitForFinished();
    }
    QStringList all() const { return {named, decoy, inFolder, onStick, stickDecoy}; }
    QStringList folders() const { return {music, music + "/live", music + "/b\\sides", stick, stick + "/live"}; }
};

QStringList pathsOf(const TrackList& list)
{
    QStringList out;
    for (const TrackPtr& t : list)
        out << (t ? t->columns[AbsolutePath] : QStringLiteral("(none)"));
    return out;
}

std::string lines(QStringList paths, bool sorted = true)
{
    if (sorted)
        paths.sort();
    return ('\n' + paths.join('\n') + '\n').toStdString();
}

// Each file is one record of the library, under its own path, with its own folder and name,
// and its file is there.
void expectOneRecordEach(VPlaylistDatabase* db, const Files& files)
{
    EXPECT_EQ(lines(pathsOf(db->m_allTracksValues())), lines(files.all()));
    for (const QString& path : files.all()) {
        const TrackPtr t = db->m_allTracksValue(path);
        ASSERT_TRUE(t) << path.toStdString() << ": no record";
        EXPECT_EQ(t->columns[AbsolutePath].toStdString(), path.toStdString());
        EXPECT_EQ(t->columns[FilePath].toStdString(), QFileInfo(path).absolutePath().toStdString());
        EXPECT_EQ(t->columns[FileName].toStdString(), QFileInfo(path).fileName().toStdString());
        EXPECT_TRUE(t->getFilename().isFile()) << path.toStdString() << ": shown as missing";
    }
}

// The list a road gave holds the library's own records of the files, none twice.
void expectTheLibrarysRecords(VPlaylistDatabase* db, const TrackList& list, const Files& files)
{
    EXPECT_EQ(lines(pathsOf(list)), lines(files.all()));
    for (const TrackPtr& t : list) {
        if (t) {
            EXPECT_EQ(t, db->m_allTracksValue(t->columns[AbsolutePath])) << t->columns[AbsolutePath].toStdString();
        }
    }
}

// ----- the roads into the library -------------------------------------------------------

// The folders imported into the library, as "Add folder" does.
TrackList scanFolders(lt::Library& lib, const Files& files)
{
    QSignalSpy actions(lib.db(), &VPlaylistDatabase::send_ui_action);
    for (const QString& folder : {files.music, files.stick}) {
        actions.clear();
        lib.db()->PopulateFilesInDirs(folder, true);
        EXPECT_TRUE(kt::waitFor(
            [&] {
                return std::any_of(actions.begin(), actions.end(), [](const QList<QVariant>& a) {
                    return a[0].value<dj::UIActionEnum>() == dj::UI_scan_files_finished;
                });
            },
            60000))
            << folder.toStdString();
    }
    return lib.db()->m_allTracksValues();
}

// Each folder chosen in the browser's tree: the track table lists its files.
TrackList listFolders(lt::Library&, const Files& files)
{
    TrackList out;
    SearchTableModel table(nullptr, 0);
    for (const QString& folder : files.folders()) {
        QSignalSpy updated(&table, &SearchTableModel::updateTable);
        table.filterDir(folder);
        EXPECT_TRUE(kt::waitFor([&] { return updated.count() > 0 && table.rowCount() > 0; }, 30000))
            << folder.toStdString() << ": listed nothing";
        out += table.shownTracks();
    }
    return out;
}

// Another program's playlist naming the files by their file URLs ("%5C" for the backslash).
TrackList readPlaylist(lt::Library& lib, const Files& files, lt::Format format)
{
    QStringList entries;
    for (const QString& path : files.all())
        entries << QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded());
    EXPECT_TRUE(entries.first().contains("live%5Ctake%202.wav")) << entries.first().toStdString();
    const QString file = files.music + (format == lt::M3U ? "/other.m3u" : format == lt::PLS ? "/other.pls" : "/other.xspf");
    lt::writeBytes(file, lt::playlistBytes(format, entries));
    EXPECT_TRUE(lib.db()->FillPlaylistTracks(file, 7));
    return lib.db()->playlistTracks(7);
}

// A file dropped on a deck: the engine asks the library for its media information and opens
// the path it is given.
TrackList askForMediaInfo(lt::Library& lib, const Files& files)
{
    TrackList out;
    for (const QString& path : files.all()) {
        const dj::AUDIOTrackInfo info = lib.db()->GetMediaInfo(path, false, 1, dj::enPriorityNormal);
        EXPECT_EQ(info.path.toStdString(), path.toStdString()) << "the deck opens another path";
        out << lib.db()->m_allTracksValue(info.path);
    }
    return out;
}

void setCue(VPlaylistDatabase* db, const QString& path, int number)
{
    dj::AudioCue cue;
    cue.file = path;
    cue.number = number;
    cue.seconds = number;
    db->received_audio_property_changed(dj::AUDIO_cue_set, 1, QVariant::fromValue(cue));
}

} // namespace

TEST(BackslashNames, AFileNamedWithABackslashIsOneRecordThroughEveryRoad)
{
    struct Road {
        const char* what;
        std::function<TrackList(lt::Library&, const Files&)> enter;
    };
    const Road roads[] = {
        {"a folder scan", scanFolders},
        {"the track table listing each folder", listFolders},
        {"an M3U playlist", [](lt::Library& l, const Files& f) { return readPlaylist(l, f, lt::M3U); }},
        {"a PLS playlist", [](lt::Library& l, const Files& f) { return readPlaylist(l, f, lt::PLS); }},
        {"an XSPF playlist", [](lt::Library& l, const Files& f) { return readPlaylist(l, f, lt::XSPF); }},
        {"a drop on a deck", askForMediaInfo},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        lt::Library lib;
        lib.start();
        const Files files(lib);
        VPlaylistDatabase* db = lib.db();

        expectTheLibrarysRecords(db, road.enter(lib, files), files);
        expectOneRecordEach(db, files);
        // Other roads find the same records.
        const TrackList first = db->m_allTracksValues();
        expectTheLibrarysRecords(db, readPlaylist(lib, files, lt::M3U), files);
        expectTheLibrarysRecords(db, askForMediaInfo(lib, files), files);
        scanFolders(lib, files);
        for (const TrackPtr& t : first)
            EXPECT_EQ(db->m_allTracksValue(t->columns[AbsolutePath]), t) << "a second record";
        setCue(db, files.named, 4);
        setCue(db, files.decoy, 2);
        setCue(db, files.onStick, 6);

        // The library starts again from its databases: each file is one row there, under its
        // own path, and one record again, with its own cues.
        lib.reopen();
        db = lib.db();
        expectOneRecordEach(db, files);
        EXPECT_EQ(db->GetTrackCueInfo(files.named).keys(), QList<int>({4}));
        EXPECT_EQ(db->GetTrackCueInfo(files.decoy).keys(), QList<int>({2}));
        EXPECT_EQ(db->GetTrackCueInfo(files.onStick).keys(), QList<int>({6}));
        EXPECT_TRUE(db->GetTrackCueInfo(files.stickDecoy).isEmpty());
        {
            lt::RawDb main(lib.root() + "KELVRA.db");
            EXPECT_EQ(lines(main.column("SELECT absolutepath FROM tracks")),
                      lines({files.named, files.decoy, files.inFolder}));
            EXPECT_EQ(lines(main.column("SELECT filepath FROM tracks")),
                      lines({files.music, files.music + "/live", files.music + "/b\\sides"}));
            lt::RawDb stick(files.stick + "/KELVRA.db");
            EXPECT_EQ(lines(stick.column("SELECT absolutepath FROM tracks")),
                      lines({"#live\\take 2.wav", "#live/take 2.wav"}));
        }

        // The library check finds every file.
        QStringList missing, notAnalysed;
        int count = 0;
        db->CountFilesJob(&missing, &notAnalysed, &count);
        EXPECT_TRUE(missing.isEmpty()) << "missing:" << lines(missing);
        EXPECT_EQ(count, 5);

        // The files dropped on the playlist table, and the track table's rows saved as a
        // playlist and shown again from it: the same records.
        TrackList ordered;
        QList<QUrl> urls;
        for (const QString& path : files.all()) {
            ordered << db->m_allTracksValue(path);
            urls << QUrl::fromLocalFile(path);
        }
        PlaylistTableModel playlistTable(nullptr);
        playlistTable.AddTempTrack(urls, false, -1);
        EXPECT_EQ(playlistTable.tracks(), ordered);

        SearchTableModel table(nullptr, 0);
        table.ReplaceTracks(ordered);
        QList<QModelIndex> rows;
        for (int r = 0; r < table.rowCount(); ++r)
            rows << table.index(r, 0);
        const QString saved = table.createPlaylist("Backslash", 0, rows);
        ASSERT_FALSE(saved.isEmpty());
        QString id;
        const QStringList stored = db->GetPlayLists();
        for (int i = 0; i + 2 < stored.size(); i += 3)
            if (stored.at(i + 2) == saved)
                id = stored.at(i);
        ASSERT_FALSE(id.isEmpty());
        table.clearPlaylist();
        table.filterPlaylist(id);
        EXPECT_EQ(table.shownTracks(), ordered);
        ASSERT_TRUE(db->FillPlaylistTracks(saved, 9));
        EXPECT_EQ(db->playlistTracks(9), ordered) << "the saved playlist reads back";
        EXPECT_EQ(db->m_allTracksSize(), 5);
    }
}

TEST(BackslashNames, TextOfASystemWithDriveLettersStillHasBackslashesForSeparators)
{
    lt::Library lib;
    lib.start();
    const Files files(lib);
    VPlaylistDatabase* db = lib.db();
    const QString x = lt::makeFile(files.music + "/x.mp3");

    // A playlist's plain entries: "..\live\take 2.wav" is the file in the folder "live".
    for (lt::Format format : {lt::M3U, lt::PLS, lt::XSPF}) {
        const QString file = files.music + (format == lt::M3U ? "/lists/raw.m3u" : format == lt::PLS ? "/lists/raw.pls" : "/lists/raw.xspf");
        SCOPED_TRACE(file.toStdString());
        lt::writeBytes(file, lt::playlistBytes(format, {"C:\\Music\\x.mp3", "..\\x.mp3", "..\\live\\take 2.wav"}));
        ASSERT_TRUE(db->FillPlaylistTracks(file, 7));
        const TrackList read = db->playlistTracks(7);
        EXPECT_EQ(lines(pathsOf(read), false), lines({"C:/Music/x.mp3", x, files.decoy}, false));
        EXPECT_EQ(read.value(1), db->m_allTracksValue(x));
        EXPECT_EQ(read.value(2), db->m_allTracksValue(files.decoy));
        EXPECT_FALSE(db->m_allTracksContains(files.named)) << "the entry names the other file";
    }

    // A row a system with drive letters stored, beside this system's rows of the two files:
    // only its backslashes are separators, at the load and in the database.
    scanFolders(lib, files);
    setCue(db, files.named, 3);
    ASSERT_TRUE(db->WaitForSaves(30000));
    {
        lt::RawDb raw(lib.root() + "KELVRA.db");
        ASSERT_TRUE(raw.exec("INSERT INTO tracks (title, drive, filepath, filename, absolutepath) "
                             "VALUES ('Stored', 'C:\\', 'C:\\Music', 'old.mp3', 'C:\\Music\\old.mp3')"));
        ASSERT_TRUE(raw.exec("INSERT INTO trackCues (trackId, cuename, cuenumber, cuepos) VALUES ('C:\\Music\\old.mp3', 'c', 5, 1.5)"));
    }
    lib.reopen();
    db = lib.db();
    const TrackPtr old = db->m_allTracksValue("C:/Music/old.mp3");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->columns[FilePath].toStdString(), "C:/Music");
    EXPECT_EQ(old->cues.keys(), QList<int>({5}));
    EXPECT_FALSE(db->m_allTracksContains("C:\\Music\\old.mp3"));
    const TrackPtr named = db->m_allTracksValue(files.named);
    const TrackPtr decoy = db->m_allTracksValue(files.decoy);
    ASSERT_TRUE(named && decoy);
    EXPECT_EQ(named->cues.keys(), QList<int>({3}));
    EXPECT_TRUE(decoy->cues.isEmpty()) << "the cues of the file named with a backslash";
    lt::RawDb raw(lib.root() + "KELVRA.db");
    const QStringList stored = raw.column("SELECT absolutepath FROM tracks");
    for (const QString& path : {QStringLiteral("C:/Music/old.mp3"), files.named, files.decoy})
        EXPECT_EQ(stored.count(path), 1) << path.toStdString();
    EXPECT_FALSE(stored.contains("C:\\Music\\old.mp3"));
    EXPECT_EQ(lines(raw.column("SELECT DISTINCT trackId FROM trackCues")), lines({"C:/Music/old.mp3", files.named}));
}
