#include "shell/sound_hooks.h"

#include "app/Emiter.h"
#include "app/trace.h"
#include "app/version.h"
#include "sound/core/sound.h"

namespace dj::main {

namespace {
int g_listener = -1;
bool g_startedSound = false;

int soundLastError()
{
    return int(snd::lastError());
}
} // namespace

void installSoundHooks()
{
    dj::audio::setLastErrorReader(&soundLastError);
    // The sound layer starts before the settings pages, so the audio page lists the
    // devices from the start; the engine finds it running.
    if (!snd::isInitialised()) {
        snd::InitOptions options;
        options.clientName = dj::kApplicationName; // as the program shows on a sound server
        g_startedSound = snd::init(options);
    }
    if (g_listener < 0) {
        // Runs on the sound layer's notifier thread; only the queued notice leaves it.
        g_listener = snd::addDeviceListener([](snd::DeviceEvent event, int) {
            if (event == snd::DeviceEvent::ListChanged)
                dj::notifyDeviceListChanged();
        });
    }
}

void removeSoundHooks()
{
    if (g_listener >= 0) {
        snd::removeDeviceListener(g_listener);
        g_listener = -1;
    }
    if (g_startedSound) {
        snd::shutdown();
        g_startedSound = false;
    }
}

} // namespace dj::main
