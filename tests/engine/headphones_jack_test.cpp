// The headphone cue on a JACK server with four playback ports, measured on the ports: the
// card's default outputs are Master on ports 1 and 2 and Headphones on 3 and 4; a deck's
// cue puts that deck (before its fader) on the Headphones and only there, the CUE/MIX knob
// blends towards the master mix; with Headphones as the only output the cues still choose
// what it carries; a pre-listen plays on the Headphones, and with no Headphones output the
// engine says so. Each deck plays a groove with a note of its own, so every port shows
// which decks it carries. Skipped without jackd or when the sound layer does not see the
// server.

#include "engine_support.h"
#include "testkit/audio_fixtures.h"
#include "testkit/audio_measure.h"
#include "testkit/jack_capture.h"
#include "testkit/jack_device.h"
#include "testkit/jack_server.h"

#include "audio/AudioOutputs.h"
#include "audio/engine/OutputMixer.h"
#include "sound/core/sound.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace enginetest;
using namespace kt::measure;
using dj::audio::AudioElement;
using dj::audio::AudioOutputs;

namespace {

// Before the test environment starts the sound layer: a private JACK server with four
// playback ports, and the real device list.
kt::JackServer* g_jack = nullptr;
const bool g_jackStarted = [] {
    qputenv("KELVRA_ENGINE_TEST_DEVICES", "1");
    g_jack = new kt::JackServer(4);
    return g_jack->up();
}();

constexpr double kNotes[2] = {1000.0, 1500.0}; // deck 1, deck 2
constexpr double kHeard = -45.0;                // dBFS: a deck's note is there
constexpr double kGone = -55.0;                 // dBFS: it is not (the other groove's noise lies below)

struct Ports {
    std::vector<float> master, phones; // interleaved pairs: ports 1 and 2, ports 3 and 4
    double note(bool phonesPair, int deck, int channel = 0) const
    {
        return toneLevelDb(phonesPair ? phones : master, channel, 44100, kNotes[deck - 1]);
    }
};

class HeadphonesOnJack : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string why = kt::jackUnavailable(g_jackStarted, deviceId); !why.empty())
            GTEST_SKIP() << why;
        rig = std::make_unique<EngineRig>();
        for (int d = 0; d < 2; ++d) {
            files[d] = QDir(dir.path()).filePath(QStringLiteral("deck%1.wav").arg(d + 1));
            ASSERT_TRUE(kt::writeTestWav(files[d], grooveBars(20, 44100, kNotes[d]), 44100, 2, true));
        }
        capture = std::make_unique<kt::JackCapture>(4);
        ASSERT_TRUE(capture->up());
    }
    void TearDown() override
    {
        rig.reset();
        capture.reset();
        AudioOutputs::setConfigured({});
        AudioOutputs::setPreferredDevice(QString());
    }

    // The outputs opened on the JACK card: its default set, or the elements given (each on
    // the card, at its channel).
    void openOutputs(std::vector<std::pair<dj::audio::AudioElementType, int>> elements = {})
    {
        AudioOutputs::setPreferredDevice(deviceId);
        std::vector<AudioElement> configured;
        if (!elements.empty()) {
            AudioOutputs::GetDevices();
            QSharedPointer<dj::audio::AudioDevice> device;
            for (const auto& d : AudioOutputs::outputDevices())
                if (d->id == deviceId)
                    device = d;
            ASSERT_TRUE(device);
            for (const auto& [type, channel] : elements) {
                AudioElement e;
                e.type = type;
                e.device = device;
                e.channel = channel;
                configured.push_back(e);
            }
        }
        AudioOutputs::setConfigured(configured);
        onEngine([&] { rig->engine->applyOutputsSettings(); });
        ASSERT_FALSE(rig->engine->outputMixers().isEmpty());
        for (auto* m : rig->engine->outputMixers())
            ASSERT_EQ(m->element().device->id, deviceId);
        ASSERT_TRUE(waitFor([&] { return capture->follow(); }, 5000)) << "the engine's ports reach the server's";
    }

    void playBoth()
    {
        for (int d = 1; d <= 2; ++d) {
            ASSERT_TRUE(rig->load(d, files[d - 1]));
            onEngine([&] { rig->deck(d)->play(); });
        }
        // Full headphone volume, the knob's CUE end.
        rig->action(dj::UI_headphone_volume, 0, valueOf(dj::VALUE_set, 32766));
        rig->action(dj::UI_headphone_mix, 0, valueOf(dj::VALUE_set, 0));
    }

    // Half a second of what the ports carry, once a changed setting has reached them.
    Ports listen()
    {
        onEngine([] {});
        capture->start();
        EXPECT_TRUE(capture->waitFor(0.2));
        capture->start();
        EXPECT_TRUE(capture->waitFor(0.5));
        const std::vector<float> all = capture->take();
        return {pairOf(all, 4, 0), pairOf(all, 4, 2)};
    }

    void cue(int deck) { rig->action(dj::UI_pfl_select, deck, valueOf(dj::VALUE_set, 0, true)); }

    QString deviceId;
    QTemporaryDir dir;
    QString files[2];
    std::unique_ptr<EngineRig> rig;
    std::unique_ptr<kt::JackCapture> capture;
};

