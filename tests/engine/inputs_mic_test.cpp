// Microphone and line inputs: the conversion of recorded blocks (channel pick, mono
// routing, input gain, blocks longer than the conversion buffer), the checks at open, the
// paused start, and the road through the engine: the null input's tone reaches the outputs
// of an input assigned to the master, and a deck's input joins that deck's mixer.

#include "engine_support.h"

#include "app/bus/UIDJError.h"
#include "audio/device/audio_device.h"
#include "audio/engine/BassMicStream.h"
#include "audio/AudioOutputs.h"
#include "sound/core/sound.h"
#include "testkit/audio_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace enginetest;
using dj::audio::AudioElement;
using dj::audio::BassMicStream;

namespace {

constexpr float kGain = 2.3004088f;

// What an input reported.
struct Spy {
    std::vector<QVariant> reports, errors;
    explicit Spy(BassMicStream& mic)
    {
        QObject::connect(&mic, &BassMicStream::mic_property_changed,
                         [this](dj::AUDIOEnum p, int, QVariant v) { if (p == dj::AUDIO_mic_recording) reports.push_back(v); });
        QObject::connect(&mic, &BassMicStream::mic_error, [this](dj::DJErrorEnum, int, QVariant v) { errors.push_back(v); });
    }
};

QSharedPointer<dj::audio::AudioDevice> nullInput()
{
    return dj::audio::device::create(QStringLiteral("Null input"), QStringLiteral("Null input"),
                                     QStringLiteral("null-input"), QString(), dj::audio::DEVICE_SYSTEM, -1, true);
}

AudioElement inputElement(bool mono, int monoType, int channel, dj::audio::AudioElementType type = dj::audio::Master)
{
    AudioElement e;
    e.type = type;
    e.mono = mono;
    e.mono_type = monoType;
    e.channel = channel;
    e.device = nullInput();
    return e;
}

TEST(MicInput, ConvertsTheElementsChannelsWithTheInputGain)
{
    struct Case {
        bool mono;
        int monoType;
        int channel;
        float left, right; // expected factors of the device's channel 0 (a) and 1 (b): l = la*a + lb*b
        float la, lb, ra, rb;
    };
    // Device channel 0 carries 0.1, channel 1 carries 0.2.
    const Case cases[] = {
        {false, 0, 0, 0, 0, 1, 0, 0, 1},     // stereo: channels 0 and 1
        {true, 0, 1, 0, 0, 0, 1, 0, 0},      // mono left from channel 1
        {true, 1, 1, 0, 0, 0, 0, 0, 1},      // mono right
        {true, 2, 1, 0, 0, 0, 0.5, 0, 0.5},  // mono on both sides at half level
        {true, 2, 0, 0, 0, 0.5, 0, 0.5, 0},
    };
    for (const Case& c : cases) {
        BassMicStream mic(inputElement(c.mono, c.monoType, c.channel));
        ASSERT_TRUE(mic.open(44100)) << "mono " << c.mono << " type " << c.monoType << " ch " << c.channel;
        ASSERT_EQ(mic.deviceChannels(), 2);
        std::vector<float> block(441 * 2);
        for (size_t i = 0; i < block.size(); i += 2) {
            block[i] = 0.1f;
            block[i + 1] = 0.2f;
        }
        ASSERT_TRUE(BassMicStream::RecordingCallback(0, block.data(), 441, &mic));
        std::vector<float> out(441 * 2);
        ASSERT_EQ(snd::getData(mic.inputMixer(), out.data(), 441), 441);
        const float l = kGain * (c.la * 0.1f + c.lb * 0.2f), r = kGain * (c.ra * 0.1f + c.rb * 0.2f);
        EXPECT_NEAR(out[200], l, 1e-5) << "mono " << c.mono << " type " << c.monoType << " ch " << c.channel;
        EXPECT_NEAR(out[201], r, 1e-5) << "mono " << c.mono << " type " << c.monoType << " ch " << c.channel;
    }
}

TEST(MicInput, ABlockLongerThanTheBufferIsConvertedWhole)
{
    BassMicStream mic(inputElement(false, 0, 0));
    ASSERT_TRUE(mic.open(44100));
    const int frames = 3 * 44100; // three times the conversion buffer
    std::vector<float> block(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        block[size_t(i) * 2] = float(i % 1000) / 10000.0f;
        block[size_t(i) * 2 + 1] = -float(i % 1000) / 10000.0f;
    }
    ASSERT_TRUE(BassMicStream::RecordingCallback(0, block.data(), frames, &mic));
    std::vector<float> out(size_t(frames) * 2);
    int64_t got = 0;
    while (got < frames) {
        const int64_t n = snd::getData(mic.inputMixer(), out.data() + got * 2, frames - got);
        ASSERT_GT(n, 0);
        got += n;
    }
    for (int i : {0, 44099, 44100, 100000, frames - 1}) {
        EXPECT_NEAR(out[size_t(i) * 2], kGain * float(i % 1000) / 10000.0f, 1e-5) << i;
        EXPECT_NEAR(out[size_t(i) * 2 + 1], -kGain * float(i % 1000) / 10000.0f, 1e-5) << i;
    }
}

TEST(MicInput, OpenRefusesWhatTheDeviceCannotDeliver)
{
    struct Case { bool mono; int monoType; int channel; };
    const Case cases[] = {
        {false, 0, 1}, // a pair that starts on the last channel
        {true, 0, 2},  // past the device's two channels
        {true, 0, -1},
        {true, 3, 0},  // no such mono type
    };
    for (const Case& c : cases) {
        BassMicStream mic(inputElement(c.mono, c.monoType, c.channel));
        EXPECT_FALSE(mic.open(44100)) << "mono " << c.mono << " type " << c.monoType << " ch " << c.channel;
    }

    AudioElement missing = inputElement(true, 0, 0);
    missing.device = QSharedPointer<dj::audio::AudioDevice>::create();
    missing.device->name = QStringLiteral("Gone card");
    missing.device->input = true;
    BassMicStream mic(missing);
    Spy spy(mic);
    EXPECT_FALSE(mic.open(44100));
    ASSERT_EQ(spy.errors.size(), 1u);
    const auto record = spy.errors[0].value<dj::UIDJError>();
    EXPECT_EQ(record.text, QStringLiteral("Cannot init device: Gone card"));
    EXPECT_EQ(record.priority, 10);
}

TEST(MicInput, StartsPausedAndReportsEachChange)
{
    BassMicStream mic(inputElement(false, 0, 0));
    Spy spy(mic);
    auto& reports = spy.reports;
    EXPECT_TRUE(mic.pause()); // nothing recording yet: nothing to report
    EXPECT_EQ(reports.size(), 0u);
    ASSERT_TRUE(mic.open(44100));
    ASSERT_TRUE(mic.start());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].toBool());
    EXPECT_FALSE(mic.isRecording());
    EXPECT_TRUE(mic.play());
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_TRUE(reports[1].toBool());
    EXPECT_TRUE(mic.play()); // already playing: no report
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_TRUE(mic.stop());
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_FALSE(reports[2].toBool());
}

