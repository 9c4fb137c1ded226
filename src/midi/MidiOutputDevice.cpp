/*
 * Sends values to one controller as MIDI messages or HID reports. The constructor opens the
 * output, settles the MIDI channel, sends the start messages and builds the entry tables, which
 * midi_settings_changed rebuilds later. A value goes through setMidiOutWithValue, which drops
 * repeats and hands each output of the wanted type to encodeMidi or encodeHid. These rely on the
 * channel, the report buffers and the last_output_value kept between calls. DisconnectConsole has
 * to run before the destructor if the exit messages are to go out, since the destructor just
 * closes.
 */
#include "midi/MidiOutputDevice.h"

#include "app/app_settings.h"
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
    // Adding 0.5 makes the later truncation round: 16383 is half the scale, 63.5 + 0.5, and gives
    // 64.
    const float f = float(uiValue / 32766.0 * 127.0 + 0.5);
    // Written as a negated comparison so that NaN, which fails every comparison, also ends as 0
    // and does not reach the int conversion.
    if (!(f >= 0.0f))
        return 0;
    if (f > 127.0f)
        return 127;
    return int(f);
}

bool setHIDValue(unsigned char* report, int length, int bitOffset, int bitLength, int value)
{
    if (!report || bitOffset < 0 || bitOffset / 8 >= length)
        return false;
    if (bitLength != 1) {
        qDebug() << "setHIDValue" << "Not implemented";
        return false;
    }
    const int byte = bitOffset / 8;
    // Bits count from the lowest bit of each byte: offset 11 is byte 1 with mask 0x08. The other
    // bits of that byte keep their state.
    const unsigned char mask = (unsigned char)(1u << (bitOffset % 8));
    if (value != 0)
        report[byte] |= mask;
    else
        report[byte] &= (unsigned char)~mask;
    return true;
}

MidiOutputDevice::MidiOutputDevice(const console_id& id, void* endpoint, QStringList onstart, QStringList onexit,
                                   bool masterFlag, QObject* parent)
    : QObject(parent)
    , devId(id)
    , backends(ControllerBackends::current())
    , hidProvider(&MidiController::hidDeviceProvider())
    , onstartMessages(std::move(onstart))
    , onexitMessages(std::move(onexit))
    , master(masterFlag)
    , outputEndpoint(endpoint)
{
    if (devId.hid) {
        // The handle is shared with the input side, so it is asked for and given back through the
        // provider by id.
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
        // The driver's channel comes first, then the hex byte at characters 4 and 5 of the
        // identity ("F07E02" gives 2). With neither, midiOutChannel stays -1 and encodeMidi uses
        // the channel fixed in the mapping.
        if (deviceInstance != -1) {
            midiOutChannel = driver->GetMidiOutChannel(deviceInstance);
        } else if (devId.sysex.size() >= 6) {
            bool ok = false;
            const int n = QStringView(devId.sysex).mid(4, 2).toInt(&ok, 16);
            if (ok)
                midiOutChannel = n;
        }
        connect(driver, &dj::audio::QVXManager::midi_channel_changed, this, &MidiOutputDevice::midi_channel_received);
        // Comes before the tables are built, so the start messages reach the controller ahead of
        // the zeros that midi_settings_changed sends.
        if (opened && devId.sysex.size() >= kStartExitIdentityLength)
            sendStartOrExit(onstartMessages);
    }
    midi_settings_changed(SETTINGS_MIDI);
    connect(&global_settings, &app_settings::settings_changed, this, &MidiOutputDevice::midi_settings_changed);
}

