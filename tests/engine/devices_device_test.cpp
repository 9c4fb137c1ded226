// Device records: finding a device by identifier or name, counted device use (a device
// closes with its last user, and a copied record closes nothing), the device cache and its
// refresh on a device change, volumes and presence.

#include "engine_support.h"

#include "app/app_settings.h"
#include "audio/device/audio_device.h"
#include "audio/AudioOutputs.h"
#include "sound/core/sound.h"

#include <gtest/gtest.h>

using namespace enginetest;
using dj::audio::AudioDevice;
using dj::audio::DeviceLease;
namespace device = dj::audio::device;

namespace {

bool isOpen(int index)
{
    snd::DeviceStatus status;
    return snd::outputDeviceStatus(index, status);
}

TEST(Devices, FoundByIdentifierFirstElseByExactName)
{
    const int null = snd::nullOutputIndex();
    struct Case { const char* name; const char* id; int expected; };
    const Case cases[] = {
        {"Null output", "", null},
        {"null output", "", -1},              // names compare case-sensitively
        {"Another name", "null", null},       // the identifier wins over the name
        {"Null output", "alsa:GONE:0", -1},   // an identifier that is not there: no name fallback
        {"", "", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(device::GetDeviceId(QString::fromLatin1(c.name), QString::fromLatin1(c.id)), c.expected)
            << c.name << " / " << c.id;
    EXPECT_EQ(device::GetRecordDeviceId(QStringLiteral("Null input"), QString()), 0);
    EXPECT_EQ(device::GetDefaultOutputDeviceId(), null);
    EXPECT_EQ(device::GetDeviceName(null), QStringLiteral("Null output"));
    EXPECT_TRUE(device::GetDeviceName(99).isNull());
}

TEST(Devices, ADeviceClosesWithItsLastUserAndACopyClosesNothing)
{
    const int null = snd::nullOutputIndex();
    ASSERT_FALSE(isOpen(null));
    {
        DeviceLease first, second;
        ASSERT_TRUE(first.acquire(null, 44100));
        ASSERT_TRUE(second.acquire(null, 44100));
        EXPECT_EQ(DeviceLease::users(null), 2);

        // Records are values: copying and dropping one touches no device.
        auto record = dj::audio::AudioOutputs::deviceRecord(null);
        { AudioDevice copy = *record; (void)copy; }
        QVariant v = QVariant::fromValue(*record);
        v = QVariant();
        EXPECT_TRUE(isOpen(null));

        first.release();
        EXPECT_TRUE(isOpen(null)); // the other user still plays on it
        DeviceLease moved = std::move(second);
        EXPECT_FALSE(second.held());
        EXPECT_TRUE(isOpen(null));
    }
    EXPECT_FALSE(isOpen(null));
    EXPECT_EQ(DeviceLease::users(null), 0);
}

TEST(Devices, CacheHoldsChannelCountsUntilTheDeviceListChanges)
{
    dj::audio::clear_device_cache();
    auto a = device::create(QStringLiteral("Null output"), QStringLiteral("Null output"), QStringLiteral("null"),
                            QString(), dj::audio::DEVICE_SYSTEM, -1, false);
    EXPECT_EQ(a->outputChannels, 4);
    dj::audio::Device entry;
    ASSERT_TRUE(dj::audio::get_device_cached(dj::audio::DEVICE_SYSTEM, false, QString(), QStringLiteral("NULL"), &entry));
    EXPECT_EQ(entry.outputChannels, 4);
    // Found by identifier only when one is given; by name (ignoring case) otherwise.
    EXPECT_FALSE(dj::audio::get_device_cached(dj::audio::DEVICE_SYSTEM, false, QStringLiteral("Null output"),
                                              QStringLiteral("other")));
    EXPECT_TRUE(dj::audio::get_device_cached(dj::audio::DEVICE_SYSTEM, false, QStringLiteral("NULL OUTPUT"), QString()));
    EXPECT_FALSE(dj::audio::get_device_cached(dj::audio::DEVICE_SYSTEM, true, QString(), QStringLiteral("null")));
    // A device without channels is not kept.
    dj::audio::cache_device(dj::audio::DEVICE_SYSTEM, false, QStringLiteral("Mute"), QStringLiteral("mute"), QString(), 0, 0, 0);
    EXPECT_FALSE(dj::audio::get_device_cached(dj::audio::DEVICE_SYSTEM, false, QString(), QStringLiteral("mute")));

    // A device-list change makes every device be read again.
    EngineRig rig;
    ASSERT_GT(dj::audio::device_cache_size(), 0);
    onEngine([&] { rig.engine->received_WMDeviceChange(); });
    EXPECT_EQ(dj::audio::device_cache_size(), 0);
}

TEST(Devices, PresenceFollowsUnplugAndReplug)
{
    auto record = dj::audio::AudioOutputs::deviceRecord(snd::nullOutputIndex());
    EXPECT_TRUE(device::isOutputDeviceActive(*record));
    snd::setNullPresent(false);
    EXPECT_FALSE(device::isOutputDeviceActive(*record));
    snd::setNullPresent(true);
    EXPECT_TRUE(device::isOutputDeviceActive(*record));

    AudioDevice never;
    never.name = QStringLiteral("Never seen");
    EXPECT_FALSE(device::isOutputDeviceActive(never));
    AudioDevice input = *record;
    input.input = true;
    EXPECT_FALSE(device::isOutputDeviceActive(input));
}

TEST(Devices, VolumesAreClampedAndOutputsOfferNone)
{
    auto mic = device::create(QStringLiteral("Null input"), QStringLiteral("Null input"), QStringLiteral("null-input"),
                              QString(), dj::audio::DEVICE_SYSTEM, -1, true);
    EXPECT_EQ(mic->inputChannels, 2);
    struct Case { float set, read; };
    for (const Case c : {Case{1.5f, 1.0f}, Case{-0.2f, 0.0f}, Case{0.3f, 0.3f}}) {
        EXPECT_TRUE(device::setDeviceVolume(*mic, c.set));
        EXPECT_FLOAT_EQ(device::getDeviceVolume(*mic), c.read) << c.set;
    }
    // Every input of the device shares its volume.
    EXPECT_FLOAT_EQ(device::inputGain(*mic)->load(), 0.3f);
    device::setDeviceVolume(*mic, 1.0f);

    auto out = dj::audio::AudioOutputs::deviceRecord(snd::nullOutputIndex());
    EXPECT_FALSE(device::setDeviceVolume(*out, 0.5f));
    EXPECT_EQ(device::getDeviceVolume(*out), -1.0f);
    AudioDevice unknown;
    unknown.name = QStringLiteral("Nowhere");
    EXPECT_EQ(device::getDeviceVolume(unknown), 0.0f);
    EXPECT_FALSE(device::setDeviceVolume(unknown, 0.5f));
}

TEST(Devices, SampleRateIsTheStoredRateUntilTheDeviceOpens)
{
    auto out = dj::audio::AudioOutputs::deviceRecord(snd::nullOutputIndex());
    const int index = snd::nullOutputIndex();
    EXPECT_EQ(device::GetSamplingRate(*out), 44100);
    ASSERT_TRUE(device::SetSamplingRate(*out, 48000));
    EXPECT_EQ(device::GetSamplingRate(*out), 48000);
    EXPECT_EQ(device::requestedRate(index), 48000);
    ASSERT_TRUE(device::SetSamplingRate(*out, 44100));
    AudioDevice other;
    other.type = dj::audio::DEVICE_ASIO;
    EXPECT_EQ(device::GetSamplingRate(other), 44100);
    EXPECT_FALSE(device::SetSamplingRate(other, 48000));
}

// The latency setter: a runtime latency in frames gives the render-ahead buffer in
// milliseconds; without one, a closed device gets the update period plus 520 ms. The buffer
// becomes the device's latency, and a recording device has none to set.
TEST(Devices, SetLatencySetsTheBufferFromTheRuntimeLatency)
{
    const int before = snd::getConfig(snd::Config::BufferMs);
    const auto record = dj::audio::AudioOutputs::deviceRecord(snd::nullOutputIndex());
    ASSERT_TRUE(record);
    struct Case {
        int latencyFrames, rate, bufferMs;
    } const cases[] = {{2205, 44100, 50}, {4800, 48000, 100}, {0, 44100, 5 + 520}};
    for (const Case& c : cases) {
        dj::global_settings.update([&](dj::app_settings_values& v) {
            v.sound_params.latency = c.latencyFrames;
            v.sound_params.sample_rate = c.rate;
        });
        EXPECT_TRUE(device::SetLatency(*record)) << c.latencyFrames;
        EXPECT_EQ(snd::getConfig(snd::Config::BufferMs), c.bufferMs) << c.latencyFrames;
        EXPECT_EQ(device::GetLatency(*record), c.bufferMs) << c.latencyFrames;
    }
    AudioDevice input;
    input.input = true;
    EXPECT_TRUE(device::SetLatency(input));
    dj::global_settings.update([](dj::app_settings_values& v) {
        v.sound_params.latency = -1;
        v.sound_params.sample_rate = 44100;
    });
    snd::setConfig(snd::Config::BufferMs, before);
}

} // namespace
