/*
 * Runs MIDI input and output through PortMidi and reads the ports a second time straight from the
 * ALSA sequencer, for the sound cards and the fingerprint. initialize() fills m_devices, whose
 * index is the device id the open calls take; an opened stream is wrapped in a handle and entered
 * in m_streams. Later calls on a stream look it up there first, and close() or terminate() takes
 * it off. One mutex covers these lists and the calls into PortMidi. The sequencer handle stands
 * apart from this cycle: it is opened on first need and outlasts terminate().
 */
#include "midi/backend/PortMidiBackend.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFileInfo>
#include <QMutexLocker>

#include <alsa/asoundlib.h>
#include <portmidi.h>
#include <porttime.h>

#include <cstddef>

namespace dj::midi {

namespace {

struct PortMidiStreamHandle : MidiStream {
    PortMidiStream* pm = nullptr;
};

PortMidiStream* pmStream(MidiStream* s)
{
    return s ? static_cast<PortMidiStreamHandle*>(s)->pm : nullptr;
}

bool sequencerDevicePresent()
{
    return QFileInfo::exists(QStringLiteral("/dev/snd/seq"));
}

enum : quint32 {
    SAID_NO_SEQUENCER = 1,
    SAID_NO_PORTS = 2,
};

} // namespace

PortMidiBackend::PortMidiBackend() = default;

// midiInputFailure() takes a code it does not know for lost data and would have the port read on,
// so a code outside the listed range becomes a host error here. Thus 1 and -9996 pass unchanged,
// while -5 becomes -10000 and means the device is lost.
int PortMidiBackend::inputResult(int result)
{
    if (result >= 0 || (result >= MIDI_HOST_ERROR && result <= MIDI_BUFFER_MAX_SIZE))
        return result;
    return MIDI_HOST_ERROR;
}

PortMidiBackend::~PortMidiBackend()
{
    QMutexLocker lock(&m_mutex);
    if (m_sequencer)
        snd_seq_close(static_cast<snd_seq_t*>(m_sequencer));
}

// Logs whenever it is called; the callers keep the "once" by testing and setting a bit of m_said
// first.
void PortMidiBackend::sayOnce(const char* text)
{
    qInfo().noquote() << "kelvra: MIDI:" << text;
}

// The caller must hold m_mutex, since the shared sequencer handle is opened, used and closed here.
// False covers a missing device file as well as a failed open; `ports` is then empty.
bool PortMidiBackend::sequencerPorts(QList<SequencerPort>& ports)
{
    ports.clear();
    if (!sequencerDevicePresent()) {
        // A handle from before the device file vanished is dropped, so that a sequencer that comes
        // back is opened anew.
        if (m_sequencer) {
            snd_seq_close(static_cast<snd_seq_t*>(m_sequencer));
            m_sequencer = nullptr;
        }
        return false;
    }
    if (!m_sequencer) {
        snd_seq_t* seq = nullptr;
        if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0)
            return false;
        snd_seq_set_client_name(seq, "kelvra device list");
        m_sequencer = seq;
    }
    auto* seq = static_cast<snd_seq_t*>(m_sequencer);
    snd_seq_client_info_t* cinfo = nullptr;
    snd_seq_port_info_t* pinfo = nullptr;
    snd_seq_client_info_alloca(&cinfo);
    snd_seq_port_info_alloca(&pinfo);
    // -1 stands before the first client, so the first query yields the first one; the port number
    // goes back to -1 for each client for the same reason.
    snd_seq_client_info_set_client(cinfo, -1);
    while (snd_seq_query_next_client(seq, cinfo) == 0) {
        const int client = snd_seq_client_info_get_client(cinfo);
        const int card = snd_seq_client_info_get_card(cinfo);
        snd_seq_port_info_set_client(pinfo, client);
        snd_seq_port_info_set_port(pinfo, -1);
        while (snd_seq_query_next_port(seq, pinfo) == 0) {
            if (snd_seq_port_info_get_client(pinfo) == SND_SEQ_CLIENT_SYSTEM)
                continue;
            const unsigned caps = snd_seq_port_info_get_capability(pinfo);
            if (!(caps & (SND_SEQ_PORT_CAP_SUBS_READ | SND_SEQ_PORT_CAP_SUBS_WRITE)))
                continue;
            // The capabilities are seen from the subscriber: a port others may read from is a
            // source, one they may write to is a destination, and a port can be both.
            ports.append(SequencerPort{QString::fromUtf8(snd_seq_port_info_get_name(pinfo)),
                                       (caps & SND_SEQ_PORT_CAP_SUBS_READ) != 0,
                                       (caps & SND_SEQ_PORT_CAP_SUBS_WRITE) != 0, card});
        }
    }
    return true;
}

