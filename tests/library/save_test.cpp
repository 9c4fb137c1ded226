// Saving and loading track records: every field, beat grids and cues, updates, renames,
// moves, removals, removable volumes, and saves cut short by a killed process.

#include "library_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include <csignal>

using namespace dj::dbase;

namespace {

// Compares what a database round trip must keep. Id and Match are left out, and so are the beats,
// because a stored grid holds only its first beat; callers check the grid themselves. The ASSERT
// inside ends this helper only, so the calling test goes on after it.
void expectSameRecord(const Track& a, const Track& b)
{
    // Runs over the column indexes up to kTrackColumnCount, so a newly added column is compared
    // without a change here.
    for (int c = 0; c < kTrackColumnCount; ++c) {
        if (c == Id || c == Match)
            continue;
        EXPECT_EQ(a.columns[c], b.columns[c]) << "column " << c << " (" << qPrintable(columnNames.value(c)) << ")";
    }
    EXPECT_FLOAT_EQ(a.maxValGain, b.maxValGain);
    EXPECT_EQ(a.tagsRead, b.tagsRead);
    EXPECT_EQ(a.timeSignature, b.timeSignature);
    EXPECT_DOUBLE_EQ(a.bpmOffset, b.bpmOffset);
    // The key lists must match before the loop, because value(n) gives a default cue for a missing
    // number and would hide the loss.
    ASSERT_EQ(a.cues.keys(), b.cues.keys());
    for (int n : a.cues.keys()) {
        EXPECT_EQ(a.cues.value(n).name, b.cues.value(n).name);
        EXPECT_DOUBLE_EQ(a.cues.value(n).seconds, b.cues.value(n).seconds);
    }
}

} // namespace

TEST(LibrarySave, EveryFieldBeatGridAndCuesSurviveAReload)
{
    lt::Library lib;
    lib.start();
    const QString path = lt::makeFile(lib.music() + "/Artist - Song.mp3", 1234);
    TrackPtr saved = lt::fullTrack(path);
    lib.db()->m_allTracksInsert(path, saved);
    lib.db()->UpdateTracksToSave({saved});
    // From here on the records come from the database. Without the reopen the lookup below would
    // return the very object that was saved and prove nothing.
    lib.reopen();

    TrackPtr loaded = lib.db()->m_allTracksValue(path);
    ASSERT_TRUE(loaded);
    expectSameRecord(*saved, *loaded);
    EXPECT_TRUE(loaded->inDatabase);
    EXPECT_TRUE(loaded->tagsLoaded);
    // Sort keys are kept apart from the column texts, so the column comparison does not cover
    // them; the load has to produce this one again.
    EXPECT_EQ(loaded->sortKeys[LastPlayed], saved->sortKeys[LastPlayed]);
    // The stored grid is its first beat; a deck gets it rebuilt every 60/BPM seconds.
    const dj::AUDIOTrackInfo info = lib.db()->GetMediaInfo(path, false, -1, dj::enPriorityNormal);
    ASSERT_GE(info.beats.size(), 2);
    EXPECT_DOUBLE_EQ(info.beats.at(0), 0.25);
    // At 126.5 BPM the step is 60 / 126.5, about 0.474 seconds.
    EXPECT_NEAR(info.beats.at(1) - info.beats.at(0), 60.0 / 126.5, 1e-9);
    EXPECT_LT(info.beats.last(), 245.25);
    EXPECT_EQ(info.keyResults.key, 7);
    EXPECT_EQ(info.trackNumber, "7");
    EXPECT_TRUE(info.analyzed);
}

