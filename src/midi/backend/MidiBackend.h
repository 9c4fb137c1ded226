#pragma once
// The device access of the controller engine: MIDI ports, HID devices and the clock, behind
// small interfaces. The real backends are PortMidi on ALSA (PortMidiBackend) and hidapi on
// hidraw (HidApiBackend); the test backends (FakeMidiBackend, FakeHidBackend,
// FakeControllerClock) stand in for machines without controllers.
//
// The MIDI interface follows PortMidi: device ids count from 0 in the order of the last
// initialisation, results are PortMidi's error codes (0 success, negative errors), packed short
// messages carry the status byte in bits 0-7, the first data byte in bits 8-15 and the second
// in bits 16-23, and a SysEx message read from an input arrives four bytes per event in the same
// order.
//
// Threads: every operation of a backend may be called from any thread; a backend serialises
// its calls itself.

#include "midi/backend/ControllerClock.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace dj::midi {

// PortMidi's result codes.
enum MidiResult : int {
    MIDI_NO_ERROR = 0,
    MIDI_GOT_DATA = 1,
    MIDI_HOST_ERROR = -10000,
    MIDI_INVALID_DEVICE_ID = -9999,
    MIDI_INSUFFICIENT_MEMORY = -9998,
    MIDI_BUFFER_TOO_SMALL = -9997,
    MIDI_BUFFER_OVERFLOW = -9996,
    MIDI_BAD_PTR = -9995,
    MIDI_BAD_DATA = -9994,
    MIDI_INTERNAL_ERROR = -9993,
    MIDI_BUFFER_MAX_SIZE = -9992,
};

// What a failed poll or read of an input means. The input buffer overflowed (more events
// piled up between two reads than it holds) or a message came in broken: what was lost is
// lost, but the port is there and is read on. Only a port, stream or host gone is the
// device lost.
enum class InputFailure { DataLost, DeviceLost };
inline InputFailure midiInputFailure(int result)
{
    switch (result) {
    case MIDI_HOST_ERROR:
    case MIDI_INVALID_DEVICE_ID:
    case MIDI_BAD_PTR:
        return InputFailure::DeviceLost;
    default:
        return InputFailure::DataLost;
    }
}

// Input filter bits (PortMidi's PM_FILT_SYSEX, PM_FILT_CLOCK, PM_FILT_ACTIVE).
inline constexpr quint32 MIDI_FILTER_SYSEX = 0x0001;
inline constexpr quint32 MIDI_FILTER_CLOCK = 0x0100;
inline constexpr quint32 MIDI_FILTER_ACTIVE = 0x4000;

// One MIDI port as the last initialisation listed it.
struct MidiPortInfo {
    QString interf;     // the host interface ("ALSA")
    QString name;       // the port name
    bool input = false;
    bool output = false;
    int card = -1;      // the sound card (ALSA card number) the port belongs to; -1 unknown
};

// One event read from an input: a packed message and its time stamp in milliseconds.
struct MidiEvent {
    quint32 message = 0;
    qint32 timestamp = 0;
};

// An open input or output; owned by the backend until close().
class MidiStream {
public:
    virtual ~MidiStream() = default;
};

class MidiBackend {
public:
    virtual ~MidiBackend() = default;

    // Initialises the port list. Returns true when this call really initialised, false when the
    // backend was initialised already (then nothing changes).
    virtual bool initialize() = 0;
    // Closes every stream still open and forgets the port list.
    virtual void terminate() = 0;
    virtual int countDevices() = 0;
    // The port with that id; a default record for an id out of range.
    virtual MidiPortInfo deviceInfo(int id) = 0;

    virtual int openInput(int id, int bufferSize, MidiStream** stream) = 0;
    virtual int openOutput(int id, int bufferSize, int latency, MidiStream** stream) = 0;
    virtual int setFilter(MidiStream* stream, quint32 filters) = 0;
    // 1 when events wait, 0 when none, a negative code on error (the port went away).
    virtual int poll(MidiStream* stream) = 0;
    // The number of events read (at most length), or a negative code.
    virtual int read(MidiStream* stream, MidiEvent* buffer, int length) = 0;
    virtual int writeShort(MidiStream* stream, qint32 when, quint32 message) = 0;
    // A whole SysEx message, F0 to F7.
    virtual int writeSysEx(MidiStream* stream, qint32 when, const QByteArray& message) = 0;
    virtual int close(MidiStream* stream) = 0;
    // The text of the last host error (PortMidi's host error text).
    virtual QString hostErrorText() = 0;

    // The MD5 digest of the names of every MIDI source and then every destination the system
    // lists now, each name's bytes without separator: the device-list fingerprint. It is read
    // from the system, not from the port list of the last initialisation.
    virtual QByteArray endpointNamesDigest() = 0;
};

// HID read results besides a report's length and 0 (no report in time).
inline constexpr int HID_READ_DEVICE_LOST = -1;
inline constexpr int HID_READ_FAILED = -2;

// One HID device as an enumeration lists it.
struct HidDeviceInfo {
    QString path;
    quint16 vid = 0;
    quint16 pid = 0;
    QString serial;
    QString manufacturer;
    QString product;
    int interfaceNumber = -1;
};

// An open HID device; owned by the backend until close().
class HidHandle {
public:
    virtual ~HidHandle() = default;
};

class HidBackend {
public:
    virtual ~HidBackend() = default;

    virtual int init() = 0;
    virtual int exit() = 0;
    // Every HID device present (vid and pid 0: all).
    virtual QList<HidDeviceInfo> enumerate(quint16 vid = 0, quint16 pid = 0) = 0;
    // The first device with that vid and pid (and serial, when not empty), or null.
    virtual HidHandle* open(quint16 vid, quint16 pid, const QString& serial) = 0;
    virtual int setNonBlocking(HidHandle* handle, bool on) = 0;
    // Bytes read (one report, byte 0 the report id), 0 after `milliseconds` without a report,
    // HID_READ_DEVICE_LOST when the device went away, HID_READ_FAILED when the read failed
    // with the device still there (the wait interrupted or timed out wrongly): read on.
    virtual int readTimeout(HidHandle* handle, unsigned char* data, int length, int milliseconds) = 0;
    // Bytes written, or -1.
    virtual int write(HidHandle* handle, const unsigned char* data, int length) = 0;
    virtual void close(HidHandle* handle) = 0;
};

// The backends the controller engine uses. The engine takes them when its manager is created;
// tests install theirs before that and restore the previous ones afterwards.
struct ControllerBackends {
    MidiBackend* midi = nullptr;
    HidBackend* hid = nullptr;
    ControllerClock* clock = nullptr;

    // The installed set (the real backends and the machine's clock unless another was
    // installed).
    static ControllerBackends current();
    // Installs a set; a null member keeps the real one. Returns the set installed before.
    static ControllerBackends install(ControllerBackends backends);
};

// Shorthands for the installed backends.
MidiBackend& midiBackend();
HidBackend& hidBackend();
ControllerClock& controllerClock();

} // namespace dj::midi
