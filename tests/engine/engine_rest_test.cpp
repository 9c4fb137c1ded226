// A deck at rest: after a long silence its chain stops running, and the deck started
// after the rest gives at the output, from its first block, the samples of a deck that
// never rested; what still sounds (a playing deck, a tail) keeps it awake.

#include "engine_support.h"

#include "testkit/audio_fixtures.h"
#include "testkit/manual_clock.h"

#include "app/bus/engine_reports.h"
#include "audio/deck/BassCircularBuffer.h"
#include "audio/sampler/TempoProvider.h"
#include "sound/core/sound.h"

#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

using namespace enginetest;

namespace {
constexpr int kRate = 44100;
constexpr int kBlock = 512;

class Rest : public RigTest {
protected:
    void SetUp() override
    {
        RigTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        path = dir.path() + QStringLiteral("/music.wav");
        kt::AudioFixtureShape shape;
        shape.seconds = 20;
        shape.signal = kt::AudioSignal::Music;
        ASSERT_TRUE(kt::writeTestWav(path, kt::musicSignal(shape), kRate, 2, true));
        ASSERT_TRUE(rig->load(1, path));
        onEngine([&] {
            rig->deck(1)->setBass(800);
            rig->deck(1)->setTreble(250);
        });
    }

    // Renders `seconds` of silence from deck 1 (stopped); `keepAwake` acts on the deck
    // every second as a DJ touching it would, so that it never comes to rest.
    void idle(double seconds, bool keepAwake)
    {
        const int frames = int(seconds * kRate);
        for (int done = 0; done < frames; done += kBlock) {
            rig->deck(1)->playBuffer()->waitForData(8192, 10000); // the reader keeps ahead
            snd::renderNull(kBlock);
            if (keepAwake && done % kRate < kBlock)
                onEngine([&] { rig->deck(1)->wake(); });
        }
        onEngine([&] { rig->deck(1)->updateRest(); });
    }

    // Stops deck 1 at 2 s and lets it stand `seconds`.
    bool standStill(double seconds, bool keepAwake)
    {
        rig->action(dj::UI_pause, 1);
        onEngine([&] { rig->deck(1)->setSecPosition(2.0, 0); });
        EXPECT_TRUE(waitFor([&] { return fromEngine([&] { return !rig->deck(1)->is_timer_seeking(); }); }, 5000));
        EXPECT_TRUE(rig->deck(1)->playBuffer()->waitForData(8192, 5000));
        idle(seconds, keepAwake);
        // A report that reaches the engine late (a loaded machine) wakes the deck like
        // any action: it rests a short hold later.
        bool resting = fromEngine([&] { return rig->deck(1)->isResting(); });
        for (int extra = 0; !keepAwake && !resting && extra < 40; ++extra) {
            idle(0.25, false);
            resting = fromEngine([&] { return rig->deck(1)->isResting(); });
        }
        return resting;
    }

    // Captures `seconds` of the four device channels (Master, Headphones), calling
    // `act(block)` before each block the graph renders. Counted in rendered frames, not in
    // calls: a call made while the engine thread holds the outputs' lock (a deck coming
    // to rest or waking on its timer) plays silence and moves nothing, and the same block
    // comes with the next call.
    static std::vector<float> capture(double seconds, const std::function<void(int)>& act)
    {
        const size_t values = size_t(seconds * kRate) * 4;
        std::vector<float> captured;
        captured.reserve(values);
        snd::setNullCapture(kBlock);
        int block = 0;
        bool acted = false;
        for (int call = 0; captured.size() < values && call < 100000; ++call) {
            if (!acted)
                act(block);
            acted = true;
            snd::renderNull(kBlock);
            const std::vector<float> got = snd::takeNullCapture();
            if (!got.empty()) {
                captured.insert(captured.end(), got.begin(), got.begin() + long(std::min(got.size(), values - captured.size())));
                ++block;
                acted = false;
            }
            QThread::usleep(200); // the decoder keeps up as it would in real time
        }
        snd::setNullCapture(0);
        return captured;
    }

