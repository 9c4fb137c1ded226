// The engine's sampler and sequencer actions: slot channels and the selected slot, the
// play, volume, load and save cases, the sequencer's cases and its step cursor, and
// samples cut from a deck's loop with their limits.

#include "engine_support.h"

#include "app/FileUtils.h"
#include "app/bus/velocity_data.h"
#include "testkit/audio_fixtures.h"
#include "testkit/control_values.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cmath>

using namespace enginetest;
using dj::audio::BassSample3;
using dj::audio::BassStream;

namespace {

dj::control_value withPayload(const QVariant& payload)
{
    dj::control_value v;
    v.extra = payload;
    return v;
}

class SamplerActions : public RigTest {
protected:
    // Every slot of both decks holds a short hit (the factory kit is not installed here).
    void SetUp() override
    {
        // Saved samples land in the program's samples folder: here one of the test's own,
        // never the build's folder that other tests list.
        FileUtils::setAppDirOverride(home.path() + "/app");
        RigTest::SetUp();
        hitFile = home.path() + "/hit.wav";
        std::vector<float> s(size_t(22050) * 2, 0.0f);
        for (size_t i = 0; i < 4000; ++i) {
            s[2 * i] = 0.7f * float(std::exp(-double(i) / 600.0) * std::sin(double(i) * 0.3));
            s[2 * i + 1] = 0.5f * s[2 * i];
        }
        ASSERT_TRUE(kt::writeTestWav(hitFile, s, 44100, 2, true));
        onEngine([&] {
            for (int d = 1; d <= 2; ++d)
                for (int n = 1; n <= 4; ++n)
                    rig->deck(d)->loadSample(n, hitFile);
        });
    }

    BassSample3* slot(int deck, int n) { return rig->deck(deck)->sampleSlot(n); }
    bool slotPlaying(int deck, int n)
    {
        return fromEngine([&] { return rig->deck(deck)->sampleIsPlaying(n); });
    }
    double slotVolume(int deck, int n)
    {
        return fromEngine([&] { return slot(deck, n)->volumeProperty.value; });
    }
    // A long quiet track at a low rate (small file), loaded into `deck`, with a loop of
    // `seconds` from 2 s.
    QString loopOn(int deck, double seconds)
    {
        const int rate = 8000;
        if (longTrack.isEmpty()) {
            longTrack = home.path() + "/long.wav";
            std::vector<float> s(size_t(140 * rate) * 2, 0.0f);
            for (size_t i = 0; i < s.size(); ++i)
                s[i] = 0.1f * float(std::sin(double(i) * 0.05));
            EXPECT_TRUE(kt::writeTestWav(longTrack, s, rate, 2, false));
        }
        EXPECT_TRUE(rig->load(deck, longTrack));
        bool ok = false;
        onEngine([&] {
            ok = rig->deck(deck)->setLoop(quint64(2 * rate), quint64((2 + seconds) * rate));
        });
        EXPECT_TRUE(ok);
        return longTrack;
    }
    // The sampler's errors since the last call (other messages, such as the outputs'
    // state, are left out).
    std::vector<ErrorReport> takeErrors()
    {
        std::vector<ErrorReport> e;
        onEngine([&] {
            for (const ErrorReport& r : rig->errors)
                if (r.code == dj::DJERROR_sample || r.code == dj::DJERROR_no_loop)
                    e.push_back(r);
            rig->errors.clear();
        });
        return e;
    }

    void TearDown() override
    {
        RigTest::TearDown();
        FileUtils::setAppDirOverride(QString());
    }

    kt::TempHome home;
    QString longTrack;
    QString hitFile;
};

} // namespace

// Slot 0 of a sampler channel stands for the deck's selected slot; "sample_select"
// changes it (slot 0 does not); channels outside 1000..2999 reach no slot.
TEST_F(SamplerActions, SlotChannelsAndSelection)
{
    rig->action(dj::UI_sample_play, 2000);
    EXPECT_TRUE(slotPlaying(2, 1));
    rig->action(dj::UI_sample_select, 2003);
    rig->action(dj::UI_sample_play, 2000);
    EXPECT_TRUE(slotPlaying(2, 3));
    rig->action(dj::UI_sample_select, 2000);
    onEngine([&] { EXPECT_EQ(rig->engine->selectedSamplerSlot(2), 3); });
    EXPECT_EQ(rig->engine->selectedSamplerSlot(1), 1);

    rig->action(dj::UI_sample_play, 1002);
    EXPECT_TRUE(slotPlaying(1, 2));
    rig->action(dj::UI_sample_play, 1002); // a second press stops it
    EXPECT_FALSE(slotPlaying(1, 2));

    for (int channel : {999, 3000, 3001, 0})
        rig->action(dj::UI_sample_play, channel);
    for (int n = 1; n <= 4; ++n)
        EXPECT_FALSE(slotPlaying(1, n)) << "slot " << n;
}

