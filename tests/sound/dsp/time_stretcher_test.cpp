#include "sound/dsp/time_stretcher.h"
#include "signals_support.h"
#include "testkit/audio_measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

using snd::dsp::TimeStretcher;
using namespace dsptest;

namespace {

constexpr float kRate = 44100.f;
constexpr int kStep = 128;

std::unique_ptr<TimeStretcher> make(int channels = 2)
{
    std::unique_ptr<TimeStretcher> ts;
    EXPECT_EQ(TimeStretcher::create(ts, kStep, channels, kRate), 0);
    return ts;
}

// Drives a stretcher the way the deck does: ask, feed exactly that many frames, take
// one step. Records the output (left channel) and the time position before each step.
struct Driver {
    std::vector<float> out;          // left channel
    std::vector<float> outRight;
    std::vector<int64_t> posAtStep;  // timePos() before each step
    int maxNeed = 0;
    int64_t consumed = 0;
    bool allOk = true;

    void steps(TimeStretcher& ts, const Planar& in, int count)
    {
        std::vector<float> l(kStep), r(kStep);
        float* outp[2] = {l.data(), r.data()};
        std::vector<float> zeros(size_t(ts.maxFramesNeeded(0.1f, 1.f)), 0.f);
        for (int s = 0; s < count; ++s) {
            int need = ts.framesNeeded();
            maxNeed = std::max(maxNeed, need);
            std::vector<const float*> ptrs;
            if (consumed + need <= in.frames()) {
                ptrs = in.at(consumed);
            } else {
                ptrs.assign(size_t(ts.channels()), zeros.data());
            }
            consumed += need;
            posAtStep.push_back(ts.timePos());
            if (ts.process(ptrs.data(), need, outp) != 0)
                allOk = false;
            out.insert(out.end(), l.begin(), l.end());
            outRight.insert(outRight.end(), r.begin(), r.end());
        }
    }
};

// Tone bursts of 40 ms at the given input frames, on silence.
std::vector<float> bursts(const std::vector<int64_t>& at, int64_t total)
{
    std::vector<float> x(size_t(total), 0.f);
    for (int64_t a : at)
        for (int64_t i = 0; i < int64_t(0.04 * kRate) && a + i < total; ++i)
            x[size_t(a + i)] = float(0.5 * std::sin(2 * M_PI * 1000.0 * double(i) / kRate));
    return x;
}

// Output frames where the 1 ms envelope first rises past half the burst level after
// at least 300 ms of quiet.
std::vector<int64_t> onsets(const std::vector<float>& y)
{
    std::vector<int64_t> found;
    const int win = 44;
    int64_t quiet = 0;
    double acc = 0;
    for (size_t i = 0; i < y.size(); ++i) {
        acc += double(y[i]) * y[i];
        if (i >= size_t(win))
            acc -= double(y[i - win]) * y[i - win];
        double env = std::sqrt(std::max(0.0, acc / win));
        if (env > 0.5 * 0.5 / std::sqrt(2.0)) {
            if (quiet > int64_t(0.3 * kRate))
                found.push_back(int64_t(i) - win / 2);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return found;
}


// Power spectrum of a signal (mean square per bin), averaged over Hann windows of 8192
// frames a quarter window apart.
std::vector<double> spectrum(const std::vector<float>& x)
{
    constexpr size_t n = 8192;
    std::vector<double> power(n / 2, 0.0), w(n);
    double w2 = 0;
    for (size_t i = 0; i < n; ++i) {
        w[i] = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n));
        w2 += w[i] * w[i];
    }
    std::vector<std::complex<double>> a(n);
    int count = 0;
    for (size_t at = 0; at + n <= x.size(); at += n / 4, ++count) {
        for (size_t i = 0; i < n; ++i)
            a[i] = double(x[at + i]) * w[i];
        kt::measure::fft(a);
        for (size_t k = 0; k < n / 2; ++k)
            power[k] += 2 * std::norm(a[k]) / (double(n) * w2);
    }
    for (double& v : power)
        v /= std::max(count, 1);
    return power;
}

// The level in dB of the part of a spectrum between two frequencies.
double bandDb(const std::vector<double>& power, double low, double high)
{
    double sum = 1e-30;
    for (size_t k = 1; k < power.size(); ++k) {
        const double f = double(k) * kRate / double(2 * power.size());
        if (f >= low && f < high)
            sum += power[k];
    }
    return 10 * std::log10(sum);
}

// Steady noise, as flat as white noise in level per hertz, without its DC: a stretcher's
// test of the sound that loses most in a phase vocoder.
std::vector<float> steadyNoise(double seconds, double amp)
{
    std::vector<float> x(size_t(seconds * kRate));
    uint32_t s = 0x9e3779b9u;
    for (float& v : x) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        v = float(amp * (double(s) / 2147483648.0 - 1.0));
    }
    return x;
}

} // namespace

TEST(TimeStretcher, CreateRefusesBadShapes)
{
    std::unique_ptr<TimeStretcher> ts;
    EXPECT_EQ(TimeStretcher::create(ts, kStep, 0, kRate), 2);
    EXPECT_FALSE(ts);
    EXPECT_EQ(TimeStretcher::create(ts, 0, 2, kRate), 2);
    EXPECT_EQ(TimeStretcher::create(ts, kStep, 2, 0.f), 2);
    EXPECT_EQ(TimeStretcher::create(ts, kStep, 2, kRate), 0);
    ASSERT_TRUE(ts);
    EXPECT_GE(ts->maxFramesNeeded(0.1f, 1.f), int(std::ceil(kStep / 0.1)));
}

