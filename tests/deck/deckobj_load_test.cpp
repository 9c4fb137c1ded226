// Loading: refused files, replacing a playing track, the play notice, and the state
// report burst.

#include "deckobj_support.h"

#include "app/bus/UIDJError.h"
#include "audio/sampler/RecordingCircularBuffer.h"
#include "testkit/audio_fixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>

using namespace deckobj;
using namespace dj;
using dj::audio::BassStream;

namespace {

constexpr int kRate = 44100;

QString writeSine(const QString& path, double seconds, double hz, float amplitude)
{
    writeSineWav(path, (long long)(seconds * kRate), hz, amplitude, kRate);
    return path;
}

float largestStep(const std::vector<float>& stereo)
{
    float worst = 0;
    for (size_t i = 2; i < stereo.size(); ++i)
        worst = std::max(worst, std::fabs(stereo[i] - stereo[i - 2]));
    return worst;
}

double rms(const std::vector<float>& samples)
{
    double sum = 0;
    for (float v : samples)
        sum += double(v) * v;
    return samples.empty() ? 0.0 : std::sqrt(sum / double(samples.size()));
}

} // namespace

struct BadFile {
    const char* name;
    QByteArray content; // written as the file; empty name part means "do not create"
    bool create;
};

class DeckRefusedFile : public ::testing::TestWithParam<BadFile> {};

// A missing, empty or broken file gives the file error (code 8, priority 95, the deck's
// channel), unloads the previous track, and leaves a deck that loads and plays the next
// good file.
TEST_P(DeckRefusedFile, ReportsTheFileErrorAndStaysUsable)
{
    QTemporaryDir dir;
    const QString good = writeSine(dir.path() + "/good.wav", 1.0, 440, 0.5f);
    const QString bad = dir.path() + "/" + GetParam().name;
    if (GetParam().create) {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(GetParam().content);
    }
    DeckRig rig;
    auto& deck = rig.deck();
    ASSERT_TRUE(rig.load(good));
    rig.clear();

    dj::AUDIOTrackInfo info;
    info.path = bad;
    EXPECT_FALSE(deck.OpenStream(bad, info));
    ASSERT_EQ(rig.errors.size(), 1u);
    EXPECT_EQ(rig.errors[0].code, DJERROR_file);
    EXPECT_EQ(rig.errors[0].channel, 1);
    const auto error = rig.errors[0].value.value<dj::UIDJError>();
    EXPECT_EQ(int(error.code), 8);
    EXPECT_EQ(error.priority, 95);
    EXPECT_EQ(error.channel, 1);
    EXPECT_FALSE(error.text.isEmpty());
    EXPECT_EQ(rig.values(1), (std::vector<AUDIOEnum>{AUDIO_track_unloaded, AUDIO_stop}));
    EXPECT_FALSE(deck.isTrackLoaded());
    EXPECT_FALSE(deck.play());

    ASSERT_TRUE(rig.load(good));
    ASSERT_TRUE(deck.play());
    rig.render(2048);
    const auto out = rig.render(4096);
    EXPECT_GT(largestStep(out), 0.0f) << "the deck plays again";
}

INSTANTIATE_TEST_SUITE_P(
    Files, DeckRefusedFile,
    ::testing::Values(BadFile{"missing.wav", {}, false}, BadFile{"empty.mp3", {}, true},
                      BadFile{"broken.mp3", QByteArray(4096, '\x5a'), true},
                      BadFile{"text.wav", QByteArray("RIFF....WAVEnot really"), true}),
    [](const auto& info) { return QString(info.param.name).section('.', 0, 0).toStdString(); });

// Loading over a playing track unloads it first: from the next block on nothing of it is
// heard, and the new track waits paused until it is played.
TEST(DeckLoad, ReplacingAPlayingTrackTakesItAwayAtOnce)
{
    QTemporaryDir dir;
    const QString a = writeSine(dir.path() + "/a.wav", 3.0, 100, 0.8f);
    const QString b = writeSine(dir.path() + "/b.wav", 3.0, 100, 0.8f);
    DeckRig rig;
    auto& deck = rig.deck();
    ASSERT_TRUE(rig.load(a));
    ASSERT_TRUE(deck.play());
    ASSERT_GT(rms(rig.render(8192)), 0.3);
    ASSERT_TRUE(rig.load(b));
    EXPECT_FALSE(deck.isPlaying());
    for (float v : rig.render(4096))
        ASSERT_EQ(v, 0.0f);
    ASSERT_TRUE(deck.play());
    rig.render(4096); // the start fade
    EXPECT_GT(rms(rig.render(4096)), 0.3);
}

