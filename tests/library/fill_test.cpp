// The track-table fill worker: which request is served, the folder, playlist, song,
// recording and sample jobs with the library's records, damaged playlists, and a stop
// during a long job.

#include "library_support.h"
#include "playlist_support.h"

#include "app/FileUtils.h"
#include "app/app_settings.h"
#include "dbase/workers/ScanTracksFolderWorker.h"

#include <QDir>
#include <QSemaphore>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <atomic>

using namespace dj::dbase;

namespace {

class Fill : public ::testing::Test {
protected:
    Fill()
    {
        lib.start();
        QObject::connect(&worker, &ScanTracksFolderWorker::updateTracksTable,
                         [this](TrackList list, QString key) { results << qMakePair(key, list); });
        QObject::connect(&worker, &ScanTracksFolderWorker::loadFailed,
                         [this](QString key, QString message) { failures << qMakePair(key, message); });
    }
    ~Fill() override { worker.stop(); }

    // Serves one request and returns its list (failing the test when none comes).
    TrackList serve(CATEGORY category, const QString& folder, const QString& playlist, const QString& key)
    {
        const int before = int(results.size());
        worker.init(category, folder, playlist);
        if (!started) {
            worker.StartThreadQueued();
            started = true;
        }
        EXPECT_TRUE(kt::waitFor([&] { return results.size() > before; })) << key.toStdString();
        if (results.size() <= before)
            return {};
        EXPECT_EQ(results.last().first, key);
        return results.last().second;
    }

    QStringList namesOf(const TrackList& list)
    {
        QStringList out;
        for (const TrackPtr& t : list) {
            EXPECT_FALSE(t.isNull());
            if (t)
                out << t->columns[FileName];
        }
        return out;
    }

    lt::Library lib;
    ScanTracksFolderWorker worker;
    bool started = false;
    QList<QPair<QString, TrackList>> results;
    QList<QPair<QString, QString>> failures;
};

} // namespace

TEST_F(Fill, OfTwoQuickRequestsOnlyTheLastIsServed)
{
    const QString a = lib.music() + "/A", b = lib.music() + "/B";
    lt::makeFile(a + "/a.mp3");
    lt::makeFile(b + "/b.mp3");
    worker.init(CATEGORY_FOLDER, a, QString());
    const TrackList list = serve(CATEGORY_FOLDER, b, QString(), b);
    EXPECT_EQ(namesOf(list), QStringList({"b.mp3"}));
    // A request of no category is cleared without a list; the next one is served.
    worker.init(CATEGORY_HISTORY, ".", QString());
    serve(CATEGORY_ALL_SONGS, ".", QString(), "All Songs");
    for (const auto& r : results)
        EXPECT_NE(r.first, a) << "the replaced request is never served";
    EXPECT_EQ(results.size(), 2);

    // The same request stored again while its twin is finishing is served once more.
    bool asked = false;
    auto again = QObject::connect(
        &worker, &ScanTracksFolderWorker::updateTracksTable, &worker,
        [&](TrackList, QString key) {
            if (key == b && !asked) {
                asked = true;
                worker.init(CATEGORY_FOLDER, b, QString());
            }
        },
        Qt::DirectConnection);
    serve(CATEGORY_FOLDER, b, QString(), b);
    EXPECT_TRUE(kt::waitFor([&] { return results.size() == 4; }));
    QObject::disconnect(again);
    EXPECT_EQ(results.last().first, b);
}

