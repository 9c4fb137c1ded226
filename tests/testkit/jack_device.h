#pragma once
// The sound layer's index of a JACK server's output device (0 when it lists none), for the
// tests that link the sound layer and start a kt::JackServer.

#include "sound/core/sound.h"

#include <QString>

#include <string>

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

// The sound layer's id of that device, empty when it lists none.
inline QString jackOutputDeviceId()
{
    snd::DeviceInfo info;
    const int index = jackOutputDevice();
    if (index <= 0 || !snd::outputDeviceInfo(index, info))
        return {};
    return QString::fromStdString(info.id);
}

// Why a test cannot play on its JACK server, empty when it can (`deviceId` then holds the
// server's device).
inline std::string jackUnavailable(bool serverUp, QString& deviceId)
{
    if (!serverUp)
        return "jackd is not available";
    deviceId = jackOutputDeviceId();
    return deviceId.isEmpty() ? "the sound layer lists no JACK device" : std::string();
}

} // namespace kt