TEST(LibrarySave, UpdateWritesGainCoverBitrateTypeSizePlaysAndBpm)
{
    lt::Library lib;
    lib.start();
    const QString path = lt::makeFile(lib.music() + "/a.mp3");
    TrackPtr t(new Track(QFileInfo(path), false, false));
    lib.db()->m_allTracksInsert(path, t);
    lib.db()->SaveTrackToDB(t); // the first save inserts the row
    ASSERT_TRUE(t->inDatabase);

    // The row exists by now, so this second save has to take the update path, and each value set
    // here must be part of that update.
    t->maxValGain = -11.0f;
    t->columns[Coverimage] = "/covers/new.jpg";
    t->columns[Bitrate] = "256";
    t->columns[FileType] = "mp3";
    t->columns[FileSize] = "99";
    lib.db()->SaveTrackToDB(t);
    // These two calls find the track by path and are given no record. The first also fills the
    // date of the first play, the second sets tempo and key together.
    lib.db()->UpdateTrackPlayCount(path);
    lib.db()->UpdateTrackBPM(path, 128.0f, 9);
    lib.reopen();

    TrackPtr r = lib.db()->m_allTracksValue(path);
    ASSERT_TRUE(r);
    EXPECT_FLOAT_EQ(r->maxValGain, -11.0f);
    EXPECT_EQ(r->columns[Coverimage], "/covers/new.jpg");
    EXPECT_EQ(r->columns[Bitrate], "256");
    EXPECT_EQ(r->columns[FileSize], "99");
    EXPECT_EQ(r->columns[PlayCount], "1");
    EXPECT_FALSE(r->columns[FirstPlayed].isEmpty());
    EXPECT_EQ(r->columns[Bpm], "128");
    EXPECT_EQ(r->columns[Key], "9");
    lt::RawDb raw(lib.root() + "KELVRA.db");
    // A single row shows that the later saves changed the inserted row and did not add another.
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM tracks").toInt(), 1);
}

TEST(LibrarySave, CueChangesFollowTheCueMap)
{
    lt::Library lib;
    lib.start();
    const QString path = lt::makeFile(lib.music() + "/cues.mp3");
    TrackPtr t = lt::fullTrack(path); // cues 1 and 3
    lib.db()->m_allTracksInsert(path, t);
    lib.db()->SaveTrackToDB(t);
    lt::RawDb raw(lib.root() + "KELVRA.db");
    // Queries anew at each call and gives each cue as "number:name", so one list comparison covers
    // both which cues exist and what they are called.
    auto stored = [&] {
        return raw.column("SELECT cuenumber || ':' || cuename FROM trackCues ORDER BY cuenumber");
    };
    EXPECT_EQ(stored(), QStringList({"1:Intro", "3:Drop"}));

    dj::AudioCue renamed = t->cues.value(1);
    // The path is set on the copy because the call gets only the cue; the file field is how it
    // learns which track is meant.
    renamed.file = path;
    renamed.name = "Start";
    lib.db()->UpdateTrackCues(renamed);
    dj::AudioCue gone = t->cues.value(3);
    gone.file = path;
    lib.db()->DeleteTrackCue(gone);
    dj::AudioCue added;
    added.file = path;
    added.number = 5;
    added.seconds = 90.5;
    added.name = "Outro";
    // Number 5 has no row yet, so the same call that renamed cue 1 has to insert here.
    lib.db()->UpdateTrackCues(added);
    ASSERT_TRUE(lib.db()->WaitForSaves(10000));
    // Cue 1 has its new name, cue 3 is gone and cue 5 is added, each from its own call.
    EXPECT_EQ(stored(), QStringList({"1:Start", "5:Outro"}));

    // A save makes the cue rows match the map, deletions included: an empty map leaves no rows.
    // The rows are read right after SaveTrackToDB without a wait, so that call must have written
    // when it returns.
    t->cues.clear();
    lib.db()->SaveTrackToDB(t);
    EXPECT_TRUE(stored().isEmpty());
}

// Another connection writes while a save has read its grid and not yet written: the save
// still stores its cue (a save that read before it wrote failed with "database is locked").
TEST(LibrarySave, AWriteFromAnotherConnectionDuringASaveLosesNoCue)
{
    lt::Library lib;
    lib.start();
    const QString path = lt::makeFile(lib.music() + "/cued.mp3");
    TrackPtr t = lt::fullTrack(path); // cues 1 and 3
    lib.db()->m_allTracksInsert(path, t);
    lib.db()->SaveTrackToDB(t);
    lt::RawDb other(lib.root() + "KELVRA.db");
    // The other connection writes from inside the hook, on the thread that is saving, so the lock
    // cannot be released while it waits. The 200 ms limit makes that wait end and lets the save go
    // on.
    ASSERT_TRUE(other.exec("PRAGMA busy_timeout = 200"));
    dj::AudioCue added;
    added.number = 5;
    added.seconds = 90.5;
    added.name = "Outro";
    t->cues.insert(5, added);
    bool otherWrote = false;
    // The hook is called with the number of the step the save has reached. It holds references to
    // locals of this test, so it must be taken out before they go.
    VPlaylistDatabase::setSaveStepHook([&](int step) {
        if (step == 2) // the grid read (and unchanged), the cues not yet written
            otherWrote = other.exec("CREATE TABLE other_writer (x)");
    });
    lib.db()->SaveTrackToDB(t);
    // The hook is static and would otherwise stay set for later saves, with references to
    // variables that no longer exist.
    VPlaylistDatabase::setSaveStepHook({});
    EXPECT_EQ(other.column("SELECT cuenumber || ':' || cuename FROM trackCues ORDER BY cuenumber"),
              QStringList({"1:Intro", "3:Drop", "5:Outro"}));
    // The other connection waited for the save (here, on the save's own thread, in vain).
    EXPECT_FALSE(otherWrote);
}

