// Output mixers (channel matrices, shared streams), the opened set of outputs, and the
// road of a device that goes away and comes back.

#include "engine_support.h"

#include "audio/AudioOutputs.h"
#include "audio/engine/OutputMixer.h"
#include "sound/core/sound.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QThread>
#include <gtest/gtest.h>

using namespace enginetest;
using dj::audio::AudioElement;
using dj::audio::OutputMixer;

namespace {

TEST(OutputMatrix, PlacesTheSourceAndNeverWritesPastTheLastRow)
{
    struct Row { bool mono; int monoType; int channel; int rows; std::vector<float> expected; };
    const Row rows[] = {
        {false, 0, 0, 4, {1, 0, 0, 1, 0, 0, 0, 0}},
        {false, 0, 2, 4, {0, 0, 0, 0, 1, 0, 0, 1}},
        {false, 0, 3, 4, {0, 0, 0, 0, 0, 0, 1, 0}}, // pair on the last channel: left only
        {true, 0, 1, 2, {0, 0, 1, 0}},
        {true, 1, 1, 2, {0, 0, 0, 1}},
        {true, 2, 0, 2, {1, 1, 0, 0}},
        {true, 7, 0, 2, {0, 0, 0, 0}},
    };
    for (const Row& r : rows) {
        AudioElement e;
        e.mono = r.mono;
        e.mono_type = r.monoType;
        e.channel = r.channel;
        std::vector<float> m;
        OutputMixer::buildMatrix(e, r.rows, m);
        EXPECT_EQ(m, r.expected) << "mono " << r.mono << " type " << r.monoType << " ch " << r.channel;
    }
}

// Log lines, from any thread.
QMutex g_logLock;
QStringList g_log;
void keepLog(QtMsgType, const QMessageLogContext&, const QString& text)
{
    QMutexLocker lock(&g_logLock);
    g_log << text;
}
int logLines(const QString& text)
{
    QMutexLocker lock(&g_logLock);
    return int(g_log.count(text));
}

class Outputs : public ::testing::Test {
protected:
    void TearDown() override
    {
        rig.reset();
        dj::audio::AudioOutputs::setConfigured({});
    }
    // Master and DeckA on the null device: both outputs share one stream.
    void startMasterAndDeckAOnTheNullDevice()
    {
        master.device = dj::audio::AudioOutputs::deviceRecord(snd::nullOutputIndex());
        ASSERT_TRUE(master.device);
        AudioElement deckA;
        deckA.device = master.device;
        deckA.type = dj::audio::DeckA;
        dj::audio::AudioOutputs::setConfigured({master, deckA});
        rig = std::make_unique<EngineRig>();
    }
    AudioElement master;
    std::unique_ptr<EngineRig> rig;
};

TEST_F(Outputs, DefaultsOpenMasterAndHeadphonesOnTheNullDevice)
{
    rig = std::make_unique<EngineRig>();
    const auto& mixers = rig->engine->outputMixers();
    ASSERT_EQ(mixers.size(), 2);
    EXPECT_EQ(mixers[0]->element().type, dj::audio::Master);
    EXPECT_EQ(mixers[0]->element().channel, 0);
    EXPECT_EQ(mixers[1]->element().type, dj::audio::Headphones);
    EXPECT_EQ(mixers[1]->element().channel, 2);
    EXPECT_EQ(mixers[0]->element().device->id, QStringLiteral("null"));
    // The clearing record goes out, and no "no master" notice.
    bool cleared = false;
    for (const ErrorReport& e : rig->errors) {
        cleared = cleared || (e.code == 9 && e.priority == 10);
        EXPECT_NE(e.priority, 15);
    }
    EXPECT_TRUE(cleared);
}

// Two outputs on one stream: the second joins the first one's stream; the device opens once
// and closes with the stream's last user ("Device  initialized", then "Device already
// initialized" and at the end "Close device", each with the device's name).
TEST_F(Outputs, SameOutputSharesOneStreamClosedByItsLastUser)
{
    {
        QMutexLocker lock(&g_logLock);
        g_log.clear();
    }
    const QtMessageHandler previous = qInstallMessageHandler(keepLog);
    ASSERT_NO_FATAL_FAILURE(startMasterAndDeckAOnTheNullDevice());
    const auto mixers = rig->engine->outputMixers();
    ASSERT_EQ(mixers.size(), 2);
    const snd::Handle stream = mixers[0]->handle();
    EXPECT_EQ(mixers[1]->handle(), stream);
    EXPECT_TRUE(mixers[1]->shared());

    onEngine([&] {
        // The output that opened the stream goes first: the stream and its device stay for
        // the other one.
        OutputMixer* first = rig->engine->outputMixers()[0];
        first->close();
        snd::ChannelInfo info;
        snd::DeviceStatus status;
        EXPECT_TRUE(snd::channelInfo(stream, info));
        EXPECT_TRUE(snd::outputDeviceStatus(snd::nullOutputIndex(), status));
        rig->engine->CloseMixers();
        EXPECT_FALSE(snd::channelInfo(stream, info));
        EXPECT_FALSE(snd::outputDeviceStatus(snd::nullOutputIndex(), status));
    });
    qInstallMessageHandler(previous);
    const QString name = QStringLiteral("\"%1\"").arg(master.device->name);
    EXPECT_EQ(logLines(QStringLiteral("Device  initialized ") + name), 1);
    EXPECT_EQ(logLines(QStringLiteral("Device already initialized ") + name), 1);
    EXPECT_EQ(logLines(QStringLiteral("Close device ") + name), 1);
}

// The stall notice names the stream's device, when it stalls and when it resumes; it still
// does after the output that opened the stream went and another output keeps using it.
TEST_F(Outputs, AStallOfTheDeviceIsLoggedWithItsName)
{
    ASSERT_NO_FATAL_FAILURE(startMasterAndDeckAOnTheNullDevice());
    ASSERT_EQ(rig->engine->outputMixers().size(), 2);
    onEngine([&] { rig->engine->outputMixers()[0]->close(); });

    {
        QMutexLocker lock(&g_logLock);
        g_log.clear();
    }
    const QtMessageHandler previous = qInstallMessageHandler(keepLog);
    const auto waitForLines = [](const QString& text, int count) {
        QElapsedTimer t;
        t.start();
        while (logLines(text) < count && t.elapsed() < 10000)
            QThread::msleep(5);
        return logLines(text);
    };
    // The notice says the same whether the device stalled or came back.
    const QString line = QStringLiteral("\"%1\" stalled...").arg(master.device->name);
    snd::setNullPresent(false);
    EXPECT_EQ(waitForLines(line, 1), 1);
    snd::setNullPresent(true);
    EXPECT_EQ(waitForLines(line, 2), 2);
    qInstallMessageHandler(previous);
}

TEST_F(Outputs, OnlyHeadphonesSendsTheNoMasterNotice)
{
    AudioElement phones;
    phones.type = dj::audio::Headphones;
    phones.channel = 2;
    phones.device = dj::audio::AudioOutputs::deviceRecord(snd::nullOutputIndex());
    dj::audio::AudioOutputs::setConfigured({phones});
    rig = std::make_unique<EngineRig>();
    ASSERT_EQ(rig->engine->outputMixers().size(), 1);
    int notices = 0;
    for (const ErrorReport& e : rig->errors)
        notices += e.priority == 15 && e.code == 0;
    EXPECT_EQ(notices, 1);
}

TEST_F(Outputs, UnplugPausesAndReportsOnceReplugAppliesTheSettingsAgain)
{
    rig = std::make_unique<EngineRig>();
    ASSERT_TRUE(rig->load(1, rig->sineFile(10)));
    onEngine([&] {
        rig->deck(1)->play();
        rig->engine->setAutomix(1);
    });
    rig->errors.clear();

    snd::setNullPresent(false);
    onEngine([&] { rig->engine->received_WMDeviceChange(); });
    onEngine([&] { rig->engine->received_WMDeviceChange(); }); // still missing: nothing new
    int disconnected = 0;
    for (const ErrorReport& e : rig->errors)
        disconnected += e.code == 0 && e.text.startsWith(QStringLiteral("Output device disconnected"));
    EXPECT_EQ(disconnected, 1);
    bool playing = true;
    onEngine([&] { playing = rig->deck(1)->isPlaying(); });
    EXPECT_FALSE(playing);
    EXPECT_EQ(rig->engine->isAutomix(), 0);
    EXPECT_FALSE(rig->engine->outputPresent());

    snd::setNullPresent(true);
    onEngine([&] { rig->engine->received_WMDeviceChange(); });
    EXPECT_EQ(rig->overrides, 1);
    ASSERT_FALSE(rig->errors.empty());
    EXPECT_EQ(rig->errors.back().code, 9);
    EXPECT_EQ(rig->errors.back().text, QStringLiteral("Output device reconnected"));
    // The audio page answers by applying its settings: the outputs open again.
    onEngine([&] { rig->engine->applyOutputsSettings(); });
    EXPECT_EQ(rig->engine->outputMixers().size(), 2);
}

} // namespace