// Master on ports 1-2 carries both decks; the Headphones on 3-4 carry the cued decks only
// (both decks start cued), before their faders; CUE/MIX at its MIX end gives the master
// mix there.
TEST_F(HeadphonesOnJack, CueChoosesWhatTheHeadphonesCarry)
{
    openOutputs();
    ASSERT_EQ(rig->engine->outputMixers().size(), 2) << "Master and Headphones on the four ports";
    playBoth();

    Ports p = listen();
    for (int d = 1; d <= 2; ++d)
        for (bool phones : {false, true})
            for (int c = 0; c < 2; ++c)
                EXPECT_GT(p.note(phones, d, c), kHeard) << "deck " << d << (phones ? " in the headphones" : " on the master");

    cue(1);
    p = listen();
    EXPECT_LT(p.note(true, 1), kGone) << "deck 1 no longer cued";
    EXPECT_GT(p.note(true, 2), kHeard);
    EXPECT_GT(p.note(false, 1), kHeard) << "the master keeps it";
    // Before the fader: deck 2's fader down takes it off the master, not off the cue.
    rig->action(dj::UI_level, 2, valueOf(dj::VALUE_set, 0));
    p = listen();
    EXPECT_LT(p.note(false, 2), kGone);
    EXPECT_GT(p.note(true, 2), kHeard);

    cue(2);
    p = listen();
    EXPECT_LT(p.note(true, 1), kGone) << "nothing cued, the CUE end: silence";
    EXPECT_LT(p.note(true, 2), kGone);
    cue(1);
    p = listen();
    EXPECT_GT(p.note(true, 1), kHeard);
    EXPECT_LT(p.note(true, 2), kGone);

    // The MIX end: the headphones hear what the master plays (deck 2's fader is down).
    rig->action(dj::UI_headphone_mix, 0, valueOf(dj::VALUE_set, 32766));
    p = listen();
    EXPECT_GT(p.note(true, 1), kHeard);
    EXPECT_LT(p.note(true, 2), kGone);
    rig->action(dj::UI_level, 2, valueOf(dj::VALUE_set, 32766));
    p = listen();
    EXPECT_GT(p.note(true, 2), kHeard);
}

// Headphones as the only output: it carries the cued decks, not the others.
TEST_F(HeadphonesOnJack, OnlyHeadphonesStillFollowTheCues)
{
    openOutputs({{dj::audio::Headphones, 0}});
    ASSERT_EQ(rig->engine->outputMixers().size(), 1);
    playBoth();
    for (int uncued : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "deck " << uncued << " not cued");
        cue(uncued);
        const Ports p = listen();
        // The Headphones element sits on ports 1 and 2 here.
        EXPECT_LT(p.note(false, uncued), kGone);
        EXPECT_GT(p.note(false, 3 - uncued), kHeard);
        cue(uncued);
    }
}

// A pre-listen plays on the Headphones (not on the master); without a Headphones output
// it is heard nowhere.
TEST_F(HeadphonesOnJack, PrelistenPlaysOnTheHeadphonesOnly)
{
    openOutputs();
    rig->action(dj::UI_headphone_volume, 0, valueOf(dj::VALUE_set, 32766));
    dj::control_value file;
    file.kind = dj::VALUE_string;
    file.text = files[1];
    rig->action(dj::UI_file_prelisten, 0, file);
    Ports p = listen();
    EXPECT_GT(p.note(true, 2), kHeard);
    EXPECT_LT(p.note(false, 2), kGone);

    openOutputs({{dj::audio::Master, 0}});
    rig->action(dj::UI_file_prelisten, 0, file);
    p = listen();
    EXPECT_LT(p.note(false, 2), kGone);
}

} // namespace
