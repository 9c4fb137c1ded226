// Folder import, media information for a load, automix walks, favourite folders,
// playlists, relocation and the library check jobs on a library with missing files,
// and the save queue at shutdown.

#include "library_support.h"
#include "testkit/testkit.h"

#include "app/FileUtils.h"
#include "app/helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace dj::dbase;

namespace {

// Picks the emissions of one action out of everything the spy recorded, in the order they were
// sent. Argument 0 of the signal is the action and argument 2 a control_value, whose text is
// returned. The size of the list therefore tells how often the action was sent, and last() gives
// the newest text.
QList<QString> actionTexts(const QSignalSpy& spy, dj::UIActionEnum action)
{
    QList<QString> out;
    for (const QList<QVariant>& args : spy)
        if (args.at(0).value<dj::UIActionEnum>() == action)
            out << args.at(2).value<dj::control_value>().text;
    return out;
}

} // namespace

TEST(LibraryWorkflow, FolderImportAddsSavesAndReportsOnce)
{
    // The Library object owns the database under test, so it is declared before the spies and raw
    // connections that depend on it and is destroyed after them.
    lt::Library lib;
    lib.start();
    const QString folder = lib.music() + "/Import";
    lt::makeFile(folder + "/a.mp3");
    // The upper-case suffix and the subfolder are deliberate: the count of 3 below holds only if
    // suffixes match without regard to case, subfolders are walked and notes.txt is left out.
    lt::makeFile(folder + "/sub/b.WAV");
    lt::makeFile(folder + "/sub/c.ogg");
    lt::makeFile(folder + "/notes.txt");
    QSignalSpy actions(lib.db(), &VPlaylistDatabase::send_ui_action);
    lib.db()->PopulateFilesInDirs(folder, true);
    // The import goes on after the call returns, so the end is awaited. The condition is "exactly
    // one", so a second end message arriving before the check would make the wait fail.
    ASSERT_TRUE(kt::waitFor([&] { return actionTexts(actions, dj::UI_scan_files_finished).size() == 1; }));
    EXPECT_EQ(lib.db()->m_allTracksSize(), 3);
    // Tracks are looked up by their canonical path. The expected key is built the same way, so the
    // test also holds where the temporary folder is reached through a symbolic link.
    EXPECT_TRUE(lib.db()->m_allTracksContains(QFileInfo(folder + "/sub/b.WAV").canonicalFilePath()));
    EXPECT_EQ(actionTexts(actions, dj::UI_update_tracks_indexes).last(), "3");
    // Rows are written behind the import's back. Without this wait the count read through the
    // separate connection below could be lower than 3.
    ASSERT_TRUE(lib.db()->WaitForSaves(10000));
    lt::RawDb raw(lib.root() + "KELVRA.db");
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM tracks").toInt(), 3);

    // The same folder again: nothing new, and the end is still told.
    actions.clear();
    lib.db()->PopulateFilesInDirs(folder, true);
    ASSERT_TRUE(kt::waitFor([&] { return actionTexts(actions, dj::UI_scan_files_finished).size() == 1; }));
    EXPECT_EQ(lib.db()->m_allTracksSize(), 3);

    // A folder without music files tells its count of 0 and no end.
    actions.clear();
    QDir().mkpath(lib.music() + "/Empty");
    lib.db()->PopulateFilesInDirs(lib.music() + "/Empty", true);
    ASSERT_TRUE(kt::waitFor([&] { return !actionTexts(actions, dj::UI_update_tracks_indexes).isEmpty(); }));
    EXPECT_EQ(actionTexts(actions, dj::UI_update_tracks_indexes).last(), "0");
    // That a signal does not come cannot be waited for, so events are processed for 300 ms to give
    // a late end message the chance to show up.
    kt::spin(300);
    EXPECT_TRUE(actionTexts(actions, dj::UI_scan_files_finished).isEmpty());
}