    // Stops deck 1 at 2 s, lets it stand `seconds`, starts it and captures what follows.
    std::vector<float> startAfter(double seconds, bool keepAwake, bool& rested)
    {
        rested = standStill(seconds, keepAwake);
        rig->action(dj::UI_play, 1);
        return capture(0.5, [](int) {});
    }

    QTemporaryDir dir;
    QString path;
};

double peak(const std::vector<float>& v, size_t from, size_t to)
{
    double m = 0;
    for (size_t i = from; i < std::min(to, v.size()); ++i)
        m = std::max(m, double(std::abs(v[i])));
    return m;
}
} // namespace

TEST_F(Rest, DeckStartedAfterALongRestGivesTheSamplesOfADeckThatNeverRested)
{
    bool rested = true;
    startAfter(1, true, rested); // the same history before both runs
    const std::vector<float> awake = startAfter(12, true, rested);
    EXPECT_FALSE(rested);
    const std::vector<float> afterRest = startAfter(12, false, rested);
    EXPECT_TRUE(rested) << "a stopped, silent deck keeps running its chain";

    ASSERT_EQ(awake.size(), afterRest.size());
    ASSERT_GT(peak(awake, 0, awake.size()), 0.05);
    // The first sounding frame is the same in both, and so is every frame after it.
    auto firstSounding = [](const std::vector<float>& v) {
        size_t i = 0;
        while (i < v.size() && !(std::abs(v[i]) > 1e-4f))
            ++i;
        return i;
    };
    const size_t first = firstSounding(awake);
    EXPECT_EQ(firstSounding(afterRest), first);
    ASSERT_LT(first, size_t(kRate / 4) * 4) << "the deck did not start";
    for (size_t i = 0; i < awake.size(); ++i)
        ASSERT_NEAR(afterRest[i], awake[i], 1e-6) << "frame " << i / 4 << ", the first sounding at " << first / 4;
}

TEST_F(Rest, PlayingOrSoundingDeckNeverRests)
{
    rig->action(dj::UI_play, 1);
    idle(12, false);
    EXPECT_FALSE(fromEngine([&] { return rig->deck(1)->isResting(); }));
    EXPECT_GT(rig->measure(4096).master(), 0.01);

    // Stopped, the deck rests only once its output has been silent for long; while at
    // rest the outputs carry silence, and any action wakes it.
    rig->action(dj::UI_pause, 1);
    idle(5, false);
    EXPECT_FALSE(fromEngine([&] { return rig->deck(1)->isResting(); }));
    idle(7, false);
    EXPECT_TRUE(fromEngine([&] { return rig->deck(1)->isResting(); }));
    EXPECT_EQ(rig->measure(4096).master(), 0.0);
    rig->action(dj::UI_play, 1);
    EXPECT_FALSE(fromEngine([&] { return rig->deck(1)->isResting(); }));
    EXPECT_GT(rig->measure(4096).master(), 0.01);
}

