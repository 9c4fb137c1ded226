#pragma once
// The configured outputs and the devices they play on.
//
// A device is identified by its stable identifier (card id and device, never the
// enumeration order) and, failing that, by its name, so a stored choice finds its
// card again after a restart or a replug in another port. Every function here may be
// called from the engine thread and from the GUI thread: they share one lock.

#include "app/audioelement.h"
#include "app/djerror.h"

#include <QString>
#include <QSharedPointer>

#include <vector>

namespace dj::audio {

class AudioOutputs {
public:
    // Fills `elements` with the outputs to open. With `defaultsOnly` false the configured
    // outputs are used when there are any (a test or the audio page sets them with
    // setConfigured); otherwise, or when none of them is present, the defaults of the
    // current device: Master on its first pair and, with four channels or more,
    // Headphones on the second. Returns a record of code 0 (show) and an empty text when
    // there is no output device at all, else a record of code 9 (nothing to show).
    static UIDJError readAudioElements(std::vector<AudioElement>& elements, bool defaultsOnly);

    // The outputs the user chose (empty: the defaults). Does not touch the stored settings.
    static void setConfigured(const std::vector<AudioElement>& elements);
    static std::vector<AudioElement> configured();
    // The device the user chose last (its identifier), used while no outputs are set: its
    // Master and Headphones defaults open when it is present, else the default device's.
    static void setPreferredDevice(const QString& id);
    static QString preferredDevice();
    // Master on the first pair of the device and, with four channels or more,
    // Headphones on the second.
    static std::vector<AudioElement> defaultElements(const QSharedPointer<AudioDevice>& device);

    // The device the outputs play on now: the device of the first configured output,
    // else the default output device; null when there is no output device.
    static QSharedPointer<AudioDevice> currentOutputDevice();

    // The sound layer's index of the device (output devices from 1), -1 when it is not
    // present. Looks the identifier up first, then the name.
    static int resolveOutputDevice(const AudioDevice& device);
    // Whether the device is present in the system's list now.
    static bool isOutputDeviceActive(const AudioDevice& device);
    // A record for the layer's output device `index`.
    static QSharedPointer<AudioDevice> deviceRecord(int index);
    // The default output device's index (a real one before the null device), -1 without.
    static int defaultOutputIndex();
};

} // namespace dj::audio