TEST(LibrarySave, RenamedAndMovedTracksKeepConsistentRows)
{
    lt::Library lib;
    lib.start();
    const QString path = lt::makeFile(lib.music() + "/Intro.mp3");
    TrackPtr t = lt::fullTrack(path);
    lib.db()->m_allTracksInsert(path, t);
    lib.db()->SaveTrackToDB(t);

    // The new name is given without extension, and the file keeps its own: "Intro Edit" becomes
    // "Intro Edit.mp3".
    ASSERT_TRUE(lib.db()->RenameTrack(t, "Intro Edit"));
    const QString renamed = lib.music() + "/Intro Edit.mp3";
    EXPECT_TRUE(QFileInfo::exists(renamed));
    // The map entry moves to the new path but keeps the same object, so pointers held elsewhere
    // stay valid.
    EXPECT_EQ(lib.db()->m_allTracksValue(renamed), t);
    EXPECT_FALSE(lib.db()->m_allTracksContains(path));
    ASSERT_TRUE(lib.db()->WaitForSaves(10000));

    lt::RawDb raw(lib.root() + "KELVRA.db");
    EXPECT_EQ(raw.column("SELECT absolutepath || '|' || filename || '|' || filepath FROM tracks"),
              QStringList({renamed + "|Intro Edit.mp3|" + lib.music()}));
    // Cue and beat rows point to their track by its path, not by a number. A rename has to change
    // them together with the track row, or the cues and the grid would be lost at the next load.
    EXPECT_EQ(raw.column("SELECT DISTINCT trackId FROM trackCues"), QStringList({renamed}));
    EXPECT_EQ(raw.column("SELECT trackId FROM trackBeats"), QStringList({renamed}));

    // Rejected names: no file leaves its folder and nothing changes.
    EXPECT_FALSE(lib.db()->RenameTrack(t, "../escape"));
    EXPECT_FALSE(lib.db()->RenameTrack(t, ""));

    // A move into a folder that is not there changes nothing.
    EXPECT_FALSE(lib.db()->MovedTrack(t, lib.home() + "/No Such Folder"));
    EXPECT_FALSE(t->removed);
    // Copying a held file over keeps the analysed record.
    EXPECT_TRUE(lib.db()->AppendTrack(renamed));
    EXPECT_EQ(lib.db()->m_allTracksValue(renamed), t);

    const QString other = lib.home() + "/Other";
    QDir().mkpath(other);
    // The file is moved first and the library told afterwards: MovedTrack gets the new folder and
    // brings the record in line with it. The move refused above named a folder that did not exist.
    ASSERT_TRUE(QFile::rename(renamed, other + "/Intro Edit.mp3"));
    ASSERT_TRUE(lib.db()->MovedTrack(t, other));
    lib.reopen();
    TrackPtr r = lib.db()->m_allTracksValue(other + "/Intro Edit.mp3");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->columns[FilePath], other);
    EXPECT_EQ(r->cues.keys(), QList<int>({1, 3}));
    lt::RawDb after(lib.root() + "KELVRA.db");
    // One row means the old path left no row behind.
    EXPECT_EQ(after.scalar("SELECT count(*) FROM tracks").toInt(), 1);
}