// What comes after a rest, from the first block: a start, a sampler one-shot, a cue
// preview, a start through a flanger and an echo's tail give on Master and Headphones the
// samples of a deck that was kept awake all along.
namespace {
struct AfterRest {
    const char* name;
    double stand;                            // seconds standing still before
    double seconds;                          // seconds captured
    std::function<void(Rest&)> setUp;        // once, before the runs
    std::function<void(Rest&, int)> act;     // before each captured block
};

class RestCases : public Rest, public ::testing::WithParamInterface<AfterRest> {
public:
    using Rest::capture;
    using Rest::rig;
    using Rest::standStill;
    QString hitFile() const { return dir.path() + QStringLiteral("/hit.wav"); }
};

dj::control_value pressed(bool down, double number = 0)
{
    dj::control_value v = valueOf(dj::VALUE_set, number, down);
    return v;
}

const AfterRest kAfterRest[] = {
    {"Start", 12, 0.5, [](Rest&) {},
     [](Rest& t, int block) {
         if (block == 0)
             static_cast<RestCases&>(t).rig->action(dj::UI_play, 1);
     }},
    {"SamplerOneShot", 12, 0.6,
     [](Rest& t) {
         auto& c = static_cast<RestCases&>(t);
         // A hit with a sharp attack, louder on the left.
         std::vector<float> s(size_t(kRate / 2) * 2, 0.0f);
         for (size_t i = 0; i < 6000; ++i) {
             s[2 * i] = 0.7f * float(std::exp(-double(i) / 900.0) * std::sin(double(i) * 0.21));
             s[2 * i + 1] = 0.4f * s[2 * i];
         }
         ASSERT_TRUE(kt::writeTestWav(c.hitFile(), s, kRate, 2, true));
         onEngine([&] { c.rig->deck(1)->loadSample(1, c.hitFile()); });
     },
     [](Rest& t, int block) {
         if (block == 0)
             static_cast<RestCases&>(t).rig->action(dj::UI_sample_play, 1001);
     }},
    {"CuePreview", 12, 0.6,
     [](Rest& t) {
         auto& c = static_cast<RestCases&>(t);
         c.standStill(0.5, true);
         // At 2 s, away from any cue: the press sets the cue there.
         c.rig->action(dj::UI_cue_stop, 1, pressed(true));
         c.rig->action(dj::UI_cue_stop, 1, pressed(false));
     },
     [](Rest& t, int block) {
         auto& c = static_cast<RestCases&>(t);
         if (block == 0)
             c.rig->action(dj::UI_cue_stop, 1, pressed(true)); // held: the preview plays
         if (block == 30)
             c.rig->action(dj::UI_cue_stop, 1, pressed(false)); // back to the cue
     }},
    // A modulation effect in the chain: its sweep goes on where it would have been.
    {"FlangerStart", 12, 0.5,
     [](Rest& t) {
         auto& c = static_cast<RestCases&>(t);
         c.rig->action(dj::UI_bank_wetness, 1, valueOf(dj::VALUE_set, 32766));
         c.rig->action(dj::UI_enable_effect, 1, valueOf(dj::VALUE_set, 1));
     },
     [](Rest& t, int block) {
         if (block == 0)
             static_cast<RestCases&>(t).rig->action(dj::UI_play, 1);
     }},
    {"EchoTail", 25, 3.0,
     [](Rest& t) {
         auto& c = static_cast<RestCases&>(t);
         c.rig->action(dj::UI_bank_wetness, 1, valueOf(dj::VALUE_set, 32766));
         c.rig->action(dj::UI_enable_effect, 1, valueOf(dj::VALUE_set, 1));
     },
     [](Rest& t, int block) {
         auto& c = static_cast<RestCases&>(t);
         if (block == 0)
             c.rig->action(dj::UI_play, 1);
         if (block == 20)
             c.rig->action(dj::UI_pause, 1); // the echo rings on after the stop
     }},
};

double channelPeak(const std::vector<float>& v, int channel)
{
    double m = 0;
    for (size_t i = size_t(channel); i < v.size(); i += 4)
        m = std::max(m, double(std::abs(v[i])));
    return m;
}
} // namespace

