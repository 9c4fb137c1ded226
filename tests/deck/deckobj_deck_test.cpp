// The deck as the engine holds it: in a thread of its own, rebuilt at another rate, and
// with its sample slots read from and written to the settings.

#include "deckobj_support.h"

#include "app/settings_manager.h"
#include "audio/deck/BassCircularBuffer.h"
#include "testkit/audio_fixtures.h"

#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>

using namespace deckobj;
using namespace dj;
using dj::audio::BassStream;

namespace {

QString toneWav(const QTemporaryDir& dir, double seconds)
{
    return writeSineWav(dir.path() + "/tone.wav", (long long)(seconds * 44100), 330);
}

template <typename F>
void onThread(QObject* target, F f)
{
    QMetaObject::invokeMethod(target, f, Qt::BlockingQueuedConnection);
}

} // namespace

// Moved into an engine thread, the deck loads and plays there while this thread renders;
// the end of the track reaches the engine thread and is reported from there.
TEST(DeckObject, WorksFromItsOwnThread)
{
    QTemporaryDir dir;
    const QString path = toneWav(dir, 0.5);
    dj::audio::AudioMixer master;
    master.stream = snd::createOutputMixer(snd::nullOutputIndex(), 4);
    master.element.type = dj::audio::Master;
    master.setStereoMatrix(4, 0);
    snd::play(master.stream);
    QVector<dj::audio::AudioMixer*> mixers{&master};

    QThread engine;
    engine.start();
    auto* deck = new BassStream(2, nullptr);
    deck->setOutputMixers(&mixers);
    deck->moveToThread(&engine);
    std::atomic<int> ends{0};
    std::atomic<bool> inEngine{false};
    QObject::connect(deck, &BassStream::stream_property_changed, deck,
                     [&](AUDIOEnum p, int c, QVariant v) {
                         if (p == AUDIO_end_of_track && c == 0 && v.toInt() == 2) {
                             inEngine = QThread::currentThread() == &engine;
                             ++ends;
                         }
                     });
    bool ok = false;
    onThread(deck, [&] {
        ok = deck->init(44100);
        dj::AUDIOTrackInfo info;
        info.path = path;
        ok = ok && deck->OpenStream(path, info);
        ok = ok && deck->playBuffer()->waitForData(4096, 5000);
        ok = ok && deck->play();
    });
    ASSERT_TRUE(ok);
    for (int i = 0; i < 60 && ends.load() == 0; ++i) {
        snd::renderNull(512);
        QThread::msleep(5);
    }
    EXPECT_EQ(ends.load(), 1);
    EXPECT_TRUE(inEngine.load());
    bool playing = true;
    onThread(deck, [&] { playing = deck->isPlaying(); });
    EXPECT_FALSE(playing);
    onThread(deck, [&] { delete deck; });
    engine.quit();
    engine.wait();
    snd::freeChannel(master.stream);
}

// A second init at another rate rebuilds the deck mixer and keeps the loaded track in it,
// at its position, still playing.
TEST(DeckObject, RebuildAtAnotherRateKeepsTheTrack)
{
    QTemporaryDir dir;
    const QString path = toneWav(dir, 3.0);
    DeckRig rig;
    BassStream& deck = rig.deck();
    ASSERT_TRUE(rig.load(path));
    deck.play();
    rig.render(22050);
    const snd::Handle before = deck.deckMixer();
    const double at = deck.getOriginalSecPosition();
    ASSERT_TRUE(deck.init(48000));
    EXPECT_TRUE(deck.isReady());
    EXPECT_TRUE(deck.isTrackLoaded());
    EXPECT_TRUE(deck.isPlaying());
    EXPECT_NE(deck.deckMixer(), before);
    EXPECT_EQ(snd::mixerOfSource(deck.trackStream()), deck.deckMixer());
    EXPECT_NEAR(deck.getOriginalSecPosition(), at, 0.02);
    EXPECT_EQ(deck.splitterCount(), 1);
    rig.render(4410);
    EXPECT_GT(deck.getOriginalSecPosition(), at);
}