TEST(TimeStretcher, FactorsOutsideTheirRangesAreRefusedAndTheOldOnesKept)
{
    auto ts = make();
    float s = 1.08f, p = 1.f;
    ASSERT_EQ(ts->setStretchPitchQFactor(s, p), 0);
    struct Case { float stretch, pitch; } bad[] = {
        {0.09f, 1.f}, {10.5f, 1.f}, {1.f, 0.2f}, {1.f, 4.5f}, {NAN, 1.f}, {1.f, INFINITY}};
    for (auto c : bad) {
        float pitch = c.pitch;
        EXPECT_EQ(ts->setStretchPitchQFactor(c.stretch, pitch), 2) << c.stretch << " " << c.pitch;
        float stretch = c.stretch;
        EXPECT_EQ(ts->setStretchQPitchFactor(stretch, c.pitch), 2);
        EXPECT_FLOAT_EQ(ts->stretchFactor(), 1.08f);
        EXPECT_FLOAT_EQ(ts->pitchFactor(), 1.f);
    }
    EXPECT_EQ(ts->setStereoInputMode(0), 0);
}

TEST(TimeStretcher, ProcessRefusesMissingBuffersAndOversizedInput)
{
    auto ts = make();
    std::vector<float> a(kStep), b(kStep);
    float* out[2] = {a.data(), b.data()};
    float* outMissing[2] = {a.data(), nullptr};
    std::vector<float> in(size_t(ts->maxFramesNeeded(0.1f, 1.f)) + 1, 0.f);
    const float* inp[2] = {in.data(), in.data()};
    EXPECT_EQ(ts->process(inp, 128, nullptr), 2);
    EXPECT_EQ(ts->process(inp, 128, outMissing), 2);
    EXPECT_EQ(ts->process(nullptr, 128, out), 2);
    EXPECT_EQ(ts->process(inp, -1, out), 2);
    EXPECT_EQ(ts->process(inp, int(in.size()), out), 2);
    EXPECT_EQ(ts->process(nullptr, 0, out), 0); // nothing to feed: served from the buffer
}

// Each step yields exactly one full step, the input asked never exceeds the stated
// maximum, and the input consumed matches the stretch over the run.
TEST(TimeStretcher, EveryStepIsFullAcrossTheFactorRange)
{
    struct Case { float stretch, pitch; } cases[] = {
        {0.1f, 1.f}, {1.f, 1.f}, {1.08f, 1.f}, {10.f, 1.f}, {1.f, 0.25f}, {1.f, 4.f},
        {0.25f, 4.f}, {4.f, 0.25f}, {0.1f, 4.f}, {0.93f, 1.07f}};
    auto src = drumMix(124, 24.0, kRate);
    Planar in(src);
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << "stretch " << c.stretch << " pitch " << c.pitch);
        auto ts = make();
        float p = c.pitch;
        ASSERT_EQ(ts->setStretchPitchQFactor(c.stretch, p), 0);
        ts->reset();
        Driver run;
        const int steps = int(2.0 * kRate / kStep); // two seconds of output
        run.steps(*ts, in, steps);
        EXPECT_TRUE(run.allOk);
        EXPECT_EQ(ts->shortfallFrames(), 0);
        EXPECT_LE(run.maxNeed, ts->maxFramesNeeded(0.1f, 1.f));
        double outFrames = double(steps) * kStep;
        double expectedIn = outFrames / c.stretch;
        EXPECT_NEAR(double(ts->timePos()), expectedIn, 0.01 * expectedIn + 256);
        EXPECT_EQ(ts->framesBuffered(), run.consumed - ts->timePos());
        // not silent, not blown up
        double level = rms(run.out.data() + run.out.size() / 2, int64_t(run.out.size() / 2));
        EXPECT_GT(level, 0.02);
        EXPECT_LT(peak(run.out.data(), int64_t(run.out.size())), 2.0);
    }
}

// The finer engine keeps the same contract, with either window.
TEST(TimeStretcher, FinerEngineStepsAreFullToo)
{
    Planar in(drumMix(124, 12.0, kRate));
    for (auto engine : {TimeStretcher::Engine::Finer, TimeStretcher::Engine::FinerShort})
    for (auto f : {std::pair{1.08f, 1.f}, {0.8f, 1.12f}, {0.943f, 1.06f}}) {
        SCOPED_TRACE(testing::Message() << int(engine) << ": " << f.first << " " << f.second);
        std::unique_ptr<TimeStretcher> ts;
        ASSERT_EQ(TimeStretcher::create(ts, kStep, 2, kRate, engine), 0);
        float p = f.second;
        ASSERT_EQ(ts->setStretchPitchQFactor(f.first, p), 0);
        ts->reset();
        Driver run;
        run.steps(*ts, in, int(2.0 * kRate / kStep));
        EXPECT_TRUE(run.allOk);
        EXPECT_EQ(ts->shortfallFrames(), 0);
        EXPECT_LE(run.maxNeed, ts->maxFramesNeeded(0.1f, 1.f));
        EXPECT_NEAR(double(ts->timePos()), 2.0 * kRate / f.first, 0.01 * 2.0 * kRate / f.first + 256);
        EXPECT_EQ(ts->framesBuffered(), run.consumed - ts->timePos());
    }
}

// The time position names the input frame being heard: tone bursts in the input come
// out where the time position says, within 5 ms, without drift over 30 s, also at the
// key-lock tempos of -8 % and +8 %.
TEST(TimeStretcher, TimePositionFollowsTheInputWithoutDrift)
{
    for (float ratio : {1.25f, 0.8f, 1.0f, 1.087f, 0.926f}) {
        SCOPED_TRACE(testing::Message() << "stretch " << ratio);
        const double inSeconds = 30.0 / ratio + 1.0;
        std::vector<int64_t> at;
        for (double t = 0.5; t < inSeconds - 1.0; t += 1.0)
            at.push_back(int64_t(t * kRate));
        Planar in(bursts(at, int64_t(inSeconds * kRate)));
        auto ts = make();
        float p = 1.f;
        ASSERT_EQ(ts->setStretchPitchQFactor(ratio, p), 0);
        ts->reset();
        Driver run;
        run.steps(*ts, in, int(30.0 * kRate / kStep));
        auto found = onsets(run.out);
        ASSERT_GE(found.size(), size_t(29.0 / std::max(1.0f, ratio)));
        double firstErr = 0;
        for (size_t i = 0; i < found.size(); ++i) {
            int64_t j = found[i];
            int64_t s = j / kStep;
            double heard = double(run.posAtStep[size_t(s)]) + double(j % kStep) / ratio;
            // nearest burst
            double best = 1e18;
            for (int64_t a : at)
                if (std::fabs(heard - double(a)) < std::fabs(best))
                    best = heard - double(a);
            EXPECT_LT(std::fabs(best), 0.005 * kRate) << "onset " << i << " at output " << j;
            if (i == 0) {
                firstErr = best;
            } else if (i == found.size() - 1) {
                EXPECT_LT(std::fabs(best - firstErr), 0.002 * kRate) << "drift";
            }
        }
    }
}

