#pragma once
// What the settings pages tell the audio engine, as the main controller wires them: the
// mixer page's values (once now, then at every Ok), the audio page's outputs at every Ok
// that changed them, and the engine's request that the audio page apply what the system
// changed.

namespace dj {
class settings_mixer_ui;
namespace audio {
class BassControl;
class settings_audio;
} // namespace audio
} // namespace dj

namespace dj::main {

void linkSettingsToEngine(dj::settings_mixer_ui* mixerPage, dj::audio::settings_audio* audioPage,
                          dj::audio::BassControl* engine);

} // namespace dj::main