MidiOutputDevice::~MidiOutputDevice()
{
    // For HID this is the one place that gives the handle back; DisconnectConsole leaves it open.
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
    for (const QString& text : messages) {
        // Length alone decides: the six characters "903C7F" go as a short message, seven or more
        // as SysEx.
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
    // Built from nothing each time. If the settings hold no map for this controller, its own
    // entries are gone afterwards and only a master's shared ones remain.
    actions.clear();
    if (const QList<ConsoleAction>* own = global_settings.midi_map.find(devId))
        actions = *own;
    if (master)
        if (const QList<ConsoleAction>* shared = global_settings.midi_map.find(master_console_id()))
            actions += *shared;
    levelActions.clear();
    jogLedActions.clear();
    emit sendMidiName(QStringLiteral("midi_opened"), devId.names.isEmpty() ? devId.toString() : devId.names.first());

    // Every entry's on/off outputs go off as it is visited; a HID controller's sends go into the
    // report buffers of the previous build (none at the first: nothing is sent then).
    QMap<int, int> reportLengths;
    for (qsizetype i = 0; i < actions.size();) {
        ConsoleAction& entry = actions[i];
        // These lists hold copies of their own, taken before the zero below is sent, so their
        // last_output_value runs apart from the one in `actions`.
        if (entry.action == UI_level)
            levelActions.append(entry);
        if (entry.action == UI_led_jog)
            jogLedActions.append(entry);
        if (entry.output_enabled)
            setMidiOutWithValue(0, entry, MESSAGE_toggle);
        if (entry.control.outputs.isEmpty()) {
            // Removal moves the next entry into place i, so the index must not advance here.
            actions.removeAt(i);
            continue;
        }
        if (devId.hid) {
            for (const OutputConsoleMessage& out : std::as_const(entry.control.outputs)) {
                const int rid = out.hid_field.getReportID();
                // One buffer per report id a report can have, none longer than hidraw carries
                // (a mapping file naming more is refused when it is read; an edited entry is
                // held here).
                if (rid < -1 || rid > kMaxHidReportId)
                    continue;
                const int length = std::clamp(out.hid_field.getReportLength(), 0, kMaxHidReportBytes);
                const auto it = reportLengths.find(rid);
                if (it == reportLengths.end()) {
                    reportLengths.insert(rid, length);
                } else if (it.value() != length) {
                    qDebug() << "midi_settings_changed" << "WARNING HID output reports have inconsistent sizes!";
                    // The longest length wins, so that the fields of every output fit: 8 followed
                    // by 16 gives a 16-byte buffer.
                    it.value() = std::max(it.value(), length);
                }
            }
        }
        ++i;
    }
    if (devId.hid) {
        // Replaced only after the loop, whose sends still write through the old buffers. The new
        // ones start with all fields 0.
        hidReports.clear();
        for (auto it = reportLengths.constBegin(); it != reportLengths.constEnd(); ++it) {
            // At least one byte, because the next line writes the report id into byte 0 even when
            // the mapping gives length 0.
            QByteArray buffer(std::max(it.value(), 1), char(0));
            buffer[0] = char(it.key() & 0xFF);
            hidReports.insert(it.key(), buffer);
        }
    }
}

void MidiOutputDevice::midi_channel_received(int location, int channel)
{
    // The instance may have been unknown at construction, so it is looked up again with each
    // announcement until found. Both -1 and 65535 count as not found.
    if (deviceInstance == -1) {
        const int found = dj::audio::QVXManager::getInstance()->GetDeviceInstanceFromCoreMIDIId(outputEndpoint);
        deviceInstance = (found == -1 || found == 65535) ? -1 : found;
    }
    if (deviceInstance == location)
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
    // Only a channel from 0 to 15 replaces the low nibble; otherwise, as with an unknown channel
    // of -1 on base 0, the pattern's own nibble stays.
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
        // Sent through a copy, so the entry in `actions` keeps its last_output_value. An entry
        // whose last value is already 0 sends nothing.
        ConsoleAction copy = entry;
        setMidiOutWithValue(0, copy, MESSAGE_toggle);
    }
    if (devId.hid)
        return;
    // The exit messages follow the zeros and precede the close, as both need the open port.
    if (opened && devId.sysex.size() >= kStartExitIdentityLength)
        sendStartOrExit(onexitMessages);
    if (midiOut)
        backends.midi->close(midiOut);
    // Null makes later writes skip the port and keeps the destructor from closing it a second
    // time.
    midiOut = nullptr;
}