TEST_F(Fill, FolderJobListsRegularFilesWithTheLibrarysRecords)
{
    const QString folder = lib.music() + "/Folder";
    QDir().mkpath(folder + "/a");
    QDir().mkpath(folder + "/x.mp3");
    lt::makeFile(folder + "/B.mp3");
    lt::makeFile(folder + "/a.MP3");
    lt::makeFile(folder + "/.hidden.mp3");
    lt::makeFile(folder + "/c.txt");
    lt::makeFifo(folder + "/p.mp3");
    QSignalSpy loading(&worker, &ScanTracksFolderWorker::notifyLoadingMessage);
    const TrackList first = serve(CATEGORY_FOLDER, folder + "/a/..", QString(), folder);
    ASSERT_EQ(loading.size(), 1);
    EXPECT_EQ(loading[0][0].toString(), QDir(folder + "/a/..").absolutePath());
    ASSERT_EQ(namesOf(first), QStringList({"a.MP3", "B.mp3"}));
    EXPECT_EQ(lib.db()->m_allTracksSize(), 2);
    EXPECT_EQ(lib.db()->m_allTracksValue(folder + "/a.MP3"), first[0]);
    ASSERT_TRUE(lib.db()->WaitForSaves(10000));
    lt::RawDb raw(lib.root() + "KELVRA.db");
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM tracks").toInt(), 2) << "new records are queued for saving";

    // A second listing gives the same records; a known file whose tags were read gets a
    // changed modification time written into its record.
    first[1]->tagsRead = true;
    first[1]->columns[FileDate] = "Mon Jan 4 10:00:00 2021";
    const TrackList second = serve(CATEGORY_FOLDER, folder, QString(), folder);
    ASSERT_EQ(second.size(), 2);
    EXPECT_EQ(second[0], first[0]);
    EXPECT_EQ(second[1], first[1]);
    EXPECT_EQ(second[1]->columns[FileDate], QFileInfo(folder + "/B.mp3").lastModified().toString(Qt::TextDate));

    // A missing or empty folder gives an empty list under its key.
    EXPECT_TRUE(serve(CATEGORY_FOLDER, lib.music() + "/none", QString(), lib.music() + "/none").isEmpty());

    // A new file on a removable volume is marked as stored relative to it.
    const QString stick = lib.volumes() + "/Stick";
    lt::makeFile(stick + "/music/v.mp3");
    lib.db()->UpdateDataBaseMap().waitForFinished();
    const TrackList onStick = serve(CATEGORY_FOLDER, stick + "/music", QString(), stick + "/music");
    ASSERT_EQ(onStick.size(), 1);
    EXPECT_TRUE(onStick[0]->Path_is_relative());
}

