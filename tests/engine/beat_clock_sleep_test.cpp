// The beat clock sleeps while nobody counts its ticks, and wakes on the grid of a clock
// that was heard all along.

#include "engine_support.h"

#include "audio/sampler/TempoProvider.h"
#include "sound/core/sound.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

using namespace enginetest;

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

// A clock that is heard follows the track's beats as the render side tells them, once a
// period: it keeps a null output at rest in its periods while it is heard.
TEST(BeatClockRest, AHeardClockKeepsTheOutputInItsPeriods)
{
    const int before = snd::shortPeriodHolds();
    {
        dj::audio::TempoProvider clock;
        clock.setListening(true);
        clock.setListening(true);
        EXPECT_EQ(snd::shortPeriodHolds(), before + 1);
        clock.setListening(false);
        EXPECT_EQ(snd::shortPeriodHolds(), before);
        clock.setListening(true); // let go with the clock
    }
    EXPECT_EQ(snd::shortPeriodHolds(), before);
}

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
