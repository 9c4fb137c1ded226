#include "midi/MidiOutputDevice.h"

#include "app/app_settings.h"
#include "midi/FeedbackHistory.h"
#include "midi/HIDDeviceProvider.h"
#include "midi/MidiController.h"
#include "midi/MidiUtils.h"
#include "midi/QVXManager.h"
#include "midi/mapping_file.h"

#include <QDebug>
#include <QMap>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>

namespace dj::midi {

int MIDIValueFromUIValue(double uiValue)
{
    const float f = float(uiValue / 32766.0 * 127.0 + 0.5);
    if (!(f >= 0.0f))
        return 0;
    if (f > 127.0f)
        return 127;
    return int(f);
}

bool setHIDValue(unsigned char* report, int length, int bitOffset, int bitLength, int value)
{
    if (!report || bitOffset < 0 || bitLength <= 0 || bitOffset / 8 >= length)
        return false;
    if (bitLength == 1) {
        const int byte = bitOffset / 8;
        const unsigned char mask = (unsigned char)(1u << (bitOffset % 8));
        if (value != 0)
            report[byte] |= mask;
        else
            report[byte] &= (unsigned char)~mask;
        return true;
    }
    const int bits = std::min(bitLength, 32);
    if ((qint64(bitOffset) + bits - 1) / 8 >= length)
        return false;
    const quint64 top = (quint64(1) << bits) - 1;
    const quint64 v = value <= 0 ? 0 : std::min<quint64>(quint64(value), top);
    for (int i = 0; i < bits; ++i) {
        const int bit = bitOffset + i;
        const unsigned char mask = (unsigned char)(1u << (bit % 8));
        if ((v >> i) & 1)
            report[bit / 8] |= mask;
        else
            report[bit / 8] &= (unsigned char)~mask;
    }
    return true;
}

MidiOutputDevice::MidiOutputDevice(const console_id& id, void* endpoint, QStringList onstart, QStringList onexit,
                                   bool masterFlag, QObject* parent, const FeedbackHistory* feedbackHistory)
    : QObject(parent)
    , devId(id)
    , backends(ControllerBackends::current())
    , hidProvider(&MidiController::hidDeviceProvider())
    , onstartMessages(std::move(onstart))
    , onexitMessages(std::move(onexit))
    , master(masterFlag)
    , outputEndpoint(endpoint)
    , history(feedbackHistory)
{
    if (devId.hid) {
        hidHandle = hidProvider->getHIDHandleForDevice(devId);
        opened = hidHandle != nullptr;
    } else {
        MidiBackend& midi = *backends.midi;
        const QString wanted = devId.names.isEmpty() ? devId.toString() : devId.names.first();
        const int count = midi.countDevices();
        qDebug() << count << " device count";
        int device = -1;
        for (int i = 0; i < count && device < 0; ++i) {
            const MidiPortInfo info = midi.deviceInfo(i);
            if (info.output && info.name == wanted)
                device = i;
        }
        if (device >= 0) {
            const int e = midi.openOutput(device, kOutputBuffer, 0, &midiOut);
            if (e != MIDI_NO_ERROR) {
                qDebug() << "MIDI Output device failed to open!" << e << wanted;
                midiOut = nullptr;
            } else {
                qDebug() << "MIDI Output device opend!" << wanted;
                opened = true;
            }
        }
        auto* driver = dj::audio::QVXManager::getInstance();
        deviceInstance = driver->GetDeviceInstanceFromCoreMIDIId(outputEndpoint);
        if (deviceInstance != -1) {
            midiOutChannel = driver->GetMidiOutChannel(deviceInstance);
        } else if (devId.sysex.size() >= 6) {
            bool ok = false;
            const int n = QStringView(devId.sysex).mid(4, 2).toInt(&ok, 16);
            if (ok)
                midiOutChannel = n;
        }
        connect(driver, &dj::audio::QVXManager::midi_channel_changed, this, &MidiOutputDevice::midi_channel_received);
        if (opened && devId.sysex.size() >= kStartExitIdentityLength)
            sendStartOrExit(onstartMessages);
    }
    midi_settings_changed(SETTINGS_MIDI);
    connect(&global_settings, &app_settings::settings_changed, this, &MidiOutputDevice::midi_settings_changed);
}

MidiOutputDevice::~MidiOutputDevice()
{
    if (devId.hid && hidHandle)
        hidProvider->closeHIDDevice(devId);
    if (midiOut) {
        // Normally DisconnectConsole closed it; a device deleted without it closes here.
        backends.midi->close(midiOut);
        midiOut = nullptr;
    }
}

void MidiOutputDevice::sendStartOrExit(const QStringList& messages)
{
    for (const QString& message : messages) {
        QString text = message;
        text.remove(QLatin1Char(' '));
        if (text.size() >= kSysExTextThreshold)
            MidiUtils::sendSysex(midiOut, text);
        else
            MidiUtils::sendMIDI(midiOut, text);
    }
}

void MidiOutputDevice::midi_settings_changed(SettingsCategory_enum category)
{
    if (category != SETTINGS_MIDI)
        return;
    QList<ConsoleAction> all;
    if (const QList<ConsoleAction>* own = global_settings.midi_map.find(devId))
        all = *own;
    if (master)
        if (const QList<ConsoleAction>* shared = global_settings.midi_map.find(master_console_id()))
            all += *shared;
    actions.clear();
    levelActions.clear();
    jogLedActions.clear();
    emit sendMidiName(QStringLiteral("midi_opened"), devId.names.isEmpty() ? devId.toString() : devId.names.first());

    QMap<int, int> reportLengths;
    for (const ConsoleAction& entry : std::as_const(all)) {
        if (entry.action == UI_level)
            levelActions.append(entry);
        if (entry.action == UI_led_jog)
            jogLedActions.append(entry);
        if (entry.control.outputs.isEmpty())
            continue;
        actions.append(entry);
        if (!devId.hid)
            continue;
        for (const OutputConsoleMessage& out : entry.control.outputs) {
            const int rid = out.hid_field.getReportID();
            // One buffer per report id a report can have, none longer than hidraw carries
            // (a mapping file naming more is refused when it is read; an edited entry is held
            // here).
            if (rid < -1 || rid > kMaxHidReportId)
                continue;
            const int length = std::clamp(out.hid_field.getReportLength(), 0, kMaxHidReportBytes);
            const auto it = reportLengths.find(rid);
            if (it == reportLengths.end()) {
                reportLengths.insert(rid, length);
            } else if (it.value() != length) {
                qDebug() << "midi_settings_changed" << "WARNING HID output reports have inconsistent sizes!";
                it.value() = std::max(it.value(), length);
            }
        }
    }
    if (devId.hid) {
        hidReports.clear();
        for (auto it = reportLengths.constBegin(); it != reportLengths.constEnd(); ++it) {
            QByteArray buffer(std::max(it.value(), 1), char(0));
            buffer[0] = char(it.key() & 0xFF);
            hidReports.insert(it.key(), buffer);
        }
    }

    // The controller shows the engine's state as it stands; what no report lit goes off.
    if (history)
        history->replay([this](AUDIOEnum property, int channel, const QVariant& payload) {
            applyProperty(property, channel, payload);
        });
    for (ConsoleAction& entry : actions)
        if (entry.output_enabled && entry.last_output_value[MESSAGE_toggle] == -1)
            setMidiOutWithValue(0, entry, MESSAGE_toggle);
}

void MidiOutputDevice::midi_channel_received(int location, int channel)
{
    if (deviceInstance == -1) {
        const int found = dj::audio::QVXManager::getInstance()->GetDeviceInstanceFromCoreMIDIId(outputEndpoint);
        deviceInstance = (found == -1 || found == 65535) ? -1 : found;
    }
    if (deviceInstance != -1 && deviceInstance == location)
        midiOutChannel = channel;
}

void MidiOutputDevice::update_all_controls()
{
    if (devId.hid)
        return;
    MidiMessageParser refresh;
    refresh = QStringLiteral("B{channel1}7F{value}");
    quint32 message = (refresh.pattern & 0xFF00FFFFu) | (127u << 16);
    const int channel = std::max(refresh.channel_base, 0) + midiOutChannel;
    if (channel >= 0 && channel <= 15)
        message = (message & ~0xFu) | quint32(channel);
    if (midiOut)
        backends.midi->writeShort(midiOut, 0, message);
}

void MidiOutputDevice::send_RAW_midi_message(console_id id, int message)
{
    if (id == devId && midiOut)
        backends.midi->writeShort(midiOut, 0, quint32(message));
}

void MidiOutputDevice::DisconnectConsole()
{
    for (ConsoleAction& entry : actions) {
        ConsoleAction copy = entry;
        setMidiOutWithValue(0, copy, MESSAGE_toggle);
    }
    if (devId.hid)
        return;
    if (opened && devId.sysex.size() >= kStartExitIdentityLength)
        sendStartOrExit(onexitMessages);
    if (midiOut)
        backends.midi->close(midiOut);
    midiOut = nullptr;
}

void MidiOutputDevice::setChecked(bool on, ConsoleAction& entry)
{
    setMidiOutWithValue(on ? 127 : 0, entry, MESSAGE_toggle);
}

bool MidiOutputDevice::encodeMidi(const OutputConsoleMessage& out, int value, int& lastChannel)
{
    int channel = (midiOutChannel >= 0 && out.message.channel_base >= 0) ? out.message.channel_base + midiOutChannel
                                                                         : out.message.fixed_channel;
    if (channel > 15)
        channel = -1;
    lastChannel = channel;
    quint32 message = out.message.pattern;
    if (channel >= 0)
        message = (message & ~0xFu) | quint32(channel);
    const double scale = double(float(value)) / 127.0;
    const int data = int(double(out.min) + double(float(out.max - out.min)) * scale);
    message = (message & 0xFF00FFFFu) | (quint32(data & 0xFF) << 16);
    if (!midiOut)
        return false;
    const int r = backends.midi->writeShort(midiOut, 0, message);
    if (r == MIDI_HOST_ERROR && !failureReported) {
        failureReported = true;
        emit output_failed(devId);
    }
    return r == MIDI_NO_ERROR;
}

bool MidiOutputDevice::encodeHid(const OutputConsoleMessage& out, int value)
{
    auto it = hidReports.find(out.hid_field.getReportID());
    if (it == hidReports.end() || it->isEmpty())
        return true;
    int fieldValue = value;
    if (out.hid_field.getBitLength() > 1)
        fieldValue = int(double(out.min) + double(out.max - out.min) * double(value) / 127.0);
    QByteArray& buffer = it.value();
    setHIDValue(reinterpret_cast<unsigned char*>(buffer.data()), int(buffer.size()), out.hid_field.getBitOffeset(),
                out.hid_field.getBitLength(), fieldValue);
    if (backends.hid->write(hidHandle, reinterpret_cast<const unsigned char*>(buffer.constData()), int(buffer.size()))
        < 0) {
        qDebug() << "setMidiOutWithValue" << "error sending HID report";
        return false;
    }
    return true;
}

void MidiOutputDevice::setMidiOutWithValue(int value, ConsoleAction& entry, ConsoleMessageType_enum type)
{
    { QMutexLocker lock(&outMutex); }
    if (type < 0 || type > MESSAGE_pad_interval)
        return;
    int& last = entry.last_output_value[size_t(type)];
    if (last == value)
        return;
    const QList<OutputConsoleMessage>& outputs = entry.control.outputs;
    if (outputs.isEmpty()) {
        qDebug() << "No output message defined";
        return;
    }
    if (!entry.output_enabled)
        return;
    int lastChannel = 0;
    bool failed = false;
    for (const OutputConsoleMessage& out : outputs) {
        if (out.type != type)
            continue;
        const bool ok = devId.hid ? encodeHid(out, value) : encodeMidi(out, value, lastChannel);
        failed = failed || !ok;
    }
    if (!devId.hid && master && lastChannel >= 9 && lastChannel <= 11)
        last = -1;
    else if (!failed)
        last = value;
}

} // namespace dj::midi
