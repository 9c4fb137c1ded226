/*
 * Keeps the configured outputs and the preferred device's identifier, and chooses from them what
 * to play on. readAudioElements() tries the configured list, then the preferred device, then the
 * default output; currentOutputDevice() goes through the same order for a single device. Device
 * indices are searched from 1, and a result not above 0 means nothing was found. Both settings sit
 * behind g_lock, which is released before another method that takes it is called.
 */
#include "audio/engine/audio_outputs.h"

#include "sound/core/sound.h"

#include <QMutex>
#include <QMutexLocker>

namespace dj::audio {

namespace {
// Guards g_preferred too. A QMutex like this one is not recursive, so a method that holds it must
// not call preferredDevice() or configured().
QMutex g_lock; // the configured outputs
std::vector<AudioElement> g_configured;
QString g_preferred;

} // namespace

QSharedPointer<AudioDevice> AudioOutputs::deviceRecord(int index)
{
    snd::DeviceInfo info;
    if (!snd::outputDeviceInfo(index, info))
        return {};
    auto device = QSharedPointer<AudioDevice>::create();
    device->type = DEVICE_SYSTEM;
    device->name = QString::fromStdString(info.name);
    device->displayName = device->name;
    device->id = QString::fromStdString(info.id);
    device->number = info.index;
    device->input = false;
    device->outputChannels = info.channels;
    device->sampleRate = info.defaultRate;
    return device;
}

int AudioOutputs::defaultOutputIndex()
{
    // An enabled real device marked default wins, then the first enabled real one, then the null
    // device, then -1. With 1 null, 2 real and 3 the default, the result is 3; without a default
    // mark it is 2.
    int firstReal = -1, nullDevice = -1;
    const int count = snd::outputDeviceCount();
    for (int i = 1; i <= count; ++i) {
        snd::DeviceInfo info;
        if (!snd::outputDeviceInfo(i, info) || !info.enabled)
            continue;
        if (info.isNull) {
            if (nullDevice < 0)
                nullDevice = i;
            continue;
        }
        if (info.isDefault)
            return i;
        if (firstReal < 0)
            firstReal = i;
    }
    return firstReal > 0 ? firstReal : nullDevice;
}

int AudioOutputs::resolveOutputDevice(const AudioDevice& device)
{
    const int count = snd::outputDeviceCount();
    // The identifier first: it survives renames and a change of enumeration order.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 1; i <= count; ++i) {
            snd::DeviceInfo info;
            if (!snd::outputDeviceInfo(i, info) || !info.enabled)
                continue;
            // All identifiers are tried before any name: if device 1 shares the name and device 3
            // the identifier, 3 is returned.
            if (pass == 0 && !device.id.isEmpty() && QString::fromStdString(info.id) == device.id)
                return i;
            if (pass == 1 && !device.name.isEmpty() && QString::fromStdString(info.name) == device.name)
                return i;
        }
    }
    return -1;
}

bool AudioOutputs::isOutputDeviceActive(const AudioDevice& device)
{
    return resolveOutputDevice(device) > 0;
}

void AudioOutputs::setConfigured(const std::vector<AudioElement>& elements)
{
    QMutexLocker lock(&g_lock);
    g_configured = elements;
}

void AudioOutputs::setPreferredDevice(const QString& id)
{
    QMutexLocker lock(&g_lock);
    g_preferred = id;
}

QString AudioOutputs::preferredDevice()
{
    QMutexLocker lock(&g_lock);
    return g_preferred;
}

std::vector<AudioElement> AudioOutputs::defaultElements(const QSharedPointer<AudioDevice>& device)
{
    std::vector<AudioElement> elements;
    if (!device)
        return elements;
    AudioElement master;
    master.type = Master;
    master.device = device;
    master.channel = 0;
    elements.push_back(master);
    // The headphones start on channel 2 and four channels are required: a three-channel device
    // gets the master alone.
    if (device->outputChannels >= 4) {
        AudioElement phones;
        phones.type = Headphones;
        phones.device = device;
        phones.channel = 2;
        elements.push_back(phones);
    }
    return elements;
}

std::vector<AudioElement> AudioOutputs::configured()
{
    QMutexLocker lock(&g_lock);
    return g_configured;
}

QSharedPointer<AudioDevice> AudioOutputs::currentOutputDevice()
{
    {
        QMutexLocker lock(&g_lock);
        // The first configured output is returned without a check that it is present, unlike in
        // readAudioElements().
        for (const AudioElement& e : g_configured)
            if (e.device && !e.device->input)
                return e.device;
    }
    AudioDevice preferred;
    preferred.id = preferredDevice();
    int index = preferred.id.isEmpty() ? -1 : resolveOutputDevice(preferred);
    if (index <= 0)
        index = defaultOutputIndex();
    return index > 0 ? deviceRecord(index) : QSharedPointer<AudioDevice>();
}

UIDJError AudioOutputs::readAudioElements(std::vector<AudioElement>& elements, bool defaultsOnly)
{
    UIDJError result;
    result.code = DJERROR_clear;
    elements.clear();
    if (!defaultsOnly) {
        QMutexLocker lock(&g_lock);
        // Outputs that are missing now are dropped, while inputs pass unchecked. With output A
        // unplugged and B present, B alone is returned and no default is added.
        for (const AudioElement& e : g_configured)
            if (e.device && (e.device->input || resolveOutputDevice(*e.device) > 0))
                elements.push_back(e);
        if (!elements.empty())
            return result;
    }
    int index = -1;
    if (!defaultsOnly) {
        AudioDevice preferred;
        preferred.id = preferredDevice();
        if (!preferred.id.isEmpty())
            index = resolveOutputDevice(preferred);
    }
    if (index <= 0)
        index = defaultOutputIndex();
    if (index <= 0) {
        result.code = DJERROR_general;
        return result;
    }
    elements = defaultElements(deviceRecord(index));
    return result;
}

} // namespace dj::audio