// "Import to Library and Analyze" of a large folder: the end of the scan is told first, with
// the folder's tags queued at once, then every file is queued for analysis.
TEST(LibraryWorkflow, FolderImportWithAnalysisTellsTheEndBeforeQueueingTheAnalyses)
{
    // The analysis run is chosen by the second argument of PopulateFilesInDirs: false here, true
    // in the import test above.
    lt::Library lib;
    lib.start();
    const QString folder = lib.music() + "/Big";
    for (int i = 0; i < 1200; ++i)
        lt::makeFile(folder + QStringLiteral("/t%1.mp3").arg(i), 1);
    // Starts at -1 so that an end message that never came can be told from one that came with an
    // empty queue, which gives 0. The "< 0" test in the slot keeps the value of the first end
    // message if there are more.
    int queuedAtEnd = -1;
    bool stopShown = false;
    QObject::connect(lib.db(), &VPlaylistDatabase::send_ui_action, [&](dj::UIActionEnum action, int, dj::control_value) {
        if (action == dj::UI_scan_files_finished && queuedAtEnd < 0)
            queuedAtEnd = int(lib.db()->analyzeQueue().size());
    });
    // No context object is given, so Qt calls this lambda directly in the thread that emits the
    // signal, at the moment of emission. The same holds for the connection above, which is why the
    // queue size it reads is the one at the end of the scan and not a later one.
    QObject::connect(lib.db(), &VPlaylistDatabase::show_stop_analyze, [&](bool shown) { stopShown = shown; });
    lib.db()->PopulateFilesInDirs(folder, false);
    ASSERT_TRUE(kt::waitFor([&] { return stopShown; }, 60000));
    EXPECT_EQ(queuedAtEnd, 0);
    // Ends the analysis of the 1200 queued files, which this test has no interest in, before the
    // library is shut down.
    lib.db()->StopAnalyze();
}

// Follows one file through three lookups: the first adds it to the library, the second takes the
// tempo from the file and asks for analysis, the third builds the beat grid from what the record
// then holds.
TEST(LibraryWorkflow, MediaInfoForUnknownKnownAndAcidTaggedFiles)
{
    lt::Library lib;
    lib.start();
    // An empty path gives a result filled with defaults instead of an error. Callers can tell it
    // by the key of -1 and the offset of -1, while the tempo of 90 looks like a real one.
    const dj::AUDIOTrackInfo empty = lib.db()->GetMediaInfo(QString(), false, -1, dj::enPriorityNormal);
    EXPECT_DOUBLE_EQ(empty.bpmResults.bpm, 90.0);
    EXPECT_EQ(empty.keyResults.key, -1);
    EXPECT_DOUBLE_EQ(empty.bpmOffset, -1.0);
    EXPECT_FLOAT_EQ(empty.maxValGain, -9999.0f);

    const QString wav = lt::makeAcidWav(lib.music() + "/loop.wav", 128.0f);
    const dj::AUDIOTrackInfo first = lib.db()->GetMediaInfo(wav, false, -1, dj::enPriorityNormal);
    EXPECT_EQ(first.fileName, "loop.wav");
    EXPECT_TRUE(lib.db()->m_allTracksContains(wav));
    EXPECT_TRUE(lib.db()->analyzeQueue().isEmpty()) << "a first load queues no analysis";

    // This is the library's own record, not a copy, so the length set here is what the later
    // lookups work with. The grid needs it: it decides where the beats stop.
    TrackPtr t = lib.db()->m_allTracksValue(wav);
    t->columns[Length] = "10";
    lib.db()->GetMediaInfo(wav, true, 1, dj::enPriorityHigh);
    EXPECT_EQ(t->columns[Bpm], "128");
    // A snapshot of the queue, taken once, so that the checks below look at one state even while
    // entries are being taken off.
    const QList<dj::stAnalyzeTracksPriority> queue = lib.db()->analyzeQueue();
    if (!queue.isEmpty()) { // the stand-in analysis thread may have finished already
        EXPECT_FLOAT_EQ(queue.first().bpm, 128.0f);
        EXPECT_EQ(queue.first().channel, 1);
        EXPECT_FALSE(queue.first().overwrite);
    }
    const dj::AUDIOTrackInfo info = lib.db()->GetMediaInfo(wav, false, -1, dj::enPriorityNormal);
    // At 128 bpm a beat lasts 60 / 128 = 0.46875 s. Beat 21 lies at 9.84375 s and beat 22 would
    // lie at 10.3125 s, past the length of 10 s, so beats 0 to 21 remain, which makes 22.
    EXPECT_EQ(info.beats.size(), 22); // 0 .. 9.84 every 60/128 s
    EXPECT_FLOAT_EQ(info.bpm, 128.0f);
}

