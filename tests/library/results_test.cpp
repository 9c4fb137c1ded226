// Analysis results, tag batches and engine properties arriving at the library.

#include "library_support.h"
#include "testkit/testkit.h"

#include "app/bus/AudioAnalyzeData.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace dj::dbase;

namespace {

struct Fixture {
    lt::Library lib;
    QString path;
    TrackPtr track;
    Fixture()
    {
        lib.start();
        path = lt::makeFile(lib.music() + "/r.mp3");
        track = TrackPtr(new Track(QFileInfo(path), false, false));
        track->columns[Key] = "3";
        lib.db()->m_allTracksInsert(path, track);
    }
};

// Packs a result the way the receiving slots take it, as a QVariant. Beats, offset and time
// signature keep their defaults, so only the tempo and the flag matter.
QVariant bpmResult(const QString& path, double bpm, bool flag)
{
    dj::AUDIOBPMResults r;
    r.path = path;
    r.bpm = bpm;
    r.flag = flag;
    return QVariant::fromValue(r);
}

} // namespace

TEST(LibraryResults, TempoAndKeyResultsRespectTheOverwriteFlag)
{
    Fixture f;
    VPlaylistDatabase* db = f.lib.db();
    // The column is still empty, and a tempo of 0 without the flag must leave it so instead of
    // writing "0".
    db->bpm_results_received(dj::AUDIO_bpm_results, 0, bpmResult(f.path, 0.0, false));
    EXPECT_EQ(f.track->columns[Bpm], "");
    // The text carries six significant digits, so 127.4567 is stored as "127.457".
    db->bpm_results_received(dj::AUDIO_bpm_results, 0, bpmResult(f.path, 127.4567, false));
    EXPECT_EQ(f.track->columns[Bpm], "127.457");
    // With the flag set even a result of 0 replaces the stored tempo.
    db->bpm_results_received(dj::AUDIO_bpm_results, 0, bpmResult(f.path, 0.0, true));
    EXPECT_EQ(f.track->columns[Bpm], "0");

    dj::AUDIOKeyResults key;
    key.path = f.path;
    key.key = 9;
    // The fixture stored key 3, so this result of 9 meets a filled column. The same result is sent
    // again below with only the flag changed, which shows that the flag alone decides.
    db->key_results_received(dj::AUDIO_analysis_data, 0, QVariant::fromValue(key));
    EXPECT_EQ(f.track->columns[Key], "3") << "a stored key stays unless the result may overwrite";
    key.flag = true;
    db->key_results_received(dj::AUDIO_analysis_data, 0, QVariant::fromValue(key));
    EXPECT_EQ(f.track->columns[Key], "9");

    dj::AUDIOBPMResults beats;
    beats.path = f.path;
    beats.timeSignature = 3;
    beats.bpmOffset = 0.5;
    db->beats_results_received(dj::AUDIO_bpm_results, 0, QVariant::fromValue(beats));
    EXPECT_NE(f.track->timeSignature, 3) << "an empty grid without the flag changes nothing";
    dj::BeatInfo b;
    b.position = 0.5;
    // One beat is enough to make the grid count as a result: it is taken without the flag, and the
    // time signature comes with it.
    beats.beats = {b};
    db->beats_results_received(dj::AUDIO_bpm_results, 0, QVariant::fromValue(beats));
    EXPECT_EQ(f.track->beats, QVector<double>({0.5}));
    EXPECT_EQ(f.track->timeSignature, 3);
}

