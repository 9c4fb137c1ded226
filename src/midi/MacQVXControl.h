#pragma once
// The client of the controller maker's DJ-hardware driver service. The service announces the
// maker's controllers as they arrive and leave (each known by a 64-bit hardware id and its USB
// location id) and answers property reads and writes; the client reaches it only through an
// eleven-entry function table.
//
// This system has no binding to the service: init() clears the table and reports false, and
// with an empty table no operation reaches the service. A binding (or a test) fills the table
// with setDriverTable(); the argument orders and packet layouts below are the service's.
//
// Threads: the owner (QVXManager) uses the client in the GUI thread; the service calls the two
// callbacks on a thread of its own.

#include <QObject>
#include <QString>
#include <QVector>

#include <array>
#include <cstdint>
#include <functional>

namespace dj::audio {

#pragma pack(push, 1)
// The service's record of one hardware instance, 44 bytes.
struct _BASIC_HARDWARE_INSTANCE_PROPS {
    uint32_t size = 44;
    uint64_t hardwareId = 0;     // its low byte selects the row of the channel-control table
    uint32_t arrivalWord = 0;    // copied from a device-arrival packet, not interpreted
    uint32_t locationId = 0;     // the USB location id
    uint32_t word20 = 0;
    uint32_t firmware = 0;       // firmware version word
    uint8_t reserved[16] = {};
};
#pragma pack(pop)
static_assert(sizeof(_BASIC_HARDWARE_INSTANCE_PROPS) == 44, "the service's record is 44 bytes");

// A property read or write, 128 bytes of 32-bit words.
struct QVXPropertyPacket {
    std::array<uint32_t, 32> words{};
    enum : int { SIZE = 0, CONTROL_ID = 1, CONTROL_CLASS = 2, SEQUENCE = 21, STATUS = 24, VALUE = 25 };
    QVXPropertyPacket() { words[SIZE] = 128; }
};
static_assert(sizeof(QVXPropertyPacket) == 128, "a property packet is 128 bytes");

// A notification of the service; the first 32-bit word is its kind.
struct _PORT_PACKET_FORMAT {
    std::array<uint8_t, 64> bytes{};
    enum : uint32_t { DEVICE_ARRIVAL = 0x1000, DEVICE_DEPARTURE = 0x1001, CONTROL_CHANGE = 0x2000 };
    uint32_t word(int offset) const;
    uint64_t word64(int offset) const;
    void setWord(int offset, uint32_t value);
    void setWord64(int offset, uint64_t value);
    uint32_t kind() const { return word(0); }
};

// One hardware instance opened through the client.
struct Device_info {
    _BASIC_HARDWARE_INSTANCE_PROPS props;
    uint32_t instance = 0;
};

using QVXSessionCallback = void (*)(_PORT_PACKET_FORMAT* packet, void* context);
using QVXInstanceCallback = void (*)(_PORT_PACKET_FORMAT* packet, void* context);

// The service's operations; every entry returns a status, 0 for success.
struct QVXDriverTable {
    std::function<uint32_t(uint32_t session, uint32_t instance)> closeInstance;                            // 0
    std::function<uint32_t(uint32_t session)> closeSession;                                                // 1
    std::function<uint32_t(uint32_t* major, uint32_t* minor)> apiVersion;                                  // 2
    std::function<uint32_t(uint32_t session, uint32_t instance, QVXPropertyPacket* packet, uint32_t count)> readProperties; // 3
    std::function<uint32_t(char* buffer, uint32_t* size)> driverText;                                      // 4
    std::function<uint32_t(uint32_t session, uint32_t* major, uint32_t* minor)> serverVersion;             // 5
    std::function<uint32_t(uint32_t session, uint32_t* instance, uint64_t hardwareId, QVXInstanceCallback callback,
                           void* context, uint32_t zero)> openInstance;                                    // 6
    std::function<uint32_t(uint32_t* session, QVXSessionCallback callback, void* context, uint32_t zero)> openSession; // 7
    std::function<uint32_t(uint32_t session, uint32_t index, _BASIC_HARDWARE_INSTANCE_PROPS* props)> instanceProps;   // 8
    std::function<uint32_t(uint32_t session, uint32_t* count)> instanceCount;                              // 9
    std::function<uint32_t(uint32_t session, uint32_t instance, QVXPropertyPacket* packet, uint32_t count,
                           uint32_t constant)> writeProperties;                                            // 10