TEST(LibrarySave, RemovedTrackLosesItsRows)
{
    lt::Library lib;
    lib.start();
    const QString path = lt::makeFile(lib.music() + "/gone.mp3");
    TrackPtr t = lt::fullTrack(path);
    lib.db()->m_allTracksInsert(path, t);
    lib.db()->SaveTrackToDB(t);
    lib.db()->RemoveTrack(t);
    // The track leaves the map at once, while its rows may go later in the background; hence the
    // wait before the tables are read.
    EXPECT_FALSE(lib.db()->m_allTracksContains(path));
    ASSERT_TRUE(lib.db()->WaitForSaves(10000));
    lt::RawDb raw(lib.root() + "KELVRA.db");
    // Each of the three tables is checked, because a cue or beat row left behind would be picked
    // up by a later file with the same path.
    for (const char* table : {"tracks", "trackCues", "trackBeats"})
        EXPECT_EQ(raw.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt(), 0) << table;
}

TEST(LibrarySave, VolumeTracksAreStoredRelativeAndItsDatabaseIsNotTrusted)
{
    lt::Library lib;
    lib.start();
    const QString local = lt::makeFile(lib.music() + "/local.mp3");
    TrackPtr mine = lt::fullTrack(local);
    lib.db()->m_allTracksInsert(local, mine);
    lib.db()->SaveTrackToDB(mine);

    // The trailing slash belongs to the root's form: databaseRoots() lists it this way, and the
    // lookups below compare the exact text.
    const QString volume = lib.volumes() + "/Stick/";
    const QString onStick = lt::makeFile(volume + "Music/a.mp3");
    // The roots are refreshed in the background. Without waiting, the volume might not be listed
    // yet when the track is saved.
    lib.db()->UpdateDataBaseMap().waitForFinished();
    ASSERT_TRUE(lib.db()->databaseRoots().contains(volume));
    EXPECT_TRUE(lib.db()->IsPathOnRemovableDrive(onStick));
    EXPECT_FALSE(lib.db()->IsPathOnRemovableDrive(local));
    TrackPtr t = lt::fullTrack(onStick);
    lib.db()->m_allTracksInsert(onStick, t);
    lib.db()->SaveTrackToDB(t);
    // A file at the volume's root: its folder is the root itself.
    const QString atRoot = lt::makeFile(volume + "root.mp3");
    TrackPtr r = lt::fullTrack(atRoot);
    lib.db()->m_allTracksInsert(atRoot, r);
    lib.db()->SaveTrackToDB(r);
    {
        lt::RawDb raw(volume + "KELVRA.db");
        // "#" stands for the volume's root including its slash, so Stick/Music/a.mp3 is stored as
        // "#Music/a.mp3". The rows hold no mount path and stay valid when the volume appears
        // elsewhere.
        EXPECT_EQ(raw.column("SELECT drive || '|' || absolutepath || '|' || filepath FROM tracks ORDER BY id").first(),
                  "#|#Music/a.mp3|#Music");
        EXPECT_EQ(raw.column("SELECT DISTINCT trackId FROM trackCues ORDER BY trackId"), QStringList({"#Music/a.mp3", "#root.mp3"}));
        EXPECT_FALSE(raw.column("SELECT name FROM sqlite_master").contains("tblAdmin"));
        // Rows that name files outside the volume must never be taken in.
        ASSERT_TRUE(raw.exec(QStringLiteral("INSERT INTO tracks (title, absolutepath) VALUES ('hijack', '%1')").arg(local)));
        // The first planted row names a file of the main library by its full path, the second
        // climbs out of the volume with "..". A check for the leading "#" alone would let the
        // second one through.
        ASSERT_TRUE(raw.exec("INSERT INTO tracks (title, absolutepath) VALUES ('climb', '#../../escape.mp3')"));
    }
    lib.reopen();
    TrackPtr back = lib.db()->m_allTracksValue(onStick);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->pathIsRelative);
    EXPECT_EQ(back->columns[FilePath], volume + "Music");
    EXPECT_EQ(back->cues.keys(), QList<int>({1, 3}));
    // The title is still the one saved in the main database and not "hijack", so the volume's row
    // did not replace the local record.
    EXPECT_EQ(lib.db()->m_allTracksValue(local)->columns[Title], mine->columns[Title]);
    TrackPtr rootBack = lib.db()->m_allTracksValue(atRoot);
    ASSERT_TRUE(rootBack);
    // For a file at the root the folder comes back without the trailing slash, in the same form as
    // any other folder path.
    EXPECT_EQ(rootBack->columns[FilePath], volume.chopped(1));
    // The three are the local file and the two on the volume; neither planted row became a record.
    EXPECT_EQ(lib.db()->m_allTracksSize(), 3);

    // The volume goes: its database is dropped, the main one stays.
    QDir(volume).removeRecursively();
    lib.db()->UpdateDataBaseMap().waitForFinished();
    EXPECT_FALSE(lib.db()->databaseRoots().contains(volume));
    EXPECT_TRUE(lib.db()->databaseRoots().contains(lib.root()));
}

