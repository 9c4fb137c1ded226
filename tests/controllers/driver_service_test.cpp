// The driver-service client: switched off without a binding, and its queries against a
// stand-in for the service's function table.

#include "midi/MacQVXControl.h"
#include "midi/QVXManager.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using dj::audio::MacQVXControl;
using dj::audio::QVXPropertyPacket;

// A service whose properties are a table of (control id, sequence) to (status, value).
struct ServiceStandIn {
    std::map<std::pair<uint32_t, uint32_t>, std::pair<uint32_t, uint32_t>> properties;
    uint32_t instances = 0;
    // Counts the openInstance calls and is also the last instance number handed out. The first
    // number is 1, so no opened instance is numbered 0.
    int opened = 0;

    dj::audio::QVXDriverTable table()
    {
        dj::audio::QVXDriverTable t;
        t.readProperties = [this](uint32_t, uint32_t, QVXPropertyPacket* p, uint32_t) -> uint32_t {
            // There are two ways to fail: a pair missing from the table returns 1 and leaves the
            // packet untouched, while a listed pair returns 0 and carries its own status inside
            // the packet.
            const auto it = properties.find({p->words[QVXPropertyPacket::CONTROL_ID], p->words[QVXPropertyPacket::SEQUENCE]});
            if (it == properties.end())
                return 1;
            p->words[QVXPropertyPacket::STATUS] = it->second.first;
            p->words[QVXPropertyPacket::VALUE] = it->second.second;
            return 0;
        };
        t.instanceCount = [this](uint32_t, uint32_t* count) -> uint32_t {
            *count = instances;
            return 0;
        };
        t.instanceProps = [](uint32_t, uint32_t index, dj::audio::_BASIC_HARDWARE_INSTANCE_PROPS* props) -> uint32_t {
            // Both ids follow from the index: index 0 gets location 0x20, the one the channel
            // queries ask for, and index 7 gets 0x27.
            props->hardwareId = 0x100 + index;
            props->locationId = 0x20 + index;
            return 0;
        };
        t.openInstance = [this](uint32_t, uint32_t* instance, uint64_t, dj::audio::QVXInstanceCallback, void*,
                                uint32_t) -> uint32_t {
            *instance = uint32_t(++opened);
            return 0;
        };
        t.closeInstance = [](uint32_t, uint32_t) -> uint32_t { return 0; };
        return t;
    }
};

TEST(DriverService, SwitchedOffWithoutABinding)
{
    dj::audio::QVXManager manager;
    int changes = 0;
    QObject::connect(&manager, &dj::audio::QVXManager::midi_channel_changed, [&](int, int) { ++changes; });
    manager.Init();
    EXPECT_FALSE(manager.isAvailable());
    EXPECT_EQ(manager.GetDeviceInstanceFromCoreMIDIId(nullptr), -1);
    EXPECT_EQ(manager.GetMidiOutChannel(0x20), -1);
    EXPECT_EQ(manager.client().GetMidiMap(), QStringLiteral("N/A"));
    EXPECT_FALSE(manager.client().OpenSession());
    EXPECT_EQ(changes, 0);
}

TEST(DriverService, QueriesThroughTheFunctionTable)
{
    ServiceStandIn service;
    MacQVXControl client;
    client.setDriverTable(service.table());
    service.instances = 12;
    EXPECT_TRUE(client.OpenAllInstances());
    EXPECT_EQ(client.instances().size(), 8) << "at most eight instances";

    // The read succeeds with status 0, so the -1 expected below comes from judging the value and
    // not from a failed call.
    service.properties[{97, 0}] = {0, 16};
    EXPECT_EQ(client.GetMidiOutChannel(0x20), -1) << "16 is no channel";
    service.properties[{97, 0}] = {0, 9};
    EXPECT_EQ(client.GetMidiOutChannel(0x20), 9);

    // 17 is 16 + 1: when both bits are set, the low one decides and the map counts as custom.
    for (auto [value, text] : {std::pair{0u, "N/A"}, {16u, "MIDI_MAP_FACTORY"}, {1u, "MIDI_MAP_CUSTOM"}, {17u, "MIDI_MAP_CUSTOM"}}) {
        service.properties[{84, 0}] = {0, value};
        EXPECT_EQ(client.GetMidiMap(), QString::fromLatin1(text)) << value;
    }
    service.properties[{93, 0}] = {0, 0};
    service.properties[{93, 1}] = {0, 5};
    EXPECT_EQ(client.GetJWs(), 2);
    service.properties[{93, 0}] = {0, 1};
    EXPECT_EQ(client.GetJWs(), 3);
    EXPECT_FALSE(client.GetMuteFor(2));
    EXPECT_EQ(client.GetVelocity(8), 0);

    service.properties[{98, 0}] = {0, 0x2345};
    service.properties[{98, 1}] = {0, 0x8001};
    service.properties[{98, 2}] = {0, 7};
    EXPECT_TRUE(client.GetSerial().endsWith(QStringLiteral("-7.45657"))) << client.GetSerial().toStdString();
    // The first two words keep their values; a 12 in the third is enough to turn the whole tail
    // into zeros.
    service.properties[{98, 2}] = {0, 12};
    EXPECT_TRUE(client.GetSerial().endsWith(QStringLiteral("-00000-00000")));

    // Arrivals and departures keep the list and report the location's channel.
    QList<std::pair<int, int>> changes;
    QObject::connect(&client, &MacQVXControl::midi_channel_changed, [&](int l, int c) { changes.append({l, c}); });
    dj::audio::_PORT_PACKET_FORMAT departure;
    departure.setWord(0, dj::audio::_PORT_PACKET_FORMAT::DEVICE_DEPARTURE);
    departure.setWord(16, 0x20);
    // The client is handed back as the context argument, and its signal arrives before the
    // callback returns, since the list and the count are checked straight after.
    MacQVXControl::MySessionCallback(&departure, &client);
    // Location 0x20 was one of the eight open instances, so seven remain.
    EXPECT_EQ(client.instances().size(), 7);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.first().first, 0x20);
}

} // namespace