TEST_F(Fill, PlaylistJobMapsEntriesAndRegistersThemWithoutLosingRows)
{
    const QString m = lib.music();
    const QString known = lt::makeFile(m + "/known.mp3");
    const QString fresh = lt::makeFile(m + "/fresh.mp3");
    QDir().mkpath(m + "/folder.mp3");
    lt::makeFifo(m + "/pipe.mp3");
    TrackPtr held(new Track(QFileInfo(known), false, false));
    lib.db()->m_allTracksInsert(known, held);
    const QString list = lt::writeBytes(m + "/Lists/set.m3u",
                                        "#EXTM3U\n../known.mp3\nfile://" + m.toUtf8() + "/fresh.mp3\n" + m.toUtf8()
                                            + "/missing.mp3\n../folder.mp3\n../pipe.mp3\n" + m.toUtf8() + "/known.mp3\n");
    const TrackList tracks = serve(CATEGORY_PLAYLIST, QString(), list, list);
    EXPECT_EQ(namesOf(tracks), QStringList({"known.mp3", "fresh.mp3", "missing.mp3", "known.mp3"}));
    ASSERT_EQ(tracks.size(), 4);
    EXPECT_EQ(tracks[0], held);
    EXPECT_EQ(tracks[3], held);
    EXPECT_EQ(lib.db()->m_allTracksValue(fresh), tracks[1]);
    EXPECT_FALSE(lib.db()->m_allTracksContains(m + "/pipe.mp3"));
    EXPECT_FALSE(lib.db()->m_allTracksContains(m + "/folder.mp3"));
    lt::RawDb raw(lib.root() + "KELVRA.db");
    auto rows = [&] { return raw.column("SELECT trackId FROM playlists"); };
    ASSERT_TRUE(kt::waitFor([&] { return rows().size() == 4; }));
    EXPECT_EQ(rows(), QStringList({known, fresh, m + "/missing.mp3", known}));

    // The same playlist unreadable (a FIFO in its place): reported, the rows and the records
    // stay. Then listing nothing (empty, or only its header): shown empty, and so are its rows.
    const int records = lib.db()->m_allTracksSize();
    QFile::remove(list);
    ASSERT_TRUE(lt::makeFifo(list));
    EXPECT_TRUE(serve(CATEGORY_PLAYLIST, QString(), list, list).isEmpty());
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].first, list);
    EXPECT_TRUE(failures[0].second.contains("set.m3u")) << failures[0].second.toStdString();
    serve(CATEGORY_ALL_SONGS, ".", QString(), "All Songs"); // a registration would be queued before this
    EXPECT_EQ(rows().size(), 4);
    QFile::remove(list);
    for (const QByteArray& nothing : {QByteArray(), QByteArray("#EXTM3U\n")}) {
        lt::writeBytes(list, nothing);
        EXPECT_TRUE(serve(CATEGORY_PLAYLIST, QString(), list, list).isEmpty());
    }
    EXPECT_EQ(failures.size(), 1) << "an empty playlist is no damaged one";
    EXPECT_TRUE(kt::waitFor([&] { return rows().isEmpty(); })) << "the rows follow the file";
    EXPECT_EQ(lib.db()->m_allTracksSize(), records);

    // A missing playlist, whatever its suffix: reported, an empty list under its path; a
    // file whose suffix is of no format (case counts): nothing at all.
    EXPECT_TRUE(serve(CATEGORY_PARTY_PLAYLIST, QString(), m + "/gone.m3u", m + "/gone.m3u").isEmpty());
    EXPECT_TRUE(serve(CATEGORY_PLAYLIST, QString(), m + "/gone.txt", m + "/gone.txt").isEmpty());
    EXPECT_EQ(failures.size(), 3);
    lt::writeBytes(m + "/LOUD.M3U", "/m/a.mp3\n");
    worker.init(CATEGORY_PLAYLIST, QString(), m + "/LOUD.M3U");
    serve(CATEGORY_ALL_SONGS, ".", QString(), "All Songs");
    for (const auto& r : results)
        EXPECT_NE(r.first, m + "/LOUD.M3U");

    // PLS and XSPF files give their entries too.
    lt::writeBytes(m + "/set.pls", "[playlist]\nFile1=fresh.mp3\nFile2=known.mp3\n");
    EXPECT_EQ(namesOf(serve(CATEGORY_PLAYLIST, QString(), m + "/set.pls", m + "/set.pls")),
              QStringList({"fresh.mp3", "known.mp3"}));
    lt::writeBytes(m + "/set.xspf", "<playlist><trackList><track><location>known.mp3</location></track>"
                                    "</trackList></playlist>");
    EXPECT_EQ(serve(CATEGORY_PLAYLIST, QString(), m + "/set.xspf", m + "/set.xspf"), TrackList({held}));
}