// ----- a save cut short --------------------------------------------------------------------

// Runs in a child process: saves version B of the record over version A and is killed
// at the given step of the save.
TEST(LibrarySaveCrashChild, SaveAndDie)
{
    // The parent test sets this variable for its child. In an ordinary run it is missing and the
    // test is skipped, so it does not kill the whole test program.
    const QByteArray home = qgetenv("KELVRA_CRASH_HOME");
    if (home.isEmpty())
        GTEST_SKIP() << "runs only as the child of the crash test";
    // Home and volumes root are set before getInstance() is first called in this process, so that
    // the database opened is the one the parent prepared.
    qputenv("HOME", home);
    setVolumesRoot(QString::fromLocal8Bit(home) + "/volumes");
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    db->LoadDatabase(db->mainRoot() + "KELVRA.db");
    db->LoadTracksFromDb(nullptr, nullptr);
    const QString path = QString::fromLocal8Bit(qgetenv("KELVRA_CRASH_TRACK"));
    TrackPtr t = db->m_allTracksValue(path);
    if (!t) {
        // The insert case: a new record.
        t = TrackPtr(new Track(QFileInfo(path), false, false));
        db->m_allTracksInsert(path, t);
    }
    // Title, cues and beats all change, which touches all three tables. A save that was only
    // partly written would show up as a mix of A and B.
    t->columns[Title] = "B";
    t->cues.clear();
    dj::AudioCue cue;
    cue.number = 2;
    cue.seconds = 2.0;
    cue.name = "B";
    t->cues.insert(2, cue);
    t->beats = {0.75};
    const int killAt = qEnvironmentVariableIntValue("KELVRA_CRASH_STEP");
    // SIGKILL cannot be caught, so no destructor, rollback or flush runs, and the database file
    // stays just as the save had left it.
    VPlaylistDatabase::setSaveStepHook([killAt](int step) {
        if (step == killAt)
            std::raise(SIGKILL);
    });
    // When killAt matches no step, as with 99, the save runs to its end and the next line kills
    // the process. This checks that a finished save needs no orderly shutdown to last.
    db->SaveTrackToDB(t);
    std::raise(SIGKILL);
}

TEST(LibrarySave, KilledMidSaveLeavesTheOldOrTheNewRecord)
{
    for (bool existing : {true, false}) {
        // Steps 1 to 5 cut the save at its hook points, 99 lets it finish. With and without an old
        // record that makes twelve child runs.
        for (int killAt : {1, 2, 3, 4, 5, 99}) {
            SCOPED_TRACE(QStringLiteral("existing %1, killed at step %2").arg(existing).arg(killAt).toStdString());
            lt::Library lib;
            lib.start();
            const QString path = lt::makeFile(lib.music() + "/crash.mp3");
            if (existing) {
                TrackPtr a = lt::fullTrack(path);
                a->columns[Title] = "A";
                a->beats = {0.5};
                // Leaves version A with the single cue "Intro", against the single cue "B" of the
                // new version.
                a->cues.remove(3);
                lib.db()->m_allTracksInsert(path, a);
                lib.db()->SaveTrackToDB(a);
            }
            // The library is closed before the child starts, so no connection of this process
            // holds the database while the child writes and dies.
            lib.shutdown();

            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("KELVRA_CRASH_HOME", lib.home());
            env.insert("KELVRA_CRASH_TRACK", path);
            env.insert("KELVRA_CRASH_STEP", QString::number(killAt));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // Starts this same test program again, with a filter that selects only the child test.
            child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=LibrarySaveCrashChild.*"});
            ASSERT_TRUE(child.waitForFinished(60000));
            // A child that skipped its test or came to a normal end would not report CrashExit, so
            // this also shows that the kill took place.
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

            lt::RawDb raw(lib.root() + "KELVRA.db");
            EXPECT_EQ(raw.scalar("PRAGMA integrity_check").toString(), "ok");
            const QStringList titles = raw.column("SELECT title FROM tracks");
            const QStringList cues = raw.column("SELECT cuename FROM trackCues ORDER BY cuenumber");
            const QStringList beats = raw.column("SELECT beatpos FROM trackBeats");
            // The title tells which version survived, and cues and beats must then belong to that
            // same version. Either outcome is accepted for steps 1 to 5.
            if (titles == QStringList({"B"})) {
                EXPECT_EQ(cues, QStringList({"B"}));
                EXPECT_EQ(beats, QStringList({"0.75"}));
            } else if (existing) {
                EXPECT_EQ(titles, QStringList({"A"}));
                EXPECT_EQ(cues, QStringList({"Intro"}));
                EXPECT_EQ(beats, QStringList({"0.5"}));
            } else {
                // Without an old record, a save cut short must leave nothing at all, not even cues
                // or beats without a track.
                EXPECT_TRUE(titles.isEmpty());
                EXPECT_TRUE(cues.isEmpty());
                EXPECT_TRUE(beats.isEmpty());
            }
            if (killAt == 99)
                EXPECT_EQ(titles, QStringList({"B"})) << "a save that ran to its end is kept";
        }
    }
}