// "sample_play_now" restarts a playing slot and keeps it playing.
TEST_F(SamplerActions, PlayNowRestartsAPlayingSlot)
{
    rig->action(dj::UI_sample_play_now, 1001);
    EXPECT_TRUE(slotPlaying(1, 1));
    rig->action(dj::UI_sample_play_now, 1001);
    EXPECT_TRUE(slotPlaying(1, 1));
    onEngine([&] { EXPECT_EQ(slot(1, 1)->restarts(), 1); });
}

// A velocity pad sets the slot volume from its velocity before playing; a click without
// velocity leaves the volume; "sample_volume" sets it on the slot's own scale.
TEST_F(SamplerActions, Volumes)
{
    const double before = slotVolume(1, 2);
    rig->action(dj::UI_sample_play, 1002, kt::setValue(32766));
    EXPECT_DOUBLE_EQ(slotVolume(1, 2), before);

    dj::velocity_data pad;
    pad.has_velocity = true;
    pad.velocity = 32766;
    dj::control_value v = kt::setValue(0);
    v.extra = QVariant::fromValue(pad);
    rig->action(dj::UI_sample_play, 1003, v);
    EXPECT_NEAR(slotVolume(1, 3), 100, 0.01);
    EXPECT_TRUE(slotPlaying(1, 3));

    pad.has_velocity = false; // no velocity present
    v.extra = QVariant::fromValue(pad);
    rig->action(dj::UI_sample_play, 1004, v);
    EXPECT_DOUBLE_EQ(slotVolume(1, 4), before);

    rig->action(dj::UI_sample_volume, 2001, kt::setValue(0));
    EXPECT_NEAR(slotVolume(2, 1), 0, 0.01);
    rig->action(dj::UI_sample_volume, 2001, kt::setValue(32766));
    EXPECT_NEAR(slotVolume(2, 1), 100, 0.01);
}

// Loading takes a text payload; saving goes to the full path the save dialog chose, and a
// bare name lands in the samples folder under its file name.
TEST_F(SamplerActions, LoadAndSavePaths)
{
    const QString file = home.path() + "/kick.wav";
    rig->action(dj::UI_sample_load, 1002, withPayload(file));
    onEngine([&] { EXPECT_EQ(slot(1, 2)->filePath(), file); });
    QString before;
    onEngine([&] { before = slot(1, 3)->filePath(); });
    rig->action(dj::UI_sample_load, 1003, withPayload(QVariant()));
    rig->action(dj::UI_sample_load, 1003, withPayload(QVariant::fromValue(QPointF(1, 2))));
    onEngine([&] { EXPECT_EQ(slot(1, 3)->filePath(), before); });

    const QString samples = FileUtils::getSamplesDir();
    struct Row {
        const char* payload;
        QString saved; // empty: nothing saved
    };
    const Row rows[] = {
        {"my loop (1).wav", samples + "/my loop (1).wav"},
        {"Kick \u00fc 2.wav", samples + QString::fromUtf8("/Kick \u00fc 2.wav")},
        {"../../../etc/passwd", samples + "/passwd"},
        {"..", QString()},
        {"loops/.", QString()},
        {".hidden.wav", samples + "/.hidden.wav"},
    };
    for (const Row& r : rows) {
        onEngine([&] { slot(2, 1)->saveSample(QString()); });
        rig->action(dj::UI_sample_save, 2001, withPayload(QString::fromUtf8(r.payload)));
        onEngine([&] { EXPECT_EQ(slot(2, 1)->savedName(), r.saved) << r.payload; });
    }
    const QString chosen = home.path() + "/elsewhere/take (2).wav";
    rig->action(dj::UI_sample_save, 2001, withPayload(chosen));
    onEngine([&] { EXPECT_EQ(slot(2, 1)->savedName(), chosen); });
}

