// The audio settings page: the device list, applying a choice, Cancel, and a start
// without the chosen card.

#include "engine_support.h"

#include "app/global_settings.h"
#include "app/settings_manager.h"
#include "audio/engine/audio_outputs.h"
#include "audio/settings_audio.h"
#include "sound/core/sound.h"

#include <QComboBox>
#include <QLabel>
#include <gtest/gtest.h>

using namespace enginetest;
using dj::audio::AudioOutputs;
using dj::audio::settings_audio;

namespace {

class AudioPage : public ::testing::Test {
protected:
    void TearDown() override
    {
        AudioOutputs::setConfigured({});
        AudioOutputs::setPreferredDevice(QString());
    }
    QString stored()
    {
        return dj::settings_manager::instance()->get_property(dj::SETTINGS_AUDIO, QStringLiteral("default-output"));
    }
};

TEST_F(AudioPage, ListsTheNullDeviceAndSaysSo)
{
    settings_audio page;
    ASSERT_GE(page.deviceList()->count(), 1);
    EXPECT_EQ(page.deviceList()->currentData().toString(), QStringLiteral("null"));
    EXPECT_FALSE(page.deviceNote()->text().isEmpty());
}

TEST_F(AudioPage, ApplyStoresTheChoiceAndTheEngineReopensOnIt)
{
    EngineRig rig;
    settings_audio page;
    QObject::connect(&page, &settings_audio::settings_audio_changed, rig.engine,
                     &dj::audio::BassControl::applyOutputsSettings);
    int changed = 0;
    QObject::connect(&page, &settings_audio::settings_audio_changed, [&] { ++changed; });
    page.rateList()->setCurrentIndex(page.rateList()->findData(48000));
    page.apply_settings();
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(stored(), QStringLiteral("null"));
    EXPECT_EQ(dj::global_settings.snapshot().sound_params.sample_rate, 48000);
    // The latency is kept in frames at the chosen rate.
    EXPECT_EQ(dj::global_settings.snapshot().sound_params.latency, 20 * 48000 / 1000);
    rig.pump(200);
    onEngine([] {});
    EXPECT_EQ(rig.engine->outputSampleRate(), 48000);
    EXPECT_EQ(rig.engine->outputMixers().size(), 2);
    dj::global_settings.update([](dj::app_settings_values& v) {
        v.sound_params.sample_rate = 44100;
        v.sound_params.latency = -1;
    });
}

TEST_F(AudioPage, AMissingCardKeepsTheStoredChoiceAndCancelRestores)
{
    dj::settings_manager::instance()->set_property(dj::SETTINGS_AUDIO, QStringLiteral("default-output"),
                                                   QStringLiteral("alsa:USBCARD:0"));
    {
        settings_audio page;
        // Plays on what is there, without forgetting the user's card.
        EXPECT_EQ(AudioOutputs::currentOutputDevice()->id, QStringLiteral("null"));
        std::vector<dj::audio::AudioElement> elements;
        AudioOutputs::readAudioElements(elements, false);
        ASSERT_FALSE(elements.empty());
        EXPECT_EQ(elements[0].device->id, QStringLiteral("null"));
        page.cancel_settings();
        EXPECT_EQ(stored(), QStringLiteral("alsa:USBCARD:0"));
    }
    dj::settings_manager::instance()->set_property(dj::SETTINGS_AUDIO, QStringLiteral("default-output"),
                                                   QStringLiteral("null"));
    settings_audio page;
    page.deviceList()->addItem(QStringLiteral("Other"), QStringLiteral("other"));
    page.deviceList()->setCurrentIndex(page.deviceList()->count() - 1);
    page.cancel_settings();
    EXPECT_EQ(page.deviceList()->currentData().toString(), QStringLiteral("null"));
}

} // namespace
