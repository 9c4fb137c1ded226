#pragma once
// The sound layer's index of a JACK server's output device (0 when it lists none), for the
// tests that link the sound layer and start a kt::JackServer.

#include "sound/core/sound.h"

namespace kt {

inline int jackOutputDevice()
{
    for (int i = 1; i <= snd::outputDeviceCount(); ++i) {
        snd::DeviceInfo info;
        if (snd::outputDeviceInfo(i, info) && !info.isNull && info.id.rfind("JACK", 0) == 0)
            return i;
    }
    return 0;
}

} // namespace kt