// The sequencer's cases reach the sequencer of the deck the channel names; channels and
// samples out of range change nothing.
TEST_F(SamplerActions, SequencerActions)
{
    rig->action(dj::UI_arranger_toggle_beat, 10003, kt::setValue(16));
    onEngine([&] { EXPECT_TRUE(rig->deck(1)->arranger().isBeatOn(2, 15)); });
    rig->action(dj::UI_arranger_toggle_beat, 10003, kt::setValue(16));
    onEngine([&] { EXPECT_FALSE(rig->deck(1)->arranger().isBeatOn(2, 15)); });
    for (int channel : {10005, 10000, 9999, 30001})
        rig->action(dj::UI_arranger_toggle_beat, channel, kt::setValue(1));
    onEngine([&] {
        for (BassStream* d : {rig->deck(1), rig->deck(2)})
            for (int s = 0; s < 4; ++s)
                EXPECT_FALSE(d->arranger().isBeatOn(s, 0)) << "sample " << s;
    });

    auto playing = [&](int n) { return fromEngine([&] { return rig->deck(n)->arranger().isPlaying(); }); };
    rig->action(dj::UI_arranger_start, 20000);
    EXPECT_TRUE(playing(2));
    EXPECT_FALSE(playing(1));
    rig->action(dj::UI_arranger_start_stop, 20001);
    EXPECT_FALSE(playing(2));
    rig->action(dj::UI_arranger_start_stop, 20001);
    EXPECT_TRUE(playing(2));
    rig->action(dj::UI_arranger_stop, 20000);
    EXPECT_FALSE(playing(2));

    rig->action(dj::UI_arranger_volume, 10000, kt::setValue(32766));
    rig->action(dj::UI_arranger_volume, 9000, kt::setValue(0));
    onEngine([&] { EXPECT_NEAR(rig->deck(1)->arranger().volume(), 1.0, 1e-4); });

    const QString file = home.path() + "/clap.wav";
    ASSERT_TRUE(QFile::copy(hitFile, file));
    rig->action(dj::UI_arranger_sample_load, 20004, withPayload(file));
    rig->action(dj::UI_arranger_sample_load, 20005, withPayload(file));
    rig->action(dj::UI_arranger_sample_load, 20002, withPayload(QVariant()));
    onEngine([&] {
        EXPECT_EQ(rig->deck(2)->arranger().samplePath(3), file);
        EXPECT_TRUE(rig->deck(2)->arranger().samplePath(1).isEmpty());
    });

    const double rate = rig->deck(1)->arranger().stepsPerBeat();
    rig->action(dj::UI_arranger_tempo, 10000, valueOf(dj::VALUE_increment, 1));
    onEngine([&] { EXPECT_DOUBLE_EQ(rig->deck(1)->arranger().stepsPerBeat(), rate * 2); });
    rig->action(dj::UI_arranger_tempo, 10000, valueOf(dj::VALUE_decrement, 1));
    rig->action(dj::UI_arranger_tempo, 10000, kt::setValue(1));
    onEngine([&] { EXPECT_DOUBLE_EQ(rig->deck(1)->arranger().stepsPerBeat(), rate / 2); });
}

// The step cursor moves between 0 and 15, reporting each move with its kind; moves past
// the ends report nothing. "toggle_crt_arranger_beat" toggles the step under the cursor.
TEST_F(SamplerActions, StepCursor)
{
    auto moves = [&] {
        std::vector<std::pair<int, double>> out;
        onEngine([&] {
            for (const Report& r : rig->reports)
                if (r.property == dj::AUDIO_sequencer_step) {
                    const auto v = r.value.value<dj::control_value>();
                    EXPECT_EQ(r.channel, 0);
                    out.emplace_back(int(v.kind), v.number);
                }
            rig->reports.clear();
        });
        return out;
    };
    moves();
    rig->action(dj::UI_arrow_pressed, 0, valueOf(dj::VALUE_decrement, 1));
    EXPECT_TRUE(moves().empty());
    for (int i = 0; i < 16; ++i)
        rig->action(dj::UI_arrow_pressed, 0, valueOf(dj::VALUE_increment, 1));
    const auto up = moves();
    ASSERT_EQ(up.size(), 15u);
    EXPECT_EQ(up.back(), std::make_pair(int(dj::VALUE_increment), 15.0));
    rig->action(dj::UI_arrow_pressed, 0, valueOf(dj::VALUE_decrement, 1));
    EXPECT_EQ(moves(), (std::vector<std::pair<int, double>>{{int(dj::VALUE_decrement), 14.0}}));
    rig->action(dj::UI_arrow_pressed, 0, kt::setValue(3));
    EXPECT_TRUE(moves().empty());

    rig->action(dj::UI_toggle_crt_arranger_beat, 2, kt::setValue(6)); // sample (6 - 1) % 4 = 1
    rig->action(dj::UI_toggle_crt_arranger_beat, 1000, kt::setValue(1));
    onEngine([&] {
        EXPECT_TRUE(rig->deck(2)->arranger().isBeatOn(1, 14));
        EXPECT_FALSE(rig->deck(1)->arranger().isBeatOn(0, 14));
    });
}

