#pragma once
// The MIDI backend of the program: PortMidi on ALSA. The device-list fingerprint and each
// port's sound card come from the ALSA sequencer directly, read through a sequencer handle of
// the backend's own, with the same rules PortMidi uses to list ports (no system ports, only
// ports that can be subscribed to), so that the fingerprint always describes what the next
// initialisation of PortMidi will list.
//
// Without an ALSA sequencer (no /dev/snd/seq) nothing is initialised, no port is listed and the
// program goes on; this is said once in the log.
//
// Threads: PortMidi is not thread-safe, so every call goes through one lock.

#include "midi/backend/MidiBackend.h"

#include <QHash>
#include <QMutex>

#include <functional>

typedef void PortMidiStream;

namespace dj::midi {

class PortMidiBackend : public MidiBackend {
public:
    PortMidiBackend();
    ~PortMidiBackend() override;

    bool initialize() override;
    void terminate() override;
    int countDevices() override;
    MidiPortInfo deviceInfo(int id) override;
    int openInput(int id, int bufferSize, MidiStream** stream) override;
    int openOutput(int id, int bufferSize, int latency, MidiStream** stream) override;
    int setFilter(MidiStream* stream, quint32 filters) override;
    int poll(MidiStream* stream) override;
    int read(MidiStream* stream, MidiEvent* buffer, int length) override;
    int writeShort(MidiStream* stream, qint32 when, quint32 message) override;
    int writeSysEx(MidiStream* stream, qint32 when, const QByteArray& message) override;
    int close(MidiStream* stream) override;
    QString hostErrorText() override;
    QByteArray endpointNamesDigest() override;

    // A poll's or a read's PortMidi result as poll and read give it (midiInputFailure reads
    // it): PortMidi's own codes pass unchanged, so that an overflowed input buffer
    // (pmBufferOverflow) and a broken message (pmBadData) are lost data, and a host error or a
    // bad stream the port lost; a code PortMidi does not list counts as a host error.
    static int inputResult(int result);

private:
    struct SequencerPort {
        QString name;
        bool source;
        bool destination;
        int card;
    };
    // The sequencer's ports now, in PortMidi's order; false without a sequencer.
    bool sequencerPorts(QList<SequencerPort>& ports);
    void sayOnce(const char* text);
    // Opens a stream of device `id` through `opener` (PortMidi's open call).
    int open(int id, MidiStream** stream, const std::function<int(PortMidiStream**)>& opener);

    QRecursiveMutex m_mutex;
    void* m_sequencer = nullptr;         // snd_seq_t of the backend's own
    bool m_initialized = false;
    bool m_portMidiUp = false;            // Pm_Initialize ran and needs its Pm_Terminate
    QList<MidiPortInfo> m_devices;        // the list of the last initialisation
    QList<MidiStream*> m_streams;
    quint32 m_said = 0;
};

} // namespace dj::midi