TEST_P(RestCases, GivesTheSamplesOfADeckKeptAwake)
{
    const AfterRest& c = GetParam();
    c.setUp(*this);
    if (HasFatalFailure())
        return;
    auto act = [&](int block) { c.act(*this, block); };
    standStill(c.stand, true); // the same history before both runs
    capture(c.seconds, act);
    EXPECT_FALSE(standStill(c.stand, true));
    const std::vector<float> awake = capture(c.seconds, act);
    EXPECT_TRUE(standStill(c.stand, false)) << "the deck did not come to rest";
    const std::vector<float> afterRest = capture(c.seconds, act);

    ASSERT_EQ(awake.size(), afterRest.size());
    ASSERT_GT(channelPeak(awake, 0), 0.05) << "nothing sounded on Master";
    ASSERT_GT(channelPeak(awake, 2), 0.01) << "nothing sounded on Headphones";
    if (std::string(c.name) == "EchoTail") {
        // The tail after the stop (and its fade): the echo, not the track.
        const size_t after = size_t(kRate) * 4 * 6 / 10;
        ASSERT_GT(peak(awake, after, awake.size()), 1e-3) << "no echo after the stop";
    }
    for (size_t i = 0; i < awake.size(); ++i)
        ASSERT_NEAR(afterRest[i], awake[i], 1e-6) << (i % 4 < 2 ? "Master" : "Headphones") << ", frame " << i / 4;
}

INSTANTIATE_TEST_SUITE_P(AfterRest, RestCases, ::testing::ValuesIn(kAfterRest),
                         [](const ::testing::TestParamInfo<AfterRest>& info) { return std::string(info.param.name); });

// How soon a deck rests: a chain that never heard sound at once; after sound, once its
// output has been silent longer than any tail; after an action that cannot sound, a
// short hold; after an effect or mixer action, which can let a held tail out, a whole one.
TEST_F(Rest, RestsSoonAfterAnActionThatCannotSound)
{
    auto resting = [&] { return fromEngine([&] { return rig->deck(1)->isResting(); }); };
    idle(3, false);
    EXPECT_TRUE(resting()) << "a deck that never sounded waits for no tail";

    rig->action(dj::UI_play, 1);
    idle(1, false);
    rig->action(dj::UI_pause, 1);
    idle(6, false);
    EXPECT_FALSE(resting()) << "an echo may still be on its way";
    idle(5, false);
    EXPECT_TRUE(resting());

    rig->action(dj::UI_refresh_ui, 0);
    EXPECT_FALSE(resting());
    idle(1, false);
    EXPECT_FALSE(resting()) << "what the action started has its time";
    idle(1.5, false);
    EXPECT_TRUE(resting()) << "a report that cannot sound held the deck awake for long";

    rig->action(dj::UI_bank_wetness, 1, valueOf(dj::VALUE_set, 16383));
    idle(4, false);
    EXPECT_FALSE(resting()) << "an effect change can let a held echo out";
    idle(7, false);
    EXPECT_TRUE(resting());
}

// The deck's notice timers (its own, its scratchers' deliveries, its sample slots') stop
// while it rests and run again as soon as a play or a scratch starts it.
TEST_F(Rest, NoticeTimersStopAtRestAndRunAgainWhenTheDeckStarts)
{
    const dj::UIActionEnum starts[] = {dj::UI_play, dj::UI_scratch};
    for (dj::UIActionEnum start : starts) {
        SCOPED_TRACE(int(start));
        ASSERT_TRUE(standStill(12, false));
        EXPECT_FALSE(fromEngine([&] { return rig->deck(1)->noticeTimersRunning(); }));
        rig->action(start, 1, valueOf(dj::VALUE_set, 50, true)); // a play, or a jog touched
        EXPECT_FALSE(fromEngine([&] { return rig->deck(1)->isResting(); }));
        EXPECT_TRUE(fromEngine([&] { return rig->deck(1)->noticeTimersRunning(); }));
        rig->action(start == dj::UI_play ? dj::UI_pause : dj::UI_scratch, 1, valueOf(dj::VALUE_set, 0, false));
    }
}