TEST(LibrarySave, StartupLoadReportsEachWholePercentOnceInOrder)
{
    struct Case {
        int rows;
        QList<int> expected;
    };
    QList<int> all;
    for (int p = 1; p <= 99; ++p)
        all << p;
    // With 3 rows the steps are 33, 66 and 100, and 100 is not reported. A single row would give
    // only 100, so nothing is reported; 200 rows pass each percentage twice but report it once.
    for (const Case& c : {Case{200, all}, Case{3, {33, 66}}, Case{1, {}}}) {
        SCOPED_TRACE(c.rows);
        lt::Library lib;
        lib.start();
        for (int i = 0; i < c.rows; ++i) {
            // These tracks have only a path and no file on disk, yet they are stored and loaded
            // like others.
            TrackPtr t(new Track(false));
            t->columns[AbsolutePath] = QStringLiteral("/p/%1.mp3").arg(i);
            lib.db()->SaveTrackToDB(t);
        }
        lib.reopen();
        QList<int> seen;
        // The lambda captures nothing and gets its list through the user pointer. The list has no
        // lock, so the test relies on the calls coming one after another.
        lib.db()->LoadTracksFromDb([](int p, void* user) { static_cast<QList<int>*>(user)->append(p); return true; }, &seen);
        EXPECT_EQ(seen, c.expected);
        // The records loaded by the reopen are not doubled by this second load.
        EXPECT_EQ(lib.db()->m_allTracksSize(), c.rows);
    }
}

// A removable volume's database reports its own percentages after the main one's, starting
// again near 0, and a reload without callback calls nothing.
TEST(LibrarySave, StartupLoadReportsTheVolumeDatabasesPercentagesAfterTheMainOnes)
{
    lt::Library lib;
    lib.start();
    for (int i = 0; i < 3; ++i) {
        TrackPtr t(new Track(false));
        t->columns[AbsolutePath] = QStringLiteral("/p/%1.mp3").arg(i);
        lib.db()->SaveTrackToDB(t);
    }
    const QString volume = lib.volumes() + "/Stick/";
    lt::makeFile(volume + "Music/a.mp3");
    lib.db()->UpdateDataBaseMap().waitForFinished();
    ASSERT_TRUE(lib.db()->databaseRoots().contains(volume));
    // The library is closed before the volume's database is filled through a separate connection.
    lib.shutdown();
    {
        lt::RawDb raw(volume + "KELVRA.db");
        // One transaction around the 200 inserts spares a commit for each row.
        raw.db().transaction();
        for (int i = 0; i < 200; ++i)
            raw.exec(QStringLiteral("INSERT INTO tracks (title, absolutepath, filepath) VALUES ('v', '#Music/%1.mp3', '#Music')").arg(i));
        raw.db().commit();
    }
    lib.reopen();
    QList<int> seen;
    lib.db()->LoadTracksFromDb([](int p, void* user) { static_cast<QList<int>*>(user)->append(p); return true; }, &seen);
    // The 3 rows of the main database give 33 and 66, then the 200 rows of the volume give 1 to
    // 99. The percentages are not spread over both databases together.
    QList<int> expected = {33, 66};
    for (int p = 1; p <= 99; ++p)
        expected << p;
    EXPECT_EQ(seen, expected);
    // 3 rows from the main database and 200 from the volume. The file a.mp3 lies on the volume but
    // has no row, so it is not counted.
    EXPECT_EQ(lib.db()->m_allTracksSize(), 203);
    EXPECT_TRUE(lib.db()->m_allTracksContains(volume + "Music/199.mp3"));
}

