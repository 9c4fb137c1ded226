// The deck's BPM: matching a target BPM, editing it, the previous and next beat, and tap
// tempo on an injected clock.

#include "deckobj_support.h"

#include "testkit/audio_fixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace deckobj;
using namespace dj;
using dj::audio::BassStream;

namespace {

double g_now = 100.0;
double testClock() { return g_now; }

QString shortWav(const QTemporaryDir& dir, double seconds)
{
    const QString path = dir.path() + "/t.wav";
    std::vector<float> s(size_t(seconds * 44100) * 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = 0.25f * float(std::sin(double(i / 2) * 0.05));
    kt::writeTestWav(path, s, 44100, 2, true);
    return path;
}

// Loads a track with a grid: `bpm`, first beat `first`, `seconds` long.
bool loadWithGrid(DeckRig& rig, const QString& path, double seconds, float bpm, double first)
{
    dj::AUDIOTrackInfo info;
    info.path = path;
    info.length = seconds;
    info.bpm = bpm;
    info.maxValGain = -9999.0f;
    if (bpm > 0)
        for (double b = first; b < seconds; b += 60.0 / bpm)
            info.beats.append(b);
    return rig.deck().OpenStream(path, info) && rig.waitForData();
}

class DeckBpm : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = shortWav(dir, 12.0);
        g_now = 100.0;
        rig.deck().setClock(&testClock);
    }
    BassStream& deck() { return rig.deck(); }
    // One tap, `dt` seconds after the previous one.
    void tapAfter(double dt)
    {
        g_now += dt;
        deck().bpmTap();
    }
    QTemporaryDir dir;
    QString path;
    DeckRig rig;
};

} // namespace

// A 124 BPM deck matched to 128 BPM plays at 128, with key lock (tempo) and without
// (rate); without a track nothing can be matched.
TEST_F(DeckBpm, MatchBringsTheDeckToTheTarget)
{
    EXPECT_FALSE(deck().setBPM(128)) << "no track";
    EXPECT_DOUBLE_EQ(deck().getBPM(), 0.0);
    ASSERT_TRUE(loadWithGrid(rig, path, 12.0, 124, 0.1));
    EXPECT_DOUBLE_EQ(deck().getOriginalBPM(), 124.0);
    for (bool keyLock : {true, false}) {
        deck().setKeylock(keyLock);
        ASSERT_TRUE(deck().setBPM(128));
        EXPECT_NEAR(deck().getBPM(), 128.0, 0.01) << "key lock " << keyLock;
        EXPECT_NEAR(deck().currentBpm(), 128.0, 0.01) << "the live BPM follows";
        EXPECT_NEAR(deck().tempoProvider().bpm(), 128.0, 0.01) << "and the beat clock";
        ASSERT_TRUE(deck().setBPM(124));
    }
}

// A match is refused, with the pitch left where it was, when the loaded track has no
// BPM of its own (analysis results of 0: the rate factor would be infinite).
TEST_F(DeckBpm, MatchIsRefusedWithoutAnOwnBpm)
{
    struct Case {
        double own;
        double target;
    } cases[] = {{0, 128}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.own << " to " << c.target);
        ASSERT_TRUE(loadWithGrid(rig, path, 12.0, 124, 0.1));
        if (c.own == 0) {
            dj::AUDIOBPMResults none;
            none.bpm = 0;
            deck().bpm_results_received(AUDIO_bpm_results, 1, QVariant::fromValue(none));
        }
        ASSERT_EQ(deck().getOriginalBPM(), c.own);
        ASSERT_TRUE(deck().setPitch(2.0f, true));
        rig.clear();
        EXPECT_FALSE(deck().setBPM(c.target));
        EXPECT_NEAR(deck().getPitch(), 2.0, 1e-4);
        EXPECT_EQ(rig.count(AUDIO_pitch), 0);
        EXPECT_NEAR(deck().getBPM(), c.own * 1.02, 1e-3);
    }
}