bool PortMidiBackend::initialize()
{
    QMutexLocker lock(&m_mutex);
    if (m_initialized)
        return false;
    // Set before the sequencer is looked for, so a machine without one counts as initialised too:
    // the list stays empty, opening is refused, and further calls return false until terminate()
    // has run.
    m_initialized = true;
    m_devices.clear();
    QList<SequencerPort> seqPorts;
    if (!sequencerPorts(seqPorts)) {
        if (!(m_said & SAID_NO_SEQUENCER)) {
            m_said |= SAID_NO_SEQUENCER;
            sayOnce("no ALSA sequencer on this machine; no MIDI controller can be used");
        }
        return true;
    }
    // The streams are opened without a time function of their own, so PortMidi takes its time from
    // PortTime, started here with a resolution of 1 ms.
    if (!Pt_Started())
        Pt_Start(1, nullptr, nullptr);
    Pm_Initialize();
    m_portMidiUp = true;
    const int count = Pm_CountDevices();
    for (int i = 0; i < count; ++i) {
        const PmDeviceInfo* info = Pm_GetDeviceInfo(i);
        MidiPortInfo port;
        if (info) {
            port.interf = QString::fromUtf8(info->interf);
            port.name = QString::fromUtf8(info->name);
            port.input = info->input != 0;
            port.output = info->output != 0;
            // The port name is the link between the two lists; without a match the card stays -1.
            for (const SequencerPort& s : std::as_const(seqPorts))
                if (s.name == port.name) {
                    port.card = s.card;
                    break;
                }
        }
        // A port without a PortMidi record is appended as a default one, because the position in
        // m_devices must stay equal to PortMidi's id.
        m_devices.append(port);
    }
    if (count == 0 && !(m_said & SAID_NO_PORTS)) {
        m_said |= SAID_NO_PORTS;
        sayOnce("no MIDI port found");
    }
    return true;
}

void PortMidiBackend::terminate()
{
    QMutexLocker lock(&m_mutex);
    // Streams are closed while PortMidi is still up. The sequencer handle and m_said are kept, so
    // the fingerprint can still be read and the log lines do not come again after the next
    // initialize().
    for (MidiStream* s : std::as_const(m_streams)) {
        Pm_Close(pmStream(s));
        delete s;
    }
    m_streams.clear();
    m_devices.clear();
    if (m_portMidiUp)
        Pm_Terminate();
    m_portMidiUp = false;
    m_initialized = false;
}

int PortMidiBackend::countDevices()
{
    QMutexLocker lock(&m_mutex);
    return int(m_devices.size());
}

MidiPortInfo PortMidiBackend::deviceInfo(int id)
{
    QMutexLocker lock(&m_mutex);
    return id >= 0 && id < m_devices.size() ? m_devices.at(id) : MidiPortInfo();
}

int PortMidiBackend::open(int id, MidiStream** stream, const std::function<int(PortMidiStream**)>& opener)
{
    QMutexLocker lock(&m_mutex);
    if (!stream || !m_portMidiUp || id < 0 || id >= m_devices.size())
        return MIDI_INVALID_DEVICE_ID;
    PortMidiStream* pm = nullptr;
    // On failure `*stream` is left as it was and nothing is entered in m_streams.
    if (const int e = opener(&pm); e != pmNoError)
        return e;
    auto* h = new PortMidiStreamHandle;
    h->pm = pm;
    m_streams.append(h);
    *stream = h;
    return MIDI_NO_ERROR;
}

int PortMidiBackend::openInput(int id, int bufferSize, MidiStream** stream)
{
    return open(id, stream, [&](PortMidiStream** pm) {
        return int(Pm_OpenInput(pm, id, nullptr, bufferSize, nullptr, nullptr));
    });
}

