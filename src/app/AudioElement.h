#pragma once
// A configured audio output or input and the device record it plays on. The audio engine
// and its settings page build on these records.

#include <QMetaType>
#include <QSharedPointer>
#include <QString>

namespace dj {
namespace audio {

// Kind of an audio device: 0 the system's own devices, 1 and 2 driver-level kinds that
// do not open on this platform.
enum AudioDeviceTypeEnum : int { DEVICE_SYSTEM = 0, DEVICE_ASIO = 1, DEVICE_WASAPI = 2 };

// One audio device record; a copyable value, shared between elements by pointer.
struct AudioDevice {
    AudioDeviceTypeEnum type = DEVICE_SYSTEM;
    QString displayName;   // shown in lists
    QString name;          // stored as "device-name", used to find the device
    QString id;            // driver identifier, stored as "device-id"
    int number = -1;       // device number, -1 while not resolved
    bool input = false;    // stored as "input" = "yes"
    int inputChannels = 0;
    int outputChannels = 0;
    int sampleRate = 0;
};

// What an element carries.
enum AudioElementType : int { Master = 0, Headphones = 1, DeckA = 2, DeckB = 3 };

// One configured output or input. Copies share the device record; the device goes with
// its last reference.
struct AudioElement {
    AudioElementType type = Master;
    bool mono = false;
    int mono_type = 0;     // 0 left, 1 right, 2 left plus right
    QSharedPointer<AudioDevice> device = QSharedPointer<AudioDevice>::create();
    int channel = 0;

    bool isInput() const { return device && device->input; }
};

// Equal when type, mono flag, mono type and channel are equal and the devices are the
// same record, or both absent, or both present with the same kind, name and input flag
// (the identifier is not compared).
bool operator==(const AudioElement& a, const AudioElement& b);
inline bool operator!=(const AudioElement& a, const AudioElement& b) { return !(a == b); }

} // namespace audio
} // namespace dj

Q_DECLARE_METATYPE(dj::audio::AudioDevice)
