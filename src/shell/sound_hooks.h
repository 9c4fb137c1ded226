#pragma once
// Joins the sound layer to the shell: its last error feeds the audio error log, and its
// device-list changes reach the application object's settle timer. The hooks start the
// sound layer when it is not running and stop it again when they are removed.

namespace dj::main {

void installSoundHooks();
void removeSoundHooks();

} // namespace dj::main
