// The tempo-synchronised filters: oscillators that follow the deck tempo, the delay's
// crossfaded tempo switch, the knob-to-entry tables and the crossfade setting.

#include "effects_support.h"

#include "app/settings_manager.h"
#include "audio/effects/ZPFilterChorusFlanger.h"
#include "audio/effects/ZPFilterDelay.h"
#include "audio/effects/ZPFilterPhaser.h"
#include "audio/effects/ZPFilterResonanceLp.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dj::audio;

namespace {

// The period of the level changes of channel 0, in seconds: the lag of the strongest
// self-similarity of its envelope (5 ms windows) between 0.3 and 1.6 times `expected`.
double envelopePeriod(const et::Planar& p, double rate, double expected, double skipSeconds)
{
    const int win = int(rate * 0.005);
    std::vector<double> env;
    for (int at = int(skipSeconds * rate); at + win <= p.frames(); at += win) {
        double e = 0;
        for (int i = 0; i < win; ++i)
            e += double(p.l[size_t(at + i)]) * p.l[size_t(at + i)];
        env.push_back(std::sqrt(e / win));
    }
    double mean = 0;
    for (double e : env)
        mean += e;
    mean /= double(env.size());
    for (double& e : env)
        e -= mean;
    const double step = 0.005;
    int best = 0;
    double bestScore = -1e300;
    for (int lag = int(0.3 * expected / step); lag <= int(1.6 * expected / step); ++lag) {
        double s = 0, n = 0;
        for (size_t i = 0; i + size_t(lag) < env.size(); ++i) {
            s += env[i] * env[i + size_t(lag)];
            n += 1;
        }
        if (s / n > bestScore) {
            bestScore = s / n;
            best = lag;
        }
    }
    return best * step;
}

et::Planar tone(double hz, double rate, double seconds)
{
    return et::Planar(et::stereoSine(hz, rate, int(rate * seconds), 0.5f));
}

} // namespace

// At 120 BPM the oscillator of the chorus, the phaser and the resonant low-pass runs at
// the period of the tempo-list entry a knob picks ("1/4" half a second, "1/8" a quarter),
// whatever the output rate.
TEST(TempoSync, OscillatorPeriodIsTheTempoEntryAt120Bpm)
{
    struct Entry { int position; double seconds; } entries[] = {{750, 0.5}, {950, 0.25}};
    for (int rate : {44100, 48000, 96000})
        for (const Entry& e : entries) {
            double bpm = 120;
            ZPFilterChorusFlanger chorus(float(rate), 2);
            chorus.receiveLoadPreset(2); // flanger: a swept comb makes the tone's level move
            chorus.SetParam(0, 0.0008f); // a sweep of 0.8 ms: one dip of the 1 kHz tone per sweep
            chorus.SetLfoType(1);        // saw: one sweep per period, no half-period likeness
            ZPFilterPhaser phaser(float(rate), 2);
            phaser.SetParam(0, 1.f);
            phaser.SetParam(2, 0.f);
            phaser.SetParam(3, 1.f);
            phaser.SetParam(4, 1.f);
            phaser.SetParam(7, 1.f);
            phaser.SetNumOfStages(4);
            phaser.SetLfoType(1);
            ZPFilterResonanceLp lowpass(float(rate), 2);
            lowpass.SetParam(2, 300.f);
            lowpass.SetParam(0, 8000.f);
            lowpass.SetParam(3, 1.f);
            lowpass.SetLfoType(1);
            ZPFilterBase* filters[] = {&chorus, &phaser, &lowpass};
            for (ZPFilterBase* f : filters) {
                f->setCurrentDeckBPM(&bpm);
                EXPECT_TRUE(f->tempoMode());
                EXPECT_EQ(f->setParamFromUI(1, e.position), 0);
                et::Planar p = tone(f == &lowpass ? 2000.0 : 1000.0, rate, 3.5);
                ASSERT_TRUE(et::runFilter(*f, p));
                EXPECT_NEAR(envelopePeriod(p, rate, e.seconds, 0.5), e.seconds, 0.05 * e.seconds)
                    << f->filterIDString().toStdString() << " at " << rate;
                EXPECT_FLOAT_EQ(f->lastTempoPeriod(), float(e.seconds));
            }
        }
}

