/*
 * Plays the MIDI system from memory, on the installed controller clock. Each port has a
 * time-ordered inbox that the send calls fill and that poll() and read() drain once events fall
 * due. Device ids index a snapshot of the ports taken by initialize(), so that call has to come
 * before any open. The port list, the snapshot and the streams share the port objects, and a flag
 * on the port tells them when it was removed. One non-recursive mutex guards this state, and
 * responders run outside it so that they can queue answers.
 */
#include "midi/backend/FakeMidiBackend.h"

#include <QCryptographicHash>
#include <QMutexLocker>

namespace dj::midi {

// Held by shared pointer in the port list, the device snapshot and the open streams, so a removed
// port stays valid memory for whoever still uses it.
struct FakeMidiBackend::Port {
    QString name;
    bool input = false;
    bool output = false;
    int card = -1;
    bool alive = true;
    // Belongs to the port, not to a stream: two inputs open on one port draw from the same queue,
    // and an event taken by one is gone for the other.
    std::deque<Event> inbox;   // ordered by due time
    std::deque<int> readFailures;
};

struct FakeMidiBackend::Stream : MidiStream {
    std::shared_ptr<Port> port;
    bool input = false;
    quint32 filters = 0;
    int bufferSize = 0;        // inputs: events held between two reads (0: no limit)
};

namespace {
const QByteArray kIdentityRequest = QByteArray::fromHex("F07E7F0601F7");

// The low byte of a packed message is its status. Later SysEx chunks start with a data byte
// instead, so sysexData has to mark them, or the SysEx filter would let through what follows the
// first chunk.
bool filtered(quint32 message, bool sysexData, quint32 filters)
{
    const quint32 status = message & 0xFF;
    if ((filters & MIDI_FILTER_SYSEX) && (sysexData || status == 0xF0))
        return true;
    if ((filters & MIDI_FILTER_CLOCK) && status == 0xF8)
        return true;
    if ((filters & MIDI_FILTER_ACTIVE) && status == 0xFE)
        return true;
    return false;
}
} // namespace

FakeMidiBackend::FakeMidiBackend() = default;

FakeMidiBackend::~FakeMidiBackend()
{
    // Streams that were not closed are still owned here.
    qDeleteAll(m_streams);
}

qint64 FakeMidiBackend::nowMicros() const
{
    // Adding a half before the cast rounds to the nearest microsecond: 1.0000007 s gives 1000001,
    // where plain truncation would give 1000000.
    return qint64(controllerClock().seconds() * 1e6 + 0.5);
}

qint64 FakeMidiBackend::dueTime(qint64 atMicros) const
{
    return atMicros < 0 ? nowMicros() : atMicros;
}

void FakeMidiBackend::addPort(const QString& name, bool input, bool output, int card)
{
    auto port = std::make_shared<Port>();
    port->name = name;
    port->input = input;
    port->output = output;
    port->card = card;
    QMutexLocker lock(&m_mutex);
    m_ports.append(port);
}

void FakeMidiBackend::removePort(const QString& name)
{
    QMutexLocker lock(&m_mutex);
    // Walks backwards so that removeAt() shifts only entries already visited.
    for (qsizetype i = m_ports.size() - 1; i >= 0; --i) {
        if (m_ports.at(i)->name == name) {
            // The snapshot and the open streams keep sharing the port after it leaves the list,
            // and learn of the removal only through this flag.
            m_ports.at(i)->alive = false;
            m_ports.removeAt(i);
        }
    }
}

QStringList FakeMidiBackend::systemPorts() const
{
    QMutexLocker lock(&m_mutex);
    QStringList names;
    for (const auto& p : m_ports)
        names << p->name;
    return names;
}

// Events for an unknown name, or for a port without input, are dropped silently.
void FakeMidiBackend::queueEvents(const QString& port, const QVector<Event>& events)
{
    QMutexLocker lock(&m_mutex);
    for (const auto& p : std::as_const(m_ports)) {
        if (p->name != port || !p->input)
            continue;
        for (const Event& e : events) {
            // Searches from the back for the first event not due later, so events of equal time
            // keep their queueing order and SysEx chunks stay in sequence. With 10, 20, 20
            // waiting, a new 20 goes last and a 15 goes right after the 10.
            auto it = p->inbox.end();
            while (it != p->inbox.begin() && (it - 1)->due > e.due)
                --it;
            p->inbox.insert(it, e);
        }
    }
}

void FakeMidiBackend::sendShort(const QString& port, quint32 message, qint64 atMicros)
{
    queueEvents(port, {Event{dueTime(atMicros), message & 0xFFFFFF, false}});
}

void FakeMidiBackend::sendShortBytes(const QString& port, quint8 status, quint8 data1, quint8 data2, qint64 atMicros)
{
    // The status goes lowest: 0x90, 0x3C, 0x7F pack to 0x7F3C90.
    sendShort(port, quint32(status) | (quint32(data1) << 8) | (quint32(data2) << 16), atMicros);
}

void FakeMidiBackend::sendSysEx(const QString& port, const QByteArray& bytes, qint64 atMicros)
{
    // Taken once for the whole message, so a clock that moves on cannot spread its chunks over
    // several times.
    const qint64 due = dueTime(atMicros);
    QVector<Event> events;
    for (qsizetype i = 0; i < bytes.size(); i += 4) {
        quint32 message = 0;
        // First byte lowest, with the unused bytes of the last chunk left zero: F0 01 02 03 04 F7
        // becomes 0x030201F0 and 0x0000F704.
        for (int k = 0; k < 4 && i + k < bytes.size(); ++k)
            message |= quint32(quint8(bytes.at(i + k))) << (8 * k);
        events.append(Event{due, message, true});
    }
    queueEvents(port, events);
}

void FakeMidiBackend::sendRaw(const QString& port, const QByteArray& bytes, qint64 atMicros)
{
    // Bytes after the fourth are ignored, and an empty array still queues one event, with message
    // 0.
    quint32 message = 0;
    for (int k = 0; k < 4 && k < bytes.size(); ++k)
        message |= quint32(quint8(bytes.at(k))) << (8 * k);
    queueEvents(port, {Event{dueTime(atMicros), message, false}});
}

// Works by installing a responder, so it replaces the one the port had, and a later setResponder()
// ends the replies.
void FakeMidiBackend::setIdentityReply(const QString& port, const QByteArray& reply, qint64 delayMicros, int times)
{
    // Shared because the responder is copied for each write and the copies must count down
    // together. With times 2 it goes 2, 1, 0 and the answers stop; a negative count is never
    // lowered.
    auto remaining = std::make_shared<int>(times);
    setResponder(port, [reply, delayMicros, remaining](FakeMidiBackend& backend, const QString& name, const Write& w) {
        if (!w.sysex || w.bytes != kIdentityRequest || *remaining == 0)
            return;
        if (*remaining > 0)
            --*remaining;
        backend.sendSysEx(name, reply, backend.nowMicros() + delayMicros);
    });
}

void FakeMidiBackend::setResponder(const QString& port, Responder responder)
{
    QMutexLocker lock(&m_mutex);
    m_responders.insert(port, std::move(responder));
}

QList<FakeMidiBackend::Write> FakeMidiBackend::writes(const QString& port) const
{
    QMutexLocker lock(&m_mutex);
    return m_writes.value(port);
}

void FakeMidiBackend::clearWrites()
{
    QMutexLocker lock(&m_mutex);
    m_writes.clear();
}

void FakeMidiBackend::setWriteResult(const QString& port, int result)
{
    QMutexLocker lock(&m_mutex);
    // Kept by name, so it still holds after the port is removed and added again.
    m_writeResults.insert(port, result);
}

// Unlike the open and write results, these failures sit on the port itself: it must be in the list
// now, and a port added again under the same name starts without them.
void FakeMidiBackend::failReads(const QString& port, int result, int times)
{
    QMutexLocker lock(&m_mutex);
    for (const auto& p : std::as_const(m_ports))
        if (p->name == port)
            for (int i = 0; i < times; ++i)
                p->readFailures.push_back(result);
}

void FakeMidiBackend::setOpenResult(const QString& port, int result)
{
    QMutexLocker lock(&m_mutex);
    m_openResults.insert(port, result);
}

int FakeMidiBackend::openInputs(const QString& port) const
{
    QMutexLocker lock(&m_mutex);
    int n = 0;
    // Streams of a removed port stay in m_streams until they are closed, so the alive test keeps
    // them out of the count.
    for (const Stream* s : m_streams)
        n += s->input && s->port->name == port && s->port->alive ? 1 : 0;
    return n;
}

int FakeMidiBackend::openOutputs(const QString& port) const
{
    QMutexLocker lock(&m_mutex);
    int n = 0;
    for (const Stream* s : m_streams)
        n += !s->input && s->port->name == port && s->port->alive ? 1 : 0;
    return n;
}

int FakeMidiBackend::initializations() const
{
    QMutexLocker lock(&m_mutex);
    return m_initializations;
}

bool FakeMidiBackend::initialize()
{
    QMutexLocker lock(&m_mutex);
    // A second call leaves the snapshot as it is; a changed port list is taken up only after
    // terminate().
    if (m_initialized)
        return false;
    m_initialized = true;
    ++m_initializations;
    m_devices.clear();
    for (const auto& p : std::as_const(m_ports)) {
        // Ids follow this order: if the first port has both directions, its output is 0 and its
        // input 1.
        if (p->output)
            m_devices.append(Device{p, false});
        if (p->input)
            m_devices.append(Device{p, true});
    }
    return true;
}

void FakeMidiBackend::terminate()
{
    QMutexLocker lock(&m_mutex);
    // Destroys whatever is still open, so callers must drop their stream pointers at this point.
    qDeleteAll(m_streams);
    m_streams.clear();
    m_devices.clear();
    m_initialized = false;
}

int FakeMidiBackend::countDevices()
{
    QMutexLocker lock(&m_mutex);
    return int(m_devices.size());
}

MidiPortInfo FakeMidiBackend::deviceInfo(int id)
{
    QMutexLocker lock(&m_mutex);
    MidiPortInfo info;
    if (id < 0 || id >= m_devices.size())
        return info;
    const Device& d = m_devices.at(id);
    info.interf = QStringLiteral("ALSA");
    info.name = d.port->name;
    info.input = d.input;
    info.output = !d.input;
    info.card = d.port->card;
    return info;
}

int FakeMidiBackend::openStream(int id, bool input, MidiStream** stream, int bufferSize)
{
    QMutexLocker lock(&m_mutex);
    if (!stream || id < 0 || id >= m_devices.size() || m_devices.at(id).input != input)
        return MIDI_INVALID_DEVICE_ID;
    const auto& port = m_devices.at(id).port;
    // The snapshot can still list a port that was removed after initialize(), so a valid id is not
    // enough.
    if (!port->alive)
        return MIDI_HOST_ERROR;
    if (const int r = m_openResults.value(port->name, MIDI_NO_ERROR); r != MIDI_NO_ERROR)
        return r;
    if (input) {
        // What arrived before the port was opened is lost.
        const qint64 now = nowMicros();
        // Strictly earlier only: an event due at this very microsecond is kept and can be read.
        while (!port->inbox.empty() && port->inbox.front().due < now)
            port->inbox.pop_front();
    }
    auto* s = new Stream;
    s->port = port;
    s->input = input;
    s->bufferSize = input ? std::max(bufferSize, 0) : 0;
    m_streams.append(s);
    *stream = s;
    return MIDI_NO_ERROR;
}

int FakeMidiBackend::openInput(int id, int bufferSize, MidiStream** stream)
{
    return openStream(id, true, stream, bufferSize);
}

int FakeMidiBackend::openOutput(int id, int, int, MidiStream** stream)
{
    return openStream(id, false, stream, 0);
}

int FakeMidiBackend::setFilter(MidiStream* stream, quint32 filters)
{
    QMutexLocker lock(&m_mutex);
    auto* s = static_cast<Stream*>(stream);
    // The list is searched by address, so a pointer that is not in it is refused without being
    // followed.
    if (!s || !m_streams.contains(s))
        return MIDI_BAD_PTR;
    s->filters = filters;
    return MIDI_NO_ERROR;
}

int FakeMidiBackend::poll(MidiStream* stream)
{
    QMutexLocker lock(&m_mutex);
    auto* s = static_cast<Stream*>(stream);
    if (!s || !m_streams.contains(s) || !s->input)
        return MIDI_BAD_PTR;
    if (!s->port->alive)
        return MIDI_HOST_ERROR;
    const qint64 now = nowMicros();
    auto& inbox = s->port->inbox;
    // Filtered events at the front are discarded first; otherwise poll would announce data that
    // read() then skips.
    while (!inbox.empty() && inbox.front().due <= now && filtered(inbox.front().message, inbox.front().sysexData, s->filters))
        inbox.pop_front();
    // Announced as data so that a caller that reads only after such a poll reaches the scripted
    // failure.
    if (!s->port->readFailures.empty())
        return MIDI_GOT_DATA;
    return !inbox.empty() && inbox.front().due <= now ? MIDI_GOT_DATA : MIDI_NO_ERROR;
}

int FakeMidiBackend::read(MidiStream* stream, MidiEvent* buffer, int length)
{
    QMutexLocker lock(&m_mutex);
    auto* s = static_cast<Stream*>(stream);
    if (!s || !m_streams.contains(s) || !s->input || !buffer)
        return MIDI_BAD_PTR;
    if (!s->port->alive)
        return MIDI_HOST_ERROR;
    // Scripted failures come before any data, one per read, and leave the inbox untouched.
    if (!s->port->readFailures.empty()) {
        const int r = s->port->readFailures.front();
        s->port->readFailures.pop_front();
        return r;
    }
    const qint64 now = nowMicros();
    auto& inbox = s->port->inbox;
    if (s->bufferSize > 0) {
        // More than the input holds piled up since the last read: PortMidi drops what did not
        // fit and, reading up to the loss, throws away what it read with it.
        qsizetype due = 0;
        // Only events that pass the filters count towards the limit. With a bufferSize of 2, two
        // due events are read normally; three make the read fail and lose all three, while events
        // due later stay queued.
        for (const Event& e : inbox) {
            if (e.due > now)
                break;
            due += filtered(e.message, e.sysexData, s->filters) ? 0 : 1;
        }
        if (due > s->bufferSize) {
            while (!inbox.empty() && inbox.front().due <= now)
                inbox.pop_front();
            return MIDI_BUFFER_OVERFLOW;
        }
    }
    int n = 0;
    while (n < length && !inbox.empty() && inbox.front().due <= now) {
        const Event e = inbox.front();
        inbox.pop_front();
        if (filtered(e.message, e.sysexData, s->filters))
            continue;
        buffer[n].message = e.message;
        // Due times are in microseconds and timestamps in milliseconds, rounded down: 1234567
        // becomes 1234.
        buffer[n].timestamp = qint32(e.due / 1000);
        ++n;
    }
    return n;
}

void FakeMidiBackend::deliverWrite(Stream* stream, const Write& write)
{
    Responder responder;
    QString name;
    {
        // The responder is copied out and the lock released before the call, since queueing an
        // answer takes the same mutex. The write is recorded first, so a responder that looks at
        // writes() finds it.
        QMutexLocker lock(&m_mutex);
        name = stream->port->name;
        m_writes[name].append(write);
        responder = m_responders.value(name);
    }
    if (responder)
        responder(*this, name, write);
}

int FakeMidiBackend::writableStream(MidiStream* stream)
{
    QMutexLocker lock(&m_mutex);
    auto* s = static_cast<Stream*>(stream);
    if (!s || !m_streams.contains(s) || s->input)
        return MIDI_BAD_PTR;
    if (!s->port->alive)
        return MIDI_HOST_ERROR;
    return m_writeResults.value(s->port->name, MIDI_NO_ERROR);
}

int FakeMidiBackend::writeShort(MidiStream* stream, qint32, quint32 message)
{
    // A refused write ends here, so it is neither recorded nor answered.
    if (const int r = writableStream(stream); r != MIDI_NO_ERROR)
        return r;
    auto* s = static_cast<Stream*>(stream);
    Write w;
    w.atMicros = nowMicros();
    w.message = message & 0xFFFFFF;
    // Three bytes whatever the status needs: 0x7F3C90 gives 90 3C 7F.
    w.bytes = QByteArray(1, char(message & 0xFF)) + char((message >> 8) & 0xFF) + char((message >> 16) & 0xFF);
    deliverWrite(s, w);
    return MIDI_NO_ERROR;
}

int FakeMidiBackend::writeSysEx(MidiStream* stream, qint32, const QByteArray& message)
{
    if (const int r = writableStream(stream); r != MIDI_NO_ERROR)
        return r;
    auto* s = static_cast<Stream*>(stream);
    Write w;
    w.atMicros = nowMicros();
    w.sysex = true;
    w.bytes = message;
    deliverWrite(s, w);
    return MIDI_NO_ERROR;
}

int FakeMidiBackend::close(MidiStream* stream)
{
    QMutexLocker lock(&m_mutex);
    auto* s = static_cast<Stream*>(stream);
    // Taken off the list before the delete, so the destructor and terminate() do not free it
    // again.
    if (!s || !m_streams.removeOne(s))
        return MIDI_BAD_PTR;
    delete s;
    return MIDI_NO_ERROR;
}

QString FakeMidiBackend::hostErrorText()
{
    return QStringLiteral("the port went away");
}

QByteArray FakeMidiBackend::endpointNamesDigest()
{
    QMutexLocker lock(&m_mutex);
    QCryptographicHash md5(QCryptographicHash::Md5);
    // Hashes the live list rather than the snapshot, so a change shows before the next
    // initialize(). Inputs go first, then outputs: with A two-way and B input only, the order is
    // A, B, A.
    for (const auto& p : std::as_const(m_ports))
        if (p->input)
            md5.addData(p->name.toUtf8());
    for (const auto& p : std::as_const(m_ports))
        if (p->output)
            md5.addData(p->name.toUtf8());
    return md5.result();
}

} // namespace dj::midi