// The meters the monitor sends (each deck's left and right level) for a deck started
// after a rest read, block by block, what they read for a deck kept awake; at rest they
// read silence.
TEST_F(Rest, MetersAfterRestReadWhatTheyReadForADeckKeptAwake)
{
    // Filled in the engine thread for as long as the engine lives (past this test's end).
    const auto sinkState = std::make_shared<std::vector<dj::VisualsSource>>();
    std::vector<dj::VisualsSource>& sink = *sinkState;
    QObject::connect(rig->engine, &dj::audio::BassControl::send_audio_visuals_changed, rig->engine,
                     [sinkState](dj::AUDIOEnum, int, QVariant v) { sinkState->push_back(v.value<dj::VisualsSource>()); },
                     Qt::DirectConnection);
    // The meter reads the level of the last rendered block at the frame the wall clock
    // says is playing; a pause longer than a block makes that its last frame.
    auto meters = [&] {
        QThread::msleep(30);
        return fromEngine([&] {
            sink.clear();
            rig->engine->onMonitorTimer();
            const dj::VisualsSource m = sink.empty() ? dj::VisualsSource() : sink.back();
            return std::array<float, 4>{m.v[3], m.v[4], m.v[5], m.v[6]};
        });
    };
    auto startAndRead = [&](bool keepAwake) {
        EXPECT_EQ(standStill(12, keepAwake), !keepAwake);
        for (float level : meters())
            EXPECT_LT(level, 1e-4f) << (keepAwake ? "awake" : "at rest") << ": the meters hold a level";
        rig->action(dj::UI_play, 1);
        std::vector<std::array<float, 4>> read;
        for (int block = 0; block < 40; ++block) {
            snd::renderNull(kBlock);
            if (block % 4 == 0)
                read.push_back(meters());
        }
        return read;
    };
    startAndRead(true); // the same history before both runs
    const auto awake = startAndRead(true);
    const auto afterRest = startAndRead(false);
    ASSERT_EQ(awake.size(), afterRest.size());
    ASSERT_GT(awake.back()[0], 0.01f) << "deck 1's meter did not move";
    for (size_t i = 0; i < awake.size(); ++i)
        for (size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(afterRest[i][c], awake[i][c], 1e-6) << "reading " << i << ", meter " << c;
}

// The beat clock sleeps while nobody counts its ticks. Woken, a clock of track beats
// first moves on by the ticks that fell due meanwhile, sending none of them, so that it
// sends the tick numbers at the times of a clock that was heard all along; a clock of
// manual beats sleeps until started and then ticks from its start as it always did.
namespace {
std::atomic<double> g_fakeNow{5000.0};
double fakeNow() { return g_fakeNow.load(); }

struct HeardTicks {
    explicit HeardTicks(dj::audio::TempoProvider& clock)
    {
        clock.setClock(&fakeNow);
        QObject::connect(&clock, &dj::audio::TempoProvider::beatSignal, &clock, [this](long long t, double at) {
            std::lock_guard<std::mutex> g(lock);
            ticks.emplace_back(t, at);
        }, Qt::DirectConnection);
    }
    size_t count()
    {
        std::lock_guard<std::mutex> g(lock);
        return ticks.size();
    }
    std::vector<std::pair<long long, double>> from(size_t first)
    {
        std::lock_guard<std::mutex> g(lock);
        return {ticks.begin() + long(std::min(first, ticks.size())), ticks.end()};
    }
    std::mutex lock;
    std::vector<std::pair<long long, double>> ticks;
};
} // namespace

TEST(BeatClockRest, AWokenClockSendsTheTicksOfAClockHeardAllAlong)
{
    constexpr double kBeat = 0.5, kTick = kBeat / 8; // 120 BPM
    const double t0 = g_fakeNow.load();
    dj::audio::TempoProvider awake, slept;
    HeardTicks heardAwake(awake), heardSlept(slept);
    for (dj::audio::TempoProvider* c : {&awake, &slept}) {
        c->setBeatInfo(0, kBeat, 44100, 1.0);
        c->setManualBeats(false); // both start from this moment
        c->setListening(true);
    }
    // The deck's beats stand 20 ms off the clock's lead, so that the clocks correct their
    // phase while one of them sleeps. The time moves half a tick at a time, each step
    // waiting for the ticks due by then.
    ASSERT_TRUE(waitFor([&] { return heardAwake.count() >= 1 && heardSlept.count() >= 1; }, 10000));
    long long beat = 0;
    size_t due = 2;
    size_t sleptSkipped = 0;
    auto step = [&](bool sleptHeard) {
        g_fakeNow.store(t0 + (double(due) - 0.5) * kTick);
        for (; t0 + dj::audio::TempoProvider::kLeadSeconds + 0.02 + double(beat) * kBeat <= g_fakeNow.load(); ++beat)
            for (dj::audio::TempoProvider* c : {&awake, &slept})
                c->receiveBeatFromTrack(beat, t0 + 0.12 + double(beat) * kBeat);
        const size_t sleptBefore = heardSlept.count();
        ASSERT_TRUE(waitFor([&] { return heardAwake.count() >= due; }, 10000)) << "tick " << due;
        if (sleptHeard)
            ASSERT_TRUE(waitFor([&] { return heardSlept.count() >= heardAwake.count() - sleptSkipped; }, 10000));
        else
            EXPECT_EQ(heardSlept.count(), sleptBefore) << "a clock nobody hears sent a tick";
        ++due;
    };
    while (due <= 16) // a second, both heard
        step(true);
    slept.setListening(false);
    kt::spin(30);
    const size_t sleptBefore = heardSlept.count();
    while (due <= 16 + 6 * 16) // six seconds, one asleep
        step(false);
    ASSERT_FALSE(HasFailure());
    sleptSkipped = heardAwake.count() - sleptBefore;
    const size_t awakeFrom = heardAwake.count();
    slept.setListening(true); // the sequencer starts
    ASSERT_TRUE(waitFor([&] { return std::abs(slept.lastTickTime() - awake.lastTickTime()) < 1e-6; }, 10000))
        << "the woken clock stands at " << slept.lastTickTime() - t0 << " s, the other at " << awake.lastTickTime() - t0;
    EXPECT_EQ(heardSlept.count(), sleptBefore) << "the ticks missed while asleep were sent";
    while (due <= 16 + 6 * 16 + 32) // two seconds more, both heard
        step(true);
    awake.setListening(false);
    slept.setListening(false);

    const auto a = heardAwake.from(awakeFrom);
    const auto s = heardSlept.from(sleptBefore);
    ASSERT_EQ(a.size(), 32u);
    ASSERT_EQ(s.size(), a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(s[i].first, a[i].first) << "tick " << i << " after the wake";
        EXPECT_NEAR(s[i].second, a[i].second, 1e-6) << "tick " << i << " after the wake";
    }
    EXPECT_GT(a[0].second - t0 - double(awakeFrom) * kTick, 0.01) << "the phase was never corrected";

    // Manual beats: asleep until started; from each start -8, -7 ... on the grid of the
    // start, the second one after ten seconds of sleep.
    dj::audio::TempoProvider manual;
    HeardTicks heardManual(manual);
    manual.setBeatInfo(0, kBeat, 44100, 1.0);
    manual.setManualBeats(true);
    for (double start : {t0 + 20.0, t0 + 30.0}) {
        g_fakeNow.store(start);
        kt::spin(30);
        const size_t before = heardManual.count();
        EXPECT_EQ(before, start == t0 + 20.0 ? 0u : 10u) << "ticks before the start";
        manual.startBeats(true);
        for (size_t i = 0; i < 10; ++i) {
            if (i > 0)
                g_fakeNow.store(start + (double(i) + 0.5) * kTick);
            ASSERT_TRUE(waitFor([&] { return heardManual.count() >= before + i + 1; }, 10000)) << i;
        }
        manual.startBeats(false);
        const auto m = heardManual.from(before);
        ASSERT_EQ(m.size(), 10u);
        for (size_t i = 0; i < m.size(); ++i) {
            EXPECT_EQ(m[i].first, long(i % 8) - 8) << i;
            EXPECT_NEAR(m[i].second, start + double(i) * kTick, 1e-9) << i;
        }
    }
}