int PortMidiBackend::openOutput(int id, int bufferSize, int latency, MidiStream** stream)
{
    return open(id, stream, [&](PortMidiStream** pm) {
        return int(Pm_OpenOutput(pm, id, nullptr, bufferSize, nullptr, nullptr, latency));
    });
}

int PortMidiBackend::setFilter(MidiStream* stream, quint32 filters)
{
    QMutexLocker lock(&m_mutex);
    // The pointer is only compared, not followed, so null or a stream already closed gives
    // MIDI_BAD_PTR. The other stream calls rely on the same test.
    if (!m_streams.contains(stream))
        return MIDI_BAD_PTR;
    return int(Pm_SetFilter(pmStream(stream), qint32(filters)));
}

int PortMidiBackend::poll(MidiStream* stream)
{
    QMutexLocker lock(&m_mutex);
    if (!m_streams.contains(stream))
        return MIDI_BAD_PTR;
    return inputResult(int(Pm_Poll(pmStream(stream))));
}

int PortMidiBackend::read(MidiStream* stream, MidiEvent* buffer, int length)
{
    QMutexLocker lock(&m_mutex);
    if (!m_streams.contains(stream) || !buffer || length <= 0)
        return MIDI_BAD_PTR;
    // The engine's event record is PortMidi's, field for field.
    static_assert(sizeof(MidiEvent) == sizeof(PmEvent) && offsetof(MidiEvent, message) == offsetof(PmEvent, message)
                      && offsetof(MidiEvent, timestamp) == offsetof(PmEvent, timestamp),
                  "MidiEvent must have PmEvent's layout");
    return inputResult(Pm_Read(pmStream(stream), reinterpret_cast<PmEvent*>(buffer), length));
}

int PortMidiBackend::writeShort(MidiStream* stream, qint32 when, quint32 message)
{
    QMutexLocker lock(&m_mutex);
    if (!m_streams.contains(stream))
        return MIDI_BAD_PTR;
    return int(Pm_WriteShort(pmStream(stream), when, qint32(message)));
}

int PortMidiBackend::writeSysEx(MidiStream* stream, qint32 when, const QByteArray& message)
{
    QMutexLocker lock(&m_mutex);
    if (!m_streams.contains(stream))
        return MIDI_BAD_PTR;
    // Pm_WriteSysEx is given no length and finds the end by the F7, so a message without one would
    // be read past its last byte.
    if (message.isEmpty() || quint8(message.front()) != 0xF0 || quint8(message.back()) != 0xF7)
        return MIDI_BAD_DATA;
    // PortMidi wants a writable pointer; data() detaches the copy and leaves the caller's bytes
    // alone.
    QByteArray copy = message;
    return int(Pm_WriteSysEx(pmStream(stream), when, reinterpret_cast<unsigned char*>(copy.data())));
}

int PortMidiBackend::close(MidiStream* stream)
{
    QMutexLocker lock(&m_mutex);
    // Taken off the list first, so a second close of the same pointer is refused. The handle is
    // deleted even when Pm_Close reports an error.
    if (!m_streams.removeOne(stream))
        return MIDI_BAD_PTR;
    const int r = int(Pm_Close(pmStream(stream)));
    delete stream;
    return r;
}

QString PortMidiBackend::hostErrorText()
{
    QMutexLocker lock(&m_mutex);
    char text[PM_HOST_ERROR_MSG_LEN] = {};
    Pm_GetHostErrorText(text, PM_HOST_ERROR_MSG_LEN);
    return QString::fromUtf8(text);
}

QByteArray PortMidiBackend::endpointNamesDigest()
{
    QMutexLocker lock(&m_mutex);
    QList<SequencerPort> ports;
    sequencerPorts(ports);
    // Two passes over one list, so a port that is both is hashed twice: a source A followed by a
    // two-way port B gives the bytes of A, B, B.
    QCryptographicHash md5(QCryptographicHash::Md5);
    for (const SequencerPort& p : std::as_const(ports))
        if (p.source)
            md5.addData(p.name.toUtf8());
    for (const SequencerPort& p : std::as_const(ports))
        if (p.destination)
            md5.addData(p.name.toUtf8());
    return md5.result();
}

} // namespace dj::midi
