/*
 * Reaches a DJ-hardware driver service through a function table, keeps a list of the hardware
 * instances it opened and turns property reads into plain numbers and text. The session callback
 * adds and removes list entries as devices come and go, the instance callback passes on control
 * changes, and both report through midi_channel_changed. The property getters go through readProp,
 * which sends one packet to an instance handle; refusals become fallbacks such as -1, 0 or N/A.
 * The session has to be opened before the instances, because their calls carry m_session.
 */
#include "midi/MacQVXControl.h"

#include <QDebug>

#include <cstring>
#include <vector>

namespace dj::audio {

namespace {

// The control id that carries the MIDI channel, per hardware (row = low byte of the hardware
// id minus 2); -1 where the hardware has none.
constexpr std::array<int, 19> kChannelControl = {97, 97, 97, -1, 97, 97, -1, -1, 97, 97,
                                                 -1, 97, -1, -1, 97, 97, -1, -1, 97};
// The product-code prefix of the serial text.
constexpr const char* kSerialPrefix = "4012300";

constexpr uint32_t kStatusNoTable = 0xFFFFFFFFu;
constexpr uint32_t kWriteConstant = 500;

} // namespace

// Copies four bytes in the machine's byte order; memcpy allows unaligned offsets. With 64 bytes
// the last offset that fits is 60. An offset out of range gives 0, which cannot be told from a
// stored 0.
uint32_t _PORT_PACKET_FORMAT::word(int offset) const
{
    uint32_t v = 0;
    if (offset >= 0 && offset + 4 <= int(bytes.size()))
        std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

uint64_t _PORT_PACKET_FORMAT::word64(int offset) const
{
    uint64_t v = 0;
    if (offset >= 0 && offset + 8 <= int(bytes.size()))
        std::memcpy(&v, bytes.data() + offset, 8);
    return v;
}

// A value that would not fit is dropped as a whole and nothing is reported.
void _PORT_PACKET_FORMAT::setWord(int offset, uint32_t value)
{
    if (offset >= 0 && offset + 4 <= int(bytes.size()))
        std::memcpy(bytes.data() + offset, &value, 4);
}

void _PORT_PACKET_FORMAT::setWord64(int offset, uint64_t value)
{
    if (offset >= 0 && offset + 8 <= int(bytes.size()))
        std::memcpy(bytes.data() + offset, &value, 8);
}

MacQVXControl::MacQVXControl(QObject* parent) : QObject(parent)
{
}

MacQVXControl::~MacQVXControl() = default;

bool MacQVXControl::init()
{
    m_table = QVXDriverTable();
    return false;
}

void MacQVXControl::setDriverTable(QVXDriverTable table)
{
    m_table = std::move(table);
}

void MacQVXControl::setEndpointPropertyReader(EndpointPropertyReader reader)
{
    m_endpointReader = std::move(reader);
}

bool MacQVXControl::OpenSession()
{
    if (!m_table.openSession)
        return false;
    return m_table.openSession(&m_session, &MacQVXControl::MySessionCallback, this, 0) == 0;
}

uint32_t MacQVXControl::CloseSession()
{
    return m_table.closeSession ? m_table.closeSession(m_session) : kStatusNoTable;
}

// Works in two passes: the first collects the records the service lists, the second opens them. No
// listed hardware counts as success. One failed open makes the result false but does not stop the
// others.
bool MacQVXControl::OpenAllInstances()
{
    if (!m_table.instanceCount || !m_table.instanceProps || !m_table.openInstance)
        return false;
    uint32_t count = 0;
    if (m_table.instanceCount(m_session, &count) != 0)
        return false;
    // At most eight records are taken: a count of 10 still ends at index 7. A failed read ends the
    // collection and keeps what came before it.
    for (uint32_t index = 0; index < count && index < 8; ++index) {
        Device_info info;
        info.props.size = 44;
        if (m_table.instanceProps(m_session, index, &info.props) != 0)
            break;
        m_instances.append(info);
    }
    if (m_instances.isEmpty())
        return true;
    bool all = true;
    for (Device_info& info : m_instances) {
        // Reset before each open, so a call that fails without writing a handle leaves kNoHandle
        // in the entry and not the previous device's handle.
        m_instance = kNoHandle;
        if (m_table.openInstance(m_session, &m_instance, info.props.hardwareId, &MacQVXControl::MyHWInstanceCallback,
                                 this, 0)
            != 0)
            all = false;
        info.instance = m_instance;
    }
    return all;
}

// The entry joins m_instances only after a successful open, whereas OpenAllInstances also keeps
// entries that failed to open. m_instance then names this device, and getters that pass no handle
// read from it.
bool MacQVXControl::OpenNewInstance(_BASIC_HARDWARE_INSTANCE_PROPS props)
{
    m_instance = kNoHandle;
    if (!m_table.openInstance
        || m_table.openInstance(m_session, &m_instance, props.hardwareId, &MacQVXControl::MyHWInstanceCallback, this, 0)
            != 0) {
        qDebug() << "Error: Device could not be added to list";
        return false;
    }
    m_instances.append(Device_info{props, m_instance});
    qDebug() << "Device added to list";
    return true;
}

bool MacQVXControl::CloseOldInstance(unsigned long location)
{
    for (qsizetype i = 0; i < m_instances.size(); ++i) {
        if (m_instances.at(i).props.locationId != location)
            continue;
        // The handle is copied first, since removeAt destroys the entry. The entry goes even if
        // the service then refuses the close, so the lookups no longer find a departed device.
        const uint32_t handle = m_instances.at(i).instance;
        m_instances.removeAt(i);
        if (!m_table.closeInstance || m_table.closeInstance(m_session, handle) != 0)
            return false;
        qDebug() << "Device Unplugged";
        return true;
    }
    return false;
}

// Static because the service takes a plain function pointer; the object comes back as the context.
// Both kinds carry the location at offset 16, and an arrival adds the hardware id at 8 and one
// more word at 20. Other kinds are ignored.
void MacQVXControl::MySessionCallback(_PORT_PACKET_FORMAT* packet, void* context)
{
    auto* self = static_cast<MacQVXControl*>(context);
    if (!self || !packet)
        return;
    const uint32_t location = packet->word(16);
    if (packet->kind() == _PORT_PACKET_FORMAT::DEVICE_DEPARTURE) {
        self->CloseOldInstance(location);
    } else if (packet->kind() == _PORT_PACKET_FORMAT::DEVICE_ARRIVAL) {
        _BASIC_HARDWARE_INSTANCE_PROPS props;
        props.hardwareId = packet->word64(8);
        props.locationId = location;
        props.arrivalWord = packet->word(20);
        self->OpenNewInstance(props);
    } else {
        return;
    }
    // Sent after the list is updated, because channelOfLocation looks up a new device's handle
    // there. It goes out whether or not the open or close succeeded.
    emit self->midi_channel_changed(int(location), self->channelOfLocation(int(location)));
}

// Reports a control change only when the changed control is the one that carries the MIDI channel
// on this hardware. Word 32 is the control id, word 36 the new channel and word 20 the location.
void MacQVXControl::MyHWInstanceCallback(_PORT_PACKET_FORMAT* packet, void* context)
{
    auto* self = static_cast<MacQVXControl*>(context);
    if (!self || !packet || packet->kind() != _PORT_PACKET_FORMAT::CONTROL_CHANGE)
        return;
    const int lowByte = packet->bytes[8];
    // Low bytes 2 to 20 map to rows 0 to 18, so the range test has to come before the index. A
    // byte of 5 takes row 3, which holds -1.
    const int entry = (lowByte >= 2 && lowByte <= 20) ? kChannelControl[size_t(lowByte - 2)] : -1;
    if (int(packet->word(32)) == entry)
        emit self->midi_channel_changed(int(packet->word(20)), int(packet->word(36)));
}

namespace {
QVXPropertyPacket packetFor(uint32_t id, uint32_t cls, uint32_t seq)
{
    QVXPropertyPacket p;
    p.words[QVXPropertyPacket::CONTROL_ID] = id;
    p.words[QVXPropertyPacket::CONTROL_CLASS] = cls;
    p.words[QVXPropertyPacket::SEQUENCE] = seq;
    return p;
}

// Returns the status word left in the packet, not the result of the call. out is written only on
// success and otherwise keeps the caller's value; requireCall makes the call's own result part of
// that condition.
uint32_t readPacket(const QVXDriverTable& table, uint32_t session, uint32_t instance, uint32_t id, uint32_t cls,
                    uint32_t seq, unsigned long* out, bool requireCall)
{
    if (!table.readProperties)
        return kStatusNoTable;
    QVXPropertyPacket p = packetFor(id, cls, seq);
    const uint32_t call = table.readProperties(session, instance, &p, 1);
    const uint32_t status = p.words[QVXPropertyPacket::STATUS];
    if ((!requireCall || call == 0) && status == 0 && out)
        *out = p.words[QVXPropertyPacket::VALUE];
    return status;
}

// Unlike readPacket, this returns the result of the call and does not look at the status word. The
// value is cut to 32 bits where unsigned long is wider.
uint32_t writePacket(const QVXDriverTable& table, uint32_t session, uint32_t instance, uint32_t id, uint32_t cls,
                     uint32_t seq, unsigned long value)
{
    if (!table.writeProperties)
        return kStatusNoTable;
    QVXPropertyPacket p = packetFor(id, cls, seq);
    p.words[QVXPropertyPacket::VALUE] = uint32_t(value);
    return table.writeProperties(session, instance, &p, 1, kWriteConstant);
}
} // namespace

// Here the type fills the class word and id the control word. The sequenced variants put their
// argument into the control word and use a fixed class, 4 or 7.
uint32_t MacQVXControl::ReadBasicProp(CONTROL_TYPE type, unsigned long id, unsigned long* out, uint32_t session,
                                      uint32_t instance)
{
    return readPacket(m_table, session, instance, uint32_t(id), uint32_t(type), 0, out, true);
}

uint32_t MacQVXControl::SetBasicProp(CONTROL_TYPE type, unsigned long id, unsigned long value, uint32_t session,
                                     uint32_t instance)
{
    return writePacket(m_table, session, instance, uint32_t(id), uint32_t(type), 0, value);
}

uint32_t MacQVXControl::ReadSequencedProp(CONTROL_TYPE control, unsigned long* out, unsigned long seq, uint32_t session,
                                          uint32_t instance)
{
    return readPacket(m_table, session, instance, uint32_t(control), 4, uint32_t(seq), out, false);
}

uint32_t MacQVXControl::ReadSequencedProp2(CONTROL_TYPE control, unsigned long* out, unsigned long seq, uint32_t session,
                                           uint32_t instance)
{
    return readPacket(m_table, session, instance, uint32_t(control), 7, uint32_t(seq), out, false);
}

uint32_t MacQVXControl::ReadSequencedPropNew(CONTROL_TYPE control, unsigned long* out, uint32_t session,
                                             uint32_t instance)
{
    return readPacket(m_table, session, instance, uint32_t(control), 4, 0, out, false);
}

uint32_t MacQVXControl::SetSequencedProp(CONTROL_TYPE control, unsigned long value, unsigned long seq,
                                         uint32_t session, uint32_t instance)
{
    return writePacket(m_table, session, instance, uint32_t(control), 4, uint32_t(seq), value);
}

uint32_t MacQVXControl::SetSequencedPropNew(CONTROL_TYPE control, unsigned long value, uint32_t session,
                                            uint32_t instance)
{
    return writePacket(m_table, session, instance, uint32_t(control), 4, 0, value);
}

// Without useInstance the read goes to m_instance and the instance argument is ignored. value and
// status may be null. Once the service was called, value is filled even on a refusal, so callers
// have to check the result or the status before using it.
bool MacQVXControl::readProp(uint32_t controlId, uint32_t controlClass, uint32_t sequence, unsigned long* value,
                             uint32_t* status, uint32_t instance, bool useInstance)
{
    if (!m_table.readProperties) {
        if (status)
            *status = kStatusNoTable;
        return false;
    }
    QVXPropertyPacket p = packetFor(controlId, controlClass, sequence);
    const uint32_t call = m_table.readProperties(m_session, useInstance ? instance : m_instance, &p, 1);
    if (status)
        *status = p.words[QVXPropertyPacket::STATUS];
    if (value)
        *value = p.words[QVXPropertyPacket::VALUE];
    return call == 0 && p.words[QVXPropertyPacket::STATUS] == 0;
}

// Valid channels are 0 to 15; a failed read or a value of 16 and up gives -1.
int MacQVXControl::channelOfLocation(int location)
{
    const uint32_t handle = uint32_t(GetHardwareKeyfromLocationID(location));
    unsigned long value = 0;
    if (!readProp(97, 4, 0, &value, nullptr, handle, true) || value >= 16)
        return -1;
    return int(value);
}

// The result is a USB location id, the key of the location lookups below. The second property is
// asked only when the first one has no value.
int MacQVXControl::GetDeviceInstanceFromCoreMIDIId(void* endpoint)
{
    if (!m_endpointReader)
        return -1;
    int value = 0;
    if (m_endpointReader(endpoint, "USBLocationID", &value))
        return value;
    if (m_endpointReader(endpoint, "QuorvaneLocationProperty", &value))
        return value;
    return -1;
}

// The wide return type keeps each 32-bit location id non-negative, so -1 can only mean not found.
long long MacQVXControl::GetLocationIDfromHardwareID(unsigned long long hardwareId)
{
    for (const Device_info& d : std::as_const(m_instances))
        if (d.props.hardwareId == hardwareId)
            return d.props.locationId;
    return -1;
}

// Locations travel as int through the signals, so the stored id is cast the same way: 0x80000001
// becomes negative on both sides and still matches. All bits set means not found.
unsigned long long MacQVXControl::GetHardwareIDfromLocationID(int location)
{
    for (const Device_info& d : std::as_const(m_instances))
        if (int(d.props.locationId) == location)
            return d.props.hardwareId;
    return ~0ULL;
}

long long MacQVXControl::GetHardwareKeyfromLocationID(int location)
{
    for (const Device_info& d : std::as_const(m_instances))
        if (int(d.props.locationId) == location)
            return d.instance;
    return -1;
}

// Asks the service and not m_instances, because the result is the service's own index, the one
// instanceProps takes. A record that cannot be read is skipped and the search goes on.
int MacQVXControl::GetHardwareIndex(unsigned long long hardwareId, unsigned long session)
{
    if (!m_table.instanceCount || !m_table.instanceProps)
        return -1;
    uint32_t count = 0;
    if (m_table.instanceCount(uint32_t(session), &count) != 0 || count == 0)
        return -1;
    for (uint32_t index = 0; index < count; ++index) {
        _BASIC_HARDWARE_INSTANCE_PROPS props;
        if (m_table.instanceProps(uint32_t(session), index, &props) == 0 && props.hardwareId == hardwareId)
            return int(index);
    }
    return -1;
}

// The result is a control id from kChannelControl, not a list position. A hardware id ending in
// 0x02 gives 97; one ending in 0x01 lies below the table and gives -1.
int MacQVXControl::GetHardwareIndexFromParameter(unsigned long long hardwareId)
{
    const int lowByte = int(hardwareId & 0xFF);
    return (lowByte >= 2 && lowByte <= 20) ? kChannelControl[size_t(lowByte - 2)] : -1;
}

int MacQVXControl::GetMidiOutChannel(int location)
{
    return channelOfLocation(location);
}

QString MacQVXControl::GetFirmware()
{
    const int index = GetHardwareIndex(m_currentHardwareId, m_session);
    _BASIC_HARDWARE_INSTANCE_PROPS props;
    if (index < 0 || !m_table.instanceProps || m_table.instanceProps(m_session, uint32_t(index), &props) != 0)
        return QStringLiteral("N/A");
    return QStringLiteral("v1.%1.%2.%3")
        .arg((props.firmware >> 12) & 0xF)
        .arg((props.firmware >> 8) & 0xF)
        .arg(props.firmware & 0xFF);
}

// Tries with 20 bytes first. On kBufferTooSmall the size written back is taken as the needed
// length, and one more try is made with that room.
QString MacQVXControl::GetDriver()
{
    if (!m_table.driverText)
        return QStringLiteral("N/A");
    uint32_t size = 20;
    std::vector<char> buffer(size, 0);
    uint32_t status = m_table.driverText(buffer.data(), &size);
    if (status == kBufferTooSmall) {
        buffer.assign(size_t(size) + 1, 0);
        status = m_table.driverText(buffer.data(), &size);
    }
    if (status != 0)
        return QStringLiteral("N/A");
    // Ends the text even when the service filled the whole buffer, so fromLatin1 cannot read past
    // it.
    buffer.push_back(0);
    return QString::fromLatin1(buffer.data());
}

QString MacQVXControl::GetServerVersion()
{
    uint32_t major = 0, minor = 0;
    if (!m_table.serverVersion || m_table.serverVersion(m_session, &major, &minor) != 0)
        return QStringLiteral("N/A");
    return QStringLiteral("v%1.%2").arg(major).arg(minor);
}

QString MacQVXControl::GetApiVersion()
{
    uint32_t major = 0, minor = 0;
    if (!m_table.apiVersion || m_table.apiVersion(&major, &minor) != 0)
        return QStringLiteral("N/A");
    return QStringLiteral("v%1.%2").arg(major).arg(minor);
}

QString MacQVXControl::GetSerial()
{
    unsigned long v[3] = {0, 0, 0};
    uint32_t s[3] = {1, 1, 1};
    for (int i = 0; i < 3; ++i)
        readProp(98, 7, uint32_t(i), &v[i], &s[i]);
    const unsigned long a = v[0] & 0xFFFF;
    const unsigned long b = v[1];
    const unsigned long d = v[2] & 0xF;
    // All three reads must succeed, bit 15 of b must be set and d must be a decimal digit. With a
    // = 2, b = 0x8001 and d = 3, n is 65536 + 2 = 65538, which splits into 6 and 5538, and the
    // text ends in -6.55383.
    if (s[0] == 0 && s[1] == 0 && s[2] == 0 && (b & 0x8000) && d <= 9) {
        const unsigned long long n = (unsigned long long)(b & 0x7FFF) * 65536ULL + a;
        return QStringLiteral("%1-%2.%3").arg(QLatin1String(kSerialPrefix)).arg(n / 10000).arg((n % 10000) * 10 + d);
    }
    return QLatin1String(kSerialPrefix) + QStringLiteral("-00000-00000");
}

QString MacQVXControl::GetMidiMap()
{
    unsigned long value = 0;
    if (!readProp(84, 4, 0, &value) || value == 0)
        return QStringLiteral("N/A");
    return value == 16 ? QStringLiteral("MIDI_MAP_FACTORY") : QStringLiteral("MIDI_MAP_CUSTOM");
}

int MacQVXControl::GetVolumeforSlider(int slider)
{
    unsigned long value = 0;
    uint32_t status = 1;
    readProp(81, 4, uint32_t(slider), &value, &status);
    return status == 0 ? int(value) : 0;
}

// Each deck owns two sequence numbers, 0 and 1 for deck 0, 2 and 3 for deck 1. It counts as muted
// only when both read as exactly 1; a failed read counts as not muted.
bool MacQVXControl::GetMuteFor(int deck)
{
    if (deck != 0 && deck != 1)
        return false;
    unsigned long a = 0, b = 0;
    uint32_t sa = 1, sb = 1;
    readProp(82, 4, uint32_t(deck * 2), &a, &sa);
    readProp(82, 4, uint32_t(deck * 2 + 1), &b, &sb);
    return (sa == 0 ? a : 0) == 1 && (sb == 0 ? b : 0) == 1;
}

int MacQVXControl::GetProximitySenzor()
{
    unsigned long value = 0;
    return readProp(92, 4, 0, &value) ? int(value) : 0;
}

// An unknown selector gives 0 without a read, while a refused read gives -1.
int MacQVXControl::GetVelocity(int which)
{
    uint32_t control = 0;
    switch (which) {
    case 64: control = 90; break;
    case 32: control = 89; break;
    case 16: control = 91; break;
    default: return 0;
    }
    unsigned long value = 0;
    uint32_t status = 1;
    readProp(control, 4, 0, &value, &status);
    return status == 0 ? int(value) : -1;
}

int MacQVXControl::GetSensitivity()
{
    unsigned long value = 0;
    return readProp(94, 4, 0, &value) && value < 3 ? int(value) : -1;
}

// Joins two flags, bit 0 from sequence 0 and bit 1 from sequence 1: a = 0 and b = 7 give 2. If
// either read fails the result is -1, because half an answer would look like a valid one.
int MacQVXControl::GetJWs()
{
    unsigned long a = 0, b = 0;
    uint32_t sa = 1, sb = 1;
    readProp(93, 4, 0, &a, &sa);
    readProp(93, 4, 1, &b, &sb);
    if (sa != 0 || sb != 0)
        return -1;
    return (a != 0 ? 1 : 0) | (b != 0 ? 2 : 0);
}

int MacQVXControl::GetCrossFader()
{
    unsigned long value = 0;
    return readProp(80, 4, 0, &value) && value < 2 ? int(value) : -1;
}

int MacQVXControl::GetHeadphoneLine()
{
    unsigned long value = 0;
    uint32_t status = 1;
    readProp(83, 4, 0, &value, &status);
    return status == 0 && value < 2 ? int(value) : -1;
}

int MacQVXControl::GetMidiPitchResolution()
{
    unsigned long value = 0;
    return readProp(84, 4, 0, &value) && value < 2 ? int(value) : -1;
}

} // namespace dj::audio
