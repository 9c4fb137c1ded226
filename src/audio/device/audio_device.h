#pragma once
// Operations on audio device records (app/audioelement.h): finding a record's device in
// the sound layer by identifier or name, opening and closing output devices with a count
// of their users, channel counts and latency from a process-wide cache, sample rates,
// device volume, and the default devices.
//
// A device record is a plain value: copying it, or destroying a copy, never closes a
// device. An output device is opened through a DeviceLease; the device closes when its
// last lease goes, so two outputs on one card never close it under each other.
//
// Latency is kept in milliseconds everywhere (the unit the splitters wait with).

#include "app/AudioElement.h"
#include "sound/core/sound.h"

#include <QSharedPointer>
#include <QString>

#include <atomic>
#include <memory>

namespace dj::audio {

// One entry of the device cache.
struct Device {
    QString name;
    QString identifier;
    QString modelIdentifier;
    AudioDeviceTypeEnum kind = DEVICE_SYSTEM;
    bool input = false;
    int outputChannels = 0;
    int inputChannels = 0;
    int latencyMs = 0;
};

// The cached entry of a device: by identifier (ignoring case) when one is given, else by
// name (ignoring case); kind and input flag must match. Empty when not cached.
bool get_device_cached(AudioDeviceTypeEnum kind, bool input, const QString& name, const QString& identifier,
                       Device* out = nullptr);
// Stores (or overwrites) an entry; nothing is stored for a device without any channel.
void cache_device(AudioDeviceTypeEnum kind, bool input, const QString& name, const QString& identifier,
                  const QString& modelIdentifier, int outputChannels, int inputChannels, int latencyMs);
// Forgets every entry: called when the system's device list changes, so a card that came
// back with another configuration is read again.
void clear_device_cache();
int device_cache_size();

namespace device {

// Sound-layer index of an output (from 1) or recording (from 0) device: the identifier
// must equal the device's identifier when it is not empty, else the name must equal the
// device's name (byte for byte). Only enabled devices match. -1 when none does.
int GetDeviceId(const QString& name, const QString& identifier);
int GetRecordDeviceId(const QString& name, const QString& identifier);
// The last enabled device flagged as the default, -1 without.
int GetDefaultOutputDeviceId();
int GetDefaultInputDeviceId();
QString GetDeviceName(int number);
QString GetRecordDeviceName(int number);

// The sound-layer index of the record's device (output or recording by its input flag).
int resolve(const AudioDevice& device);

// A record for a device of the layer's list, channel counts from the cache or read from
// the layer (and cached).
QSharedPointer<AudioDevice> create(const QString& displayName, const QString& name, const QString& identifier,
                                   const QString& modelIdentifier, AudioDeviceTypeEnum kind, int number,
                                   bool input);
// Fills channel counts (and caches them) for the record's device.
void extractInfo(AudioDevice& device);

// Makes the record describe the system's default output / recording device (number, name,
// channel counts; the identifier stays). False when there is none (number -1, the names
// stay).
bool setToDefaultOutput(AudioDevice& device);
bool setToDefaultInput(AudioDevice& device);

// Whether the record's output device is present and enabled now. False for a record that
// never found its device, for other kinds and for recording devices.
bool isOutputDeviceActive(const AudioDevice& device);

// The device's current rate (the opened or stored rate), 44100 when unknown.
int GetSamplingRate(const AudioDevice& device);
// The rate the device opens with next; the layer reports the change to its listeners.
bool SetSamplingRate(const AudioDevice& device, int rate);
// The rate output device `index` changes to: for a closed device the rate it opens with,
// for an open one the rate last asked through SetSamplingRate (safe from any thread).
int requestedRate(int index);
// Latency of an open output device in milliseconds, else the cached value (0 unknown).
int GetLatency(const AudioDevice& device);
// Sets the render-ahead buffer of the outputs from the runtime latency (frames at the
// runtime rate), or without one to the update period plus the device's minimum buffer and
// 20 ms (520 ms when the device is not open); the buffer becomes the device's latency.
// True for devices that have no buffer to set. Nothing in the program calls it.
bool SetLatency(const AudioDevice& device);

// Device volume, 0..1. Output devices offer none on this platform (false / -1). For a
// recording device the layer's input volume is used when it offers one, else a software
// gain that every input of that device applies.
bool setDeviceVolume(const AudioDevice& device, float volume);
float getDeviceVolume(const AudioDevice& device);
// The software gain of a recording device (shared by its inputs, read lock-free).
std::shared_ptr<std::atomic<float>> inputGain(const AudioDevice& device);

} // namespace device

// One user of an open output device. The device opens with the first lease and closes with
// the last one. Move-only.
class DeviceLease {
public:
    DeviceLease() = default;
    ~DeviceLease() { release(); }
    DeviceLease(const DeviceLease&) = delete;
    DeviceLease& operator=(const DeviceLease&) = delete;
    DeviceLease(DeviceLease&& other) noexcept : m_index(other.m_index) { other.m_index = -1; }
    DeviceLease& operator=(DeviceLease&& other) noexcept;

    // Opens output device `index` at `rate`, or joins it when it is open already.
    bool acquire(int index, int rate);
    void release();
    bool held() const { return m_index > 0; }
    int index() const { return m_index; }

    // Users of an output device now (for diagnostics and tests).
    static int users(int index);

private:
    int m_index = -1;
};

} // namespace dj::audio
