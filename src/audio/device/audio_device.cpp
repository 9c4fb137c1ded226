#include "audio/device/audio_device.h"

#include "app/app_settings.h"
#include "app/trace.h"

#include <QDebug>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <vector>

namespace dj::audio {

namespace {

QMutex g_cacheLock;
std::vector<Device> g_cache; // entries are overwritten, and all forgotten on a device change

int findCached(AudioDeviceTypeEnum kind, bool input, const QString& name, const QString& identifier)
{
    for (size_t i = 0; i < g_cache.size(); ++i) {
        const Device& d = g_cache[i];
        if (d.kind != kind || d.input != input)
            continue;
        if (!identifier.isEmpty()) {
            if (d.identifier.compare(identifier, Qt::CaseInsensitive) == 0)
                return int(i);
        } else if (d.name.compare(name, Qt::CaseInsensitive) == 0) {
            return int(i);
        }
    }
    return -1;
}

QMutex g_rateLock;
QHash<int, int> g_requestedRates;

// Users of each open output device.
QMutex g_leaseLock;
QHash<int, int> g_deviceUsers;

// Software gains of recording devices, by identifier (else name).
QMutex g_gainLock;
QHash<QString, std::shared_ptr<std::atomic<float>>> g_inputGains;

QString gainKey(const AudioDevice& d)
{
    return !d.id.isEmpty() ? QStringLiteral("id:") + d.id : QStringLiteral("name:") + d.name;
}

bool infoAt(bool input, int index, snd::DeviceInfo& info)
{
    return input ? snd::inputDeviceInfo(index, info) : snd::outputDeviceInfo(index, info);
}

// The channel count of the record's direction and the default rate, from the layer's entry.
void takeInfo(AudioDevice& d, const snd::DeviceInfo& info)
{
    if (d.input)
        d.inputChannels = info.channels;
    else
        d.outputChannels = info.channels;
    d.sampleRate = info.defaultRate;
}

int findDevice(bool input, const QString& name, const QString& identifier)
{
    const QByteArray wantName = name.toLatin1();
    const QByteArray wantId = identifier.toLatin1();
    const int first = input ? 0 : 1;
    for (int i = first;; ++i) {
        snd::DeviceInfo info;
        if (!infoAt(input, i, info))
            break;
        if (!info.enabled)
            continue;
        if (!identifier.isEmpty()) {
            if (!info.id.empty() && QByteArray::fromStdString(info.id) == wantId)
                return i;
        } else if (QByteArray::fromStdString(info.plainName) == wantName) {
            return i;
        }
    }
    return -1;
}

int findDefault(bool input)
{
    int found = -1;
    const int first = input ? 0 : 1;
    for (int i = first;; ++i) {
        snd::DeviceInfo info;
        if (!infoAt(input, i, info))
            break;
        if (info.enabled && info.isDefault)
            found = i;
    }
    return found;
}

} // namespace

bool get_device_cached(AudioDeviceTypeEnum kind, bool input, const QString& name, const QString& identifier,
                       Device* out)
{
    QMutexLocker lock(&g_cacheLock);
    const int i = findCached(kind, input, name, identifier);
    if (i < 0)
        return false;
    if (out)
        *out = g_cache[size_t(i)];
    return true;
}

void cache_device(AudioDeviceTypeEnum kind, bool input, const QString& name, const QString& identifier,
                  const QString& modelIdentifier, int outputChannels, int inputChannels, int latencyMs)
{
    if (outputChannels == 0 && inputChannels == 0)
        return;
    QMutexLocker lock(&g_cacheLock);
    int i = findCached(kind, input, name, identifier);
    if (i < 0) {
        g_cache.emplace_back();
        i = int(g_cache.size()) - 1;
    }
    Device& d = g_cache[size_t(i)];
    d.name = name;
    d.identifier = identifier;
    d.modelIdentifier = modelIdentifier;
    d.kind = kind;
    d.input = input;
    d.outputChannels = outputChannels;
    d.inputChannels = inputChannels;
    d.latencyMs = latencyMs;
}

void clear_device_cache()
{
    QMutexLocker lock(&g_cacheLock);
    g_cache.clear();
}

int device_cache_size()
{
    QMutexLocker lock(&g_cacheLock);
    return int(g_cache.size());
}

namespace device {

int GetDeviceId(const QString& name, const QString& identifier) { return findDevice(false, name, identifier); }
int GetRecordDeviceId(const QString& name, const QString& identifier) { return findDevice(true, name, identifier); }
int GetDefaultOutputDeviceId() { return findDefault(false); }
int GetDefaultInputDeviceId() { return findDefault(true); }

QString GetDeviceName(int number)
{
    snd::DeviceInfo info;
    return number >= 1 && snd::outputDeviceInfo(number, info) ? QString::fromStdString(info.name) : QString();
}

QString GetRecordDeviceName(int number)
{
    snd::DeviceInfo info;
    return number >= 0 && snd::inputDeviceInfo(number, info) ? QString::fromStdString(info.name) : QString();
}

int resolve(const AudioDevice& d)
{
    if (d.type != DEVICE_SYSTEM)
        return -1;
    return d.input ? GetRecordDeviceId(d.name, d.id) : GetDeviceId(d.name, d.id);
}

void extractInfo(AudioDevice& d)
{
    if (d.type != DEVICE_SYSTEM)
        return;
    const int index = resolve(d);
    if (index < 0)
        return;
    snd::DeviceInfo info;
    if (infoAt(d.input, index, info))
        takeInfo(d, info);
}

QSharedPointer<AudioDevice> create(const QString& displayName, const QString& name, const QString& identifier,
                                   const QString& modelIdentifier, AudioDeviceTypeEnum kind, int number,
                                   bool input)
{
    auto d = QSharedPointer<AudioDevice>::create();
    d->displayName = displayName;
    d->name = name;
    d->id = identifier;
    d->type = kind;
    d->number = number;
    d->input = input;
    Device cached;
    if (get_device_cached(kind, input, name, identifier, &cached)) {
        d->inputChannels = cached.inputChannels;
        d->outputChannels = cached.outputChannels;
        d->sampleRate = 0;
    } else {
        extractInfo(*d);
        cache_device(kind, input, name, identifier, modelIdentifier, d->outputChannels, d->inputChannels,
                     GetLatency(*d));
    }
    if (d->sampleRate <= 0)
        d->sampleRate = GetSamplingRate(*d);
    return d;
}

namespace {
// The system's default device of one direction: its number, its name as 8-bit text (the
// form the device lists find devices by) and its channel counts. The identifier stays.
bool setToDefault(AudioDevice& d, bool input)
{
    const int index = input ? GetDefaultInputDeviceId() : GetDefaultOutputDeviceId();
    d.number = index;
    d.input = input;
    d.type = DEVICE_SYSTEM;
    if (index < 0)
        return false;
    snd::DeviceInfo info;
    if (infoAt(input, index, info))
        d.name = QString::fromLatin1(info.plainName.c_str());
    extractInfo(d);
    return true;
}
} // namespace

bool setToDefaultOutput(AudioDevice& d)
{
    return setToDefault(d, false);
}

bool setToDefaultInput(AudioDevice& d)
{
    return setToDefault(d, true);
}

bool isOutputDeviceActive(const AudioDevice& d)
{
    if (d.type != DEVICE_SYSTEM || d.input)
        return false;
    const int index = GetDeviceId(d.name, d.id);
    if (index < 1)
        return false;
    snd::DeviceInfo info;
    if (!snd::outputDeviceInfo(index, info) || !info.enabled)
        return false;
    return snd::isOutputDevicePresent(info.id);
}

int GetSamplingRate(const AudioDevice& d)
{
    if (d.type != DEVICE_SYSTEM)
        return 44100;
    const int index = resolve(d);
    if (index < 0)
        return 44100;
    if (d.input) {
        snd::DeviceInfo info;
        return snd::inputDeviceInfo(index, info) && info.defaultRate > 0 ? info.defaultRate : 44100;
    }
    const int rate = snd::deviceRate(index);
    return rate > 0 ? rate : 44100;
}

bool SetSamplingRate(const AudioDevice& d, int rate)
{
    if (d.type != DEVICE_SYSTEM || d.input)
        return false;
    const int index = resolve(d);
    if (index < 1)
        return false;
    {
        QMutexLocker lock(&g_rateLock);
        g_requestedRates[index] = rate;
    }
    const bool ok = snd::setDeviceRate(index, rate);
    qDebug() << (ok ? "new samplerate set: " : "new samplerate not set: ") << rate;
    return ok;
}

int requestedRate(int index)
{
    // A closed device reports the rate it opens with next; an open one plays at its old
    // rate until it is opened again, so the rate asked of it is the news.
    snd::DeviceStatus status;
    if (!snd::outputDeviceStatus(index, status))
        return snd::deviceRate(index);
    {
        QMutexLocker lock(&g_rateLock);
        const auto it = g_requestedRates.constFind(index);
        if (it != g_requestedRates.constEnd())
            return it.value();
    }
    return snd::deviceRate(index);
}

int GetLatency(const AudioDevice& d)
{
    if (d.type == DEVICE_SYSTEM && !d.input) {
        const int index = resolve(d);
        snd::DeviceStatus status;
        if (index > 0 && snd::outputDeviceStatus(index, status))
            return int(std::lround(status.latencyMs));
    }
    Device cached;
    if (get_device_cached(d.type, d.input, d.name, d.id, &cached))
        return cached.latencyMs;
    return 0;
}

bool SetLatency(const AudioDevice& d)
{
    if (d.type != DEVICE_SYSTEM || d.input)
        return true;
    snd::setConfig(snd::Config::UpdatePeriodMs, 5);
    const app_settings_values values = global_settings.snapshot();
    const int frames = values.sound_params.latency;
    const int rate = values.sound_params.sample_rate;
    int ms = 0;
    if (frames != 0 && rate > 0) {
        ms = int(float(frames) / float(rate) * 1000.f);
        qDebug() << "Set Latency:" << frames << "(" << ms << "ms)";
    } else {
        snd::DeviceStatus status;
        const int index = resolve(d);
        const int extra = index > 0 && snd::outputDeviceStatus(index, status) ? status.minBufferMs + 20 : 520;
        ms = snd::getConfig(snd::Config::UpdatePeriodMs) + extra;
    }
    const bool ok = snd::setConfig(snd::Config::BufferMs, ms);
    if (!ok)
        PrintBassError(QStringLiteral("SetLatency"), QStringLiteral("audio_device.cpp"), __LINE__);
    // The device's latency is the buffer just asked for.
    {
        QMutexLocker lock(&g_cacheLock);
        const int i = findCached(d.type, d.input, d.name, d.id);
        if (i >= 0)
            g_cache[size_t(i)].latencyMs = ms;
    }
    return ok;
}

std::shared_ptr<std::atomic<float>> inputGain(const AudioDevice& d)
{
    QMutexLocker lock(&g_gainLock);
    auto& gain = g_inputGains[gainKey(d)];
    if (!gain)
        gain = std::make_shared<std::atomic<float>>(1.0f);
    return gain;
}

namespace {
// The first line input of a recording device, -1 (the master input) when it lists none.
int lineInput(int index)
{
    const std::vector<snd::InputSource> sources = snd::inputSources(index);
    for (size_t i = 0; i < sources.size(); ++i)
        if (sources[i].type == snd::InputType::Line)
            return int(i);
    return -1;
}
} // namespace

bool setDeviceVolume(const AudioDevice& d, float volume)
{
    if (d.type != DEVICE_SYSTEM)
        return false;
    volume = std::clamp(volume, 0.0f, 1.0f);
    const int index = resolve(d);
    if (index < 0)
        return false;
    if (!d.input)
        return snd::setDeviceVolume(index, volume);
    const int line = lineInput(index);
    if (snd::setInputVolume(index, line, volume) || snd::setInputVolume(index, -1, volume))
        return true;
    if (snd::lastError() != snd::Error::NotAvailable)
        return false;
    inputGain(d)->store(volume, std::memory_order_relaxed);
    return true;
}

float getDeviceVolume(const AudioDevice& d)
{
    if (d.type != DEVICE_SYSTEM)
        return -1;
    const int index = resolve(d);
    if (index < 0)
        return 0;
    if (!d.input) {
        const float v = snd::deviceVolume(index);
        if (v < 0)
            PrintBassError(QStringLiteral("getDeviceVolume"), QStringLiteral("audiodevice"), __LINE__);
        return v < 0 ? -1 : v;
    }
    // The line input's volume, else the master input's.
    float v = snd::inputVolume(index, lineInput(index));
    if (v >= 0)
        return v;
    if (snd::lastError() == snd::Error::NotAvailable)
        return inputGain(d)->load(std::memory_order_relaxed);
    PrintBassError(QStringLiteral("getDeviceVolume"), QStringLiteral("audiodevice"), __LINE__);
    v = snd::inputVolume(index, -1);
    if (v >= 0)
        return v;
    PrintBassError(QStringLiteral("getDeviceVolume"), QStringLiteral("audiodevice"), __LINE__);
    return -1;
}

} // namespace device

// ---- leases ---------------------------------------------------------------------------

DeviceLease& DeviceLease::operator=(DeviceLease&& other) noexcept
{
    if (this != &other) {
        release();
        m_index = other.m_index;
        other.m_index = -1;
    }
    return *this;
}

bool DeviceLease::acquire(int index, int rate)
{
    release();
    if (index < 1)
        return false;
    QMutexLocker lock(&g_leaseLock);
    if (g_deviceUsers.value(index) <= 0) {
        const snd::OpenResult r = snd::openOutputDevice(index, rate);
        // Open already without a lease here: opened by someone outside this count, who
        // keeps closing it; joining it is fine.
        if (r == snd::OpenResult::Failed && snd::lastError() != snd::Error::AlreadyInitialised)
            return false;
    }
    ++g_deviceUsers[index];
    m_index = index;
    return true;
}

void DeviceLease::release()
{
    if (m_index < 1)
        return;
    {
        QMutexLocker lock(&g_leaseLock);
        if (--g_deviceUsers[m_index] <= 0) {
            g_deviceUsers.remove(m_index);
            qDebug() << "Close device" << device::GetDeviceName(m_index);
            snd::closeOutputDevice(m_index);
        }
    }
    m_index = -1;
}

int DeviceLease::users(int index)
{
    QMutexLocker lock(&g_leaseLock);
    return g_deviceUsers.value(index);
}

} // namespace dj::audio
