// The step sequencer at the Master output: a pattern's hits sound in order on their
// steps at 128 BPM, on the clock's free-running beat and locked to a deck's beats, with the
// beat clock's own turns (one every 5 ms) driving it; the clock's and the sequencer's
// settings and reports.

#include "sampler_support.h"

#include "app/bus/audio_enum.h"
#include "app/bus/sampler_reports.h"
#include "audio/sampler/ArrangerDeck.h"
#include "audio/sampler/BassArrangerSample.h"
#include "audio/sampler/TempoProvider.h"
#include "testkit/audio_fixtures.h"
#include "testkit/testkit.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

using dj::audio::ArrangerDeck;
using dj::audio::TempoProvider;
using namespace samplertest;

namespace {

// Three hits told apart at the output: left only, right only, and both channels.
struct Kit {
    QTemporaryDir dir;
    QString left, right, both;
    Kit()
    {
        left = dir.path() + "/kick.wav";
        right = dir.path() + "/snare.wav";
        both = dir.path() + "/clap.wav";
        EXPECT_TRUE(kt::writeTestWav(left, kt::drumHit(3000, 0.9f, 0.0f), kRate, 2, true));
        EXPECT_TRUE(kt::writeTestWav(right, kt::drumHit(2500, 0.0f, 0.6f), kRate, 2, false));
        EXPECT_TRUE(kt::writeTestWav(both, kt::drumHit(1200, 0.4f, 0.4f), 22050, 2, true));
    }
};

} // namespace

// 64 beats at 128 BPM: the clock turns every block (5.8 ms), each tick goes to the
// sequencer, and every hit must start at the output within 5 ms of its step's beat: the
// clock's own beat grid when it runs free, the deck's beats (plus nothing: the clock's
// 0.1 s lead is taken back by the hit's due time) when it follows the deck.
TEST(SequencerOutput, HitsSoundInOrderOnTheirStepsAt128Bpm)
{
    Kit kit;
    struct Row {
        const char* name;
        bool manual;
        double ratio;
        int stepsPerBeat;
    };
    const Row rows[] = {
        {"manual beats", true, 1.0, 4},
        {"deck beats", false, 1.0, 4},
        {"deck beats at +6 %, 8 steps a beat", false, 1.06, 8},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        NullDeck rig;
        ArrangerDeck seq;
        ASSERT_TRUE(seq.init(10000, rig.deckMixer(), kRate));
        ASSERT_TRUE(seq.openSample(kit.left, 0));
        ASSERT_TRUE(seq.openSample(kit.right, 1));
        ASSERT_TRUE(seq.openSample(kit.both, 2));
        seq.setVolume(1.0f);
        for (int s : {0, 4, 8, 12})
            seq.toggleBeat(0, s);
        for (int s : {2, 6, 10, 14})
            seq.toggleBeat(1, s);
        for (int s : {3, 11, 15})
            seq.toggleBeat(2, s);
        while (seq.stepsPerBeat() < r.stepsPerBeat)
            seq.multiplyStepsPerBeat(2.0);

        const double trackBeat = 60.0 / 128.0;
        const double beat = trackBeat / r.ratio;
        const double step = beat / r.stepsPerBeat;
        const double deckStart = 0.75; // the deck's beat 0, on the manual clock
        TempoProvider::Loop loop;
        TempoProvider::Inputs in;
        in.tickInterval = trackBeat / 8.0;
        in.tempoRatio = r.ratio;
        in.manual = r.manual;
        in.lastTick = r.manual ? 0.0 : 0.001;
        std::vector<double> stepDue; // every step played: the moment it is due at the output
        seq.playArranger(0);
        const double seconds = 64 * beat + 1.0;
        while (NullDeck::now() < seconds) {
            const double now = NullDeck::now();
            if (!r.manual && now >= deckStart) {
                in.trackBeatIndex = int(std::floor((now - deckStart) / beat));
                in.trackBeatTime = deckStart + in.trackBeatIndex * beat;
            }
            qint64 tick = 0;
            double at = 0;
            if (now < seconds - 0.3 && TempoProvider::turn(loop, in, now, tick, nullptr, &at)) {
                in.lastTick = at;
                const double before = seq.getPosition();
                seq.playSingleStep(tick, at);
                if (seq.getPosition() != before)
                    stepDue.push_back(at + TempoProvider::kLeadSeconds);
            }
            rig.renderBlock();
        }
        seq.stopArranger();
        ASSERT_GT(stepDue.size(), 64u);

        // Where the steps belong: on the free clock, a grid from the first step that never
        // drifts; on the deck, its beat grid once the clock has settled (four beats in).
        double grid = 0;
        for (size_t n = 0; n < stepDue.size(); ++n) {
            const double t = stepDue[n];
            const double ideal = r.manual ? stepDue[0] + double(n) * step
                                          : deckStart + std::round((t - deckStart) / step) * step;
            if (r.manual || t > deckStart + 4 * beat)
                grid = std::max(grid, std::fabs(t - ideal));
        }
        EXPECT_LE(grid, 0.005) << "the steps drift off their beats";

        // At the output: every hit of the pattern, in order, where its step is due.
        const std::vector<float> out = rig.master();
        std::map<long long, int> heard; // onset frame -> 0 left hit, 1 right hit, 2 both
        for (long long f : onsets(out, 0))
            heard[f] = 0;
        for (long long f : onsets(out, 1))
            heard[f] = heard.count(f) ? 2 : 1;
        const int slotOfStep[16] = {0, -1, 1, 2, 0, -1, 1, -1, 0, -1, 1, 2, 0, -1, 1, 2};
        std::vector<std::pair<int, double>> expected;
        for (size_t n = 0; n < stepDue.size(); ++n)
            if (slotOfStep[n % 16] >= 0)
                expected.emplace_back(slotOfStep[n % 16], stepDue[n]);
        ASSERT_EQ(heard.size(), expected.size());
        double largest = 0;
        size_t i = 0;
        for (const auto& [frame, slot] : heard) {
            const auto& e = expected[i++];
            EXPECT_EQ(slot, e.first) << "hit " << i;
            largest = std::max(largest, std::fabs(double(frame) / kRate - e.second));
        }
        EXPECT_LE(largest, 0.005);
    }
}

