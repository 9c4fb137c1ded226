#pragma once
// The configured outputs, the device lists they refer to and their stored form in the
// "audio" settings.
//
// Stored form: "default-output" = name;identifier;kind of the sound card all outputs use,
// "audio-elements-num" and one "audioelement<N>" attribute element per record (type,
// device-name, device-id, device-type, mono, mono-type, channel, and input="yes" for a
// recording device), "outputs-samplerate".
//
// A device is found by its stable identifier first, then by its name, so a stored card is
// found again after a restart or a replug in another port. A start without the stored
// card plays on another device and leaves the stored choice as it is, so the card and its
// outputs are taken again when it is back.
//
// Every function here may be called from the engine thread and from the GUI thread:
// reading takes the device-list lock.

#include "app/AudioElement.h"
#include "app/bus/UIDJError.h"
#include "app/bus/settings_records.h"

#include <QMutex>
#include <QSharedPointer>
#include <QString>
#include <QVector>

#include <vector>

namespace dj::audio {

using DeviceList = QVector<QSharedPointer<AudioDevice>>;

class AudioOutputs {
public:
    // Enumerates the devices and merges them into the lists (devices that stay keep their
    // record, so elements that refer to them still do). Resets the current device to -1.
    static void GetDevices();
    static DeviceList outputDevices();
    static DeviceList inputDevices();
    static int currentOutputIndex();
    static void setCurrentOutputIndex(int index);
    // Empties both lists (the next reading fills them again).
    static void clearDevices();
    // The lock that serialises readAudioElements with other users of the lists.
    static QMutex& deviceListMutex();

    // Fills `elements` with the outputs to open: the stored records on the chosen card,
    // or its default set (Master on its first pair and, with three channels or more,
    // Headphones on the second) when none is stored or `defaultsOnly`. Returns a record of
    // code 0 (show) when there is no output device at all, else code 9 (nothing to show).
    static UIDJError readAudioElements(std::vector<AudioElement>& elements, bool defaultsOnly);
    // Stores the current output device and the records.
    static void saveAudioElements(const std::vector<AudioElement>& elements);
    static void readAudioOutputParams(cfg_sound_params& params);
    static void saveAudioOutputParams(const cfg_sound_params& params);
    // Writes "default-output" for a device.
    static void storeDefaultOutput(const AudioDevice& device);

    // Outputs set in memory that win over the stored ones while not empty (tests, and a
    // caller that opens outputs without touching the settings).
    static void setConfigured(const std::vector<AudioElement>& elements);
    static std::vector<AudioElement> configured();
    // Kept for callers that name a device by identifier: stores it as the chosen card.
    static void setPreferredDevice(const QString& id);
    static QString preferredDevice();

    static std::vector<AudioElement> defaultElements(const QSharedPointer<AudioDevice>& device);

    // The device the outputs play on: the chosen card when it is present, else the
    // default device; null when there is no output device.
    static QSharedPointer<AudioDevice> currentOutputDevice();

    // The sound layer's index of the device (output devices from 1), -1 when it is not
    // present. Looks the identifier up first, then the name.
    static int resolveOutputDevice(const AudioDevice& device);
    static bool isOutputDeviceActive(const AudioDevice& device);
    // A record for the layer's output device `index`.
    static QSharedPointer<AudioDevice> deviceRecord(int index);
    // The default output device's index (a real one before the null device), -1 without.
    static int defaultOutputIndex();
};

} // namespace dj::audio