class MicEngine : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (rig)
            onEngine([this] { rig->engine->CloseMixers(); });
        rig.reset();
        dj::audio::AudioOutputs::setConfigured({});
        snd::setNullInputFile(std::string());
    }
    // Starts the engine with Master on the null device and one input.
    void startWith(const AudioElement& input)
    {
        AudioElement master;
        master.device = dj::audio::AudioOutputs::deviceRecord(snd::nullOutputIndex());
        dj::audio::AudioOutputs::setConfigured({master, input});
        rig = std::make_unique<EngineRig>();
    }
    std::unique_ptr<EngineRig> rig;
};

TEST_F(MicEngine, MasterInputPlaysTheNullInputsToneOnTheOutputs)
{
    kt::TempHome home;
    const QString tone = home.path() + QStringLiteral("/tone.wav");
    const int rate = 44100;
    std::vector<float> signal(size_t(rate) * 2 * 2);
    for (size_t i = 0; i < signal.size() / 2; ++i) {
        signal[i * 2] = 0.0f;                                                  // channel 0 silent
        signal[i * 2 + 1] = 0.1f * float(std::sin(2 * M_PI * 441.0 * double(i) / rate)); // channel 1 tone
    }
    ASSERT_TRUE(kt::writeTestWav(tone, signal, rate, 2, true));
    ASSERT_TRUE(snd::setNullInputFile(tone.toStdString()));

    const auto out = dj::audio::AudioOutputs::deviceRecord(snd::nullOutputIndex());
    AudioElement master, phones;
    master.device = out;
    phones.device = out;
    phones.type = dj::audio::Headphones;
    phones.channel = 2;
    // Mono of type "mono" from the device's channel 1.
    dj::audio::AudioOutputs::setConfigured({master, phones, inputElement(true, 2, 1)});
    rig = std::make_unique<EngineRig>();
    ASSERT_EQ(rig->engine->inputs().size(), 1);
    BassMicStream* mic = rig->engine->inputs()[0];
    // Split to the master and headphone outputs, and nothing plays it yet.
    EXPECT_EQ(mic->splitterCount(), 2);
    bool recording = true;
    onEngine([&] { recording = mic->isRecording(); });
    EXPECT_FALSE(recording);

    onEngine([&] { mic->play(); });
    // The null input delivers in real time: wait for a good stretch of it.
    for (int waited = 0; waited < 5000 && snd::channelPosition(mic->recording()) < 11025; waited += 20)
        rig->pump(20);
    ASSERT_GE(snd::channelPosition(mic->recording()), 11025);
    const Levels levels = rig->measure(4096);
    // Phones carry the split as it is: half the gained tone on each side, at the
    // microphone volume (the recording device's volume, applied in software here).
    const double volume = rig->engine->getMicVolume();
    ASSERT_GT(volume, 0.0);
    const double expected = volume * 0.5 * kGain * 0.1 / std::sqrt(2.0);
    EXPECT_NEAR(levels.ch[2], expected, expected * 0.15);
    EXPECT_NEAR(levels.ch[3], expected, expected * 0.15);
    EXPECT_GT(levels.master(), expected * 0.5);
}