// At unity the input passes untouched; after an excursion through stretching and back,
// the output is again exactly the input at the time position.
TEST(TimeStretcher, UnityIsBitExactIncludingAfterAnExcursion)
{
    auto src = chordWithBass(9, true, 8.0, kRate);
    std::vector<float> right = sine(330, 8.0, kRate, 0.3);
    Planar in(src);
    in.data[1] = right;
    in.ptrs[1] = in.data[1].data();
    auto ts = make();
    Driver run;
    run.steps(*ts, in, 200);
    for (size_t i = 0; i < run.out.size(); ++i) {
        ASSERT_EQ(run.out[i], src[i]) << i;
        ASSERT_EQ(run.outRight[i], right[i]) << i;
    }
    float p = 1.f;
    ASSERT_EQ(ts->setStretchPitchQFactor(1.1f, p), 0);
    run.steps(*ts, in, 300);
    p = 1.f;
    ASSERT_EQ(ts->setStretchPitchQFactor(1.f, p), 0);
    run.steps(*ts, in, 20); // the cross-fade back is over by now
    const size_t from = run.out.size();
    const int64_t pos = ts->timePos();
    run.steps(*ts, in, 100);
    EXPECT_EQ(ts->shortfallFrames(), 0);
    for (size_t i = 0; i < run.out.size() - from; ++i) {
        ASSERT_EQ(run.out[from + i], src[size_t(pos) + i]) << i;
        ASSERT_EQ(run.outRight[from + i], right[size_t(pos) + i]) << i;
    }
    // The switch to and from stretching does not click: no jump much larger than the
    // signal's own largest step.
    double maxStep = 0, srcStep = 0;
    for (size_t i = 1; i < run.out.size(); ++i)
        maxStep = std::max(maxStep, double(std::fabs(run.out[i] - run.out[i - 1])));
    for (size_t i = 1; i < src.size(); ++i)
        srcStep = std::max(srcStep, double(std::fabs(src[i] - src[i - 1])));
    EXPECT_LT(maxStep, 3 * srcStep + 0.05);
}

// After a reset the first output is the first new input frame (here a burst at 0),
// whatever came before.
TEST(TimeStretcher, ResetLinesUpTheFirstOutputWithTheNewInput)
{
    auto ts = make();
    float p = 1.f;
    ASSERT_EQ(ts->setStretchPitchQFactor(1.25f, p), 0);
    Planar noise(drumMix(120, 4.0, kRate));
    Driver warm;
    warm.steps(*ts, noise, 300);
    ts->reset();
    EXPECT_EQ(ts->timePos(), 0);
    EXPECT_EQ(ts->framesBuffered(), 0);
    std::vector<float> x(size_t(kRate * 2), 0.f);
    auto b = bursts({int64_t(0.4 * kRate)}, int64_t(kRate * 2));
    Planar in(b);
    Driver run;
    run.steps(*ts, in, int(1.5 * kRate / kStep));
    // quiet before the burst: nothing of the earlier input leaks through
    EXPECT_LT(peak(run.out.data(), int64_t(0.3 * kRate * 1.25)), 0.05);
    auto found = onsets(run.out);
    ASSERT_EQ(found.size(), size_t(1));
    EXPECT_NEAR(double(found[0]), 0.4 * kRate * 1.25, 0.005 * kRate);
}

// The finer engines keep the level of noise: steady noise in the left channel keeps every
// band (the four two-octave bands from 40 Hz) within 0.3 dB at the key-lock tempos and
// with a key shift (a phase vocoder alone loses 0.4..1 dB of it), while the tones of
// the right channel (80 Hz, 1 kHz, 8 kHz, each moved by the key) stay within 0.15 dB:
// what gives the noise its level back leaves a tone as it is, in its own channel.
TEST(TimeStretcher, FinerEnginesKeepTheLevelOfNoiseAndOfTones)
{
    const double seconds = 16.0;
    std::vector<float> noise = steadyNoise(seconds, 0.2);
    std::vector<float> tones(noise.size(), 0.f);
    const double freqs[] = {80.0, 1000.0, 8000.0};
    for (double f : freqs) {
        const auto t = sine(f, seconds, kRate, 0.1);
        for (size_t i = 0; i < tones.size(); ++i)
            tones[i] += t[i];
    }
    Planar in(noise);
    in.data[1] = tones;
    in.ptrs[1] = in.data[1].data();
    const auto noiseIn = spectrum(noise), tonesIn = spectrum(tones);
    struct Case {
        TimeStretcher::Engine engine;
        float stretch, pitch;
    } cases[] = {{TimeStretcher::Engine::FinerShort, 1 / 0.968f, 1.f},
                 {TimeStretcher::Engine::FinerShort, 1 / 1.08f, 1.f},
                 {TimeStretcher::Engine::FinerShort, 1.f, 1.06f},
                 {TimeStretcher::Engine::Finer, 1 / 1.06f, 1.f}};
    const double bands[][2] = {{40, 160}, {160, 630}, {630, 2500}, {2500, 10000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "engine " << int(c.engine) << ", stretch " << c.stretch << ", pitch "
                                        << c.pitch);
        std::unique_ptr<TimeStretcher> ts;
        ASSERT_EQ(TimeStretcher::create(ts, kStep, 2, kRate, c.engine), 0);
        float p = c.pitch;
        ASSERT_EQ(ts->setStretchPitchQFactor(c.stretch, p), 0);
        ts->reset();
        Driver run;
        run.steps(*ts, in, int(12.0 * kRate / kStep));
        EXPECT_EQ(ts->shortfallFrames(), 0);
        // The last six seconds, once the stretcher has settled.
        const size_t from = run.out.size() - size_t(6.0 * kRate);
        const auto noiseOut = spectrum(std::vector<float>(run.out.begin() + long(from), run.out.end()));
        const auto tonesOut = spectrum(std::vector<float>(run.outRight.begin() + long(from), run.outRight.end()));
        // (A key shift moves into a band what lay below it, by the pitch factor.)
        for (const auto& b : bands)
            EXPECT_NEAR(bandDb(noiseOut, b[0], b[1]), bandDb(noiseIn, b[0] / c.pitch, b[1] / c.pitch), 0.3)
                << "noise " << b[0] << "-" << b[1] << " Hz";
        for (double f : freqs) {
            const double g = f * c.pitch;
            EXPECT_NEAR(bandDb(tonesOut, g - 15, g + 15), bandDb(tonesIn, f - 15, f + 15), 0.15) << "tone " << f << " Hz";
        }
    }
}