TEST(LibraryResults, AnalysisMessagesAreSavedAndRoutedToEngineOrCheckPanel)
{
    // Each pass builds its own Fixture and so starts with an empty database, which is why exactly
    // one beat row is expected in both passes.
    for (int kind : {2, 3}) {
        SCOPED_TRACE(kind);
        Fixture f;
        VPlaylistDatabase* db = f.lib.db();
        // The grid is put on the record and not in the message, so the beat row found later shows
        // that the whole record was saved, not just the gain.
        f.track->beats = {0.25};
        QSignalSpy actions(db, &VPlaylistDatabase::send_ui_action);
        dj::AudioAnalyzeData data;
        data.kind = kind;
        data.path = f.path;
        data.gain = -4.0f;
        db->analyze_track_finished(dj::AUDIO_analyze_message, 2, QVariant::fromValue(data));
        ASSERT_EQ(actions.size(), 1);
        EXPECT_EQ(actions[0][0].value<dj::UIActionEnum>(), dj::UI_database);
        EXPECT_EQ(actions[0][1].toInt(), 2);
        // The save is not finished when the call returns. Reading the database before this wait
        // could miss the row.
        ASSERT_TRUE(db->WaitForSaves(10000));
        // Also an analysis that ended in an error keeps what it had found.
        lt::RawDb raw(f.lib.root() + "KELVRA.db");
        EXPECT_EQ(raw.scalar("SELECT count(*) FROM trackBeats").toInt(), 1);
        if (kind == 2) {
            EXPECT_FLOAT_EQ(raw.scalar("SELECT max_val_gain FROM tracks").toFloat(), -4.0f);
        }
    }

    // While a library job analyses, progress goes to the check panel.
    Fixture f;
    VPlaylistDatabase* db = f.lib.db();
    QStringList paths{f.path};
    db->AnalizeJob(&paths);
    EXPECT_TRUE(db->JobStarted());
    // The spies are made after the job has started, so signals sent by the start itself are not
    // counted.
    QSignalSpy actions(db, &VPlaylistDatabase::send_ui_action);
    QSignalSpy progress(db, &VPlaylistDatabase::update_analize_progresbar);
    dj::AudioAnalyzeData data;
    data.kind = 1;
    data.path = f.path;
    data.current = 3;
    data.batchSize = 120;
    data.progress = 42.7f;
    db->analyze_track_finished(dj::AUDIO_analyze_message, 0, QVariant::fromValue(data));
    EXPECT_TRUE(actions.isEmpty());
    ASSERT_EQ(progress.size(), 1);
    // The label joins path, current and batchSize, here 3 and 120, into "(3/120)". The progress
    // 42.7 arrives as 42, so it is cut and not rounded.
    EXPECT_EQ(progress[0][0].toString(), f.path + " (3/120)");
    EXPECT_EQ(progress[0][1].toInt(), 42);
    // The stand-in analysis finishes at once; its end ends the job.
    EXPECT_TRUE(kt::waitFor([&] { return !db->JobStarted(); }));
}

TEST(LibraryResults, TagBatchesAndEnginePropertiesUpdateTheStoredRecord)
{
    Fixture f;
    VPlaylistDatabase* db = f.lib.db();
    f.track->columns[Bpm] = "125";
    // A second record for the same file: the batch is matched to the library by path, not by
    // pointer, and the values are copied into the held record.
    TrackPtr read(new Track(QFileInfo(f.path), false, false));
    read->columns[Title] = "Tagged";
    read->columns[Artist] = "Someone";
    read->columns[Bpm] = "99";
    read->columns[Rating] = "5";
    // Marks the tags as read. The record named unread further down lacks this mark, and its title
    // and artist are ignored for that reason.
    read->tagsLoaded = true;
    TrackPtr unknown(new Track(QFileInfo(lt::makeFile(f.lib.music() + "/unknown.mp3")), false, false));
    db->ProcessTracks({}, false); // the tag thread exists from here on
    QSignalSpy actions(db, &VPlaylistDatabase::send_ui_action);
    QSignalSpy tables(db, qOverload<TrackList, bool>(&VPlaylistDatabase::updateTracksTable));
    // The batch mixes a held and an unknown track. The unknown one is not added to the library,
    // and the whole batch causes one action and one table update, not one per track.
    db->updateTracksSlot({read, unknown}, false);
    EXPECT_EQ(f.track->columns[Title], "Tagged");
    EXPECT_EQ(f.track->columns[Artist], "Someone");
    EXPECT_EQ(f.track->columns[Bpm], "125") << "a stored BPM is never replaced by a tag";
    EXPECT_NE(f.track->columns[Rating], "5");
    EXPECT_TRUE(f.track->tagsRead);
    EXPECT_FALSE(db->m_allTracksContains(unknown->columns[AbsolutePath]));
    EXPECT_EQ(actions.size(), 1);
    EXPECT_EQ(tables.size(), 1);

    // A file whose tags could not be read leaves the stored tag columns alone.
    TrackPtr unread(new Track(QFileInfo(f.path), false, false));
    unread->columns[Title] = "unread";
    unread->columns[Artist] = "";
    db->updateTracksSlot({unread}, false);
    EXPECT_EQ(f.track->columns[Title], "Tagged");
    EXPECT_EQ(f.track->columns[Artist], "Someone");

    dj::AudioMediaInfo info;
    info.path = f.path;
    info.title = "From engine";
    info.bpm = 126.5f;
    // Unlike a tag, the engine's tempo does replace a stored one: 125 becomes 126.5 here, and the
    // title read from the tag gives way as well.
    db->received_audio_property_changed(dj::AUDIO_file_media_info, 0, QVariant::fromValue(info));
    EXPECT_EQ(f.track->columns[Title], "From engine");
    EXPECT_EQ(f.track->columns[Bpm], "126.5");

    // Emptied so that the count below covers only the next message.
    actions.clear();
    info.bpm = 124.0f;
    db->received_audio_property_changed(dj::AUDIO_media_info, 1, QVariant::fromValue(info));
    EXPECT_EQ(f.track->columns[Bpm], "124");
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0][0].value<dj::UIActionEnum>(), dj::UI_database);
    EXPECT_EQ(actions[0][2].value<dj::control_value>().text, f.path);

    dj::AudioCue cue;
    cue.file = f.track->columns[AbsolutePath];
    EXPECT_TRUE(db->GetTrackCueInfo(cue.file).isEmpty());
    cue.number = 4;
    // The cue's file names the track and its number becomes the key in the track's cue map, which
    // was empty just before.
    db->received_audio_property_changed(dj::AUDIO_cue_set, 1, QVariant::fromValue(cue));
    // The path is brought to the library's form ("//" made "/"); a backslash is part of a
    // name here, so the path written with backslashes names no file of the library.
    EXPECT_EQ(db->GetTrackCueInfo(QString(cue.file).replace('/', "//")).keys(), QList<int>({4}));
    EXPECT_TRUE(db->GetTrackCueInfo(QString(cue.file).replace('/', '\\')).isEmpty());
}