TEST(LibrarySave, LargeLibraryLoadsEveryRowWithItsGridAndCues)
{
    // Enough rows for the load to be spread over worker threads.
    const int rows = 6000;
    lt::Library lib;
    lib.start();
    // Starting and closing the library once creates the tables that the raw inserts below need.
    lib.shutdown();
    {
        lt::RawDb raw(lib.root() + "KELVRA.db");
        raw.db().transaction();
        for (int i = 0; i < rows; ++i) {
            const QString p = QStringLiteral("/big/%1.mp3").arg(i);
            raw.exec(QStringLiteral("INSERT INTO tracks (title, genre, bpm, length, absolutepath, tags_read) "
                                    "VALUES ('T%1', 'G%2', 120, 10, '%3', 1)").arg(i).arg(i % 7).arg(p));
            // Only even rows get a beat row, so the load must match beats to tracks by path and
            // cannot count on one beat row per track.
            if (i % 2 == 0)
                raw.exec(QStringLiteral("INSERT INTO trackBeats (trackId, beatpos, timesignature, bpmoffset) VALUES ('%1', 0.25, 4, 0)").arg(p));
            raw.exec(QStringLiteral("INSERT INTO trackCues (trackId, cuename, cuenumber, cuepos) VALUES ('%1', 'c%2', %2, 1.5)").arg(p).arg(i % 5));
        }
        raw.db().commit();
    }
    lib.reopen();
    QList<int> seen;
    lib.db()->LoadTracksFromDb([](int p, void* user) { static_cast<QList<int>*>(user)->append(p); return true; }, &seen);
    EXPECT_EQ(lib.db()->m_allTracksSize(), rows);
    QList<int> all;
    for (int p = 1; p <= 99; ++p)
        all << p;
    // Order and count of the percentages must hold even though the rows are loaded by several
    // threads.
    EXPECT_EQ(seen, all);
    // The picks are the first two rows, the middle and the last, with even and odd numbers among
    // them. Row 5999 has cue 4 and no stored beat.
    for (int i : {0, 1, rows / 2, rows - 1}) {
        TrackPtr t = lib.db()->m_allTracksValue(QStringLiteral("/big/%1.mp3").arg(i));
        ASSERT_TRUE(t) << i;
        EXPECT_EQ(t->columns[Title], QStringLiteral("T%1").arg(i));
        EXPECT_EQ(t->cues.keys(), QList<int>({i % 5}));
        ASSERT_EQ(t->beats.size(), 1);
        // A track without a beat row still gets a grid of one beat, at 0.
        EXPECT_DOUBLE_EQ(t->beats.first(), i % 2 == 0 ? 0.25 : 0.0);
        EXPECT_TRUE(t->analyzed == false) << "no key yet";
    }
    // The genres are G0 to G6, from i % 7, and each gets one colour however many tracks share it.
    EXPECT_EQ(lib.db()->m_genreColors.size(), 7);
}