// Switched on in the middle of play (key lock pressed, the pitch moved off 0), the finer
// engines go on with the bypass for a moment while they start, then cross over: the
// sound heard is still where the time position says (tone bursts within 5 ms), with no
// frame made up as silence.
TEST(TimeStretcher, FinerEnginesSwitchedOnMidPlayStayWhereThePositionSays)
{
    for (auto engine : {TimeStretcher::Engine::Finer, TimeStretcher::Engine::FinerShort})
    for (float ratio : {1 / 1.06f, 1 / 0.97f}) {
        SCOPED_TRACE(testing::Message() << int(engine) << ": stretch " << ratio);
        std::vector<int64_t> at;
        for (double t = 0.3; t < 9.0; t += 0.5)
            at.push_back(int64_t(t * kRate));
        Planar in(bursts(at, int64_t(10.0 * kRate)));
        std::unique_ptr<TimeStretcher> ts;
        ASSERT_EQ(TimeStretcher::create(ts, kStep, 2, kRate, engine), 0);
        Driver run;
        run.steps(*ts, in, int(1.1 * kRate / kStep)); // at unity
        const size_t switched = run.out.size();
        float p = 1.f;
        ASSERT_EQ(ts->setStretchPitchQFactor(ratio, p), 0);
        run.steps(*ts, in, int(6.0 * kRate / kStep));
        EXPECT_EQ(ts->shortfallFrames(), 0);
        auto found = onsets(run.out);
        ASSERT_GE(found.size(), size_t(12));
        for (int64_t j : found) {
            const int64_t s = j / kStep;
            const double perFrame = size_t(j) < switched ? 1.0 : 1.0 / ratio;
            const double heard = double(run.posAtStep[size_t(s)]) + double(j % kStep) * perFrame;
            double best = 1e18;
            for (int64_t a : at)
                if (std::fabs(heard - double(a)) < std::fabs(best))
                    best = heard - double(a);
            EXPECT_LT(std::fabs(best), 0.005 * kRate) << "onset at output " << j;
        }
    }
}

namespace {

// The factors a deck hands the stretcher: key lock on, the pitch is a tempo ratio and
// the rate stays; off, the rate carries it.
struct DeckMove {
    double tempo, rate;
};

} // namespace

// A deck's moves into and out of the unity bypass and between tempos, on a held 1 kHz
// tone (louder on the left), with the finer short-window engine the decks use: the level
// never dips by more than 1 dB. (Cross-fading the bypass into the stretched output at the
// position the stretcher reports dipped it by up to 21 dB: a phase vocoder's output does
// not keep that exact offset to its input.) The same for the moves of the rate alone
// with the tempo moved (key lock switched off and on while stretched) and for tempo moves
// while the rate is not 1: the engine, run at a stretch and pitch whose product is 1,
// switched its resampler on and off on its own and dipped the tone by up to 17 dB.
TEST(TimeStretcher, DeckMovesThroughTheBypassNeverDipAHeldTone)
{
    std::unique_ptr<TimeStretcher> ts;
    ASSERT_EQ(TimeStretcher::create(ts, kStep, 2, kRate, TimeStretcher::Engine::FinerShort), 0);
    const DeckMove moves[] = {{1, 1},      {1.06, 1},       {1, 1},   {1.06, 1},   {1.0, 1.06}, {1.06, 1.0},
                              {1.0, 1.06}, {1.06, 1},       {1, 1},   {1, 0.97},   {1, 0.97},   {0.948, 0.97},
                              {0.97, 1},   {0.92, 1},       {1.08, 1}, {1, 1},     {0.989, 1},  {1.025, 1},
                              {1, 1},      {1.0, 1.025},    {1, 1},   {1, 1}};
    const int stepsPerMove = int(kRate) / kStep;
    std::vector<float> in0(size_t(ts->maxFramesNeeded(0.1f, 1.f))), in1(in0.size()), o0(kStep), o1(kStep);
    std::vector<float> out[2];
    int64_t fed = 0;
    std::vector<size_t> marks;
    for (const DeckMove& m : moves) {
        marks.push_back(out[0].size());
        const float sf = float(1.0 / (m.tempo * m.rate));
        for (int s = 0; s < stepsPerMove; ++s) {
            float pf = float(m.rate);
            ASSERT_EQ(ts->setStretchPitchQFactor(sf, pf), 0);
            const int n = ts->framesNeeded();
            for (int i = 0; i < n; ++i) {
                const double v = std::sin(2 * M_PI * 1000.0 * double(fed + i) / kRate);
                in0[size_t(i)] = float(0.5 * v);
                in1[size_t(i)] = float(0.3 * v);
            }
            fed += n;
            const float* ip[2] = {in0.data(), in1.data()};
            float* op[2] = {o0.data(), o1.data()};
            ASSERT_EQ(ts->process(ip, n, op), 0);
            out[0].insert(out[0].end(), o0.begin(), o0.end());
            out[1].insert(out[1].end(), o1.begin(), o1.end());
        }
    }
    for (size_t k = 1; k < marks.size(); ++k) {
        const DeckMove& from = moves[k - 1];
        const DeckMove& to = moves[k];
        // The rate moved while the tone stays stretched: the tone itself changes its pitch.
        const bool stretched = from.tempo != 1.0 && to.tempo != 1.0;
        if (stretched && from.rate != to.rate)
            continue;
        SCOPED_TRACE(testing::Message() << "tempo " << from.tempo << " rate " << from.rate << " -> tempo "
                                        << to.tempo << " rate " << to.rate);
        const size_t m = marks[k];
        for (int c = 0; c < 2; ++c) {
            double ref = 0;
            for (size_t i = m - 4410; i < m; ++i)
                ref += double(out[c][i]) * out[c][i] / 4410;
            double low = 0;
            // windows of 5 ms, stepped by 0.5 ms, over the 600 ms after the move
            for (size_t i = m; i + 220 < m + 26460; i += 22) {
                double e = 0;
                for (size_t j = i; j < i + 220; ++j)
                    e += double(out[c][j]) * out[c][j] / 220;
                low = std::min(low, 10 * std::log10(e / ref + 1e-20));
            }
            EXPECT_GT(low, -1.0) << "channel " << c;
        }
    }
    EXPECT_EQ(ts->shortfallFrames(), 0);
}

