#include "app/shell/sound_hooks.h"

#include "app/device_notice.h"
#include "app/trace.h"
#include "sound/core/sound.h"

namespace dj::main {

namespace {
int g_listener = -1;

int soundLastError()
{
    return int(snd::lastError());
}
} // namespace

void installSoundHooks()
{
    dj::audio::setLastErrorReader(&soundLastError);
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
}

} // namespace dj::main
