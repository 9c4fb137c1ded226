/*
 * Connects the mixer and audio settings pages to the engine, and the engine back to the audio
 * page.
 */
#include "shell/settings_engine_links.h"

#include "audio/BassControl.h"
#include "settings/settings_audio.h"
#include "settings/settings_mixer_ui.h"

namespace dj::main {

void linkSettingsToEngine(dj::settings_mixer_ui* mixerPage, dj::audio::settings_audio* audioPage,
                          dj::audio::BassControl* engine)
{
    // Lets a queued connection carry a cfg_mixer as its argument.
    qRegisterMetaType<dj::cfg_mixer>("cfg_mixer");
    QObject::connect(mixerPage, &dj::settings_mixer_ui::MixerValuesChanged, engine,
                     &dj::audio::BassControl::receivedMixerValuesChanged); // S11
    // Must follow the connection above: a signal emitted earlier would not reach the engine, which
    // would miss the current values.
    mixerPage->emitMixerValues();
    QObject::connect(audioPage, &dj::audio::settings_audio::settings_audio_changed, engine,
                     &dj::audio::BassControl::applyOutputsSettings); // S12
    QObject::connect(engine, &dj::audio::BassControl::applyAudioSettingsOverride, audioPage,
                     &dj::audio::settings_audio::applySettingsOverride); // S13
}

} // namespace dj::main