namespace {

// One step of a stereo stretcher on `n` frames of `l` and `r`, its output appended to
// `out` interleaved.
void processInto(TimeStretcher& ts, const float* l, const float* r, int n, std::vector<float>& out)
{
    std::vector<float> o0(kStep), o1(kStep);
    const float* ip[2] = {l, r};
    float* op[2] = {o0.data(), o1.data()};
    EXPECT_EQ(ts.process(ip, n, op), 0);
    for (int k = 0; k < kStep; ++k) {
        out.push_back(o0[size_t(k)]);
        out.push_back(o1[size_t(k)]);
    }
}

// A key-locked start as a deck makes one: its stretcher, at unity until now, reset at
// frame `from` of an interleaved stereo source and then set to `tempo`; `seconds` of
// output, interleaved. The stretcher is the deck's, used again for every start.
std::vector<float> keyLockedStart(TimeStretcher& ts, const std::vector<float>& stereo, size_t from, double tempo,
                                  double seconds)
{
    float p = 1.f;
    EXPECT_EQ(ts.setStretchPitchQFactor(1.f, p), 0);
    ts.reset();
    EXPECT_EQ(ts.setStretchPitchQFactor(float(1.0 / tempo), p), 0);
    std::vector<float> l(size_t(ts.maxFramesNeeded(0.1f, 1.f))), r(l.size()), out;
    size_t at = from;
    for (int s = 0; s < int(seconds * kRate / kStep); ++s) {
        const int n = ts.framesNeeded();
        for (int i = 0; i < n; ++i, ++at) {
            const bool have = 2 * at + 1 < stereo.size();
            l[size_t(i)] = have ? stereo[2 * at] : 0.f;
            r[size_t(i)] = have ? stereo[2 * at + 1] : 0.f;
        }
        processInto(ts, l.data(), r.data(), n, out);
    }
    EXPECT_EQ(ts.shortfallFrames(), 0);
    return out;
}

// The amplitude of a partial of `freq` Hz in one channel of interleaved stereo around
// frame `centre` (a Hann window of 10 ms: the groove's chord and lead lie far outside it).
double partialAmplitude(const std::vector<float>& stereo, int channel, double freq, size_t centre)
{
    constexpr int kWin = 441;
    std::complex<double> z = 0;
    double wsum = 0;
    for (int i = 0; i < kWin; ++i) {
        const size_t f = centre - kWin / 2 + size_t(i);
        const double w = 0.5 - 0.5 * std::cos(2 * M_PI * (i + 0.5) / kWin);
        z += w * double(stereo[2 * f + size_t(channel)]) * std::polar(1.0, -2 * M_PI * freq * double(f) / kRate);
        wsum += w;
    }
    return 2 * std::abs(z) / wsum;
}

} // namespace

