// A card of three output channels: its default outputs are Master on the first pair and
// Headphones from the third channel, the rows offer a pair that starts on the last channel,
// and that Headphones output plays the left side of the cue alone on the last channel.

#include "engine_support.h"

#include "app/settings_manager.h"
#include "audio/AudioOutputs.h"
#include "settings/AudioElementWidget.h"
#include "settings/settings_audio.h"
#include "sound/core/sound.h"

#include <QComboBox>
#include <QDataStream>
#include <QFile>
#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace enginetest;
using dj::audio::AudioElement;
using dj::audio::AudioOutputs;

namespace {

// Read when the tests start: the null output of this program has three channels.
const bool g_threeChannels = [] {
    qputenv("KELVRA_ENGINE_TEST_NULL_CHANNELS", "3");
    return true;
}();

kt::TempHome g_home;

// Four seconds of a stereo file whose one side carries a 440 Hz tone in bursts (a loud
// tenth of a second, a quiet one, with a sharp start) and whose other side is silent.
QString oneSidedFile(const QString& path, bool left)
{
    const int rate = 44100;
    const int frames = 4 * rate;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    QDataStream out(&f);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint32 dataBytes = quint32(frames) * 4;
    out.writeRawData("RIFF", 4);
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(2) << quint32(rate) << quint32(rate * 4) << quint16(4) << quint16(16);
    out.writeRawData("data", 4);
    out << dataBytes;
    for (int i = 0; i < frames; ++i) {
        const double level = (i / (rate / 10)) % 2 == 0 ? 0.4 : 0.08;
        const qint16 s = qint16(std::lround(level * 32767 * std::sin(2 * M_PI * 440.0 * i / rate)));
        out << (left ? s : qint16(0)) << (left ? qint16(0) : s);
    }
    return path;
}

std::array<double, 3> channelLevels(const std::vector<float>& played)
{
    std::array<double, 3> rms{0, 0, 0};
    const size_t n = played.size() / 3;
    for (size_t f = 0; f < n; ++f)
        for (size_t c = 0; c < 3; ++c)
            rms[c] += double(played[f * 3 + c]) * played[f * 3 + c];
    for (double& r : rms)
        r = n ? std::sqrt(r / double(n)) : 0;
    return rms;
}

TEST(ThreeChannelCard, DefaultOutputsAreMasterAndHeadphonesOnTheLastChannel)
{
    dj::settings_manager::instance()->set_property(dj::SETTINGS_AUDIO, QStringLiteral("audio-elements-num"), QString());
    std::vector<AudioElement> elements;
    AudioOutputs::readAudioElements(elements, false);
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0].device->outputChannels, 3);
    EXPECT_EQ(elements[0].type, dj::audio::Master);
    EXPECT_EQ(elements[0].channel, 0);
    EXPECT_EQ(elements[1].type, dj::audio::Headphones);
    EXPECT_EQ(elements[1].channel, 2);
    EXPECT_FALSE(elements[1].mono);

    // The page shows them, the Headphones row on "Outputs 3&4", the channel the card lacks
    // named in the label only.
    dj::audio::settings_audio page;
    page.open_settings();
    ASSERT_EQ(page.rows().size(), 2);
    QComboBox* channels = page.rows()[1]->channelBox();
    ASSERT_EQ(channels->count(), 2);
    EXPECT_EQ(channels->itemText(0), QStringLiteral("Outputs 1&2"));
    EXPECT_EQ(channels->itemText(1), QStringLiteral("Outputs 3&4"));
    EXPECT_EQ(channels->currentData().toInt(), 2);
    EXPECT_EQ(page.elements()[1].channel, 2);
}

TEST(ThreeChannelCard, HeadphonesOnTheLastChannelPlayTheCuesLeftSide)
{
    struct Case {
        const char* what;
        bool left;
    };
    for (const Case c : {Case{"tone on the left", true}, Case{"tone on the right", false}}) {
        EngineRig rig;
        ASSERT_EQ(rig.engine->outputMixers().size(), 2) << c.what;
        const QString file = oneSidedFile(g_home.path() + QStringLiteral("/one-sided.wav"), c.left);
        ASSERT_TRUE(rig.load(1, file)) << c.what;
        onEngine([&] {
            rig.engine->setCrossfader(100);
            rig.engine->setHeadphoneMix(0);
            rig.engine->setHeadphoneVolume(1);
            rig.deck(1)->play();
        });
        rig.render(4096);
        const std::array<double, 3> rms = channelLevels(rig.render(44100, true));
        onEngine([&] { rig.deck(1)->pause(); });
        if (c.left) {
            ASSERT_GT(rms[0], 0.05) << c.what;
            EXPECT_LT(rms[1], 0.001) << c.what;
            // The cue at full level, without the Master output's +3 dB.
            EXPECT_NEAR(rms[2] / rms[0], 1.0 / 1.4125376, 0.03) << c.what;
        } else {
            EXPECT_LT(rms[0], 0.001) << c.what;
            ASSERT_GT(rms[1], 0.05) << c.what;
            EXPECT_LT(rms[2], 0.001) << c.what;
        }
    }
}

} // namespace