// A tempo change reaches the rate on the next block; without a deck the tempo is 90 BPM,
// and a steady tempo sends nothing more to the kit.
TEST(TempoSync, RateFollowsTheDeckTempoBlockByBlock)
{
    ZPFilterChorusFlanger f(44100.f, 2);
    f.setParamFromUI(1, 400); // "4/4"
    et::Planar p(512);
    et::runFilter(f, p);
    EXPECT_FLOAT_EQ(f.GetParam(1), 0.375f); // 90 BPM
    double bpm = 120;
    f.setCurrentDeckBPM(&bpm);
    et::runFilter(f, p);
    EXPECT_FLOAT_EQ(f.GetParam(1), 0.5f);
    f.SetParam(1, 3.f); // moved by hand: a steady tempo does not put it back
    et::runFilter(f, p);
    EXPECT_FLOAT_EQ(f.GetParam(1), 3.f);
    bpm = 0; // an infinite period: the oscillator stops
    et::runFilter(f, p);
    EXPECT_FLOAT_EQ(f.GetParam(1), 0.f);
    bpm = 6000; // far above 20 Hz: refused, the rate stays and is offered again
    et::runFilter(f, p);
    EXPECT_FLOAT_EQ(f.GetParam(1), 0.f);
}

// Knob positions pick tempo entries over the whole list; the last entry only at 1000.
TEST(TempoSync, KnobToEntryTables)
{
    ZPFilterDelay delay(44100.f, 2);
    ZPFilterPhaser phaser(44100.f, 2);
    struct Case { int position, delayEntry, barEntry; } cases[] = {
        {0, 0, 0},    {99, 0, 0},   {100, 0, 1},  {166, 0, 1}, {167, 1, 1}, {333, 1, 3}, {334, 2, 3},
        {499, 2, 4},  {500, 3, 5},  {666, 3, 6},  {667, 4, 6}, {833, 4, 8}, {834, 5, 8}, {999, 5, 9},
        {1000, 6, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(delay.setParamFromUI(2, c.position), 0);
        EXPECT_EQ(delay.tempoIndex(), c.delayEntry) << c.position;
        EXPECT_EQ(phaser.setParamFromUI(1, c.position), 0);
        EXPECT_EQ(phaser.tempoIndex(), c.barEntry) << c.position;
    }
}

// 44.1 kHz, 150 ms (6615 frames) and 512-frame blocks: after a tempo change the fade-out
// covers 12 whole blocks and 471 frames of the 13th, the switch comes in that block, whose
// last 41 frames begin the fade-in, which ends 6615 frames after the switch.
TEST(TempoSync, DelayTransitionOfThe512FrameExample)
{
    TRANSITION_DURATION_IN_MILISECONDS = 150;
    ZPFilterDelay f(44100.f, 2);
    ASSERT_EQ(f.transitionLength(), 6615);
    double bpm = 120;
    f.setCurrentDeckBPM(&bpm);
    f.setParamFromUI(2, 1000); // "4/4": 2 s
    et::Planar block(512);
    for (int b = 1; b <= 12; ++b) {
        et::runFilter(f, block);
        EXPECT_EQ(f.transitionPosition(), 512 * b);
        EXPECT_NE(f.GetParam(2), 2.f) << "switched too early, block " << b;
    }
    et::runFilter(f, block);
    EXPECT_FLOAT_EQ(f.GetParam(2), 2.f);
    EXPECT_EQ(f.transitionPosition(), 6615 - 41);
    int faded = 41;
    while (f.transitionPosition() > 0) {
        et::runFilter(f, block);
        faded += 512;
    }
    EXPECT_GE(faded, 6615);
    EXPECT_LT(faded - 512, 6615);
}

// The crossfade is linear: where delay and dry are both at -0.5 the output stays at -0.5
// (the screen blend a + b - a b would reach -1.25), and it never leaves the range of its
// two signals.
TEST(TempoSync, DelayCrossfadeStaysBetweenItsSignals)
{
    TRANSITION_DURATION_IN_MILISECONDS = 150;
    ZPFilterDelay f(44100.f, 2);
    f.SetParam(4, 1.f); // dry through the kit as well, so that "delay" and dry agree
    f.SetParam(5, 0.f);
    f.SetParam(8, 1.f);
    double bpm = 126;
    f.setCurrentDeckBPM(&bpm);
    et::Planar p(44100);
    std::fill(p.l.begin(), p.l.end(), -0.5f);
    std::fill(p.r.begin(), p.r.end(), 0.25f);
    ASSERT_TRUE(et::runFilter(f, p));
    for (int i = 0; i < p.frames(); ++i) {
        ASSERT_FLOAT_EQ(p.l[size_t(i)], -0.5f) << i;
        ASSERT_FLOAT_EQ(p.r[size_t(i)], 0.25f) << i;
    }
    // With music, the fades stay within the larger of the two signals.
    ZPFilterDelay g(44100.f, 2);
    g.setCurrentDeckBPM(&bpm);
    et::Planar m(et::stereoMusic(44100, 44100));
    const et::Planar dry = m;
    for (int at = 0; at < m.frames(); at += 512) {
        if (at % 8192 == 0)
            g.setParamFromUI(2, (at / 8192 * 170) % 1000);
        float* ptr[2] = {m.l.data() + at, m.r.data() + at};
        g.Process(ptr, ptr, std::min(512, m.frames() - at));
    }
    for (int i = 0; i < m.frames(); ++i)
        ASSERT_LE(std::fabs(m.l[size_t(i)]), 2.f * std::fabs(dry.l[size_t(i)]) + 2.f);
}

// The crossfade setting: any decimal integer (a negative one crossfades in no time);
// anything else keeps the value. "0" switches in the block that first sees a new tempo.
TEST(TempoSync, TransitionSettingIsParsedAndHeld)
{
    struct Case { const char* text; int start; int expected; } cases[] = {
        {"0", 150, 0}, {"300", 150, 300}, {"5000", 150, 5000}, {"2147483647", 150, 2147483647}, {"-3", 150, 0}, {"abc", 77, 77}, {"", 77, 77},
        {"12.5", 77, 77},
    };
    for (const Case& c : cases) {
        int ms = c.start;
        dj::audio::ZPFilterDelay::parseTransitionSetting(QString::fromLatin1(c.text), ms);
        EXPECT_EQ(ms, c.expected) << c.text;
    }
    dj::settings_manager::instance()->set_property(dj::SETTINGS_EFFECTS,
                                                  QStringLiteral("delay-transition-duration-in-ms"),
                                                  QStringLiteral("0"));
    ZPFilterDelay f(44100.f, 2);
    EXPECT_EQ(f.transitionLength(), 0);
    double bpm = 120;
    f.setCurrentDeckBPM(&bpm);
    f.setParamFromUI(2, 1000);
    et::Planar block(512);
    et::runFilter(f, block);
    EXPECT_FLOAT_EQ(f.GetParam(2), 2.f); // "4/4" at 120 BPM, switched at once
    dj::settings_manager::instance()->set_property(dj::SETTINGS_EFFECTS,
                                                  QStringLiteral("delay-transition-duration-in-ms"),
                                                  QStringLiteral("150"));
    ZPFilterDelay g(44100.f, 2);
    EXPECT_EQ(g.transitionLength(), 6615);
}

// A rate change recomputes the transition length and keeps the position inside it; the
// delay goes on from there without weights beyond the fade.
TEST(TempoSync, RateChangeKeepsTheTransitionInsideItsLength)
{
    TRANSITION_DURATION_IN_MILISECONDS = 150;
    ZPFilterDelay f(96000.f, 2);
    double bpm = 120;
    f.setCurrentDeckBPM(&bpm);
    et::Planar block(512);
    for (int b = 0; b < 20; ++b)
        et::runFilter(f, block);
    ASSERT_GT(f.transitionPosition(), 6615);
    TRANSITION_DURATION_IN_MILISECONDS = 150;
    ASSERT_TRUE(f.SetSampleRate(44100));
    EXPECT_EQ(f.transitionLength(), 6615);
    EXPECT_LE(f.transitionPosition(), 6615);
    et::Planar m(et::stereoMusic(44100, 20000));
    ASSERT_TRUE(et::runFilter(f, m));
    for (float v : m.l)
        ASSERT_TRUE(std::isfinite(v));
}

// The delay entries at tempi of the text: 120 BPM "1/4" is 0.5 s, 128 BPM "1/32"
// 0.05859375 s, 20 BPM "4/4" 12 s limited to the longest usable delay.
TEST(TempoSync, DelayTempoTimes)
{
    ZPFilterDelay f(44100.f, 2);
    EXPECT_NEAR(g_actual_max_delay, 11.888594f, 1e-5);
    double bpm = 120;
    f.setCurrentDeckBPM(&bpm);
    EXPECT_FLOAT_EQ(f.tempoDelayOf(4), 0.5f);
    bpm = 128;
    EXPECT_FLOAT_EQ(f.tempoDelayOf(0), 0.05859375f);
    bpm = 20;
    EXPECT_LE(f.tempoDelayOf(6), g_actual_max_delay);
    EXPECT_GT(f.tempoDelayOf(6), 11.8f);
    ZPFilterDelay at48(48000.f, 2);
    EXPECT_NEAR(g_actual_max_delay, 10.922646f, 1e-5);
    ZPFilterDelay at96(96000.f, 2);
    EXPECT_NEAR(g_actual_max_delay, 10.922656f, 1e-5);
}