// The clock object: its tick length and ratio inputs, the modes that ignore beats or
// starts, and the free-running thread's first ticks after a start.
TEST(BeatClock, SettingsModesAndAFreeRunningStart)
{
    TempoProvider clock;
    struct Row { double beatLength, ratio, tick, expectRatio; };
    const Row rows[] = {
        {0.5, 1.0, 0.0625, 1.0},
        {0.0, 0.01, 0.0625, 1.0}, // neither is taken
        {0.0, 2.0, 0.0625, 2.0},
    };
    for (const Row& r : rows) {
        clock.setBeatInfo(0, r.beatLength, 0, r.ratio);
        EXPECT_DOUBLE_EQ(clock.tickInterval(), r.tick);
        EXPECT_DOUBLE_EQ(clock.ratio(), r.expectRatio);
    }
    clock.setBeatInfo(0, 60.0 / 90.0, 0, 1.0);

    clock.receiveBeatFromTrack(5, 1.0);
    EXPECT_EQ(clock.lastBeat(), 5);
    clock.setBeatSignalAvailable(true);
    EXPECT_EQ(clock.lastBeat(), 5);
    clock.setBeatSignalAvailable(false);
    EXPECT_EQ(clock.lastBeat(), -1);
    clock.startBeats(true); // track beats: no effect
    EXPECT_FALSE(clock.beatsStarted());

    // The clock reads a clock of the test's own, moved on a little late for every tick.
    static std::atomic<double> fake{1000.0};
    clock.setClock([] { return fake.load(); });
    std::mutex lock;
    std::vector<qint64> ticks;
    std::vector<double> times;
    QObject::connect(&clock, &TempoProvider::beatSignal, &clock, [&](long long t, double at) {
        std::lock_guard<std::mutex> g(lock);
        ticks.push_back(t);
        times.push_back(at);
    }, Qt::DirectConnection);
    auto heard = [&] {
        std::lock_guard<std::mutex> g(lock);
        return ticks.size();
    };
    clock.setManualBeats(true);
    clock.receiveBeatFromTrack(7, 2.0); // ignored in manual mode
    EXPECT_EQ(clock.lastBeat(), -1);
    kt::spin(30);
    EXPECT_EQ(heard(), 0u) << "manual beats tick only once started";
    clock.startBeats(true);
    ASSERT_TRUE(kt::waitFor([&] { return heard() >= 1; }));
    for (int i = 1; i < 10; ++i) {
        fake.store(1000.0 + i / 12.0 + 0.0005 + 0.001 * (i % 5)); // up to 4.5 ms late
        ASSERT_TRUE(kt::waitFor([&] { return heard() >= size_t(i + 1); }));
    }
    clock.startBeats(false);
    clock.setClock(nullptr);
    std::lock_guard<std::mutex> g(lock);
    ASSERT_EQ(ticks.size(), 10u);
    EXPECT_EQ(ticks, (std::vector<qint64>{-8, -7, -6, -5, -4, -3, -2, -1, -8, -7}));
    // The ticks stand on their grid, however late each turn of the loop was.
    for (size_t i = 0; i < 10; ++i)
        EXPECT_NEAR(times[i], 1000.0 + double(i) / 12.0, 1e-9) << i;
}