TEST(LibraryResults, ADecksBeatGridIsStoredAndToldAsTheTracksChange)
{
    Fixture f;
    VPlaylistDatabase* db = f.lib.db();
    f.track->columns[Bpm] = "126.5";
    QSignalSpy actions(db, &VPlaylistDatabase::send_ui_action);
    dj::AUDIOBPMResults grid;
    grid.path = f.path;
    grid.bpm = 126.5;
    grid.bpmOffset = 0.25;
    grid.timeSignature = 3;
    // The beats lie about 60 / 126.5 = 0.474 seconds apart, which fits the tempo of the grid.
    for (double p : {0.25, 0.724, 1.198}) {
        dj::BeatInfo b;
        b.position = p;
        grid.beats.append(b);
    }
    db->received_audio_property_changed(dj::AUDIO_bpm_results, 1, QVariant::fromValue(grid));
    {
        // The record is read under its own mutex, since saving goes on in the background. The
        // block ends before WaitForSaves, so the lock is not held during that wait.
        QMutexLocker lock(&f.track->mutex);
        EXPECT_EQ(f.track->beats, QVector<double>({0.25, 0.724, 1.198}));
        EXPECT_DOUBLE_EQ(f.track->bpmOffset, 0.25);
        EXPECT_EQ(f.track->timeSignature, 3);
    }
    // "database" on the deck's channel, with the path and the number 0, so the sample
    // slots holding the file take the record again.
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0][0].value<dj::UIActionEnum>(), dj::UI_database);
    EXPECT_EQ(actions[0][1].toInt(), 1);
    const auto value = actions[0][2].value<dj::control_value>();
    EXPECT_EQ(value.text, f.path);
    // The type is checked as well because toInt() also gives 0 for an empty variant; only both
    // checks together show that the number 0 was really sent.
    EXPECT_EQ(value.extra.typeId(), QMetaType::Int);
    EXPECT_EQ(value.extra.toInt(), 0);
    ASSERT_TRUE(db->WaitForSaves(10000));
    lt::RawDb raw(f.lib.root() + "KELVRA.db");
    // Of the three beats, the value read back is the first, 0.25.
    EXPECT_DOUBLE_EQ(raw.scalar("SELECT beatpos FROM trackBeats").toDouble(), 0.25);

    // Results without a path tell nothing.
    actions.clear();
    // The three beats stay in the result and only the path is emptied, so the missing path is what
    // keeps the signal from being sent.
    grid.path.clear();
    db->received_audio_property_changed(dj::AUDIO_bpm_results, 1, QVariant::fromValue(grid));
    EXPECT_TRUE(actions.isEmpty());
}