// Editing the BPM rebuilds the grid from its first beat at the new interval and reports
// the media information; 0 or less is refused without a report.
TEST_F(DeckBpm, EditRebuildsTheGrid)
{
    ASSERT_TRUE(loadWithGrid(rig, path, 12.0, 120, 0.25));
    rig.clear();
    EXPECT_FALSE(deck().setEditBPM(0));
    EXPECT_FALSE(deck().setEditBPM(-3));
    EXPECT_TRUE(rig.reports.empty());

    ASSERT_TRUE(deck().setEditBPM(100));
    const auto& results = deck().bpmResults();
    EXPECT_DOUBLE_EQ(results.bpm, 100.0);
    ASSERT_GE(results.beats.size(), 2);
    EXPECT_DOUBLE_EQ(results.beats[0].position, 0.25);
    EXPECT_NEAR(results.beats[1].position, 0.85, 1e-9);
    EXPECT_EQ(deck().trackInfo().bpm, 100.0f);
    bool media = false, grid = false;
    for (const auto& r : rig.reports) {
        media |= r.property == AUDIO_media_info && r.value.value<AudioMediaInfo>().bpm == 100.0f;
        grid |= r.property == AUDIO_bpm_results;
    }
    EXPECT_TRUE(media);
    EXPECT_TRUE(grid);
}

// Previous and next beat on a constant grid; before the first beat both give it; with a
// loop set the next beat is the loop start; without a grid both give -1.
TEST_F(DeckBpm, BeatLookups)
{
    EXPECT_DOUBLE_EQ(deck().getPreviousBeat(3.0), -1.0);
    EXPECT_DOUBLE_EQ(deck().getNextBeat(3.0), -1.0);
    ASSERT_TRUE(loadWithGrid(rig, path, 12.0, 120, 0.1));
    struct Row {
        double t, previous, next;
    };
    for (const Row& r : {Row{10.3, 10.1, 10.6}, Row{0.05, 0.1, 0.1}, Row{0.1, 0.1, 0.6},
                         Row{2.35, 2.1, 2.6}}) {
        EXPECT_NEAR(deck().getPreviousBeat(r.t), r.previous, 1e-9) << r.t;
        EXPECT_NEAR(deck().getNextBeat(r.t), r.next, 1e-9) << r.t;
    }
    ASSERT_TRUE(deck().setLoop(4 * 44100, 6 * 44100));
    EXPECT_NEAR(deck().getNextBeat(10.3), 4.0, 1e-9);
    EXPECT_NEAR(deck().getNextBeat(0.05), 0.1, 1e-9) << "before the first beat";
    EXPECT_NEAR(deck().getPreviousBeat(10.3), 10.1, 1e-9);

    // Beats of a track without a BPM carry none: the first beat is the only one, and
    // no grid is made up from the deck's default of 90.
    dj::AUDIOTrackInfo info;
    info.path = path;
    info.length = 12.0;
    info.bpm = 0;
    info.beats = {0.3, 0.9};
    ASSERT_TRUE(deck().OpenStream(path, info));
    ASSERT_EQ(deck().bpmResults().bpm, 90.0);
    for (double t : {0.1, 0.3, 5.0}) {
        EXPECT_DOUBLE_EQ(deck().getPreviousBeat(t), 0.3) << t;
        EXPECT_DOUBLE_EQ(deck().getNextBeat(t), 0.3) << t;
    }
}

// Taps 0.5 s apart: nothing at the first, 0 at the second, 120 from the third on; the
// average covers the last ten intervals only.
TEST_F(DeckBpm, TapTempoAveragesTheLastTenIntervals)
{
    deck().bpmTap(); // not listening: ignored
    ASSERT_TRUE(loadWithGrid(rig, path, 12.0, 90, 0.0));
    rig.clear();
    deck().toggleBpmTapListen();
    EXPECT_TRUE(deck().isBpmTapListening());
    deck().bpmTap();
    EXPECT_TRUE(rig.numbers(AUDIO_tapped_bpm).empty());
    tapAfter(0.5);
    tapAfter(0.5);
    EXPECT_EQ(rig.numbers(AUDIO_tapped_bpm), (std::vector<double>{0.0, 120.0}));

    // Ten more intervals of 0.4 s push the 0.5 s ones out: 150 BPM.
    for (int i = 0; i < 10; ++i)
        tapAfter(0.4);
    EXPECT_NEAR(rig.numbers(AUDIO_tapped_bpm).back(), 150.0, 1e-9);
    EXPECT_NEAR(deck().tappedBpm(), 150.0, 1e-9);

    // A toggle ends listening without touching the grid; listening again starts afresh.
    deck().toggleBpmTapListen();
    EXPECT_FALSE(deck().isBpmTapListening());
    deck().onTapTimerTimeout();
    EXPECT_DOUBLE_EQ(deck().getOriginalBPM(), 90.0);
    deck().toggleBpmTapListen();
    rig.clear();
    deck().bpmTap();
    tapAfter(1.0);
    EXPECT_EQ(rig.numbers(AUDIO_tapped_bpm), (std::vector<double>{0.0}));
}