// The steps build on each other: the position left by one block is the starting point of the next,
// so moving a block changes what the later ones expect.
TEST(LibraryWorkflow, AutomixWalksThePlaylist)
{
    lt::Library lib;
    lib.start();
    VPlaylistDatabase* db = lib.db();
    TrackList list;
    for (const char* name : {"1.mp3", "2.mp3", "3.mp3"})
        list << TrackPtr(new Track(QFileInfo(lt::makeFile(lib.music() + "/" + name)), false, false));
    // Filled directly under number 0, the number that StartAutomix is given below. The tracks are
    // not put into the library, so the walk has to work from this list alone.
    db->m_playlistTracks.insert(0, list);
    QSignalSpy actions(db, &VPlaylistDatabase::send_ui_action);

    // Tracks in the list are not enough: until SetPlaylist has been called the start gives back an
    // empty track and sends no action.
    EXPECT_TRUE(db->StartAutomix(0, false).path.isEmpty()) << "no playlist shown";
    EXPECT_TRUE(actions.isEmpty());

    db->SetPlaylist(lib.music() + "/list.m3u", true);
    EXPECT_EQ(db->StartAutomix(0, false).path, list[0]->columns[AbsolutePath]);
    EXPECT_EQ(db->NumberOfAutomixTracks(), 3);
    EXPECT_EQ(db->GetCurrentAutomixTrack(), 0);
    EXPECT_EQ(db->SetNextTrack().path, list[1]->columns[AbsolutePath]);
    EXPECT_EQ(db->SetNextTrack().path, list[2]->columns[AbsolutePath]);
    EXPECT_EQ(db->GetCurrentAutomixTrack(), 2);
    // With repeat off, the step past the last track returns an empty track and resets the position
    // to -1, so "finished" and "on the first track" stay distinct.
    EXPECT_TRUE(db->SetNextTrack().path.isEmpty());
    EXPECT_EQ(db->GetCurrentAutomixTrack(), -1);

    // With repeat on, the start gives track 0, two steps lead to tracks 1 and 2, and the third
    // step wraps round to track 0 instead of ending.
    db->SetAutomixRepeat(true);
    db->StartAutomix(0, false);
    db->SetNextTrack();
    db->SetNextTrack();
    EXPECT_EQ(db->SetNextTrack().path, list[0]->columns[AbsolutePath]);
    // Resuming makes the track before the last advance current again.
    db->StartAutomix(0, true);
    EXPECT_EQ(db->GetCurrentAutomixTrack(), 2);

    // The result does not say whether the path was found: a listed path with 7 gives false, while
    // a path that is in no list gives true with 0. The step that follows still yields a track of
    // the list, so the unknown path has not broken the walk.
    EXPECT_FALSE(db->SetCurrentTrack(list[1]->columns[AbsolutePath], 7));
    EXPECT_TRUE(db->SetCurrentTrack("/not/listed.mp3", 0));
    EXPECT_EQ(db->SetNextTrack().path, list[0]->columns[AbsolutePath]);

    // Earlier steps may have sent actions of their own. Clearing them lets the size check prove
    // that SendAutomixOptions sends exactly one.
    actions.clear();
    db->SetFadeDuration(8);
    db->SendAutomixOptions();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0][0].value<dj::UIActionEnum>(), dj::UI_automix_config);
    EXPECT_EQ(actions[0][1].toInt(), 0);
    // The options travel as a typed value in the extra field of the control_value, not in its
    // text, so the receiver has to unpack two variants.
    const dj::AutomixOptions options = actions[0][2].value<dj::control_value>().extra.value<dj::AutomixOptions>();
    EXPECT_EQ(options.fadeDuration, 8);
    EXPECT_EQ(options.reserved, 0);

    // A file gone from the disk is left out of a new run but back after an update.
    QFile::remove(list[1]->columns[AbsolutePath]);
    db->StartAutomix(0, false);
    // A new run checks the disk and counts 2 of the 3 tracks. UpdateAutomixTracks takes the list
    // as it stands, without that check, so the same missing file counts again and the number
    // returns to 3.
    EXPECT_EQ(db->NumberOfAutomixTracks(), 2);
    db->UpdateAutomixTracks(0);
    EXPECT_EQ(db->NumberOfAutomixTracks(), 3);
}