// Four slots per deck from the settings, with the factory samples where no file is set;
// what the slots hold goes back to the settings under "sample<deck>-<slot>".
TEST(DeckSamples, ReadFromAndWrittenToTheSettings)
{
    DeckRig rig;
    BassStream& deck = rig.deck();
    auto* store = dj::settings_manager::instance();
    QMap<QString, QString> slot2;
    slot2.insert("file", "/music/clap.wav");
    slot2.insert("volume", "32766");
    slot2.insert("loop", "1");
    store->set_advanced_property(SETTINGS_AUDIO, "sample1-2", slot2, false, QString(), QString());
    // Slot 3 holds a real sample, so that its loop can be switched.
    QTemporaryDir dir;
    const QString kick = dir.filePath("Kick.wav");
    std::vector<float> hit(4410 * 2, 0.0f);
    for (size_t i = 0; i < 400; ++i)
        hit[2 * i] = hit[2 * i + 1] = 0.8f * float(std::exp(-double(i) / 80.0));
    ASSERT_TRUE(kt::writeTestWav(kick, hit, 44100, 2, true));
    QMap<QString, QString> slot3;
    slot3.insert("file", kick);
    store->set_advanced_property(SETTINGS_AUDIO, "sample1-3", slot3, false, QString(), QString());
    store->set_property(SETTINGS_AUDIO, "samples-num", "7");

    deck.readSamples();
    EXPECT_EQ(store->get_property(SETTINGS_AUDIO, "samples-num"), "4");
    ASSERT_NE(deck.sampleSlot(4), nullptr);
    EXPECT_EQ(deck.sampleSlot(5), nullptr);
    EXPECT_TRUE(deck.sampleSlot(1)->filePath().endsWith("/HiHat.m4a"));
    EXPECT_TRUE(deck.sampleSlot(4)->filePath().endsWith("/Ride.m4a"));
    EXPECT_EQ(deck.sampleSlot(2)->filePath(), "/music/clap.wav");
    EXPECT_TRUE(deck.sampleSlot(2)->getLoop());
    EXPECT_EQ(deck.getSampleVolume(2).value, 100.0);
    EXPECT_EQ(deck.getSampleVolume(3).value, 50.0);

    rig.clear();
    deck.setSampleVolume(3, 0.25f);
    deck.toggleLoopForSample(3);
    deck.playSample(9); // no such slot: nothing
    ASSERT_EQ(rig.values(1), (std::vector<AUDIOEnum>{AUDIO_samples, AUDIO_samples}));
    const auto report = rig.reports.back().value.value<dj::AUDIOSamples>();
    ASSERT_EQ(report.samples.size(), 4);
    EXPECT_EQ(report.slot, 3);
    EXPECT_EQ(report.samples[2].volume.value, 25.0);
    EXPECT_TRUE(report.samples[2].loop);

    deck.saveConfigState();
    const auto saved = store->get_advanced_property(SETTINGS_AUDIO, "sample1-3", false, QString(), QString());
    EXPECT_EQ(saved.value("loop"), "1");
    EXPECT_EQ(saved.value("volume").toInt(), int(AudioValue2UIValue(25.0, 0, 100)));
    EXPECT_EQ(saved.value("file"), kick);
}

// The slot attributes read as integers: any loop value but 0 is on, a volume that is no
// integer is 0 and a missing one is half; "samples-num" is rewritten only when it does not
// read as 4, and storing the slots leaves it alone.
TEST(DeckSamples, AttributesReadAsIntegers)
{
    struct Row {
        const char* loop;   // nullptr: attribute absent
        const char* volume; // nullptr: attribute absent
        bool loopOn;
        double volumeValue;
    };
    const Row rows[] = {{"2", "16383", true, 50.0}, {"x", "abc", false, 0.0}, {"0", nullptr, false, 50.0},
                        {nullptr, "32766", false, 100.0}};
    for (const Row& row : rows) {
        DeckRig rig;
        BassStream& deck = rig.deck();
        auto* store = dj::settings_manager::instance();
        QMap<QString, QString> slot;
        if (row.loop)
            slot.insert("loop", row.loop);
        if (row.volume)
            slot.insert("volume", row.volume);
        store->set_advanced_property(SETTINGS_AUDIO, "sample1-1", slot, false, QString(), QString());
        store->set_property(SETTINGS_AUDIO, "samples-num", "04");
        deck.readSamples();
        EXPECT_EQ(store->get_property(SETTINGS_AUDIO, "samples-num"), "04");
        ASSERT_NE(deck.sampleSlot(1), nullptr);
        EXPECT_EQ(deck.sampleSlot(1)->getLoop(), row.loopOn) << (row.loop ? row.loop : "-");
        EXPECT_EQ(deck.getSampleVolume(1).value, row.volumeValue) << (row.volume ? row.volume : "-");
        store->set_property(SETTINGS_AUDIO, "samples-num", "4x");
        deck.saveConfigState();
        EXPECT_EQ(store->get_property(SETTINGS_AUDIO, "samples-num"), "4x");
    }
}
