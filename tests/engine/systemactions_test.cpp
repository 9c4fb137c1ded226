// The engine's library, window and system actions: the mix recording, the recorder's
// file actions, controller conditions and status, the library's tag news, pre-listen
// requests, the hand-backs to the user interface and the full state re-send.

#include "engine_support.h"

#include "app/app_settings.h"
#include "app/bus/engine_reports.h"
#include "audio/sampler/BassRecordStream.h"
#include "audio/sampler/BassSample3.h"
#include "app/bus/sampler_reports.h"
#include "app/bus/AudioAnalyzeData.h"
#include "app/Console_conditions.h"
#include "sound/core/sound.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <memory>

using namespace enginetest;

namespace {

// A library stub that answers inside the call itself, with the path it was asked for and whatever
// title is set at that moment. A test changes the title between two requests to see whether the
// tags were read a second time.
class TagLibrary : public StubLibrary {
public:
    QString title;
    void getMediaInfo(const QString& path, bool, int, dj::enAnalyzePriority,
                      LibraryReply<dj::AUDIOTrackInfo> reply) override
    {
        dj::AUDIOTrackInfo t;
        t.path = path;
        t.fileName = QFileInfo(path).fileName();
        t.title = title;
        t.maxValGain = -9999.0f;
        reply(t);
    }
};

// The value of a button press. A release is a default-constructed control_value, or a press with
// its pressed flag cleared afterwards.
dj::control_value pressed(double number = 0, dj::UIValueEnum kind = dj::VALUE_set)
{
    return valueOf(kind, number, true);
}

class SystemActions : public RigTest {
protected:
    // Keeps the order of arrival, so the newest report is at the end; the recording test counts
    // back from there.
    QList<dj::AudioRecord> recordReports()
    {
        QList<dj::AudioRecord> out;
        for (const Report& r : rig->reports)
            if (r.property == dj::AUDIO_recording_file)
                out.append(r.value.value<dj::AudioRecord>());
        return out;
    }
    // Searches from the newest report backwards and gives nullptr when there is none since the
    // last clear. The pointer leads into rig->reports itself, so it must not be used after that
    // list is cleared.
    const Report* last(dj::AUDIOEnum property)
    {
        for (auto it = rig->reports.rbegin(); it != rig->reports.rend(); ++it)
            if (it->property == property)
                return &*it;
        return nullptr;
    }
};

TEST_F(SystemActions, RecordWritesTheMasterMixAndEncodeStartActsByItsCode)
{
    kt::TempHome home;
    // The settings are global to the process, not part of the rig, so both fields are emptied
    // again at the end of the test.
    dj::global_settings.update([&](dj::app_settings_values& v) {
        v.record_directory = home.path();
        v.record_filename = QStringLiteral("my mix");
    });
    ASSERT_TRUE(rig->load(1, rig->sineFile(10)));
    onEngine([&] { rig->deck(1)->play(); });
    rig->action(dj::UI_record, 0, pressed());
    // The same action starts and stops the recording. These 44100 frames rendered between the two
    // presses are what the size check on the file relies on.
    rig->measure(44100);
    rig->action(dj::UI_record, 0, pressed());
    // The recording's end is announced some time after the stop press returns, so the test waits
    // for it before it reads the reports and the file.
    ASSERT_TRUE(enginetest::waitFor([&] { return last(dj::AUDIO_record_finished) != nullptr; }, 10000));

    const QList<dj::AudioRecord> reports = recordReports();
    // Guards the index size() - 2 below. The start and the stop are taken from the end of the
    // list, so earlier reports of the same property do no harm.
    ASSERT_GE(reports.size(), 2);
    const dj::AudioRecord started = reports[reports.size() - 2];
    const dj::AudioRecord stopped = reports.last();
    EXPECT_EQ(started.recording, 1);
    EXPECT_EQ(stopped.recording, 0);
    // The stop report carries no path. The path used for the file checks below therefore comes
    // from the start report.
    EXPECT_TRUE(stopped.path.isEmpty());
    // The file lands in the recordings folder, named from the date, the file counter and the
    // name.
    EXPECT_EQ(QFileInfo(started.path).absolutePath(), QFileInfo(home.path()).absoluteFilePath());
    // Only the tail is compared because the date in front changes: the counter 0, then the
    // configured name, then the extension.
    EXPECT_TRUE(QFileInfo(started.path).fileName().endsWith(QStringLiteral("_0my mix.wav"))) << started.path.toStdString();
    QFile wav(started.path);
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const QByteArray data = wav.readAll();
    // The bound is 44 bytes of WAV header plus 88200 bytes of sound, 88244 in all, so a file with
    // a header and hardly any audio fails.
    ASSERT_GT(data.size(), 44 + 44100 * 2) << "about a second of the playing deck";
    EXPECT_EQ(data.left(4), QByteArray("RIFF"));
    wav.close();

    // 1 reports the recorder's state, 5 does nothing, 0 removes what it recorded (the
    // recording the answer names by the files its end was announced with).
    const QStringList recorded = last(dj::AUDIO_record_finished)->value.toStringList();
    EXPECT_EQ(recorded, QStringList{started.path});
    // The list of recorded files was copied out of its report, so it outlives this clear and can
    // name the files to code 0 below.
    rig->reports.clear();
    dj::control_value code;
    code.extra = 1;
    rig->action(dj::UI_encode_start, 0, code);
    ASSERT_EQ(recordReports().size(), 1);
    // The recorder still names its last file here, although that recording has already ended.
    EXPECT_EQ(recordReports().first().path, started.path);
    code.extra = 5;
    rig->action(dj::UI_encode_start, 0, code);
    EXPECT_TRUE(QFile::exists(started.path));
    code.extra = 0;
    code.text = dj::audio::BassRecordStream::answerText(recorded);
    rig->action(dj::UI_encode_start, 0, code);
    EXPECT_FALSE(QFile::exists(started.path));
    dj::global_settings.update([&](dj::app_settings_values& v) {
        v.record_directory.clear();
        v.record_filename.clear();
    });
}

TEST_F(SystemActions, ConditionsFollowTheirValues)
{
    auto condition = [](int n) {
        // The conditions are shared state with a mutex of their own, so the test takes it for each
        // read.
        QMutexLocker lock(&dj::Console_conditions.mutex);
        // Conditions are numbered from 1 and stored from 0: condition(2) reads element 1.
        return dj::Console_conditions.conditions[size_t(n - 1)].state;
    };
    rig->action(dj::UI_condition_two, 0, pressed(3));
    EXPECT_EQ(condition(2), 3);
    // Pressing with the value the condition already holds switches it off: 3 becomes -1.
    rig->action(dj::UI_condition_two, 0, pressed(3));
    EXPECT_EQ(condition(2), -1);
    // The reset kind toggles between 1 and -1; the number 0 sent with it does not become the
    // state.
    rig->action(dj::UI_condition_one, 0, pressed(0, dj::VALUE_reset));
    EXPECT_EQ(condition(1), 1);
    rig->action(dj::UI_condition_one, 0, pressed(0, dj::VALUE_reset));
    EXPECT_EQ(condition(1), -1);
    rig->action(dj::UI_condition_four, 0, pressed(2));
    dj::control_value released;
    rig->action(dj::UI_condition_four, 0, released);
    EXPECT_EQ(condition(4), -1);
}

TEST_F(SystemActions, StatusPrelistenAndHandBacks)
{
    dj::control_value status;
    status.text = QStringLiteral("Controller connected");
    // A controller's status text comes out through the engine's error reports, with code 1 and
    // priority 20.
    rig->action(dj::UI_midi_status, 0, status);
    ASSERT_FALSE(rig->errors.empty());
    EXPECT_EQ(rig->errors.back().code, 1);
    EXPECT_EQ(rig->errors.back().text, QStringLiteral("Controller connected"));
    EXPECT_EQ(rig->errors.back().priority, 20);

    // The value is empty, so there is no file to play; the answer carries the channel of the
    // request.
    rig->action(dj::UI_file_prelisten, 2, dj::control_value{});
    ASSERT_NE(last(dj::AUDIO_prelisten_no_file), nullptr);
    EXPECT_EQ(last(dj::AUDIO_prelisten_no_file)->channel, 2);

    struct Case {
        dj::UIActionEnum action;
        dj::AUDIOEnum property;
        QVariant expected;
    };
    dj::control_value v = pressed(7, dj::VALUE_increment);
    v.text = QStringLiteral("12 of 40");
    // All six actions get the same value on channel 2, and each hands back a different part of it:
    // the direction (increment gives 1), the number 7, the channel 2 or the text.
    const Case cases[] = {
        {dj::UI_browser_up_down, dj::AUDIO_browser_up_down, 1},
        {dj::UI_browser_folder_files, dj::AUDIO_browser_folder_files, 7.0},
        {dj::UI_browser_load_deck, dj::AUDIO_browser_load_deck, 2},
        {dj::UI_update_tracks_indexes, dj::AUDIO_update_tracks_indexes, QStringLiteral("12 of 40")},
        {dj::UI_tags_to_read_number, dj::AUDIO_tags_to_read_number, QStringLiteral("12 of 40")},
        {dj::UI_browser_load_deck_or_expand, dj::AUDIO_browser_load_deck_or_expand, 7.0},
    };
    for (const Case& c : cases) {
        // Without this clear, last() could find a report left by an earlier case.
        rig->reports.clear();
        rig->action(c.action, 2, v);
        const Report* r = last(c.property);
        ASSERT_NE(r, nullptr) << int(c.action);
        // Comparing as text lets an integer and a double of the same value match: 7.0 reads as "7"
        // either way.
        EXPECT_EQ(r->value.toString(), c.expected.toString()) << int(c.action);
    }
    // On release the browser focus value moves by 2.
    v.pressed = false;
    rig->action(dj::UI_browser_folder_files, 2, v);
    EXPECT_DOUBLE_EQ(last(dj::AUDIO_browser_folder_files)->value.toDouble(), 9.0);
}

TEST_F(SystemActions, TagNewsReachTheDeckHoldingTheTrack)
{
    TagLibrary library;
    library.title = QStringLiteral("New title");
    // The library is a local object, so the engine is detached from it in the last line of the
    // test, before it is destroyed.
    onEngine([&] { rig->engine->setAutomixLibrary(&library); });
    const QString path = rig->sineFile(10);
    ASSERT_TRUE(rig->load(2, path));
    dj::control_value news;
    news.text = path;
    news.extra = QVariant::fromValue(dj::AudioAnalyzeData{});
    // The channel is 0 and names no deck; the deck has to be found by the path in the text. Deck 1
    // holds no track, so its title must stay empty.
    rig->action(dj::UI_database, 0, news);
    QString title1, title2;
    onEngine([&] {
        title1 = rig->deck(1)->trackInfo().title;
        title2 = rig->deck(2)->trackInfo().title;
    });
    EXPECT_EQ(title2, QStringLiteral("New title"));
    EXPECT_TRUE(title1.isEmpty());
    // An integer 0 is no news.
    library.title = QStringLiteral("Other");
    // The library would now answer "Other", so a deck that still shows "New title" proves that the
    // tags were not applied again.
    news.extra = 0;
    rig->action(dj::UI_database, 0, news);
    onEngine([&] { title2 = rig->deck(2)->trackInfo().title; });
    EXPECT_EQ(title2, QStringLiteral("New title"));
    onEngine([&] { rig->engine->setAutomixLibrary(nullptr); });
}

TEST_F(SystemActions, RefreshWithoutOutputsEndsWithTheNoCardError)
{
    // Closing the mixers takes the outputs away. The reports and errors gathered up to then are
    // cleared, so what is checked below comes from the refresh alone.
    onEngine([&] { rig->engine->CloseMixers(); });
    rig->reports.clear();
    rig->errors.clear();
    rig->action(dj::UI_refresh_ui, 0);
    ASSERT_FALSE(rig->reports.empty());
    // The missing outputs do not hold back the state: the selected deck is reported first, and the
    // loop selection is sent as well as the error.
    EXPECT_EQ(rig->reports.front().property, dj::AUDIO_selected_deck);
    ASSERT_NE(last(dj::AUDIO_loop_selection), nullptr);
    EXPECT_DOUBLE_EQ(last(dj::AUDIO_loop_selection)->value.toDouble(), 4.0);
    ASSERT_FALSE(rig->errors.empty());
    EXPECT_EQ(rig->errors.back().text, QStringLiteral("No Sound card detected"));
    EXPECT_EQ(rig->errors.back().priority, 10);
}

} // namespace