// Three folders cover the three cases: below the main database's root, outside both roots, and on
// a volume with a database of its own. The path decides which database gets the row.
TEST(LibraryWorkflow, FavouriteFoldersLiveInTheDatabaseOfTheirRoot)
{
    lt::Library lib;
    lib.start();
    VPlaylistDatabase* db = lib.db();
    const QString volume = lib.volumes() + "/Stick/";
    QDir().mkpath(volume + "House");
    // The volume's folder was made after the library started, so the map has to be brought up to
    // date first. Waiting matters because the update runs in the background, and the favourite on
    // the volume needs the finished map to find its database.
    db->UpdateDataBaseMap().waitForFinished();

    const QString inMain = lib.root() + "Sets";
    const QString outside = "/srv/music/Live";
    const QString onStick = volume + "House";
    const QString idMain = db->AddFavoriteFolder(inMain, "Sets");
    const QString idOut = db->AddFavoriteFolder(outside, "Live");
    const QString idStick = db->AddFavoriteFolder(onStick, "House");
    EXPECT_NE(idMain, idOut);
    // Ids are unique within one database only. A favourite is therefore identified by its path
    // together with its id, which the removal further down depends on.
    EXPECT_EQ(idStick, "1") << "each database numbers its own rows";

    lt::RawDb mainRaw(lib.root() + "KELVRA.db");
    // A folder below the database's root is stored with "#" in place of the root, so root + "Sets"
    // becomes "#Sets" and stays valid when the volume is mounted elsewhere. A folder outside has
    // no such root and is stored in full in the main database.
    EXPECT_EQ(mainRaw.column("SELECT FolderPath FROM tblFolderScan ORDER BY FolderID"), QStringList({"#Sets", outside}));
    lt::RawDb stickRaw(volume + "KELVRA.db");
    EXPECT_EQ(stickRaw.column("SELECT FolderPath FROM tblFolderScan"), QStringList({"#House"}));

    QStringList listed = db->GetFavoriteFolderList();
    // The list is flat, with three strings for a folder, so three folders give 9. The paths in it
    // are full again: the "#" of the stored form has been replaced by the root.
    EXPECT_EQ(listed.size(), 9);
    EXPECT_TRUE(listed.contains(inMain));
    EXPECT_TRUE(listed.contains(onStick));

    // The path is handed over with doubled slashes and still finds its row, so the method has to
    // normalise separators before it compares.
    db->RenameFavoriteFolder(QString(onStick).replace('/', "//"), "Deep House");
    EXPECT_EQ(stickRaw.scalar("SELECT DisplayName FROM tblFolderScan").toString(), "Deep House");
    db->RemoveFavoriteFolder(onStick, idMain); // same id as the main row, other database
    // Two rows left here and none on the volume show that the path chose the database and the id
    // merely the row in it. Choosing by id alone would have deleted "Sets".
    EXPECT_EQ(mainRaw.scalar("SELECT count(*) FROM tblFolderScan").toInt(), 2);
    EXPECT_EQ(stickRaw.scalar("SELECT count(*) FROM tblFolderScan").toInt(), 0);
}