TEST_F(Fill, SongRecordingAndSampleLists)
{
    const QString m = lib.music();
    TrackPtr song(new Track(QFileInfo(lt::makeFile(m + "/song.mp3")), false, false));
    TrackPtr sample(new Track(QFileInfo(lt::makeFile(m + "/hit.wav")), true, false));
    lib.db()->m_allTracksInsert(song->columns[AbsolutePath], song);
    lib.db()->m_allTracksInsert(sample->columns[AbsolutePath], sample);
    EXPECT_EQ(serve(CATEGORY_ALL_SONGS, ".", QString(), "All Songs"), TrackList({song}));

    // Recordings: a song already held in the folder keeps its record and is only marked.
    const QString mix = lib.home() + "/Records/Mix";
    const QString setWav = lt::makeFile(mix + "/SET.WAV");
    lt::makeFile(mix + "/.set.wav");
    lt::makeFile(mix + "/notes.txt");
    lt::makeFile(mix + "/old.mp3/inner.mp3");
    const QString bWav = lt::makeFile(mix + "/b.wav");
    TrackPtr heldSong(new Track(QFileInfo(bWav), false, false));
    lib.db()->m_allTracksInsert(bWav, heldSong);
    dj::global_settings.update([&](dj::app_settings_values& v) { v.record_directory = mix; });
    const TrackList recordings = serve(CATEGORY_RECORDINGS, ".", QString(), "Mix");
    EXPECT_EQ(namesOf(recordings), QStringList({"b.wav", "SET.WAV"}));
    ASSERT_EQ(recordings.size(), 2);
    EXPECT_EQ(recordings[0], heldSong);
    EXPECT_TRUE(heldSong->isRecording);
    EXPECT_TRUE(recordings[1]->isRecording);
    EXPECT_EQ(serve(CATEGORY_RECORDINGS, ".", QString(), "Mix"), recordings) << "the same records the next time";
    EXPECT_FALSE(serve(CATEGORY_ALL_SONGS, ".", QString(), "All Songs").contains(heldSong));
    dj::global_settings.update([&](dj::app_settings_values& v) { v.record_directory = m + "/no such folder"; });
    EXPECT_TRUE(serve(CATEGORY_RECORDINGS, ".", QString(), "Mix").isEmpty());

    // Samples: the kit folder first, then the loop samples, each in name order.
    FileUtils::setAppDirOverride(lib.home() + "/app");
    const QString kit = FileUtils::getSamplesDir();
    lt::makeFile(kit + "/Kick.m4a");
    lt::makeFile(kit + "/clap.wav");
    QDir().mkpath(kit + "/kit.wav");
    const QString loops = dj::get_loop_samples_directory();
    lt::makeFile(loops + "/C.wav");
    lt::makeFile(loops + "/b.wav");
    const QString songInLoops = lt::makeFile(loops + "/a.mp3");
    TrackPtr loopSong(new Track(false));
    loopSong->columns[AbsolutePath] = songInLoops;
    loopSong->columns[FileName] = "a.mp3";
    lib.db()->m_allTracksInsert(songInLoops, loopSong);
    const TrackList all = serve(CATEGORY_ALL_SAMPLES, ".", QString(), "All Samples");
    EXPECT_EQ(namesOf(all), QStringList({"clap.wav", "Kick.m4a", "a.mp3", "b.wav", "C.wav"}));
    EXPECT_TRUE(all.size() == 5 && all[0]->isSample && all[4]->isSample);
    EXPECT_TRUE(all.contains(loopSong));
    EXPECT_FALSE(loopSong->isSample) << "a song held already keeps its record";
    const TrackList loopList = serve(CATEGORY_SAMPLES, ".", QString(), "Samples");
    EXPECT_EQ(namesOf(loopList), QStringList({"a.mp3", "b.wav", "C.wav"}));
    EXPECT_EQ(loopList, all.mid(2));
    FileUtils::setAppDirOverride(QString());
}

// Recordings that go between the listing of the folder and the look at its entries have no
// canonical path any more: they get no record, which the library would hold under "".
TEST_F(Fill, RecordingsGoneSinceTheListingGetNoRecord)
{
    const QString mix = lib.home() + "/Records/Gone";
    const QString kept = lt::makeFile(mix + "/a.wav");
    const QStringList going = {lt::makeFile(mix + "/b.wav"), lt::makeFile(mix + "/c.mp3")};
    dj::global_settings.update([&](dj::app_settings_values& v) { v.record_directory = mix; });
    worker.setRecordingsListedHook([&] {
        for (const QString& f : going)
            QFile::remove(f);
    });
    EXPECT_EQ(namesOf(serve(CATEGORY_RECORDINGS, ".", QString(), "Mix")), QStringList({"a.wav"}));
    EXPECT_FALSE(lib.db()->m_allTracksContains(QString()));
    EXPECT_TRUE(lib.db()->m_allTracksContains(kept));
}

TEST_F(Fill, AStopDuringAJobEndsItWithoutAList)
{
    const QString folder = lib.music() + "/Big";
    for (int i = 0; i < 5000; ++i)
        lt::makeFile(folder + QStringLiteral("/%1.mp3").arg(i), 1);
    QSemaphore listed;
    std::atomic<bool> stopCalled{false};
    QObject::connect(
        &worker, &ScanTracksFolderWorker::notifyLoadingMessage, &worker,
        [&] {
            listed.release();
            while (!stopCalled)
                QThread::yieldCurrentThread();
        },
        Qt::DirectConnection);
    worker.init(CATEGORY_FOLDER, folder, QString());
    worker.StartThreadQueued();
    ASSERT_TRUE(listed.tryAcquire(1, 30000));
    stopCalled = true;
    worker.stop();
    EXPECT_TRUE(worker.isFinished());
    QCoreApplication::processEvents();
    EXPECT_TRUE(results.isEmpty());
    EXPECT_LT(lib.db()->m_allTracksSize(), 5000);
}