namespace {

TEST_F(SystemActions, RelaysHandleTheirSpecialValuesAndPassTheRestOn)
{
    const QString path = rig->sineFile(10);
    ASSERT_TRUE(rig->load(2, path));
    rig->reports.clear();
    // A deck's end of track becomes "track finished" with its path; the event itself
    // stays in the engine.
    onEngine([&] { emit rig->deck(2)->stream_property_changed(dj::AUDIO_end_of_track, 0, 2); });
    const Report* finished = last(dj::AUDIO_track_finished);
    ASSERT_NE(finished, nullptr);
    // The deck number travels as the event's value, here 2, and is replaced by the path of that
    // deck's track; the new report goes out on channel 0.
    EXPECT_EQ(finished->channel, 0);
    EXPECT_EQ(finished->value.toString(), path);
    EXPECT_EQ(last(dj::AUDIO_end_of_track), nullptr);
    // An end of track of no deck is dropped; the automix point never reaches the UI.
    rig->reports.clear();
    onEngine([&] {
        emit rig->deck(2)->stream_property_changed(dj::AUDIO_end_of_track, 0, 3);
        emit rig->deck(2)->stream_property_changed(dj::AUDIO_automix_point, 0, 0);
        // An ordinary property sent along with the two that are held back. Its arrival shows that
        // the relay was working, so their absence means something.
        emit rig->deck(2)->stream_property_changed(dj::AUDIO_zoom, 2, 5);
    });
    EXPECT_EQ(last(dj::AUDIO_track_finished), nullptr);
    EXPECT_EQ(last(dj::AUDIO_automix_point), nullptr);
    ASSERT_NE(last(dj::AUDIO_zoom), nullptr);
    EXPECT_EQ(last(dj::AUDIO_zoom)->value.toInt(), 5);

    // A finished conversion first reports the recorder's file, then itself.
    rig->reports.clear();
    dj::AudioEncodeData done;
    done.state = 2;
    done.file = QStringLiteral("/nowhere/mix.ogg");
    onEngine([&] {
        emit dj::audio::BassControl::recorder()->send_audio_property_changed(dj::AUDIO_encode_progress, 0,
                                                                             QVariant::fromValue(done));
    });
    // The order is part of the check, so the two newest reports are taken by position: the
    // recorder's file second to last, the progress last.
    ASSERT_GE(rig->reports.size(), 2u);
    EXPECT_EQ(rig->reports[rig->reports.size() - 2].property, dj::AUDIO_recording_file);
    const auto announced = rig->reports[rig->reports.size() - 2].value.value<dj::AudioRecord>();
    EXPECT_EQ(announced.path, done.file);
    // Announced as not recording, yet with a path, unlike the report of a plain stop, whose path
    // is empty.
    EXPECT_EQ(announced.recording, 0);
    EXPECT_EQ(rig->reports.back().property, dj::AUDIO_encode_progress);
}

} // namespace