// The playlist lives in three places that have to stay in step: the file on disk, its
// registration, and the rows in the database. The test changes one playlist step by step, so later
// checks rely on the state left by earlier ones.
TEST(LibraryWorkflow, PlaylistsAreSavedRegisteredReadRenamedAndDeleted)
{
    lt::Library lib;
    lib.start();
    VPlaylistDatabase* db = lib.db();
    const QString accented = lt::makeFile(lib.music() + "/Café del Mar.mp3");
    TrackPtr t(new Track(QFileInfo(accented), false, false));
    // The track goes into the library under its path because reading the playlist back looks
    // records up there. The same pointer is listed twice to show that duplicates in a playlist are
    // kept.
    db->m_allTracksInsert(accented, t);
    db->m_playlistTracks.insert(0, {t, t});

    const QString path = db->SavePlaylist(0, "Mix", 0, false);
    EXPECT_TRUE(path.endsWith("/Playlist/Mix.m3u"));
    // Registration completes after SavePlaylist has returned, hence the wait. One playlist takes
    // three strings in the list, so a size of 3 means one playlist.
    ASSERT_TRUE(kt::waitFor([&] { return db->GetPlayLists().size() == 3; }));
    // The first of the three strings is skipped here; the test pins down just the name and the
    // path that follow it.
    EXPECT_EQ(db->GetPlayLists().mid(1), QStringList({"Mix.m3u", path}));
    EXPECT_EQ(db->GetPlaylistsFromFolder().size(), 1);
    lt::RawDb raw(lib.root() + "KELVRA.db");
    EXPECT_EQ(raw.column("SELECT trackId FROM playlists"), QStringList({accented, accented}));

    // An edit of the registered playlist replaces its rows; a file never registered is
    // rewritten and gets none.
    const QString other = lt::makeFile(lib.music() + "/Other.mp3");
    TrackPtr o(new Track(QFileInfo(other), false, false));
    db->m_playlistTracks.insert(1, {o, t});
    ASSERT_TRUE(db->UpdatePlaylist(path, 1));
    // Sorting by id gives the order of insertion, which has to be the order of the playlist: first
    // the other file, then the accented one. Two rows, not four, show that the old ones were
    // replaced.
    EXPECT_EQ(raw.column("SELECT trackId FROM playlists ORDER BY id"), QStringList({other, accented}));
    const QString loose = lib.music() + "/loose.m3u";
    ASSERT_TRUE(db->UpdatePlaylist(loose, 1));
    EXPECT_TRUE(QFileInfo::exists(loose));
    EXPECT_EQ(db->GetPlayLists().size(), 3);
    db->m_playlistTracks.insert(0, {t, t});
    // Puts the two accented entries back into the file, since the reading test below expects the
    // same track twice.
    ASSERT_TRUE(db->UpdatePlaylist(path, 0));
    // No playlist format: nothing written or registered, the bare name's path.
    EXPECT_EQ(db->SavePlaylist(3, "Bare", 0, false), dj::toUniversalSeparators(dj::get_user_directory() + "/Playlist/Bare"));
    EXPECT_EQ(db->GetPlayLists().size(), 3);

    // Read back: the accented path finds the same record, listed twice.
    db->FillPlaylistTracks(path, 5);
    ASSERT_EQ(db->m_playlistTracks.value(5).size(), 2);
    // Compares pointers, not paths: the playlist has to share the library's record. A second
    // record for the same file would let edits to one go unseen in the other.
    EXPECT_EQ(db->m_playlistTracks.value(5).first(), t);

    // A relative entry is read against the playlist's folder.
    {
        QFile f(lib.music() + "/rel.m3u");
        // The enclosing block closes the file on leaving it, which flushes the text to disk before
        // it is read. The two escaped bytes are the UTF-8 form of the accented letter; the space
        // after them ends the hex escape, so no further characters are drawn into it.
        f.open(QIODevice::WriteOnly);
        f.write("#EXTM3U\nCaf\xc3\xa9 del Mar.mp3\n");
    }
    db->FillPlaylistTracks(lib.music() + "/rel.m3u", 6);
    ASSERT_EQ(db->m_playlistTracks.value(6).size(), 1);
    EXPECT_EQ(db->m_playlistTracks.value(6).first(), t);

    // Such a name would move the file out of the playlist folder, two levels up. The refusal has
    // to come before anything is touched, so the old file is checked afterwards.
    EXPECT_FALSE(db->RenamePlaylist(path, "../../Escape.m3u"));
    EXPECT_TRUE(QFileInfo::exists(path)) << "a name that is a path is refused";
    EXPECT_TRUE(db->RenamePlaylist(path, "Party.m3u"));
    const QString renamed = QFileInfo(path).absolutePath() + "/Party.m3u";
    EXPECT_TRUE(QFileInfo::exists(renamed));
    // A rename changes the file, the registered name and the registered path together.
    EXPECT_EQ(db->GetPlayLists().mid(1), QStringList({"Party.m3u", renamed}));
    db->DeletePlaylist(renamed);
    EXPECT_FALSE(QFileInfo::exists(renamed));
    EXPECT_TRUE(db->GetPlayLists().isEmpty());
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM playlists").toInt(), 0);
    // A playlist registered from another folder is deleted with its file too.
    db->AddPlaylist(loose, "loose.m3u", {o});
    ASSERT_EQ(db->GetPlayLists().size(), 3);
    db->DeletePlaylist(loose);
    EXPECT_FALSE(QFileInfo::exists(loose));
    EXPECT_TRUE(db->GetPlayLists().isEmpty());
}