// The sequencer's reports: a toggle reports every row, the names, the play state and the
// volume; volumes are limited; a stop reports false and -1 even when stopped; a slot out
// of range is refused silently; a rebuilt mixer keeps the loaded samples.
TEST(Sequencer, ReportsLimitsAndARebuild)
{
    Kit kit;
    NullDeck rig;
    ArrangerDeck seq;
    std::vector<std::tuple<int, int, QVariant>> reports;
    QObject::connect(&seq, &ArrangerDeck::arranger_property_changed,
                     [&](dj::AUDIOEnum p, int channel, QVariant v) { reports.emplace_back(int(p), channel, v); });
    ASSERT_TRUE(seq.init(20000, rig.deckMixer(), kRate));
    ASSERT_TRUE(seq.openSample(kit.left, 0));
    ASSERT_TRUE(seq.openSample(kit.both, 3));
    reports.clear();
    EXPECT_FALSE(seq.openSample(kit.right, 4));
    EXPECT_FALSE(seq.openSample(kit.dir.path() + "/missing.wav", 1));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(std::get<1>(reports[0]), 20002);
    EXPECT_TRUE(std::get<2>(reports[0]).toString().isEmpty());

    reports.clear();
    ASSERT_TRUE(seq.toggleBeat(3, 15));
    ASSERT_EQ(reports.size(), 4u * 2 + 2);
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(std::get<0>(reports[size_t(2 * s)]), int(dj::AUDIO_sequencer_pattern));
        EXPECT_EQ(std::get<1>(reports[size_t(2 * s)]), 20001 + s);
        const auto row = std::get<2>(reports[size_t(2 * s)]).value<dj::AUDIOArrangerSampleConfig>();
        for (int step = 0; step < 16; ++step)
            EXPECT_EQ(bool(row.steps[step]), s == 3 && step == 15) << s << " " << step;
    }
    EXPECT_EQ(std::get<2>(reports[1]).toString(), QString("kick"));
    EXPECT_EQ(std::get<0>(reports[8]), int(dj::AUDIO_sequencer_playing));
    EXPECT_EQ(std::get<0>(reports[9]), int(dj::AUDIO_sequencer_volume));

    struct Vol { float in, reported; };
    for (const Vol& v : {Vol{1.5f, 100.0f}, Vol{-0.2f, 0.0f}, Vol{0.25f, 25.0f}}) {
        reports.clear();
        EXPECT_TRUE(seq.setVolume(v.in));
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_FLOAT_EQ(std::get<2>(reports[0]).toFloat(), v.reported);
        EXPECT_FLOAT_EQ(seq.getVolume(), v.reported);
    }
    reports.clear();
    seq.stopArranger();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_FALSE(std::get<2>(reports[0]).toBool());
    EXPECT_EQ(std::get<2>(reports[1]).toInt(), -1);

    // A new deck mixer: the samples stay and sound there.
    seq.unplugFromMixer(1);
    const snd::Handle second = rig.rebuildDeckMixer();
    ASSERT_TRUE(seq.init(20000, second, kRate));
    EXPECT_EQ(seq.samplePath(0), kit.left);
    EXPECT_TRUE(seq.isBeatOn(3, 15));
    EXPECT_EQ(snd::mixerOfSource(seq.stream()), second);
    seq.toggleBeat(0, 0);
    seq.setVolume(1.0f);
    seq.playArranger(0);
    seq.playSingleStep(0, NullDeck::now());
    rig.render(8192);
    const auto at = onsets(rig.master(), 0);
    ASSERT_EQ(at.size(), 1u);
    EXPECT_NEAR(double(at[0]) / kRate, TempoProvider::kLeadSeconds, 0.005);

    // Rewired outputs: a sequencer that played starts again from its first step, one that
    // was stopped reports its stop again.
    seq.playSingleStep(2, NullDeck::now());
    ASSERT_DOUBLE_EQ(seq.getPosition(), 2.0 / 16.0);
    for (bool playing : {true, false}) {
        SCOPED_TRACE(playing);
        if (!playing)
            seq.stopArranger();
        seq.unplugFromMixer(1);
        reports.clear();
        seq.plugToMixer(1);
        EXPECT_EQ(snd::mixerOfSource(seq.stream()), second);
        EXPECT_EQ(seq.isPlaying(), playing);
        EXPECT_DOUBLE_EQ(seq.getPosition(), playing ? 0.0 : -1.0);
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(std::get<0>(reports[0]), int(dj::AUDIO_sequencer_playing));
        EXPECT_EQ(std::get<2>(reports[0]).toBool(), playing);
        if (!playing) {
            ASSERT_EQ(reports.size(), 2u);
            EXPECT_EQ(std::get<2>(reports[1]).toInt(), -1);
        }
    }
}
