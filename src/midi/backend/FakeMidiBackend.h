#pragma once
// A MIDI backend without hardware: the system's port list, what arrives at the inputs and what
// the engine writes to the outputs are all in the test's hands.
//
// - Ports: addPort() and removePort() change the system's list at once (the fingerprint sees
//   it); the engine sees the change in its device list only after it initialises again, like
//   PortMidi. A port that has both directions is listed as an output and then an input, as
//   PortMidi lists ALSA ports. Removing a port breaks its open streams: poll, read and write
//   then fail with MIDI_HOST_ERROR, as for a controller unplugged while in use.
// - Input: sendShort(), sendSysEx() and sendRaw() queue events on a port's input, due at a time
//   of the installed clock; events due before an input stream is opened are lost, as on a real
//   port. Identity replies can be scripted per port (setIdentityReply) or any output can answer
//   through a responder.
// - Output: every write is recorded with its time (writes()).
// - Failures: a port's opens can be made to fail (setOpenResult), its writes too, and its
//   inputs' reads (failReads). An input holds at most the buffer size it was opened with:
//   when more events are due at a read, they are all lost and the read returns
//   MIDI_BUFFER_OVERFLOW, as PortMidi's does; the next read goes on with what comes later.
//
// Threads: every operation may be called from any thread.

#include "midi/backend/MidiBackend.h"

#include <QHash>
#include <QMutex>
#include <QVector>

#include <deque>
#include <functional>
#include <memory>

namespace dj::midi {

class FakeMidiBackend : public MidiBackend {
public:
    // One write to an output.
    struct Write {
        qint64 atMicros = 0;
        bool sysex = false;
        quint32 message = 0;   // short message, packed
        QByteArray bytes;      // the message's bytes (3 for a short message)
    };
    // Answers a write to an output of the named port (called without the backend's lock held,
    // in the writing thread).
    using Responder = std::function<void(FakeMidiBackend& backend, const QString& port, const Write& write)>;

    FakeMidiBackend();
    ~FakeMidiBackend() override;

    // ---- the system's port list
    void addPort(const QString& name, bool input = true, bool output = true, int card = -1);
    // Removes every port of that name.
    void removePort(const QString& name);
    QStringList systemPorts() const;

    // ---- input (times in microseconds of the installed clock; -1 means now)
    void sendShort(const QString& port, quint32 message, qint64 atMicros = -1);
    void sendShortBytes(const QString& port, quint8 status, quint8 data1, quint8 data2, qint64 atMicros = -1);
    // A SysEx message, delivered four bytes per event as PortMidi does.
    void sendSysEx(const QString& port, const QByteArray& bytes, qint64 atMicros = -1);
    // One event carrying up to four bytes as they stand (stray bytes, split messages).
    void sendRaw(const QString& port, const QByteArray& bytes, qint64 atMicros = -1);

    // Every Identity Request written to the port's output is answered with `reply` on its input
    // after delayMicros; `times` limits how many requests are answered (-1 all).
    void setIdentityReply(const QString& port, const QByteArray& reply, qint64 delayMicros = 0, int times = -1);
    void setResponder(const QString& port, Responder responder);

    // ---- output
    QList<Write> writes(const QString& port) const;
    void clearWrites();
    // Result of every write to the port's outputs from now on (MIDI_NO_ERROR by default).
    void setWriteResult(const QString& port, int result);

    // The next `times` reads of the port's open inputs return `result` (polls say data waits).
    void failReads(const QString& port, int result, int times = 1);

    // ---- opening
    // Result of every open of the port from now on (MIDI_NO_ERROR by default).
    void setOpenResult(const QString& port, int result);
    int openInputs(const QString& port) const;
    int openOutputs(const QString& port) const;
    // How often the backend really initialised.
    int initializations() const;

    // ---- MidiBackend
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

private:
    struct Port;
    struct Stream;
    struct Event {
        qint64 due;
        quint32 message;
        bool sysexData;
    };
    struct Device {
        std::shared_ptr<Port> port;
        bool input;
    };

    qint64 nowMicros() const;
    qint64 dueTime(qint64 atMicros) const;
    void queueEvents(const QString& port, const QVector<Event>& events);
    int openStream(int id, bool input, MidiStream** stream, int bufferSize);
    // MIDI_NO_ERROR when the stream is an open output whose writes succeed, else the result.
    int writableStream(MidiStream* stream);
    void deliverWrite(Stream* stream, const Write& write);

    mutable QMutex m_mutex;
    QList<std::shared_ptr<Port>> m_ports;       // the system's list
    QList<Device> m_devices;                     // the list of the last initialisation
    QList<Stream*> m_streams;
    QHash<QString, int> m_openResults;
    QHash<QString, int> m_writeResults;
    QHash<QString, Responder> m_responders;
    QHash<QString, QList<Write>> m_writes;
    bool m_initialized = false;
    int m_initializations = 0;
};

} // namespace dj::midi