// The four files stand for the four outcomes: present, moved unchanged, found under its name with
// another size, and gone. The jobs are called directly and their results checked straight after
// the call.
TEST(LibraryWorkflow, CheckJobsFindRemoveAndRelocateMissingFiles)
{
    lt::Library lib;
    lib.start();
    VPlaylistDatabase* db = lib.db();
    QStringList paths;
    for (const char* name : {"keep.mp3", "moved.mp3", "resized.mp3", "gone.mp3"}) {
        const QString p = lt::makeFile(lib.music() + "/" + name, 100);
        TrackPtr t = lt::fullTrack(p);
        if (QString(name) == "keep.mp3")
            t->tagsRead = false; // not analysed
        // Both steps are needed: the jobs' results are checked in memory and through a raw
        // connection, so the track has to exist in the library and as a row.
        db->m_allTracksInsert(p, t);
        db->SaveTrackToDB(t);
        paths << p;
    }
    const QString elsewhere = lib.home() + "/Elsewhere/deeper";
    QDir().mkpath(elsewhere);
    QFile::rename(paths[1], elsewhere + "/moved.mp3");
    // Half the size of the original 100 bytes. The name matches but the size does not, so it must
    // not be taken for the missing file.
    lt::makeFile(elsewhere + "/resized.mp3", 50);
    QFile::remove(paths[2]);
    QFile::remove(paths[3]);

    QStringList missing, notAnalysed;
    int count = 0;
    // Fills three results in one pass. A file can be in one list without the other: keep.mp3 is on
    // the disk but not analysed, the other three are analysed but missing.
    db->CountFilesJob(&missing, &notAnalysed, &count);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(missing, QStringList({paths[1], paths[2], paths[3]}));
    EXPECT_EQ(notAnalysed, QStringList({paths[0]}));
    EXPECT_FALSE(db->JobStarted());

    QSignalSpy progress(db, &VPlaylistDatabase::update_analize_progresbar);
    // Returns the number of files still missing, not of those found, and shortens the list to
    // match. Of the 3 entries moved.mp3 is found in the subfolder, resized.mp3 is refused for its
    // size and gone.mp3 is nowhere, which leaves 2.
    EXPECT_EQ(db->RelocateJob(&missing, lib.home() + "/Elsewhere"), 2);
    EXPECT_EQ(missing, QStringList({paths[2], paths[3]}));
    const QString found = QFileInfo(elsewhere + "/moved.mp3").absoluteFilePath();
    TrackPtr moved = db->m_allTracksValue(found);
    ASSERT_TRUE(moved);
    // The path is the key of the library, so relocating means a new key: the old one has to go, or
    // the track would be listed twice.
    EXPECT_FALSE(db->m_allTracksContains(paths[1]));
    lt::RawDb raw(lib.root() + "KELVRA.db");
    EXPECT_EQ(raw.scalar(QStringLiteral("SELECT filepath FROM tracks WHERE absolutepath='%1'").arg(found)).toString(), elsewhere);
    // Cue rows refer to their track by its path. They have to be rewritten along with the track,
    // or its cues would be lost on the next load.
    EXPECT_EQ(raw.scalar(QStringLiteral("SELECT count(*) FROM trackCues WHERE trackId='%1'").arg(found)).toInt(), 2);
    EXPECT_EQ(raw.scalar(QStringLiteral("SELECT filepath FROM tracks WHERE absolutepath='%1'").arg(paths[0])).toString(),
              lib.music()) << "other tracks of the old folder keep their folder";
    bool wrongSize = false;
    for (const auto& args : progress)
        wrongSize = wrongSize || args.at(0).toString() == "Found file : resized.mp3with wrong file size!";
    EXPECT_TRUE(wrongSize);

    // Takes the 2 remaining entries out of memory and out of the database, with their cue rows, so
    // 2 of the 4 tracks are left.
    db->RemoveJob(&missing);
    EXPECT_FALSE(db->m_allTracksContains(paths[3]));
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM tracks").toInt(), 2);
    EXPECT_EQ(raw.scalar(QStringLiteral("SELECT count(*) FROM trackCues WHERE trackId='%1'").arg(paths[3])).toInt(), 0);
    EXPECT_EQ(db->GetDBTrackCount(), 2);

    // A search folder that is not there is told, finds nothing and keeps every entry.
    progress.clear();
    QStringList still = {paths[0]};
    // With the folder absent the one entry is still counted as missing, even though paths[0] does
    // exist on the disk: the job looks in the search folder and not at the old place.
    EXPECT_EQ(db->RelocateJob(&still, lib.home() + "/Nowhere"), 1);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.first().at(0).toString(), lib.home() + "/Nowhere");
    EXPECT_EQ(progress.first().at(1).toInt(), 100);
}

// The other database holds two rows for one path. The first is taken over and the second counts as
// known, so the result is 1 and the title stays "New".
TEST(LibraryWorkflow, ImportingAnotherDatabaseTakesOverOnlyNewTracks)
{
    lt::Library lib;
    lib.start();
    const QString other = lib.home() + "/other.db";
    {
        // Lives in a block of its own so that the connection is closed before the import opens the
        // same file.
        lt::RawDb raw(other);
        raw.createLibraryTables();
        raw.exec("INSERT INTO tracks (title, bpm, absolutepath, length, tags_read) VALUES ('New', 120, '/x/new.mp3', 10, 1)");
        raw.exec("INSERT INTO tracks (title, absolutepath) VALUES ('Twice', '/x/new.mp3')");
        raw.exec("INSERT INTO trackCues (trackId, cuename, cuenumber, cuepos) VALUES ('/x/new.mp3', 'c', 4, 2.5)");
        raw.exec("INSERT INTO trackBeats (trackId, beatpos, timesignature, bpmoffset) VALUES ('/x/new.mp3', 0.5, 4, 0)");
    }
    EXPECT_EQ(lib.db()->mergeLocalDatabase(other), 1);
    TrackPtr t = lib.db()->m_allTracksValue("/x/new.mp3");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->columns[Title], "New");
    EXPECT_EQ(t->cues.keys(), QList<int>({4}));
    // At 120 bpm a beat lasts 0.5 s. The grid starts at the stored 0.5 and runs to 9.5, which
    // makes 19 beats; one at exactly 10.0, the length of the track, is not included.
    EXPECT_EQ(lib.db()->GetMediaInfo("/x/new.mp3", false, -1, dj::enPriorityNormal).beats.size(), 19);
    // The import puts the tracks into memory first and saves them afterwards, so the rows must be
    // awaited before they are read.
    ASSERT_TRUE(lib.db()->WaitForSaves(10000));
    lt::RawDb raw(lib.root() + "KELVRA.db");
    EXPECT_EQ(raw.scalar("SELECT title FROM tracks").toString(), "New");
    // Importing the library's own database takes nothing over.
    EXPECT_EQ(lib.db()->mergeLocalDatabase(lib.root() + "KELVRA.db"), 0);
    EXPECT_EQ(lib.db()->GetDatabasePath(), lib.root() + "KELVRA.db");
}