// Started key-locked (a freshly loaded deck, or key lock pressed) at the tempos of the
// pitch fader, the stretcher hands over from the bypass to its own output without a dip:
// on a held tone under a click grid (louder on the left, the clicks inverted on the right)
// no 5 ms frame of the tone falls 1 dB under its neighbours and the clicks keep their
// stretched grid; in a groove (drums, bass, chord, level steps, a held note louder on the
// left) the held note keeps the level of the input it stands for. (Started on a pad that
// held the music itself, the stretcher now and then reset the phases of a held tone some
// 30..50 ms into its output: at 0.97 from the tone's first frame, 4 to 7 dB for 15 ms
// about 100 ms after the start.)
TEST(TimeStretcher, KeyLockedStartsHoldTheToneAtEveryTempo)
{
    std::unique_ptr<TimeStretcher> ts;
    ASSERT_EQ(TimeStretcher::create(ts, kStep, 2, kRate, TimeStretcher::Engine::FinerShort), 0);
    namespace m = kt::measure;
    constexpr double kBpm = 120, kFirstBeat = 0.2;
    const std::vector<float> tone = m::toneAndClicks(3.0, int(kRate), kBpm, kFirstBeat);
    struct Start {
        double tempo;
        size_t from; // frames into the source: the tone's phase at the start
    };
    std::vector<Start> starts = {{0.97, 0}, {0.97, 22}, {0.925, 2}, {0.925, 24}};
    for (int k = 0; k <= 20; ++k)
        if (k != 10)
            for (size_t from : {0, 11})
                starts.push_back({0.90 + 0.01 * k, from});
    for (const Start& s : starts) {
        SCOPED_TRACE(testing::Message() << "tone at tempo " << s.tempo << " from frame " << s.from);
        const std::vector<float> out = keyLockedStart(*ts, tone, s.from, s.tempo, 1.2);
        for (int c = 0; c < 2; ++c) {
            const std::vector<double> x = m::channelOf(out, 2, c);
            const std::vector<long long> onsets = m::clickOnsets(x);
            const m::FrameLevels l = m::frameLevels(x, onsets, int(kRate));
            for (size_t f : m::dippedFrames(l))
                ADD_FAILURE() << "channel " << c << ": 5 ms frame " << f << " (" << double(f) * 5 << " ms) at "
                              << l.db[f] << " dB";
            // The clicks after the lead-in's 70 ms of bypass keep their stretched grid (to
            // 1 ms: right after a start the stretcher's output still runs up to half a
            // millisecond off its ratio over a beat).
            const double interval = 60.0 / kBpm / s.tempo * kRate;
            std::vector<long long> late;
            for (long long o : onsets)
                if (o > 0.1 * kRate)
                    late.push_back(o);
            ASSERT_GE(late.size(), 2u) << "channel " << c;
            for (size_t i = 1; i < late.size(); ++i)
                EXPECT_NEAR(double(late[i] - late[i - 1]), interval, 0.001 * kRate) << "channel " << c;
        }
    }

    // The groove over the start: the 250 ms after the cross-fade (3072 frames of bypass
    // and 10 ms), where output frames stand for input at 1 / stretch the rate. Its bars'
    // second halves are 6 dB quieter, the note 0.10 on the left and 0.06 on the right.
    // Left out: the level steps, and the drums whose noise reaches into the note's band
    // (the snare on beats two and four; each hat, which the stretcher makes a transient
    // of in the channel where it is loud).
    const int bar = m::barFrames(int(kRate));
    const std::vector<float> groove = m::grooveBars(2, int(kRate));
    for (double tempo : {0.92, 0.95, 0.97, 0.985, 1.03, 1.06, 1.08})
        for (size_t from : {size_t(0), size_t(bar / 2 - 4000), size_t(bar / 2 + 2001)}) {
            SCOPED_TRACE(testing::Message() << "groove at tempo " << tempo << " from frame " << from);
            const std::vector<float> out = keyLockedStart(*ts, groove, from, tempo, 0.6);
            const double lead = 3072 + 441;
            int measured = 0;
            for (size_t f = size_t(lead); f < size_t(lead + 0.25 * kRate); f += 110) {
                const double input = double(from) + lead + (double(f) - lead) * tempo;
                const double inBar = std::fmod(input, double(bar));
                const double inBeat = std::fmod(inBar, double(bar / 4)), inEighth = std::fmod(inBar, double(bar / 8));
                const bool snare = int(inBar / (bar / 4)) % 2 == 1 || inBeat > bar / 4 - 3000;
                const bool hat = inEighth < 0.06 * kRate || inEighth > bar / 8 - 0.025 * kRate;
                if (std::fabs(inBar - bar / 2) < 3000 || inBar < 3000 || inBar > bar - 3000 || snare || hat)
                    continue;
                ++measured;
                const double gain = inBar < bar / 2 ? 1.0 : 0.5;
                for (int c = 0; c < 2; ++c) {
                    const double expected = (c == 0 ? 0.10 : 0.06) * gain;
                    const double db = 20 * std::log10(partialAmplitude(out, c, m::kNote, f) / expected);
                    EXPECT_GT(db, -1.0) << "channel " << c << " at output frame " << f << " ("
                                        << double(f) / kRate * 1000 << " ms)";
                }
            }
            EXPECT_GT(measured, 20);
        }
}

namespace {

// A loop played through a stretcher as a key-locked deck plays it: the input runs from
// `read` to the loop's end, then from its start again, turn after turn. With `announce`,
// each jump is announced as the deck does, 16384 frames ahead, with the frames around the
// loop's start and after its end. Interleaved stereo output; the frames fed and the time
// position before each step.
struct LoopPlay {
    const std::vector<float>& src; // interleaved stereo
    int64_t start, end;            // the loop, frames of the source
    int64_t read;                  // next source frame
    bool announce = true;
    int64_t fed = 0;               // frames fed since the reset
    int taken = 0;                 // jumps announced and taken
    std::vector<float> out;
    std::vector<int64_t> posAtStep;

    float at(int64_t f, int c) const
    {
        return f >= 0 && 2 * f + c < int64_t(src.size()) ? src[size_t(2 * f + c)] : 0.f;
    }

    void announceJump(TimeStretcher& ts)
    {
        if (!announce || read >= end || end - read > 16384)
            return;
        const int64_t jump = fed + (end - read);
        if (ts.splicePending() == jump || !ts.canSplice(jump))
            return;
        const int lead = TimeStretcher::kSpliceRunIn, after = TimeStretcher::kSpliceAfter, onward = 8192;
        std::vector<float> into(2 * size_t(lead + after)), on(2 * size_t(onward));
        for (int i = 0; i < lead + after; ++i)
            for (int c = 0; c < 2; ++c)
                into[size_t(c * (lead + after) + i)] = at(start - lead + i, c);
        for (int i = 0; i < onward; ++i)
            for (int c = 0; c < 2; ++c)
                on[size_t(c * onward + i)] = at(end + i, c);
        const float* ip[2] = {into.data(), into.data() + lead + after};
        const float* op[2] = {on.data(), on.data() + onward};
        if (ts.spliceAhead(jump, ip, lead + after, lead, op, onward) == 0)
            ++taken;
    }