    bool empty() const { return !readProperties && !openSession && !openInstance; }
};

enum CONTROL_TYPE : uint32_t {};

class MacQVXControl : public QObject {
    Q_OBJECT
public:
    static constexpr uint32_t kNoHandle = 0xDBDB0000u;
    static constexpr uint32_t kBufferTooSmall = 0x80000025u;

    explicit MacQVXControl(QObject* parent = nullptr);
    ~MacQVXControl() override;

    // Clears the function table; no binding exists on this system, so the result is false.
    bool init();
    // Fills the function table (a binding to the service, or a test's stand-in for it).
    void setDriverTable(QVXDriverTable table);
    // Reads an integer property of the CoreMIDI device of an endpoint (a test's or a binding's
    // stand-in for the system's MIDI object properties); none on this system.
    using EndpointPropertyReader = std::function<bool(void* endpoint, const char* property, int* value)>;
    void setEndpointPropertyReader(EndpointPropertyReader reader);

    bool OpenSession();
    uint32_t CloseSession();
    bool OpenAllInstances();
    bool OpenNewInstance(_BASIC_HARDWARE_INSTANCE_PROPS props);
    bool CloseOldInstance(unsigned long location);

    static void MySessionCallback(_PORT_PACKET_FORMAT* packet, void* context);
    static void MyHWInstanceCallback(_PORT_PACKET_FORMAT* packet, void* context);

    uint32_t ReadBasicProp(CONTROL_TYPE type, unsigned long id, unsigned long* out, uint32_t session, uint32_t instance);
    uint32_t SetBasicProp(CONTROL_TYPE type, unsigned long id, unsigned long value, uint32_t session, uint32_t instance);
    uint32_t ReadSequencedProp(CONTROL_TYPE control, unsigned long* out, unsigned long seq, uint32_t session, uint32_t instance);
    uint32_t ReadSequencedProp2(CONTROL_TYPE control, unsigned long* out, unsigned long seq, uint32_t session, uint32_t instance);
    uint32_t ReadSequencedPropNew(CONTROL_TYPE control, unsigned long* out, uint32_t session, uint32_t instance);
    uint32_t SetSequencedProp(CONTROL_TYPE control, unsigned long value, unsigned long seq, uint32_t session, uint32_t instance);
    uint32_t SetSequencedPropNew(CONTROL_TYPE control, unsigned long value, uint32_t session, uint32_t instance);

    int GetDeviceInstanceFromCoreMIDIId(void* endpoint);
    long long GetLocationIDfromHardwareID(unsigned long long hardwareId);
    unsigned long long GetHardwareIDfromLocationID(int location);
    long long GetHardwareKeyfromLocationID(int location);
    int GetHardwareIndex(unsigned long long hardwareId, unsigned long session);
    int GetHardwareIndexFromParameter(unsigned long long hardwareId);

    int GetMidiOutChannel(int location);
    QString GetFirmware();
    QString GetDriver();
    QString GetServerVersion();
    QString GetApiVersion();
    QString GetSerial();
    QString GetMidiMap();
    int GetVolumeforSlider(int slider);
    bool GetMuteFor(int deck);
    int GetProximitySenzor();
    int GetVelocity(int which);
    int GetSensitivity();
    int GetJWs();
    int GetCrossFader();
    int GetHeadphoneLine();
    int GetMidiPitchResolution();
    int GetDeckMode() { return -1; }
    int GetMixOutput() { return -1; }
    int getNumInputChannels() { return -1; }
    int getNumOutputChannels() { return -1; }

    const QVector<Device_info>& instances() const { return m_instances; }
    void setCurrentHardwareId(uint64_t id) { m_currentHardwareId = id; }
    uint32_t session() const { return m_session; }

signals:
    void RespondToDeviceArrival(quint64 hardwareId);
    void RespondToDeviceDeparture(quint64 hardwareId);
    void RespondToSeverExited();
    void respondToControlChange(int control, bool on);
    void midi_channel_changed(int location, int channel);

private:
    // A read through entry 3 on the instance opened last; true when the call and the status
    // are both 0. `status` receives the status word.
    bool readProp(uint32_t controlId, uint32_t controlClass, uint32_t sequence, unsigned long* value,
                  uint32_t* status = nullptr, uint32_t instance = kNoHandle, bool useInstance = false);
    int channelOfLocation(int location);

    QVXDriverTable m_table;
    EndpointPropertyReader m_endpointReader;
    QVector<Device_info> m_instances;
    uint64_t m_currentHardwareId = 0;
    uint32_t m_instance = kNoHandle;
    uint32_t m_session = kNoHandle;
};

} // namespace dj::audio