// A database written on a system with drive letters keeps its beat-grid and cue rows under
// the path with backslashes; a volume's database (paths relative to the volume) ends the
// import at its first such row, and what came before it is taken over and saved.
TEST(LibraryWorkflow, ImportTakesGridsOfBackslashPathsAndKeepsRowsBeforeAVolumeRow)
{
    lt::Library lib;
    lib.start();
    const QString other = lib.home() + "/other.db";
    {
        lt::RawDb raw(other);
        raw.createLibraryTables();
        // The doubled backslashes are C++ escapes: the database receives D:\Music\a.mp3 with
        // single ones, in the track row and in the rows that refer to it.
        raw.exec("INSERT INTO tracks (title, bpm, absolutepath, length) VALUES ('Win', 120, 'D:\\Music\\a.mp3', 10)");
        raw.exec("INSERT INTO trackBeats (trackId, beatpos, timesignature, bpmoffset) VALUES ('D:\\Music\\a.mp3', 0.75, 3, 0.5)");
        raw.exec("INSERT INTO trackCues (trackId, cuename, cuenumber, cuepos) VALUES ('D:\\Music\\a.mp3', 'drop', 2, 4.5)");
        raw.exec("INSERT INTO tracks (title, absolutepath) VALUES ('Plain', '/x/plain.mp3')");
        raw.exec("INSERT INTO tracks (title, absolutepath) VALUES ('Stick', '#Music/s.mp3')");
        raw.exec("INSERT INTO tracks (title, absolutepath) VALUES ('After', '/x/after.mp3')");
    }
    QSignalSpy progress(lib.db(), &VPlaylistDatabase::update_analize_progresbar);
    // A result of -1 says that the import was cut short, not that nothing was imported: the two
    // tracks before the volume row stay in the library.
    EXPECT_EQ(lib.db()->mergeLocalDatabase(other), -1);
    QStringList texts;
    for (const auto& args : progress)
        texts << args.at(0).toString() + " " + QString::number(args.at(1).toInt());
    // The percentage is the row's index over the 4 rows of the table: 0 / 4, 1 / 4 and 2 / 4 give
    // 0, 25 and 50. The volume row is still announced before it ends the import, and the fourth
    // row is not reached.
    EXPECT_EQ(texts, QStringList({"Importing file : D:/Music/a.mp3 0", "Importing file : /x/plain.mp3 25",
                                  "Importing file : #Music/s.mp3 50"}));
    TrackPtr win = lib.db()->m_allTracksValue("D:/Music/a.mp3");
    ASSERT_TRUE(win);
    const QVector<double> grid = lib.db()->GetMediaInfo("D:/Music/a.mp3", false, -1, dj::enPriorityNormal).beats;
    // The spacing is 0.5 s and the first beat lies at beatpos 0.75, not at the bpmoffset of 0.5.
    // Beat 18 lies at 9.75 and the next would pass 10 s, so there are 19.
    ASSERT_EQ(grid.size(), 19); // 0.75, 1.25, ... 9.75
    EXPECT_DOUBLE_EQ(grid.first(), 0.75);
    EXPECT_EQ(win->timeSignature, 3);
    ASSERT_EQ(win->cues.keys(), QList<int>({2}));
    EXPECT_EQ(win->cues.value(2).name, "drop");
    EXPECT_TRUE(lib.db()->m_allTracksContains("/x/plain.mp3"));
    EXPECT_FALSE(lib.db()->m_allTracksContains("/x/after.mp3"));
    // The volume row must not slip in with its "#" simply cut off, which would give a path that
    // points to nothing.
    EXPECT_FALSE(lib.db()->m_allTracksContains("/Music/s.mp3"));
    ASSERT_TRUE(lib.db()->WaitForSaves(10000));
    lt::RawDb raw(lib.root() + "KELVRA.db");
    EXPECT_EQ(raw.column("SELECT title FROM tracks ORDER BY title"), QStringList({"Plain", "Win"}));
    // Cues are saved under the path with forward slashes, the same form as the track's key, so
    // later lookups need no conversion.
    EXPECT_EQ(raw.scalar("SELECT cuename FROM trackCues WHERE trackId='D:/Music/a.mp3'").toString(), "drop");
}

