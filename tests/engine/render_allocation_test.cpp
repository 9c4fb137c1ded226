// The render thread allocates nothing while the whole engine plays: two decks (one
// stretched with key lock, one with its key shifted), their equalisers, both effect
// banks with every effect switched on (the built-in effects and those described in XML)
// at a changing wetness, the level meters, the master volume stage and the limiter of
// both outputs; a deck that plays its external source while its capture records; and the
// sampler's slots, the step sequencer and the mix recorder.

#include "engine_support.h"
#include "testkit/counting_allocator.h"

#include "app/app_settings.h"
#include "audio/deck/BassCircularBuffer.h"
#include "audio/deck/BuiltinAudioEffect.h"
#include "audio/deck/EffectBank.h"
#include "audio/sampler/RecordingCircularBuffer.h"
#include "sound/core/sound.h"
#include "testkit/audio_fixtures.h"
#include "testkit/testkit.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <vector>

using namespace enginetest;
using dj::audio::BassStream;

namespace {

// Renders `frames` on this thread (the manual clock) and counts what the render allocates.
long renderCounted(int frames)
{
    const long before = kt::gAllocations.load();
    {
        kt::CountAllocations counting;
        snd::renderNull(frames);
    }
    return kt::gAllocations.load() - before;
}

// Every effect of the deck's own bank switched on, the bank at half wetness.
void everyEffectOn(BassStream* deck, int bank)
{
    for (int e = 0; e < deck->effectCount(bank); ++e) {
        deck->setCurrentEffect(e);
        deck->ActivateEffect(0, 1, bank);
    }
    deck->setEffectBankWetness(bank, 0.5f);
}

// Whether the built-in effects of the bank sit on the deck mixer (they go in once the
// bank's frame has ducked).
bool builtinsInstalled(BassStream* deck, int bank)
{
    for (int e = 0; e < deck->effectCount(bank); ++e) {
        const dj::audio::BassEffect* entry = deck->effectEntry(e, bank);
        auto* builtin = entry ? dynamic_cast<dj::audio::BuiltinAudioEffect*>(entry->effect) : nullptr;
        if (builtin && builtin->effectHandle() == 0)
            return false;
    }
    return true;
}

class RenderAllocation : public RigTest {
protected:
    void SetUp() override
    {
        dj::global_settings.update([](dj::app_settings_values& v) { v.limiter_filter_enabled = true; });
        RigTest::SetUp();
    }
    void TearDown() override
    {
        RigTest::TearDown();
        dj::global_settings.update([](dj::app_settings_values& v) { v.limiter_filter_enabled = false; });
    }
};

TEST_F(RenderAllocation, TheWholeEngineRendersWithoutAllocating)
{
    ASSERT_TRUE(rig->loadWithGrid(1, 124, 0.1));
    ASSERT_TRUE(rig->loadWithGrid(2, 128, 0.2));
    onEngine([&] {
        BassStream* one = rig->deck(1);
        BassStream* two = rig->deck(2);
        one->setKeylock(true);
        one->setPitch(6.0f, true);
        two->setKeylock(false);
        two->setKey(2.0f);
        two->toggleKey(1);
        one->setBass(800);
        two->setTreble(200);
        everyEffectOn(one, 0);
        everyEffectOn(two, 1);
        one->play();
        two->play();
        rig->engine->setCrossfader(50);
        rig->engine->setHeadphoneMix(0.5f);
    });
    // The first blocks set the play sides up and let the banks duck for their built-in
    // effects, which the engine thread then puts in.
    bool ready = false;
    for (int i = 0; i < 400 && !ready; ++i) {
        snd::renderNull(512);
        rig->pump(2);
        ready = fromEngine([&] { return builtinsInstalled(rig->deck(1), 0) && builtinsInstalled(rig->deck(2), 1); });
    }
    ASSERT_TRUE(ready);
    for (int i = 0; i < 16; ++i) {
        snd::renderNull(512);
        rig->pump(1);
    }

    long allocations = 0;
    for (int step = 0; step < 40; ++step) {
        onEngine([&] {
            rig->deck(1)->setEffectBankWetness(0, float(step % 5) / 4.0f);
            rig->deck(2)->setEffectBankWetness(1, float((step + 2) % 5) / 4.0f);
            rig->engine->setMasterVolume(float(step % 4) / 3.0f);
            rig->deck(1)->setMid(float((step * 131) % 1001));
            rig->engine->setCrossfader(float((step * 17) % 101));
        });
        rig->deck(1)->playBuffer()->waitForData(8192, 2000);
        rig->deck(2)->playBuffer()->waitForData(8192, 2000);
        allocations += renderCounted(1024);
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(fromEngine([&] { return rig->deck(1)->isPlaying() && rig->deck(2)->isPlaying(); }));
}

// A deck playing its external source renders its record stream, and the time-shift
// capture copies the input into the rolling buffer's hand-over ring and silences it;
// neither allocates.
TEST_F(RenderAllocation, TheExternalSourceAndItsCaptureAllocateNothing)
{
    BassStream* deck = rig->deck(2);
    dj::global_settings.update([](dj::app_settings_values& v) { v.record_direct_mode = true; });
    onEngine([&] {
        deck->setDeckMode(dj::DECK_MODE_EXTERNAL);
        deck->receiveSettingsChanged(dj::SETTINGS_RECORD);
        deck->rollingBuffer()->recording.store(true);
        deck->play();
    });
    for (int i = 0; i < 16; ++i) {
        snd::renderNull(512);
        rig->pump(1);
    }
    long rendered = 0;
    for (int i = 0; i < 16; ++i)
        rendered += renderCounted(1024);
    EXPECT_EQ(rendered, 0);

    std::vector<float> block(1024, 0.25f);
    long allocations = 0;
    for (int i = 0; i < 32; ++i) {
        const long before = kt::gAllocations.load();
        {
            kt::CountAllocations counting;
            BassStream::TimeShiftRecordingDSP(0, 0, block.data(), 512, 2, deck);
        }
        allocations += kt::gAllocations.load() - before;
        EXPECT_EQ(block[0], 0.0f);
        std::fill(block.begin(), block.end(), 0.25f);
    }
    onEngine([&] {
        deck->rollingBuffer()->recording.store(false);
        deck->setDeckMode(dj::DECK_MODE_PLAYER);
    });
    EXPECT_EQ(allocations, 0);
}

// Sample slots playing over a playing deck (one looped, one stretched to the deck's
// tempo), the sequencer's hits on every beat, and the mix recorder's DSP on the Master
// output: the render thread allocates nothing for any of them.
TEST_F(RenderAllocation, TheSamplerTheSequencerAndTheRecorderAllocateNothing)
{
    kt::TempHome home;
    const QString hit = home.path() + "/hit.wav";
    kt::AudioFixtureShape shape;
    shape.seconds = 0.5;
    shape.signal = kt::AudioSignal::Music;
    ASSERT_TRUE(kt::writeTestWav(hit, kt::musicSignal(shape), shape.rate, shape.channels, true));
    dj::global_settings.update([&](dj::app_settings_values& v) {
        v.record_directory = home.path();
        v.record_filename = QStringLiteral("mix");
    });
    ASSERT_TRUE(rig->loadWithGrid(1, 124, 0.1));
    onEngine([&] {
        BassStream* deck = rig->deck(1);
        for (int n = 1; n <= 4; ++n) {
            deck->loadSample(n, hit);
            deck->arranger().openSample(hit, n - 1);
        }
        for (int step = 0; step < dj::audio::ArrangerDeck::kSteps; step += 2)
            deck->arranger().toggleBeat(step % dj::audio::ArrangerDeck::kSamples, step);
        deck->play();
        deck->toggleLoopForSample(1);
        deck->sampleSlot(2)->setStrechRatio(1.05f);
        deck->playSample(1);
        deck->playSample(2);
        deck->arranger().playArranger(0);
    });
    rig->action(dj::UI_record, 0, valueOf(dj::VALUE_set, 0, true));
    for (int i = 0; i < 32; ++i) {
        snd::renderNull(512);
        rig->pump(1);
    }
    ASSERT_TRUE(fromEngine([&] {
        return rig->deck(1)->sampleIsPlaying(1) && rig->deck(1)->arranger().isPlaying()
               && dj::audio::BassControl::recorder()->isRecording();
    }));

    long allocations = 0;
    for (int step = 0; step < 40; ++step) {
        if (step % 10 == 0)
            onEngine([&] { rig->deck(1)->restartSample(2); });
        rig->deck(1)->playBuffer()->waitForData(8192, 2000);
        allocations += renderCounted(1024);
        rig->pump(1);
    }
    EXPECT_EQ(allocations, 0);
    rig->action(dj::UI_record, 0, valueOf(dj::VALUE_set, 0, true));
    EXPECT_TRUE(enginetest::waitFor([&] { return !fromEngine([] { return dj::audio::BassControl::recorder()->isRecording(); }); }, 10000));
    // The recorder's DSP did run: the recording holds what was rendered.
    const QStringList files = fromEngine([] { return dj::audio::BassControl::recorder()->recordedFiles(); });
    ASSERT_FALSE(files.isEmpty());
    EXPECT_GT(QFileInfo(files.first()).size(), 44 + 40 * 1024 * 4);
    onEngine([&] {
        rig->deck(1)->stopAllSamples();
        rig->deck(1)->arranger().stopArranger();
    });
    dj::global_settings.update([&](dj::app_settings_values& v) {
        v.record_directory.clear();
        v.record_filename.clear();
    });
}

} // namespace