// "Track played" goes out once per load, after 30 seconds of playing counted across
// seeks; a new load counts afresh.
TEST(DeckLoad, PlayNoticeOncePerLoadAfterThirtySeconds)
{
    QTemporaryDir dir;
    const QString path = writeSine(dir.path() + "/t.wav", 20.0, 220, 0.3f);
    DeckRig rig;
    auto& deck = rig.deck();
    const auto played = [&] {
        int n = 0;
        for (const auto& r : rig.reports)
            if (r.property == AUDIO_track_played) {
                EXPECT_EQ(r.channel, 1);
                EXPECT_EQ(r.value.toString(), path);
                ++n;
            }
        return n;
    };
    const auto playSeconds = [&](double s) {
        std::vector<float> input(size_t(kRate / 10) * 2, 0.25f);
        for (int i = 0; i < int(s * 10); ++i) {
            if (deck.getDeckMode() == dj::DECK_MODE_EXTERNAL) {
                // The deck's input, as its record input mixer hands it over.
                std::fill(input.begin(), input.end(), 0.25f);
                BassStream::TimeShiftRecordingDSP(0, 0, input.data(), kRate / 10, 2, &deck);
                QThread::msleep(2);
            }
            rig.render(kRate / 10);
            if (deck.getDeckMode() != dj::DECK_MODE_EXTERNAL)
                rig.waitForData(8192);
        }
        rig.pump(120);
    };
    ASSERT_TRUE(rig.load(path));
    ASSERT_TRUE(deck.play());
    playSeconds(16);
    EXPECT_EQ(played(), 0);
    deck.pause();
    playSeconds(5); // paused time does not count
    EXPECT_EQ(played(), 0);
    rig.seekAndSettle(0);
    deck.play();
    playSeconds(13);
    EXPECT_EQ(played(), 0) << "29 seconds played";
    playSeconds(3);
    EXPECT_EQ(played(), 1) << deck.playedSeconds() << " seconds counted";
    rig.seekAndSettle(0);
    playSeconds(16);
    EXPECT_EQ(played(), 1) << "once per load";

    rig.clear();
    ASSERT_TRUE(rig.load(path));
    deck.play();
    playSeconds(16);
    EXPECT_EQ(played(), 0) << "a new load counts afresh";

    // Playing the live input in the external-source mode does not count for the track.
    deck.setDeckMode(dj::DECK_MODE_EXTERNAL);
    deck.toggleDeckRecording();
    deck.play();
    playSeconds(20);
    EXPECT_GT(deck.rollingBuffer()->getPseudoLength(), 0) << "the input was recorded";
    EXPECT_EQ(played(), 0) << "16 s of the track and 20 s of live input";
}

// The whole state, in the fixed order: on an empty deck without the length, stretch
// ratio and transport rows; on a playing deck with them and its cues in ascending order.
TEST(DeckReport, BurstComesInItsOrder)
{
    QTemporaryDir dir;
    const QString path = writeSine(dir.path() + "/t.wav", 2.0, 220, 0.3f);
    DeckRig rig;
    auto& deck = rig.deck();
    const std::vector<AUDIOEnum> head = {AUDIO_deck_volume,  AUDIO_gain,          AUDIO_eq_low,
                                         AUDIO_eq_mid,       AUDIO_eq_high,       AUDIO_kill_low,
                                         AUDIO_kill_mid,     AUDIO_kill_high,     AUDIO_key,
                                         AUDIO_key_lock,     AUDIO_pitch,         AUDIO_easy_loop_mode,
                                         AUDIO_running_loop_mode, AUDIO_pass_filter_amount,
                                         AUDIO_pass_filter_on, AUDIO_magic_fade_on,
                                         AUDIO_deck_recording};
    const std::vector<AUDIOEnum> tail = {AUDIO_effect_bank_status, AUDIO_effects, AUDIO_effects,
                                         AUDIO_loop, AUDIO_key_results, AUDIO_bpm_results,
                                         AUDIO_media_info, AUDIO_effect_bank_wetness,
                                         AUDIO_circular_buffer_status};
    const auto sequence = [&] {
        std::vector<AUDIOEnum> v;
        for (const auto& r : rig.reports)
            v.push_back(r.property);
        return v;
    };

    rig.clear();
    deck.sendProperties();
    std::vector<AUDIOEnum> empty = head;
    empty.push_back(AUDIO_pitch_reset_stop);
    empty.insert(empty.end(), tail.begin(), tail.end());
    EXPECT_EQ(sequence(), empty);
    // The effect lists go out on the bank's channel; everything else on the deck's.
    EXPECT_EQ(rig.reports[empty.size() - 8].channel, 1);
    EXPECT_EQ(rig.reports[empty.size() - 7].channel, 2);
    const auto loop = rig.reports[empty.size() - 6].value.value<dj::AUDIOLoop>();
    EXPECT_EQ(loop.start, -1.0);
    EXPECT_EQ(loop.length, 0.0);
    EXPECT_EQ(rig.reports[empty.size() - 3].value.value<dj::AudioMediaInfo>().bpm, 90.0f);

    ASSERT_TRUE(rig.load(path));
    deck.addCue(3, 1.5);
    deck.addCue(1, 0.5);
    ASSERT_TRUE(deck.setLoop(22050, 44100));
    deck.play();
    rig.clear();
    deck.sendProperties();
    std::vector<AUDIOEnum> full = {AUDIO_track_length};
    full.insert(full.end(), head.begin(), head.end());
    full.insert(full.end(), {AUDIO_stretch_ratio, AUDIO_pitch_reset_stop, AUDIO_cue_set,
                             AUDIO_cue_set, AUDIO_play});
    full.insert(full.end(), tail.begin(), tail.end());
    full.insert(full.begin() + long(full.size()) - 5, AUDIO_loop_selection);
    EXPECT_EQ(sequence(), full);
    EXPECT_EQ(rig.reports[head.size() + 3].value.value<dj::AudioCue>().number, 1);
    EXPECT_EQ(rig.reports[head.size() + 4].value.value<dj::AudioCue>().number, 3);
    for (const auto& r : rig.reports)
        if (r.property == AUDIO_loop_selection)
            EXPECT_EQ(r.value.toDouble(), 0.0);
}