// Samples cut from a loop: the whole loop into one slot ("drag2sample", at most 30 s),
// four quarters into the deck's own slots ("loop_extract", quarters of at most 30 s), or
// the whole loop into a chosen slot ("loop_extract_single").
TEST_F(SamplerActions, SamplesFromLoops)
{
    const QString file = loopOn(2, 10);
    rig->action(dj::UI_drag2sample, 2, kt::setValue(1003));
    onEngine([&] {
        // The slot holds the loop cut into its own file.
        EXPECT_EQ(slot(1, 3)->filePath(), BassSample3::loopFileName(file, 2, 12));
        EXPECT_TRUE(slot(1, 3)->isLoaded());
        EXPECT_NEAR(slot(1, 3)->getLength(), 10, 1e-3);
        EXPECT_NEAR(slot(1, 3)->loopStart(), 2, 1e-3);
        EXPECT_NEAR(slot(1, 3)->loopEnd(), 12, 1e-3);
    });
    rig->action(dj::UI_drag2sample, 2, kt::setValue(3001)); // no such deck
    EXPECT_TRUE(takeErrors().empty());

    rig->action(dj::UI_loop_extract, 2);
    onEngine([&] {
        for (int n = 1; n <= 4; ++n) {
            EXPECT_NEAR(slot(2, n)->loopStart(), 2 + (n - 1) * 2.5, 1e-3) << "slot " << n;
            EXPECT_NEAR(slot(2, n)->loopEnd(), 2 + n * 2.5, 1e-3) << "slot " << n;
        }
    });
    rig->action(dj::UI_loop_extract_single, 2, kt::setValue(2));
    rig->action(dj::UI_loop_extract_single, 2, kt::setValue(5));
    onEngine([&] {
        EXPECT_NEAR(slot(2, 2)->loopStart(), 2, 1e-3);
        EXPECT_NEAR(slot(2, 2)->loopEnd(), 12, 1e-3);
        EXPECT_NEAR(slot(2, 1)->loopEnd(), 4.5, 1e-3);
    });

    struct Row {
        double loopSeconds; // 0: no loop at all
        dj::UIActionEnum action;
        int code;           // 0: accepted
    };
    const Row rows[] = {
        {100, dj::UI_drag2sample, dj::DJERROR_sample},
        {100, dj::UI_loop_extract, 0},
        {130, dj::UI_loop_extract, dj::DJERROR_sample},
        {130, dj::UI_loop_extract_single, dj::DJERROR_sample},
    };
    for (const Row& r : rows) {
        loopOn(1, r.loopSeconds);
        takeErrors();
        rig->action(r.action, 1, kt::setValue(1001));
        const auto errors = takeErrors();
        SCOPED_TRACE(testing::Message() << r.loopSeconds << " s, action " << int(r.action));
        if (r.code == 0) {
            EXPECT_TRUE(errors.empty());
            onEngine([&] { EXPECT_NEAR(slot(1, 4)->loopEnd(), 2 + r.loopSeconds, 1e-3); });
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].code, r.code);
            EXPECT_EQ(errors[0].text, QString("Audio sample too long!"));
            EXPECT_EQ(errors[0].priority, 80);
        }
    }
}

// Without a loop: error 6; "loop_extract" on channel 0 works on every deck with a loop,
// and reports error 6 when no deck has one.
TEST_F(SamplerActions, LoopExtractionNeedsALoop)
{
    rig->action(dj::UI_loop_extract, 0);
    auto errors = takeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, int(dj::DJERROR_no_loop));
    EXPECT_EQ(errors[0].text, QString("Create a loop first in order to generate a sample!"));
    EXPECT_EQ(errors[0].priority, 91);

    const QString file = loopOn(1, 8);
    onEngine([&] { rig->deck(1)->removeLoop(); });
    rig->action(dj::UI_drag2sample, 1, kt::setValue(2001));
    errors = takeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, int(dj::DJERROR_no_loop));

    loopOn(1, 8);
    loopOn(2, 4);
    rig->action(dj::UI_loop_extract, 0);
    EXPECT_TRUE(takeErrors().empty());
    onEngine([&] {
        EXPECT_NEAR(slot(1, 4)->loopStart(), 8, 1e-3);
        EXPECT_NEAR(slot(1, 4)->loopEnd(), 10, 1e-3);
        EXPECT_NEAR(slot(2, 4)->loopStart(), 5, 1e-3);
        EXPECT_NEAR(slot(2, 4)->loopEnd(), 6, 1e-3);
        EXPECT_EQ(slot(2, 1)->filePath(), BassSample3::loopFileName(file, 2, 3));
    });
}
