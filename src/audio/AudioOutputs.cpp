/*
 * Keeps the process-wide lists of sound devices and decides which card and which output records
 * the engine opens. readAudioElements is the main path: it refreshes the lists, picks a card from
 * the choice in memory, else from the settings, else the layer's default, and then collects the
 * records from memory, the settings or a default set. saveAudioElements writes the same stored
 * form back. g_stateLock guards the shared globals for short copies, while g_listMutex spans a
 * whole reading; where both are needed, the list lock comes first.
 */
#include "audio/AudioOutputs.h"

#include "app/app_settings.h"
#include "app/settings_manager.h"
#include "audio/device/audio_device.h"
#include "audio/device/ConsoleDetect.h"
#include "sound/core/sound.h"

#include <QMutexLocker>

#include <algorithm>

namespace dj::audio {

namespace {

// Not recursive: code that holds it through deviceListMutex() must not call readAudioElements,
// which would wait for itself.
QMutex g_listMutex;             // readAudioElements and the page's lists
// Not recursive either, so a function that holds it must not call one of the accessors below,
// which take it again.
QMutex g_stateLock;             // the lists and the in-memory choices below
DeviceList g_outputs, g_inputs;
// Position in g_outputs, not the sound layer's index; -1 while no device is chosen.
int g_current = -1;
std::vector<AudioElement> g_configured;
QString g_preferred;

const QString kDefaultOutput = QStringLiteral("default-output");
const QString kElementsNum = QStringLiteral("audio-elements-num");
// Every record a card of the layer's largest size (32 channels) can carry: each type on
// each channel, mono and stereo.
constexpr int kMaxStoredElements = 4 * 32 * 2;
const QString kSampleRate = QStringLiteral("outputs-samplerate");

// The attribute element of stored record `n` (from 1).
QString elementKey(int n)
{
    return QStringLiteral("audioelement%1").arg(n);
}

// Null while there is no settings manager; callers test for that and go on without stored values.
settings_manager* store()
{
    return settings_manager::exists() ? settings_manager::instance() : nullptr;
}

// Name, identifier, kind and direction decide. Channel count and layer index take no part, so a
// record still matches when those differ.
bool sameDevice(const AudioDevice& a, const AudioDevice& b)
{
    return a.name == b.name && a.id == b.id && a.type == b.type && a.input == b.input;
}

// Asks the layer for index after index until it refuses one. A disabled device is skipped without
// ending the loop, so list positions and layer indexes can differ.
DeviceList enumerate(bool input)
{
    DeviceList list;
    // The layer's inputs count from 0, the outputs used here from 1.
    for (int i = input ? 0 : 1;; ++i) {
        snd::DeviceInfo info;
        if (!(input ? snd::inputDeviceInfo(i, info) : snd::outputDeviceInfo(i, info)))
            break;
        if (!info.enabled)
            continue;
        const QString id = QString::fromStdString(info.id);
        // The -1 stands where deviceRecord passes the layer's index: list records carry none and
        // are looked up through resolveOutputDevice when one is needed.
        list.append(device::create(QString::fromStdString(info.name), QString::fromLatin1(info.plainName.c_str()),
                                   id, GetModelUIDfromDeviceUID(id), DEVICE_SYSTEM, -1, input));
    }
    return list;
}

// Devices that are still present keep their old record and order, new ones go to the end. With A,
// B, C held and C, D, B found, the result is B, C, D. Keeping the old pointers matters because
// elements elsewhere share them and readAudioElements compares pointers.
void merge(DeviceList& into, const DeviceList& fresh)
{
    if (into.isEmpty()) {
        into = fresh;
        return;
    }
    auto contains = [](const DeviceList& list, const AudioDevice& d) {
        for (const auto& e : list)
            if (sameDevice(*e, d))
                return true;
        return false;
    };
    DeviceList kept;
    for (const auto& d : std::as_const(into))
        if (contains(fresh, *d))
            kept.append(d);
    // The test runs against the growing result, so two equal new entries are added once.
    for (const auto& d : fresh)
        if (!contains(kept, *d))
            kept.append(d);
    into = kept;
}

// "abc\def" gives "abc"; a text without a backslash comes back whole.
QString cutAtBackslash(const QString& s)
{
    const int i = s.indexOf(QLatin1Char('\\'));
    return i >= 0 ? s.left(i) : s;
}

// A missing attribute reads as empty text, fails to parse and gives 0, just like a malformed
// number.
int intAttr(const QMap<QString, QString>& map, const QString& key)
{
    bool ok = false;
    const int v = map.value(key).toInt(&ok, 10);
    return ok ? v : 0;
}

// Index into `outputs` of the device the stored choice names, -1 when it is not there.
int findStoredDevice(const DeviceList& outputs, const QString& name, const QString& id, int kind)
{
    // The identifier first: it tells two cards of the same name apart.
    if (!id.isEmpty())
        for (int i = 0; i < outputs.size(); ++i)
            if (cutAtBackslash(outputs[i]->id) == id)
                return i;
    // The name counts only together with the kind. A choice that came as a bare identifier has no
    // name and skips this pass.
    if (!name.isEmpty())
        for (int i = 0; i < outputs.size(); ++i)
            if (outputs[i]->name == name && int(outputs[i]->type) == kind)
                return i;
    // The last resort compares the first two parts between '&' signs: "a&b&1" finds "a&b&7", the
    // same card under another ending. An identifier with fewer than two parts cannot match here.
    if (!id.isEmpty()) {
        const QStringList want = id.split(QLatin1Char('&'));
        for (int i = 0; i < outputs.size(); ++i) {
            const QStringList have = outputs[i]->id.split(QLatin1Char('&'));
            if (want.size() >= 2 && have.size() >= 2 && want[0] == have[0] && want[1] == have[1])
                return i;
        }
    }
    return -1;
}

// Translates the layer's default index into a list position through the identifier, since the two
// numberings differ. When the identifier is not in the list the first entry is taken; -1 comes
// back just for an empty list.
int defaultListIndex(const DeviceList& outputs)
{
    const int layerIndex = AudioOutputs::defaultOutputIndex();
    snd::DeviceInfo info;
    if (layerIndex > 0 && snd::outputDeviceInfo(layerIndex, info)) {
        const QString id = QString::fromStdString(info.id);
        for (int i = 0; i < outputs.size(); ++i)
            if (outputs[i]->id == id)
                return i;
    }
    return outputs.isEmpty() ? -1 : 0;
}

} // namespace

QMutex& AudioOutputs::deviceListMutex()
{
    return g_listMutex;
}

void AudioOutputs::GetDevices()
{
    // Both enumerations run before the lock is taken, so readers of the lists do not wait for the
    // sound layer.
    const DeviceList outputs = enumerate(false);
    const DeviceList inputs = enumerate(true);
    QMutexLocker lock(&g_stateLock);
    // merge may move devices to other positions, so an index from before would point at the wrong
    // one.
    g_current = -1;
    merge(g_outputs, outputs);
    merge(g_inputs, inputs);
}

// The list is copied under the lock, so a caller can walk it while another thread merges. The
// device records themselves are shared with the global list.
DeviceList AudioOutputs::outputDevices()
{
    QMutexLocker lock(&g_stateLock);
    return g_outputs;
}

DeviceList AudioOutputs::inputDevices()
{
    QMutexLocker lock(&g_stateLock);
    return g_inputs;
}

int AudioOutputs::currentOutputIndex()
{
    QMutexLocker lock(&g_stateLock);
    return g_current;
}

// The index is stored unchecked; the functions here that use it compare it with the list size
// first.
void AudioOutputs::setCurrentOutputIndex(int index)
{
    QMutexLocker lock(&g_stateLock);
    g_current = index;
}

void AudioOutputs::clearDevices()
{
    QMutexLocker lock(&g_stateLock);
    g_outputs.clear();
    g_inputs.clear();
    g_current = -1;
}

// The identifier is written whole and cut at its backslash on reading. Without settings nothing
// happens.
void AudioOutputs::storeDefaultOutput(const AudioDevice& d)
{
    if (auto* s = store())
        s->set_property(SETTINGS_AUDIO, kDefaultOutput,
                        d.name + QLatin1Char(';') + d.id + QLatin1Char(';') + QString::number(int(d.type)));
}

// The list lock is held to the end, so two readings cannot mix their steps. The card has to be
// settled before the records, because stored records count only when they lie on it.
UIDJError AudioOutputs::readAudioElements(std::vector<AudioElement>& elements, bool defaultsOnly)
{
    QMutexLocker listLock(&g_listMutex);
    GetDevices();
    UIDJError result;
    result.code = DJERROR_clear;
    elements.clear();

    // The chosen card: the caller's choice in memory, else the stored one.
    QString storedName, storedId;
    int storedKind = 0;
    bool stored = false;
    // A choice in memory hides the stored one completely: the settings are not read for the card,
    // and further down they are not written either.
    const QString preferred = preferredDevice();
    if (!preferred.isEmpty()) {
        storedId = preferred;
        stored = true;
    } else if (auto* s = store()) {
        const QString text = s->get_property(SETTINGS_AUDIO, kDefaultOutput);
        if (!text.isEmpty()) {
            stored = true;
            const QStringList parts = text.split(QLatin1Char(';'));
            // Text with fewer than three parts still counts as stored but names nothing to search
            // for. The default card then plays and the text stays untouched.
            if (parts.size() >= 3) {
                storedName = parts[0];
                storedId = cutAtBackslash(parts[1]);
                bool ok = false;
                storedKind = parts[2].toInt(&ok, 10);
                if (!ok)
                    storedKind = 0;
            }
        }
    }

    const DeviceList outputs = outputDevices();
    const DeviceList inputs = inputDevices();
    // This leaves before an index is set or a setting written, so the current index stays -1 from
    // GetDevices and the elements stay empty.
    if (outputs.isEmpty()) {
        result.code = DJERROR_general;
        return result;
    }
    int current = stored ? findStoredDevice(outputs, storedName, storedId, storedKind) : -1;
    const bool foundStored = current >= 0;
    if (!foundStored)
        current = defaultListIndex(outputs);
    setCurrentOutputIndex(current);
    // The index is valid here: the list is not empty, and then defaultListIndex gives at least 0.
    const QSharedPointer<AudioDevice> device = outputs[current];

    if (!defaultsOnly) {
        const std::vector<AudioElement> inMemory = configured();
        if (!inMemory.empty()) {
            // Records from memory may lie on several cards. An output among them must be present
            // in the layer, an input is taken without that test.
            for (const AudioElement& e : inMemory)
                if (e.device && (e.device->input || resolveOutputDevice(*e.device) > 0))
                    elements.push_back(e);
        } else {
            // Only the stored records on the card chosen now are kept.
            auto* s = store();
            // A hand-edited count cannot make the start-up read millions of records.
            const int n = s ? std::clamp(s->get_property(SETTINGS_AUDIO, kElementsNum).toInt(), 0, kMaxStoredElements)
                            : 0;
            for (int i = 1; i <= n; ++i) {
                const QMap<QString, QString> map =
                    s->get_advanced_property(SETTINGS_AUDIO, elementKey(i), false, QString(), QString());
                AudioElement e;
                AudioDevice described;
                e.type = AudioElementType(intAttr(map, QStringLiteral("type")));
                described.name = map.value(QStringLiteral("device-name"));
                described.id = map.value(QStringLiteral("device-id"));
                described.type = AudioDeviceTypeEnum(intAttr(map, QStringLiteral("device-type")));
                e.mono = intAttr(map, QStringLiteral("mono")) != 0;
                e.mono_type = intAttr(map, QStringLiteral("mono-type"));
                e.channel = intAttr(map, QStringLiteral("channel"));
                described.input = map.value(QStringLiteral("input")).compare(QStringLiteral("yes"), Qt::CaseInsensitive) == 0;
                for (const auto& d : described.input ? inputs : outputs)
                    if (sameDevice(*d, described)) {
                        // The element takes the list's own record instead of the described one,
                        // which makes the pointer comparison with the chosen card below work.
                        e.device = d;
                        break;
                    }
                // A record whose device is not present now is left out.
                if (e.device && !e.device->input && e.device == device)
                    elements.push_back(e);
            }
        }
    }

    // The card in use is written back only when it is the stored one or nothing was stored:
    // a start without the user's card must not replace the user's choice.
    if ((foundStored || !stored) && preferred.isEmpty())
        storeDefaultOutput(*device);

    // Reached empty when defaults were asked for, when nothing was stored, or when no stored
    // record lies on the chosen card.
    if (elements.empty())
        elements = defaultElements(device);

    // The device's rate: the stored rate is given to a device that is not open yet; the
    // runtime rate follows the device unless it plays already.
    const int layerIndex = resolveOutputDevice(*device);
    snd::DeviceStatus status;
    const bool open = layerIndex > 0 && snd::outputDeviceStatus(layerIndex, status);
    if (!open) {
        if (auto* s = store()) {
            bool ok = false;
            const double wanted = s->get_property(SETTINGS_AUDIO, kSampleRate).toDouble(&ok);
            // With the device at 44100, a stored 48000 is requested, while 500 or unreadable text
            // is ignored.
            if (ok && wanted >= 8000 && wanted <= 384000 && int(wanted) != device::GetSamplingRate(*device))
                device::SetSamplingRate(*device, int(wanted));
        }
        // Read back from the device instead of taking the wanted rate for granted.
        const int rate = device::GetSamplingRate(*device);
        global_settings.update([rate](app_settings_values& v) { v.sound_params.sample_rate = rate; });
    }
    return result;
}

// Leaves without writing when there is no valid current device, so the stored set stays whole.
// Going from five records to two does not remove the last three; the reading stops at the count
// and passes them by.
void AudioOutputs::saveAudioElements(const std::vector<AudioElement>& elements)
{
    const DeviceList outputs = outputDevices();
    const int current = currentOutputIndex();
    auto* s = store();
    if (!s || current < 0 || current >= outputs.size())
        return;
    storeDefaultOutput(*outputs[current]);
    s->set_property(SETTINGS_AUDIO, kElementsNum, QString::number(int(elements.size())));
    int n = 0;
    for (const AudioElement& e : elements) {
        QMap<QString, QString> map;
        map.insert(QStringLiteral("type"), QString::number(int(e.type)));
        map.insert(QStringLiteral("device-name"), e.device ? e.device->name : QString());
        map.insert(QStringLiteral("device-id"), e.device ? e.device->id : QString());
        map.insert(QStringLiteral("device-type"), QString::number(e.device ? int(e.device->type) : 0));
        map.insert(QStringLiteral("mono"), e.mono ? QStringLiteral("1") : QStringLiteral("0"));
        map.insert(QStringLiteral("mono-type"), QString::number(e.mono_type));
        map.insert(QStringLiteral("channel"), QString::number(e.channel));
        // A missing attribute means an output when the record is read back.
        if (e.isInput())
            map.insert(QStringLiteral("input"), QStringLiteral("yes"));
        s->set_advanced_property(SETTINGS_AUDIO, elementKey(++n), map, false, QString(), QString());
    }
}

// The flag is cleared in any case. Without a current device the other fields keep what the caller
// put there; otherwise the device's rate goes into both the record and the runtime settings.
void AudioOutputs::readAudioOutputParams(cfg_sound_params& params)
{
    params.flag = false;
    const DeviceList outputs = outputDevices();
    const int current = currentOutputIndex();
    if (current < 0 || current >= outputs.size())
        return;
    params.sample_rate = device::GetSamplingRate(*outputs[current]);
    const int rate = params.sample_rate;
    global_settings.update([rate](app_settings_values& v) { v.sound_params.sample_rate = rate; });
}

// Stores the wish alone; readAudioElements hands it to the device at a later reading, if the
// device is not open then.
void AudioOutputs::saveAudioOutputParams(const cfg_sound_params& params)
{
    if (auto* s = store())
        s->set_property(SETTINGS_AUDIO, kSampleRate, QString::number(params.sample_rate));
}

// Makes a new record on each call, so it equals a list entry at most by value, not by pointer. An
// index the layer refuses gives a null pointer.
QSharedPointer<AudioDevice> AudioOutputs::deviceRecord(int index)
{
    snd::DeviceInfo info;
    if (!snd::outputDeviceInfo(index, info))
        return {};
    const QString id = QString::fromStdString(info.id);
    auto d = device::create(QString::fromStdString(info.name), QString::fromStdString(info.name), id,
                            GetModelUIDfromDeviceUID(id), DEVICE_SYSTEM, info.index, false);
    d->outputChannels = info.channels;
    return d;
}

// With 1 the null device, 2 and 3 real cards and 3 marked as default, the answer is 3; without the
// mark it is 2; with the null device alone it is 1.
int AudioOutputs::defaultOutputIndex()
{
    int firstReal = -1, nullDevice = -1;
    for (int i = 1;; ++i) {
        snd::DeviceInfo info;
        if (!snd::outputDeviceInfo(i, info))
            break;
        if (!info.enabled)
            continue;
        // Tested before the default mark, so a null device marked as default still ranks behind a
        // real card.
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

// Recording devices and kinds other than DEVICE_SYSTEM have no output index. The name lookup's
// result goes out unchanged, so callers test for a value above 0.
int AudioOutputs::resolveOutputDevice(const AudioDevice& d)
{
    if (d.input || d.type != DEVICE_SYSTEM)
        return -1;
    if (!d.id.isEmpty()) {
        const int byId = device::GetDeviceId(QString(), d.id);
        if (byId > 0)
            return byId;
    }
    return d.name.isEmpty() ? -1 : device::GetDeviceId(d.name, QString());
}

bool AudioOutputs::isOutputDeviceActive(const AudioDevice& d)
{
    return device::isOutputDeviceActive(d);
}

// An empty vector gives the choice back to the stored records.
void AudioOutputs::setConfigured(const std::vector<AudioElement>& elements)
{
    QMutexLocker lock(&g_stateLock);
    g_configured = elements;
}

std::vector<AudioElement> AudioOutputs::configured()
{
    QMutexLocker lock(&g_stateLock);
    return g_configured;
}

// Kept in memory and not written to the settings. While it is not empty, readAudioElements leaves
// the stored card alone; an empty text ends that.
void AudioOutputs::setPreferredDevice(const QString& id)
{
    QMutexLocker lock(&g_stateLock);
    g_preferred = id;
}

QString AudioOutputs::preferredDevice()
{
    QMutexLocker lock(&g_stateLock);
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
    elements.push_back(master);
    // Three channels suffice: on a three-channel card the Headphones pair starts on the last
    // channel and plays its left side there.
    if (device->outputChannels >= 3) {
        AudioElement phones;
        phones.type = Headphones;
        phones.device = device;
        // Channels count from 0, so 2 is the third channel, where the second pair starts.
        phones.channel = 2;
        elements.push_back(phones);
    }
    return elements;
}

// Looks at the configured outputs first, then the current list entry, and asks the layer when
// neither gives a device, as before the first reading.
QSharedPointer<AudioDevice> AudioOutputs::currentOutputDevice()
{
    {
        // The inner block ends the lock before preferredDevice takes the same mutex.
        QMutexLocker lock(&g_stateLock);
        for (const AudioElement& e : g_configured)
            if (e.device && !e.device->input)
                return e.device;
        if (g_current >= 0 && g_current < g_outputs.size())
            return g_outputs[g_current];
    }
    AudioDevice preferred;
    preferred.id = preferredDevice();
    int index = preferred.id.isEmpty() ? -1 : resolveOutputDevice(preferred);
    if (index <= 0)
        index = defaultOutputIndex();
    return index > 0 ? deviceRecord(index) : QSharedPointer<AudioDevice>();
}

} // namespace dj::audio