TEST_F(MicEngine, MicrophoneVolumeIsTheInputDevicesVolume)
{
    startWith(inputElement(true, 0, 0, dj::audio::DeckA));
    ASSERT_EQ(rig->engine->inputs().size(), 1);
    const auto device = rig->engine->inputs()[0]->element().device;
    float read = -1;
    onEngine([&] {
        EXPECT_TRUE(rig->engine->setMicVolume(1.7f));
        EXPECT_FLOAT_EQ(dj::audio::device::getDeviceVolume(*device), 1.0f);
        EXPECT_TRUE(rig->engine->setMicVolume(0.25f));
        read = rig->engine->getMicVolume();
    });
    EXPECT_FLOAT_EQ(read, 0.25f);
    EXPECT_FLOAT_EQ(dj::audio::device::getDeviceVolume(*device), 0.25f);
    // A reopening keeps the device's volume.
    onEngine([&] {
        rig->engine->CloseMixers();
        rig->engine->OpenMixers(44100, false);
        read = rig->engine->getMicVolume();
    });
    EXPECT_FLOAT_EQ(read, 0.25f);
    // Without inputs the value is kept and the inputs' volume reads 0.
    onEngine([&] {
        rig->engine->CloseMixers();
        EXPECT_TRUE(rig->engine->setMicVolume(0.6f));
        read = rig->engine->getMicVolume();
    });
    EXPECT_FLOAT_EQ(read, 0.0f);
    dj::audio::device::setDeviceVolume(*device, 1.0f);
}

TEST_F(MicEngine, DeckInputJoinsTheDecksMixerAndFollowsItsExternalMode)
{
    startWith(inputElement(false, 0, 0, dj::audio::DeckB));
    ASSERT_EQ(rig->engine->inputs().size(), 1);
    BassMicStream* mic = rig->engine->inputs()[0];
    EXPECT_EQ(mic->splitterCount(), 0);
    EXPECT_EQ(snd::mixerOfSource(mic->inputMixer()), rig->deck(2)->recordInputMixer());
    EXPECT_EQ(snd::mixerOfSource(rig->deck(2)->recordInputMixer()), rig->deck(2)->deckMixer());

    bool recording = false;
    onEngine([&] {
        rig->deck(2)->setDeckMode(dj::DECK_MODE_EXTERNAL);
        rig->engine->CloseMixers();
        rig->engine->OpenMixers(44100, false);
    });
    ASSERT_EQ(rig->engine->inputs().size(), 1);
    onEngine([&] { recording = rig->engine->inputs()[0]->isRecording(); });
    EXPECT_TRUE(recording);
    onEngine([&] { rig->engine->CloseMixers(); });
    EXPECT_TRUE(rig->engine->inputs().isEmpty());
}

} // namespace