    void step(TimeStretcher& ts, float stretch)
    {
        float p = 1.f;
        EXPECT_EQ(ts.setStretchPitchQFactor(stretch, p), 0);
        announceJump(ts);
        const int n = ts.framesNeeded();
        std::vector<float> l(size_t(n) + 1), r(size_t(n) + 1);
        for (int i = 0; i < n; ++i, ++read) {
            if (read == end)
                read = start;
            l[size_t(i)] = at(read, 0);
            r[size_t(i)] = at(read, 1);
        }
        fed += n;
        posAtStep.push_back(ts.timePos());
        processInto(ts, l.data(), r.data(), n, out);
    }
};

// A key-locked deck's start: its stretcher, at unity until now, reset and set to `tempo`.
void startStretched(TimeStretcher& ts, double tempo)
{
    float p = 1.f;
    EXPECT_EQ(ts.setStretchPitchQFactor(1.f, p), 0);
    ts.reset();
    EXPECT_EQ(ts.setStretchPitchQFactor(float(1.0 / tempo), p), 0);
}

// The 5 ms frames of either channel of interleaved stereo in which the 1 kHz tone dips 1 dB
// under its neighbours, as text ("" for none): by the tone's own level (a jump in its phase
// counts), or by each frame's level (clicks left out).
std::string dipsOf(const std::vector<float>& stereo, bool toneLevel = true)
{
    namespace m = kt::measure;
    std::string dips;
    for (int c = 0; c < 2; ++c) {
        const std::vector<double> x = m::channelOf(stereo, 2, c);
        const m::FrameLevels l = toneLevel ? m::toneFrameLevels(x, m::kNote, int(kRate))
                                           : m::frameLevels(x, m::clickOnsets(x), int(kRate));
        for (size_t f : m::dippedFrames(l))
            dips += " channel " + std::to_string(c) + " at " + std::to_string(f * 5) + " ms: " +
                    std::to_string(l.db[f]) + " dB;";
    }
    return dips;
}

// The clicks of toneAndClicks(.., 120 BPM, 0.5 s) on a 1.3 s start looped from `start` to
// `end` (frames): where each is heard in input frames from the start of the input, a
// click counting where the whole of it is fed.
std::vector<double> loopClicksDue(int64_t from, int64_t start, int64_t end, double seconds)
{
    std::vector<double> due;
    for (int64_t read = from, idx = 0; idx < int64_t(seconds * kRate); ++read, ++idx) {
        if (read == end)
            read = start;
        if (read >= 22050 && read % 22050 == 0 && read + kt::measure::kClickFrames <= end)
            due.push_back(double(idx));
    }
    return due;
}

// The loop the program makes of four beats of the grid it finds for a 120 BPM click track
// of 14 s (120.108 BPM): 1.502971 .. 3.501156 s, 80 frames shorter than the 2 s the tone
// repeats in, ending 51 frames after a click.
constexpr int64_t kLoopStart = 66281, kLoopEnd = 154401, kLoopFrom = 57330;

} // namespace

// Loops key-locked at the pitch fader's tempos, each jump announced as the deck announces
// it: every jump is taken, no 5 ms frame of the tone dips 1 dB under its neighbours in
// either channel (by its own level: a jump in its phase counts), the first turn and the
// later ones, and each click is heard where the input and the tempo put it: within 3 ms of
// where the clicks before the first turn are (the stretcher's delay; the hand-over at a
// wrap may move what follows by up to 2.5 ms, and the stretcher places a click within 0.5
// ms). The loops: the program's, whose length does not fit the tone (every wrap joins the
// tone to itself with a jump in phase; a click ends 7 frames before its end: the
// stretcher spreads a click over a few milliseconds, and where the loop's end cuts that,
// as at some tempos farther off 1 with a single engine too, a detector finds it early),
// one 80 frames short of the tone's period with its ends between clicks, and one of
// exactly 2 s on the clicks, which fits the tone. Unannounced, the stretcher fed the join
// made a dip of 15..29 dB for 10..20 ms at most wraps; its second engine, heard from the
// loop's start as the engine made it, jumped the tone's phase at most wraps of the loop
// that fits, by as much as the stretched loop missed a whole number of the tone's periods.
TEST(TimeStretcher, LoopJumpsAnnouncedAheadKeepTheToneAndTheClickGrid)
{
    std::unique_ptr<TimeStretcher> ts;
    ASSERT_EQ(TimeStretcher::create(ts, kStep, 2, kRate, TimeStretcher::Engine::FinerShort), 0);
    namespace m = kt::measure;
    const std::vector<float> tone = m::toneAndClicks(14, int(kRate), 120, 0.5);
    struct Case {
        int64_t start, end;
        double tempo;
    };
    std::vector<Case> cases;
    for (double tempo : {0.95, 0.97, 0.985})
        cases.push_back({kLoopStart, kLoopEnd, tempo});
    for (double tempo : {0.94, 0.97, 1.03, 1.06})
        cases.push_back({kLoopStart + 5161, kLoopEnd + 5161, tempo});
    for (double tempo : {0.95, 1.03, 1.04})
        cases.push_back({66150, 154350, tempo});
    for (const Case& c : cases)
        for (int64_t from : {kLoopFrom, kLoopFrom + 17}) {
            SCOPED_TRACE(testing::Message() << "loop " << c.start << " .. " << c.end << " at tempo " << c.tempo
                                            << " from frame " << from);
            startStretched(*ts, c.tempo);
            LoopPlay play{tone, c.start, c.end, from, true, 0, 0, {}, {}};
            const double seconds = 7.5;
            for (int s = 0; s < int(seconds * kRate / kStep); ++s)
                play.step(*ts, float(1.0 / c.tempo));
            EXPECT_GE(play.taken, 3) << "every jump is taken";
            EXPECT_EQ(dipsOf(play.out), "");
            const std::vector<long long> onsets = m::clickOnsets(m::channelOf(play.out, 2, 0));
            const std::vector<double> due = loopClicksDue(from, c.start, c.end, seconds * c.tempo);
            ASSERT_GE(onsets.size(), 12u);
            // each click against the nearest due, and against where those before the first
            // turn are
            std::vector<double> off, before;
            for (long long o : onsets) {
                if (o < kRate)
                    continue; // (the start: KeyLockedStartsHoldTheToneAtEveryTempo)
                double best = 1e30;
                for (double d : due)
                    if (std::fabs(double(o) - d / c.tempo) < std::fabs(best))
                        best = double(o) - d / c.tempo;
                off.push_back(best);
                if (double(o) < double(c.end - from) / c.tempo)
                    before.push_back(best);
            }
            ASSERT_FALSE(before.empty());
            std::nth_element(before.begin(), before.begin() + long(before.size() / 2), before.end());
            for (size_t i = 0; i < off.size(); ++i)
                EXPECT_NEAR(off[i], before[before.size() / 2], 0.003 * kRate)
                    << "click " << i << " after the first second";
            EXPECT_EQ(ts->shortfallFrames(), 0);
        }
}

