// The default skin's headphone cue and REC buttons on the null device's captured output
// (Master on channels 1-2, Headphones on 3-4): a deck's cue button chooses whether that
// deck is in the Headphones, and lights with it; with no Master output the start says the
// mix cannot be recorded, and REC starts no file.

#include "program_rig.h"

#include "app/bus/UIDJError.h"
#include "app/bus/engine_reports.h"
#include "app/FileUtils.h"
#include "audio/AudioOutputs.h"
#include "audio/BassControl.h"
#include "audio/deck/BassStream.h"
#include "audio/engine/OutputMixer.h"
#include "sound/core/sound.h"
#include "testkit/audio_fixtures.h"
#include "testkit/audio_measure.h"
#include "testkit/testkit.h"
#include "view/button_view.h"

#include <QDir>
#include <QDirIterator>
#include <gtest/gtest.h>

using namespace kt::measure;

namespace {

constexpr int kRate = 44100;
constexpr double kNotes[2] = {1000.0, 1500.0};

// The note of each deck in the Headphones pair, in dB.
std::array<double, 2> phonesNotes(rig::Program& p)
{
    p.renderAhead(4096); // the new volumes ramp in
    const std::vector<float> phones = pairOf(p.renderAhead(kRate / 2), 4, 2);
    return {toneLevelDb(phones, 0, kRate, kNotes[0]), toneLevelDb(phones, 0, kRate, kNotes[1])};
}

TEST(CueRoad, EachDecksCueButtonPutsItInTheHeadphones)
{
    kt::TempHome home;
    rig::Program program;
    ASSERT_TRUE(program.started());
    for (int d = 1; d <= 2; ++d) {
        const QString file = QDir(home.path()).filePath(QStringLiteral("deck%1.wav").arg(d));
        ASSERT_TRUE(kt::writeTestWav(file, grooveBars(20, kRate, kNotes[d - 1]), kRate, 2, true));
        ASSERT_TRUE(program.drop(d, file));
        ASSERT_TRUE(program.waitLoaded(d));
        program.click(program.buttons(dj::UI_play_pause, d).first());
    }
    QList<dj::view::button_view*> cues[2] = {program.buttons(dj::UI_pfl_select, 1),
                                             program.buttons(dj::UI_pfl_select, 2)};
    ASSERT_FALSE(cues[0].isEmpty());
    ASSERT_FALSE(cues[1].isEmpty());
    // Both decks start cued, their buttons lit.
    ASSERT_TRUE(rig::waitFor([&] { return cues[0].first()->isChecked() && cues[1].first()->isChecked(); }, 3000));
    auto heard = phonesNotes(program);
    EXPECT_GT(heard[0], -45.0);
    EXPECT_GT(heard[1], -45.0);

    struct Step {
        int deck;       // whose cue button is clicked
        bool cued[2];   // what the headphones carry then
    } steps[] = {{1, {false, true}}, {2, {false, false}}, {1, {true, false}}, {2, {true, true}}};
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "deck " << s.deck << "'s cue clicked");
        program.click(cues[s.deck - 1].first());
        EXPECT_TRUE(rig::waitFor([&] { return cues[s.deck - 1].first()->isChecked() == s.cued[s.deck - 1]; }, 3000));
        heard = phonesNotes(program);
        for (int d = 0; d < 2; ++d) {
            if (s.cued[d])
                EXPECT_GT(heard[size_t(d)], -45.0) << "deck " << d + 1;
            else
                EXPECT_LT(heard[size_t(d)], -55.0) << "deck " << d + 1;
        }
    }
}

// With Headphones as the only output, the outputs' opening says that the mix cannot be
// recorded, and a press of REC starts no recording.
TEST(RecordRoad, WithoutMasterTheStartSaysSoAndRecStartsNoRecording)
{
    kt::TempHome home;
    auto device = dj::audio::AudioOutputs::deviceRecord(snd::nullOutputIndex());
    ASSERT_TRUE(device);
    dj::audio::AudioElement phones;
    phones.type = dj::audio::Headphones;
    phones.device = device;
    phones.channel = 2;
    dj::audio::AudioOutputs::setConfigured({phones});
    {
        rig::Program program;
        ASSERT_TRUE(program.started());
        int outputs = 0;
        bool headphones = false;
        rig::onEngine([&] {
            outputs = program.engine()->outputMixers().size();
            headphones = outputs == 1 && program.engine()->outputMixers().first()->element().type == dj::audio::Headphones;
        });
        ASSERT_TRUE(headphones) << outputs << " outputs";
        const auto saidNoMaster = [&] {
            for (const auto& e : program.errors)
                if (e.first.contains(QStringLiteral("Master recording will not be available")))
                    return true;
            return false;
        };
        EXPECT_TRUE(rig::waitFor(saidNoMaster, 3000)) << "the start says nothing of the missing Master output";
        program.reports.clear();
        program.payloads.clear();
        const QList<dj::view::button_view*> rec = program.buttons(dj::UI_record, 0);
        ASSERT_FALSE(rec.isEmpty());
        program.click(rec.first());
        program.renderAhead(kRate);
        rig::waitFor([] { return false; }, 300); // what the press brought has arrived
        for (int i = 0; i < program.reports.size(); ++i)
            if (program.reports[i].first == dj::AUDIO_record_state)
                EXPECT_EQ(program.payloads[i].value<dj::AudioRecord>().recording, 0) << "a recording started";
        int files = 0;
        for (QDirIterator it(home.path(), {QStringLiteral("*.wav"), QStringLiteral("*.mp3")}, QDir::Files,
                             QDirIterator::Subdirectories);
             it.hasNext(); it.next())
            ++files;
        EXPECT_EQ(files, 0) << "no recording was started";
    }
    dj::audio::AudioOutputs::setConfigured({});
}

} // namespace