// The time-out after three or more taps makes the tapped BPM the track's, with its first
// beat at the first tap brought back within one beat (3.7 s at 120 BPM: 0.2 s) and no
// grid offset. Fewer taps only end listening.
TEST_F(DeckBpm, TapTimeOutRewritesTheGrid)
{
    ASSERT_TRUE(loadWithGrid(rig, path, 12.0, 90, 0.0));
    deck().toggleBpmTapListen();
    deck().bpmTap();
    tapAfter(0.5);
    rig.clear();
    deck().onTapTimerTimeout();
    EXPECT_FALSE(deck().isBpmTapListening());
    EXPECT_EQ(rig.numbers(AUDIO_bpm_tap_listening), (std::vector<double>{0.0}));
    EXPECT_DOUBLE_EQ(deck().getOriginalBPM(), 90.0) << "two taps change nothing";

    rig.seekAndSettle(quint64(3.7 * 44100));
    ASSERT_NEAR(deck().getOriginalSecPosition(), 3.7, 1e-3);
    deck().toggleBpmTapListen();
    deck().bpmTap();
    for (int i = 0; i < 3; ++i)
        tapAfter(0.5);
    deck().onTapTimerTimeout();
    const auto& results = deck().bpmResults();
    EXPECT_DOUBLE_EQ(results.bpm, 120.0);
    EXPECT_DOUBLE_EQ(results.bpmOffset, 0.0);
    ASSERT_GE(results.beats.size(), 2);
    EXPECT_NEAR(results.beats[0].position, 0.2, 1e-3);
    EXPECT_NEAR(results.beats[1].position, 0.7, 1e-3);
    EXPECT_EQ(deck().trackInfo().bpm, 120.0f);
}

// Results handed in by an analysis: a new BPM of the track's own rebuilds the grid from
// its first beat; the beat report runs from the earliest beat after 0 to the end; BPM,
// beat and key results are taken over and reported.
TEST_F(DeckBpm, AnalysisResultsAreTakenOver)
{
    ASSERT_TRUE(loadWithGrid(rig, path, 12.0, 120, 1.3));
    rig.clear();
    deck().updateOrigBPM(0);
    EXPECT_TRUE(rig.reports.empty());
    deck().updateOrigBPM(100);
    EXPECT_DOUBLE_EQ(deck().getOriginalBPM(), 100.0);
    EXPECT_NEAR(deck().bpmResults().beats[1].position, 1.9, 1e-9);

    rig.clear();
    deck().sendBeats();
    ASSERT_EQ(rig.reports.size(), 1u);
    const auto beats = rig.reports[0].value.value<QVector<double>>();
    ASSERT_EQ(beats.size(), 20);
    EXPECT_NEAR(beats.first(), 0.1, 1e-9);
    EXPECT_NEAR(beats.last(), 11.5, 1e-9);

    dj::AUDIOBPMResults results;
    results.bpm = 128;
    results.beats = {dj::BeatInfo{0.25, 128, 0}, dj::BeatInfo{0.72, 128, 0}};
    rig.clear();
    deck().bpm_results_received(AUDIO_bpm_results, 1, QVariant::fromValue(results));
    EXPECT_EQ(deck().trackInfo().bpm, 128.0f);
    EXPECT_EQ(rig.reports.size(), 2u);
    deck().beats_results_received(AUDIO_beats, 1, QVariant::fromValue(results));
    EXPECT_DOUBLE_EQ(deck().getNextBeat(0.1), 0.25);

    dj::AUDIOKeyResults key;
    key.key = 7;
    key.score = 0.5f;
    key.tuning = 432.0f;
    deck().key_results_received(AUDIO_key_results, 1, QVariant::fromValue(key));
    EXPECT_EQ(deck().trackInfo().keyResults.key, 7);
    EXPECT_EQ(deck().trackInfo().keyResults.tuning, 432.0f);
}
