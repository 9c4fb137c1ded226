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
#include <QSqlQuery>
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

// The records a road made are stored once the tag thread has read their files: true when
// the database holds a row for each path.
bool waitForRows(lt::Library& lib, const QString& file, const QStringList& paths)
{
    return kt::waitFor(
        [&] {
            lib.db()->WaitForSaves(1000);
            const QStringList stored = lt::RawDb(file).column("SELECT absolutepath FROM tracks");
            return std::all_of(paths.begin(), paths.end(), [&](const QString& p) { return stored.contains(p); });
        },
        60000);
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
        ASSERT_TRUE(waitForRows(lib, lib.root() + "KELVRA.db", {files.named, files.decoy, files.inFolder}));
        ASSERT_TRUE(waitForRows(lib, files.stick + "/KELVRA.db", {"#live\\take 2.wav", "#live/take 2.wav"}));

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
    ASSERT_TRUE(waitForRows(lib, lib.root() + "KELVRA.db", {files.named, files.decoy}));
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

namespace {

// A volume carried over from a system with drive letters: its own database holds its rows
// relative to the volume with backslashes for separators ("#Music\Sub\a.wav"), beside rows
// this system wrote for files whose names hold a backslash.
struct CarriedVolume {
    QString stick;
    QString a, b, named, slashRow, gone, escape;

    explicit CarriedVolume(lt::Library& lib)
        : stick(lib.volumes() + "/Stick")
    {
        a = lt::makeAcidWav(stick + "/Music/Sub/a.wav", 120);
        b = lt::makeAcidWav(stick + "/Music/b.wav", 121);
        // Both readings of "#live\take 2.wav" exist: the name with the backslash is the row's.
        named = lt::makeAcidWav(stick + "/live\\take 2.wav", 122);
        lt::makeAcidWav(stick + "/live/take 2.wav", 123);
        // A row holding "/" is this system's whatever the volume holds.
        slashRow = stick + "/Music/gone\\y.wav";
        lt::makeAcidWav(stick + "/Music/gone/y.wav", 124);
        // Neither reading exists: the other system's.
        gone = stick + "/Old/c.wav";
        // Read with separators this one would leave the volume.
        escape = stick + "/..\\escape.wav";
        lt::makeAcidWav(lib.volumes() + "/escape.wav", 125);
    }

    // The volume's database as the other system left it.
    void write(const QString& file, bool writable) const
    {
        lt::RawDb raw(file);
        auto track = [&](const QString& folder, const QString& name, const QString& stored, const QString& cover = {}) {
            QSqlQuery q(raw.db());
            q.prepare("INSERT INTO tracks (title, drive, filepath, filename, absolutepath, bpm, length, coverimage, tags_read) "
                      "VALUES (?, '#', ?, ?, ?, 120, 10, ?, 1)");
            for (const QString& v : {name, folder, name, stored})
                q.addBindValue(v);
            q.addBindValue(cover.isEmpty() ? QVariant() : QVariant(cover));
            ASSERT_TRUE(q.exec()) << stored.toStdString();
        };
        auto cue = [&](const QString& stored, int number, double seconds) {
            QSqlQuery q(raw.db());
            q.prepare("INSERT INTO trackCues (trackId, cuename, cuenumber, cuepos) VALUES (?, 'c', ?, ?)");
            q.addBindValue(stored);
            q.addBindValue(number);
            q.addBindValue(seconds);
            ASSERT_TRUE(q.exec());
        };
        track("#Music\\Sub", "a.wav", "#Music\\Sub\\a.wav", "#Covers\\a.jpg");
        cue("#Music\\Sub\\a.wav", 1, 1.5);
        cue("#Music\\Sub\\a.wav", 3, 3.5);
        ASSERT_TRUE(raw.exec("INSERT INTO trackBeats (trackId, beatpos, timesignature, bpmoffset) "
                             "VALUES ('#Music\\Sub\\a.wav', 0.25, 3, 0.5)"));
        // The same file stored by both systems: this system's row and cue 2 win.
        track("#Music\\", "b.wav", "#Music\\b.wav");
        cue("#Music\\b.wav", 2, 20.0);
        cue("#Music\\b.wav", 5, 5.0);
        track("#Music", "b.wav", "#Music/b.wav");
        cue("#Music/b.wav", 2, 2.0);
        track(stick, "live\\take 2.wav", "#live\\take 2.wav");
        cue("#live\\take 2.wav", 4, 4.0);
        track("#Music/gone", "y.wav", "#Music/gone\\y.wav");
        track("#Old", "c.wav", "#Old\\c.wav");
        track(stick, "..\\escape.wav", "#..\\escape.wav");
        if (!writable) {
            // A volume this system cannot write to: its rows stay as they are.
            for (const char* change : {"UPDATE", "DELETE"})
                ASSERT_TRUE(raw.exec(QStringLiteral("CREATE TRIGGER kept%1 BEFORE %1 ON tracks BEGIN SELECT RAISE(ABORT, 'read-only'); END")
                                         .arg(QLatin1String(change))));
        }
    }

    // The library's records of the volume: each row one record, under the file it names.
    void expectRecords(VPlaylistDatabase* db) const
    {
        EXPECT_EQ(lines(pathsOf(db->m_allTracksValues())), lines({a, b, named, slashRow, gone, escape}));
        const TrackPtr ta = db->m_allTracksValue(a);
        ASSERT_TRUE(ta);
        EXPECT_TRUE(ta->getFilename().isFile()) << "shown as missing";
        EXPECT_EQ(ta->columns[FilePath].toStdString(), (stick + "/Music/Sub").toStdString());
        EXPECT_EQ(ta->columns[FileName].toStdString(), "a.wav");
        EXPECT_EQ(ta->cues.keys(), QList<int>({1, 3}));
        EXPECT_EQ(ta->beats.value(0), 0.25);
        EXPECT_EQ(ta->timeSignature, 3);
        const TrackPtr tb = db->m_allTracksValue(b);
        ASSERT_TRUE(tb);
        EXPECT_TRUE(tb->getFilename().isFile());
        EXPECT_EQ(tb->cues.keys(), QList<int>({2, 5}));
        const TrackPtr tn = db->m_allTracksValue(named);
        ASSERT_TRUE(tn);
        EXPECT_TRUE(tn->getFilename().isFile());
        EXPECT_EQ(tn->cues.keys(), QList<int>({4}));
        EXPECT_EQ(tn->columns[FilePath].toStdString(), stick.toStdString());
        const TrackPtr ts = db->m_allTracksValue(slashRow);
        ASSERT_TRUE(ts);
        EXPECT_FALSE(ts->getFilename().exists()) << "the row took the file with the other name";
    }

    void expectStored(lt::RawDb& raw) const
    {
        EXPECT_EQ(lines(raw.column("SELECT absolutepath FROM tracks")),
                  lines({"#Music/Sub/a.wav", "#Music/b.wav", "#live\\take 2.wav", "#Music/gone\\y.wav", "#Old/c.wav",
                         "#..\\escape.wav"}));
        EXPECT_EQ(raw.scalar("SELECT filepath FROM tracks WHERE absolutepath = '#Music/Sub/a.wav'").toString(), "#Music/Sub");
        EXPECT_EQ(raw.scalar("SELECT coverimage FROM tracks WHERE absolutepath = '#Music/Sub/a.wav'").toString(), "#Covers/a.jpg");
        EXPECT_EQ(lines(raw.column("SELECT trackId || ' ' || cuenumber || ' ' || cuepos FROM trackCues")),
                  lines({"#Music/Sub/a.wav 1 1.5", "#Music/Sub/a.wav 3 3.5", "#Music/b.wav 2 2", "#Music/b.wav 5 5",
                         "#live\\take 2.wav 4 4"}));
        EXPECT_EQ(raw.column("SELECT trackId FROM trackBeats"), QStringList({"#Music/Sub/a.wav"}));
    }
};

} // namespace

TEST(BackslashNames, AVolumeCarriedFromASystemWithDriveLettersFindsItsFiles)
{
    struct Road {
        const char* what;
        bool writable;
        bool atStart; // else plugged in while the program runs
    };
    for (const Road road : {Road{"at start-up", true, true}, Road{"plugged in", true, false},
                            Road{"a volume that cannot be written", false, true}}) {
        SCOPED_TRACE(road.what);
        lt::Library lib;
        lib.start();
        const CarriedVolume volume(lib);
        const QString away = lib.home() + "/elsewhere";
        // The volume's database as this system makes it, then the volume leaves and comes
        // back with the other system's rows in it.
        lib.db()->UpdateDataBaseMap().waitForFinished();
        ASSERT_TRUE(lib.db()->databaseRoots().contains(volume.stick + "/"));
        ASSERT_TRUE(QDir().rename(volume.stick, away));
        lib.db()->UpdateDataBaseMap().waitForFinished();
        ASSERT_FALSE(lib.db()->databaseRoots().contains(volume.stick + "/"));
        volume.write(away + "/KELVRA.db", road.writable);
        auto storedIds = [](const QString& file) {
            lt::RawDb raw(file);
            return raw.column("SELECT absolutepath FROM tracks") + raw.column("SELECT trackId FROM trackCues")
                + raw.column("SELECT trackId FROM trackBeats");
        };
        const QStringList before = storedIds(away + "/KELVRA.db");
        ASSERT_TRUE(QDir().rename(away, volume.stick));
        if (road.atStart)
            lib.reopen();
        else
            lib.db()->UpdateDataBaseMap().waitForFinished();
        VPlaylistDatabase* db = lib.db();
        volume.expectRecords(db);

        QStringList missing, notAnalysed;
        int count = 0;
        db->CountFilesJob(&missing, &notAnalysed, &count);
        EXPECT_EQ(lines(missing), lines({volume.slashRow, volume.gone, volume.escape})) << "the library check";
        if (!road.writable) {
            EXPECT_EQ(storedIds(volume.stick + "/KELVRA.db"), before) << "a track's rows moved without it";
            continue;
        }
        {
            lt::RawDb raw(volume.stick + "/KELVRA.db");
            volume.expectStored(raw);
        }

        // Again after a restart, and a cue set on the deck goes to the track's own rows.
        lib.reopen();
        db = lib.db();
        volume.expectRecords(db);
        setCue(db, volume.a, 7);
        ASSERT_TRUE(db->WaitForSaves(30000));
        lib.reopen();
        db = lib.db();
        EXPECT_EQ(db->m_allTracksValue(volume.a)->cues.keys(), QList<int>({1, 3, 7}));
        lt::RawDb raw(volume.stick + "/KELVRA.db");
        EXPECT_EQ(raw.scalar("SELECT count(*) FROM tracks").toInt(), 6);
        EXPECT_EQ(raw.scalar("SELECT count(*) FROM trackCues WHERE trackId = '#Music/Sub/a.wav'").toInt(), 3);
    }
}