// Runs the clean-up twice on a fresh library, once with a callback that agrees to go on and once
// with one that asks to stop, and counts the rows that reached the database.
TEST(LibraryWorkflow, ShutdownWritesTheQueueWhileTheCallbackAllows)
{
    struct Calls {
        QList<int> percents;
        bool answer = true;
    };
    // Captures nothing, so it converts to a plain function pointer. Its state reaches it through
    // the user pointer, which is why the Calls object has to outlive the clean-up.
    auto callback = [](int percent, void* user) {
        auto* c = static_cast<Calls*>(user);
        c->percents << percent;
        return c->answer;
    };
    for (bool allow : {true, false}) {
        lt::Library lib;
        lib.start();
        TrackList tracks;
        for (int i = 0; i < 50; ++i) {
            TrackPtr t(new Track(false));
            t->columns[AbsolutePath] = QStringLiteral("/q/%1.mp3").arg(i);
            tracks << t;
        }
        Calls calls;
        calls.answer = allow;
        // Goes straight to the save queue: the tracks are neither in the library nor on the disk,
        // so the rows counted below come from this queue.
        lib.db()->UpdateTracksToSave(tracks);
        lib.db()->Cleanup(callback, &calls);
        lt::RawDb raw(lib.root() + "KELVRA.db");
        const int saved = raw.scalar("SELECT count(*) FROM tracks").toInt();
        if (allow) {
            EXPECT_EQ(saved, 50);
        } else {
            // The first refusal has to end the writing, so there is exactly one call and part of
            // the queue stays unwritten.
            EXPECT_LT(saved, 50);
            EXPECT_EQ(calls.percents.size(), 1);
        }
        // The save thread may already have written a few before the clean-up began.
        if (!calls.percents.isEmpty()) {
            // Progress is told while work remains, so the first value lies below 100, and later
            // values may repeat but not fall.
            EXPECT_LT(calls.percents.first(), 100);
            EXPECT_TRUE(std::is_sorted(calls.percents.begin(), calls.percents.end()));
        }
        // The clean-up also does away with the instance. Each pass of the loop therefore ends by
        // asking for an instance again, which the fixture then shuts down.
        EXPECT_FALSE(VPlaylistDatabase::hasInstance());
        lib.shutDownBy(dj::dbase::VPlaylistDatabase::getInstance()); // for the fixture's own shutdown
    }
}

// The program's shutdown runs the clean-up on a thread of its own while the GUI thread keeps
// processing events: the library object, which lives in the GUI thread and gets queued
// signals there, is destroyed in the GUI thread once the clean-up is done, never under the
// feet of an event being delivered to it.
TEST(LibraryWorkflow, CleanupOnItsOwnThreadDestroysTheLibraryInTheGuiThread)
{
    lt::Library lib;
    lib.start();
    // Becomes null when the object is destroyed, so the test can watch for the deletion without
    // touching a dangling pointer.
    QPointer<VPlaylistDatabase> db(lib.db());
    QThread* destroyedIn = nullptr;
    // Connected without a context object, so the lambda runs directly in whichever thread destroys
    // the library, and that is the thread it records.
    QObject::connect(db.data(), &QObject::destroyed, [&destroyedIn] { destroyedIn = QThread::currentThread(); });
    // Queued deliveries to the object are pending while the clean-up runs.
    for (int i = 0; i < 100; ++i)
        QMetaObject::invokeMethod(db.data(), [d = db.data()] { d->GetMusicTypeFileList(); }, Qt::QueuedConnection);
    // The lambda gets the plain pointer, read here in the GUI thread. The QPointer itself stays
    // with this thread, as it is cleared here when the object goes.
    std::unique_ptr<QThread> cleanup(QThread::create([d = db.data()] { d->Cleanup(nullptr, nullptr); }));
    cleanup->start();
    // The shutdown dialog's event loop deletes what was handed over for deletion.
    EXPECT_TRUE(kt::waitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Both conditions are needed: the clean-up thread hands the object over for deletion, so
        // it may have finished while the object still waits for its delete event in this thread.
        return cleanup->isFinished() && db.isNull();
    }, 20000));
    // If the wait above timed out, the test goes on, and destroying a QThread that is still
    // running would end the program. This blocks until the thread is done.
    cleanup->wait();
    EXPECT_EQ(destroyedIn, QThread::currentThread());
    lib.shutDownBy(dj::dbase::VPlaylistDatabase::getInstance());
}