void MidiOutputDevice::setChecked(bool on, ConsoleAction& entry)
{
    setMidiOutWithValue(on ? 127 : 0, entry, MESSAGE_toggle);
}

bool MidiOutputDevice::encodeMidi(const OutputConsoleMessage& out, int value, int& lastChannel)
{
    // A relative channel needs both parts: base 1 with midiOutChannel 2 gives 3. If either is
    // negative the fixed channel is used; a result above 15 becomes -1 and leaves the pattern's
    // nibble alone.
    int channel = (midiOutChannel >= 0 && out.message.channel_base >= 0) ? out.message.channel_base + midiOutChannel
                                                                         : out.message.fixed_channel;
    if (channel > 15)
        channel = -1;
    lastChannel = channel;
    quint32 message = out.message.pattern;
    if (channel >= 0)
        message = (message & ~0xFu) | quint32(channel);
    const double scale = double(float(value)) / 127.0;
    // Maps 0 to 127 onto min to max and truncates: for 10 to 20, value 64 gives 15.04 and sends
    // 15. A max below min inverts the output: for 127 to 0, value 127 sends 0.
    const double data = double(out.min) + double(float(qint64(out.max) - qint64(out.min))) * scale;
    message = (message & 0xFF00FFFFu) | (quint32(qint64(data) & 0xFF) << 16);
    if (!midiOut)
        return false;
    const int r = backends.midi->writeShort(midiOut, 0, message);
    // Reported once in the device's life, however many writes fail after it.
    if (r == MIDI_HOST_ERROR && !failureReported) {
        failureReported = true;
        emit output_failed(devId);
    }
    return r == MIDI_NO_ERROR;
}

void MidiOutputDevice::encodeHid(const OutputConsoleMessage& out, int value)
{
    // The buffer keeps the state of all fields in its report, so changing one bit and writing the
    // whole report leaves the other outputs as they were.
    auto it = hidReports.find(out.hid_field.getReportID());
    if (it == hidReports.end() || it->isEmpty())
        return;
    QByteArray& buffer = it.value();
    setHIDValue(reinterpret_cast<unsigned char*>(buffer.data()), int(buffer.size()), out.hid_field.getBitOffeset(),
                out.hid_field.getBitLength(), value);
    if (backends.hid->write(hidHandle, reinterpret_cast<const unsigned char*>(buffer.constData()), int(buffer.size()))
        < 0)
        qDebug() << "setMidiOutWithValue" << "error sending HID report";
}

void MidiOutputDevice::setMidiOutWithValue(int value, ConsoleAction& entry, ConsoleMessageType_enum type)
{
    { QMutexLocker lock(&outMutex); }
    // One last value for all the entry's outputs, whichever type sent it.
    if (entry.last_output_value == value)
        return;
    const QList<OutputConsoleMessage> outputs = entry.control.outputs;
    if (outputs.isEmpty()) {
        qDebug() << "No output message defined";
        return;
    }
    // Returns without recording the value, so the same value still goes out once the output is
    // enabled.
    if (!entry.output_enabled)
        return;
    // Ends as the channel of the last output sent, and stays 0 for HID or when no output has the
    // wanted type.
    int lastChannel = 0;
    for (const OutputConsoleMessage& out : outputs) {
        if (out.type != type)
            continue;
        if (devId.hid)
            encodeHid(out, value);
        else
            encodeMidi(out, value, lastChannel);
    }
    // A master controller's messages on channels 10 to 12 go out every time; everything else
    // is taken as sent, also when the write failed.
    if (!devId.hid && master && lastChannel >= 9 && lastChannel <= 11)
        entry.last_output_value = -1;
    else
        entry.last_output_value = value;
}

} // namespace dj::midi