// What the database holds comes back whole: texts of any length survive a load and the next
// save of the track, a stored grid at any tempo is kept, and a row without a path is a
// record like any other.
TEST(LibrarySave, StoredTextsAndGridsComeBackWholeAndSurviveTheNextSave)
{
    lt::Library lib;
    lib.start();
    lib.shutdown();
    // 4996 characters but 4999 bytes in UTF-8, since the last two take two and three bytes. A cut
    // at a fixed byte length would lose or split the end.
    const QString comment = QString(4990, QLatin1Char('c')) + QStringLiteral("end ß€");
    const QString title = QString(12000, QLatin1Char('t'));
    const QString cueName = QString(5000, QLatin1Char('q'));
    {
        lt::RawDb raw(lib.root() + "KELVRA.db");
        QSqlQuery q(raw.db());
        q.prepare("INSERT INTO tracks (title, comment, bpm, length, absolutepath, rating, tags_read) "
                  "VALUES (?, ?, ?, ?, ?, '1', 1)");
        // path, BPM, length, first stored beat (< 0: no beat row)
        const struct {
            const char* path;
            const char* bpm;
            const char* length;
            double beat;
        } rows[] = {{"/m/long.mp3", "120", "10", 0.25},
                    {"/m/fast.mp3", "1000", "10", 0.3},
                    {"/m/day.mp3", "128", "90000", 1.5},
                    {"", "120", "10", -1}};
        // The prepared query is reused, and the values are bound by position, so their order must
        // follow the column list above.
        for (const auto& r : rows) {
            q.addBindValue(title);
            q.addBindValue(comment);
            q.addBindValue(r.bpm);
            q.addBindValue(r.length);
            q.addBindValue(QString::fromLatin1(r.path));
            ASSERT_TRUE(q.exec());
            if (r.beat >= 0)
                raw.exec(QStringLiteral("INSERT INTO trackBeats (trackId, beatpos, timesignature, bpmoffset) "
                                        "VALUES ('%1', %2, 3, 0)").arg(r.path).arg(r.beat));
        }
        QSqlQuery c(raw.db());
        c.prepare("INSERT INTO trackCues (trackId, cuename, cuenumber, cuepos) VALUES ('/m/long.mp3', ?, 2, 1.5)");
        c.addBindValue(cueName);
        ASSERT_TRUE(c.exec());
    }
    lib.reopen();
    TrackPtr t = lib.db()->m_allTracksValue("/m/long.mp3");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->columns[Comment], comment);
    EXPECT_EQ(t->columns[Title], title);
    EXPECT_EQ(t->cues.value(2).name, cueName);
    ASSERT_TRUE(lib.db()->m_allTracksContains("")) << "a row without a path is held under an empty key";

    // A rating change saves the record; the texts are written back whole.
    t->columns[Rating] = "4";
    // The record is saved as a whole, so a text shortened by the load would now be written back
    // over the full one. That is why lengths are checked in the database and not just in memory.
    lib.db()->UpdateTracksToSave({t});
    lib.reopen();
    {
        lt::RawDb raw(lib.root() + "KELVRA.db");
        // SQLite's length() counts characters, not bytes, so it can be compared with the size of
        // the QString.
        EXPECT_EQ(raw.scalar("SELECT length(comment) FROM tracks WHERE absolutepath='/m/long.mp3'").toInt(), comment.size());
        EXPECT_EQ(raw.scalar("SELECT length(title) FROM tracks WHERE absolutepath='/m/long.mp3'").toInt(), title.size());
        EXPECT_EQ(raw.scalar("SELECT length(cuename) FROM trackCues").toInt(), cueName.size());
        EXPECT_EQ(raw.scalar("SELECT rating FROM tracks WHERE absolutepath='/m/long.mp3'").toString(), "4");
    }
    TrackPtr again = lib.db()->m_allTracksValue("/m/long.mp3");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->columns[Comment], comment);

    // The stored grids reach a deck from their own first beat, at any tempo and length.
    const struct {
        const char* path;
        double first;
        double step;
        int beats;
    } grids[] = {{"/m/long.mp3", 0.25, 0.5, 20}, {"/m/fast.mp3", 0.3, 0.06, 162}, {"/m/day.mp3", 1.5, 60.0 / 128, 191997}};
    // Beats run from the first one while they lie before the track's length. At 120 BPM and 10
    // seconds that is 0.25, 0.75 and on to 9.75, so 20 beats. At 1000 BPM the step is 0.06 and the
    // grid from 0.3 has 162. The long track has 191997, so neither tempo nor length is capped at
    // these values.
    for (const auto& g : grids) {
        const dj::AUDIOTrackInfo info = lib.db()->GetMediaInfo(g.path, false, -1, dj::enPriorityNormal);
        ASSERT_EQ(info.beats.size(), g.beats) << g.path;
        EXPECT_DOUBLE_EQ(info.beats.first(), g.first) << g.path;
        EXPECT_NEAR(info.beats.at(1) - info.beats.at(0), g.step, 1e-6) << g.path;
        // The 3 comes from the beat row; a grid rebuilt from the tempo alone would not know it.
        EXPECT_EQ(info.timeSignature, 3) << g.path;
    }
}