// What the caller does while a jump is announced and not heard yet: whatever it does, no
// second engine is heard where it should not be. Each case against the same play with
// nothing announced (as the stretcher played before): where the jump is given up or
// called off, the output is that play's; where the loop is left once the input has jumped,
// the output is that of the input going straight on (the engine heard goes on through
// the frames after the loop's end it was given); where the jump was taken, the tone does
// not dip.
TEST(TimeStretcher, AJumpAnnouncedThenOtherwiseNeverLetsTheSecondEngineBeHeardWrongly)
{
    namespace m = kt::measure;
    const std::vector<float> tone = m::toneAndClicks(14, int(kRate), 120, 0.5);
    enum class Then {
        LoopLeftAhead,   // the loop goes before the input reaches its end: the input goes straight on
        LoopLeftBehind,  // the loop is left once the input has jumped, before the jump is heard:
                         // the input goes on past the loop's end (from where it is, plus the loop)
        Seek,            // a reset, the input from elsewhere
        TempoAhead,      // the tempo moves before the second engine is ready
        TempoBehind,     // ... once the input has jumped
        KeyOffAhead,     // the unity bypass (key lock off) before the second engine is ready
        KeyOffBehind,    // ... once the input has jumped
    };
    struct Case {
        Then then;
        const char* what;
        bool sameAsUnannounced; // else: taken, and no dip
    };
    const Case cases[] = {
        {Then::LoopLeftAhead, "loop left ahead", true},   {Then::LoopLeftBehind, "loop left behind", true},
        {Then::Seek, "seek", true},                       {Then::TempoAhead, "tempo ahead", true},
        {Then::TempoBehind, "tempo behind", false},       {Then::KeyOffAhead, "key lock off ahead", true},
        {Then::KeyOffBehind, "key lock off behind", false},
    };
    const double tempo = 0.95;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> outs[2];
        int taken = 0;
        for (int announced = 0; announced < 2; ++announced) {
            // a new stretcher each time: what its level keeper learnt stays across a reset
            std::unique_ptr<TimeStretcher> ts;
            ASSERT_EQ(TimeStretcher::create(ts, kStep, 2, kRate, TimeStretcher::Engine::FinerShort), 0);
            startStretched(*ts, tempo);
            LoopPlay play{tone, kLoopStart, kLoopEnd, kLoopFrom, true, 0, 0, {}, {}};
            play.announce = announced == 1;
            if (!announced && c.then == Then::LoopLeftBehind)
                play.end = 1 << 30; // straight on
            float stretch = float(1.0 / tempo);
            // The moment: ahead, 8 steps after the jump would be announced (the second
            // engine needs some 32); behind, as soon as the input has jumped.
            int64_t jumpAt = -1;
            int announcedStep = -1;
            bool done = false;
            for (int s = 0; s < int(3.5 * kRate / kStep); ++s) {
                const bool behind = c.then == Then::LoopLeftBehind || c.then == Then::TempoBehind ||
                                    c.then == Then::KeyOffBehind;
                if (announcedStep < 0 && play.read < kLoopEnd && kLoopEnd - play.read <= 16384) {
                    announcedStep = s;
                    jumpAt = play.fed + (kLoopEnd - play.read);
                }
                const bool now = !done && announcedStep >= 0 &&
                                 (behind ? play.fed > jumpAt : s == announcedStep + 8);
                if (now) {
                    done = true;
                    EXPECT_LT(ts->timePos(), jumpAt) << "the jump is not heard yet";
                    if (!announced && c.then == Then::LoopLeftBehind) {
                        EXPECT_GT(play.read, kLoopEnd) << "the input went straight on";
                    }
                    if (announced) {
                        EXPECT_EQ(ts->splicePending(), jumpAt) << "taken";
                    }
                    switch (c.then) {
                    case Then::LoopLeftAhead:
                        play.end = 1 << 30;
                        if (announced)
                            ts->cancelSplice();
                        break;
                    case Then::LoopLeftBehind:
                        // as the deck carries on: from where it reads plus the loop's length
                        if (announced) {
                            play.read += kLoopEnd - kLoopStart;
                            play.end = 1 << 30;
                            EXPECT_TRUE(ts->spliceCarriesOn(play.fed));
                        }
                        break;
                    case Then::Seek:
                        ts->reset();
                        play.read = 22050 * 11 + 3000;
                        play.end = 1 << 30;
                        break;
                    case Then::TempoAhead:
                    case Then::TempoBehind:
                        stretch = float(1.0 / 0.97);
                        break;
                    case Then::KeyOffAhead:
                    case Then::KeyOffBehind:
                        stretch = 1.f;
                        break;
                    }
                    play.announce = false;
                }
                play.step(*ts, stretch);
            }
            ASSERT_TRUE(done);
            outs[announced] = play.out;
            taken = play.taken;
            EXPECT_EQ(ts->shortfallFrames(), 0);
        }
        EXPECT_EQ(taken, 1);
        if (c.sameAsUnannounced) {
            double worst = 0;
            size_t at = 0;
            for (size_t i = 0; i < outs[0].size(); ++i)
                if (std::fabs(outs[0][i] - outs[1][i]) > worst)
                    worst = std::fabs(outs[0][i] - outs[1][i]), at = i / 2;
            EXPECT_LT(worst, 1e-4) << "at output frame " << at;
        } else {
            // (with key lock off the loop is heard unstretched, its own splice of the tone
            // with it: there, by the level alone)
            EXPECT_EQ(dipsOf(outs[1], c.then != Then::KeyOffBehind), "");
        }
    }
}
