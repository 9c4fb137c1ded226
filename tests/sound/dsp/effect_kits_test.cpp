// The effect kit's modulation and colour effects: each does what its name says.

#include "sound/dsp/bit_crusher.h"
#include "sound/dsp/chorus_flanger.h"
#include "sound/dsp/delay.h"
#include "sound/dsp/phaser.h"
#include "sound/dsp/resonance_lp.h"
#include "sound/dsp/reverb.h"
#include "signals_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

using namespace snd::dsp;
using namespace dsptest;

namespace {

constexpr float kRates[] = {44100.f, 48000.f, 96000.f};

// Stereo planar buffer run through a kit in blocks of `block` frames (odd sizes on
// purpose, so that state crosses block ends at awkward places).
struct Stereo {
    std::vector<float> l, r;
    explicit Stereo(size_t n) : l(n, 0.f), r(n, 0.f) {}
    Stereo(std::vector<float> a, std::vector<float> b) : l(std::move(a)), r(std::move(b)) {}
    size_t size() const { return l.size(); }
};

template <class Kit>
void run(Kit& kit, Stereo& s, int block = 317)
{
    for (size_t at = 0; at < s.size(); at += size_t(block)) {
        const int n = int(std::min<size_t>(size_t(block), s.size() - at));
        float* p[2] = {s.l.data() + at, s.r.data() + at};
        ASSERT_EQ(kit.process(p, p, n), 0);
    }
}

// A loud, changing test signal: drums with a bass line, the right channel quieter and
// with a tone on top.
Stereo music(double seconds, double rate)
{
    auto l = drumMix(126, seconds, rate);
    auto tone = sine(330, seconds, rate, 0.3);
    std::vector<float> r(l.size());
    for (size_t i = 0; i < l.size(); ++i)
        r[i] = 0.6f * l[i] + tone[i];
    return Stereo(std::move(l), std::move(r));
}

double energyDb(const std::vector<float>& x, size_t from, size_t to)
{
    double e = 0;
    for (size_t i = from; i < to && i < x.size(); ++i)
        e += double(x[i]) * x[i];
    return 10.0 * std::log10(std::max(e / double(std::max<size_t>(1, to - from)), 1e-30));
}

} // namespace

// Bit depth b leaves at most 2^b distinct levels over the whole scale; fractional depths
// (the built-in "Bitcrusher" runs 3.5 to 4) land in between.
TEST(BitCrusher, BitDepthLimitsTheNumberOfLevels)
{
    for (float bits : {1.f, 2.f, 3.5f, 3.75f, 4.f, 6.f}) {
        std::unique_ptr<BitCrusher> bc;
        ASSERT_EQ(BitCrusher::create(bc, 48000.f, 2), 0);
        ASSERT_EQ(bc->setParam(BitCrusher::BitDepth, bits), 0);
        Stereo s = music(1.0, 48000);
        for (auto& v : s.l)
            v *= 1.4f; // reaches past full scale, so the clip stage takes part
        run(*bc, s);
        std::set<float> levels(s.l.begin(), s.l.end());
        levels.insert(s.r.begin(), s.r.end());
        EXPECT_LE(double(levels.size()), std::exp2(double(bits))) << bits;
        EXPECT_GE(levels.size(), 2u) << bits;
        for (float v : levels)
            EXPECT_LE(std::fabs(v), 1.f);
    }
}

// Factor n holds each new sample for n frames, across block boundaries; a fractional
// factor alternates its holds so that they average out to it.
TEST(BitCrusher, DownsamplingHoldsEachSampleForTheFactor)
{
    struct Case { float factor; double meanRun; } cases[] = {{1, 1}, {2, 2}, {5, 5}, {7, 7}, {2.5f, 2.5}};
    for (const Case& c : cases) {
        std::unique_ptr<BitCrusher> bc;
        ASSERT_EQ(BitCrusher::create(bc, 44100.f, 2), 0);
        ASSERT_EQ(bc->setParam(BitCrusher::BitDepth, 24.f), 0);
        ASSERT_EQ(bc->setParam(BitCrusher::Downsample, c.factor), 0);
        // a rising ramp: every input frame differs, so every run of equal output is one hold
        Stereo s(4000);
        for (size_t i = 0; i < s.size(); ++i)
            s.l[i] = s.r[i] = -0.9f + 1.8f * float(i) / float(s.size());
        const Stereo in = s;
        run(*bc, s, 333);
        std::vector<int> runs;
        size_t start = 0;
        for (size_t i = 1; i <= s.size(); ++i)
            if (i == s.size() || s.l[i] != s.l[start]) {
                runs.push_back(int(i - start));
                // a hold starts on the input sample of its first frame
                EXPECT_NEAR(s.l[start], in.l[start], 1e-6) << c.factor;
                start = i;
            }
        runs.pop_back(); // the last hold is cut by the end of the signal
        double sum = 0;
        for (int r : runs) {
            sum += r;
            EXPECT_GE(r, int(std::floor(c.factor)));
            EXPECT_LE(r, int(std::ceil(c.factor)));
        }
        EXPECT_NEAR(sum / double(runs.size()), c.meanRun, 0.01) << c.factor;
    }
}

// Clipping stops at the threshold; overflow folds what passes it onto the other side.
TEST(BitCrusher, ClipsOrWrapsAtTheThreshold)
{
    for (float overflow : {0.f, 1.f}) {
        std::unique_ptr<BitCrusher> bc;
        ASSERT_EQ(BitCrusher::create(bc, 44100.f, 1), 0);
        ASSERT_EQ(bc->setParam(BitCrusher::BitDepth, 24.f), 0);
        ASSERT_EQ(bc->setParam(BitCrusher::Threshold, -6.0206f), 0); // 0.5
        ASSERT_EQ(bc->setParam(BitCrusher::Overflow, overflow), 0);
        std::vector<float> x = {0.2f, 0.49f, 0.6f, 0.9f, -0.7f};
        float* p[1] = {x.data()};
        ASSERT_EQ(bc->process(p, p, int(x.size())), 0);
        if (overflow == 0.f) {
            EXPECT_NEAR(x[2], 0.5f, 1e-4);
            EXPECT_NEAR(x[3], 0.5f, 1e-4);
            EXPECT_NEAR(x[4], -0.5f, 1e-4);
        } else {
            EXPECT_NEAR(x[2], -0.4f, 1e-4);
            EXPECT_NEAR(x[3], -0.1f, 1e-4);
            EXPECT_NEAR(x[4], 0.3f, 1e-4);
        }
        EXPECT_NEAR(x[0], 0.2f, 1e-4);
        EXPECT_NEAR(x[1], 0.49f, 1e-4);
    }
    std::unique_ptr<BitCrusher> bc;
    ASSERT_EQ(BitCrusher::create(bc, 44100.f, 1), 0);
    EXPECT_EQ(bc->setParam(BitCrusher::BitDepth, 40.f), 2);
    EXPECT_EQ(bc->getParam(BitCrusher::BitDepth), 16.f);
}

// An impulse comes back at the delay time and again at every multiple of it, each repeat
// smaller by the feedback; the echo leaves the stereo channels apart when they differ.
TEST(Delay, ImpulseRepeatsAtTheSetTimeFallingByTheFeedback)
{
    for (float rate : kRates) {
        std::unique_ptr<Delay> dl;
        ASSERT_EQ(Delay::create(dl, rate, 2, 8.f, 0.f), 0);
        const float seconds = 0.1f, fb = 0.6f, wet = 0.8f;
        ASSERT_EQ(dl->setParam(Delay::MeanDelay, seconds), 0);
        ASSERT_EQ(dl->setParam(Delay::Feedback, fb), 0);
        ASSERT_EQ(dl->setParam(Delay::Dry, 0.f), 0);
        ASSERT_EQ(dl->setParam(Delay::Wet, wet), 0);
        ASSERT_EQ(dl->setParam(Delay::Wetness, 1.f), 0);
        Stereo s(size_t(rate * 0.7));
        s.l[0] = 1.f;
        s.r[0] = -0.5f;
        run(*dl, s, 500);
        const size_t D = size_t(std::lround(seconds * rate));
        for (int k = 1; k <= 4; ++k) {
            const double want = wet * std::pow(fb, k - 1);
            EXPECT_NEAR(s.l[size_t(k) * D], want, 1e-3) << rate << " repeat " << k;
            EXPECT_NEAR(s.r[size_t(k) * D], -0.5 * want, 1e-3);
            EXPECT_NEAR(s.l[size_t(k) * D - 2], 0.0, 1e-6);
            EXPECT_NEAR(s.l[size_t(k) * D + 2], 0.0, 1e-6);
        }
        EXPECT_EQ(s.l[D / 2], 0.f);
    }
}

// Reset empties the line at once: nothing of the old echoes comes back.
TEST(Delay, ResetClearsTheEchoes)
{
    std::unique_ptr<Delay> dl;
    ASSERT_EQ(Delay::create(dl, 44100.f, 2, 8.f, 0.f), 0);
    dl->setParam(Delay::MeanDelay, 0.05f);
    dl->setParam(Delay::Feedback, 0.9f);
    Stereo s = music(1.0, 44100);
    run(*dl, s);
    dl->reset();
    Stereo quiet(44100);
    run(*dl, quiet);
    EXPECT_EQ(peak(quiet.l.data(), int64_t(quiet.size())), 0.0);
    EXPECT_EQ(peak(quiet.r.data(), int64_t(quiet.size())), 0.0);
}

// The seven presets set the reported values; values outside a limit are clamped to it.
TEST(Reverb, PresetsAndClampedSetters)
{
    std::unique_ptr<Reverb> rv;
    ASSERT_EQ(Reverb::create(rv, 44100, 2, 0), 0);
    std::set<float> times;
    for (int p = 0; p < Reverb::PresetCount; ++p) {
        ASSERT_EQ(rv->setPreset(p), 0);
        times.insert(rv->getReverbTime());
    }
    EXPECT_EQ(times.size(), size_t(Reverb::PresetCount));
    EXPECT_EQ(rv->setPreset(7), 2);
    EXPECT_NE(rv->setReverbTime(200.f), 0);
    EXPECT_EQ(rv->getReverbTime(), 100.f);
    EXPECT_NE(rv->setPreDelay(-1.f), 0);
    EXPECT_EQ(rv->getPreDelay(), 0.f);
    EXPECT_EQ(rv->setWetness(0.25f), 0);
    EXPECT_EQ(rv->getWetness(), 0.25f);
    EXPECT_EQ(rv->getHold(), Reverb::HoldOff);
}

namespace {
// An impulse through a fully wet reverb with a plain tail (no damping, no modulation).
std::vector<float> reverbImpulse(int rate, float t60, float preDelay, int holdAt = -1, double seconds = 0)
{
    std::unique_ptr<Reverb> rv;
    EXPECT_EQ(Reverb::create(rv, rate, 2, 0), 0);
    rv->setWetness(1.f);
    rv->setPreDelay(preDelay);
    rv->setReverbTime(t60);
    rv->setLPAmount(0.0005f);
    rv->setHighCut(20000.f);
    rv->setBassBoost(0.f);
    rv->setLiveness(0.f);
    rv->setERLRBalance(0.5f);
    rv->setDiffusion(0.7f);
    rv->setBuildUpSteepness(0.8f);
    Stereo s(size_t(rate * (seconds > 0 ? seconds : 1.6 * t60 + preDelay + 0.2)));
    s.l[0] = 1.f;
    s.r[0] = 1.f;
    for (size_t at = 0; at < s.size(); at += 512) {
        if (holdAt >= 0 && at >= size_t(holdAt) && rv->getHold() != Reverb::HoldOn)
            rv->setHold(Reverb::HoldOn);
        const int n = int(std::min<size_t>(512, s.size() - at));
        float* p[2] = {s.l.data() + at, s.r.data() + at};
        EXPECT_EQ(rv->process(p, p, n), 0);
    }
    return s.l;
}
} // namespace

// The tail starts after the pre-delay and falls by 60 dB within 20 % of the set time
// (energy decay by backward integration, counted from the end of the pre-delay).
TEST(Reverb, ImpulseFallsSixtyDecibelsInTheSetTimeAfterThePreDelay)
{
    for (int rate : {44100, 48000, 96000})
        for (float t60 : {0.8f, 2.0f}) {
            const float pre = 0.05f;
            const auto y = reverbImpulse(rate, t60, pre);
            const size_t preFrames = size_t(pre * rate);
            for (size_t i = 0; i + 2 < preFrames; ++i)
                ASSERT_EQ(y[i], 0.f) << "sound before the pre-delay at " << i;
            std::vector<double> edc(y.size() + 1, 0.0);
            for (size_t i = y.size(); i-- > 0;)
                edc[i] = edc[i + 1] + double(y[i]) * y[i];
            const double total = edc[preFrames];
            ASSERT_GT(total, 0.0);
            // -5 dB to -35 dB of the decay curve, extrapolated to 60 dB (the level right at the
            // end of the recording is biased by the cut-off).
            auto timeAt = [&](double db) {
                for (size_t i = preFrames; i < y.size(); ++i)
                    if (10.0 * std::log10(edc[i] / total) <= db)
                        return double(i - preFrames) / rate;
                return 1e9;
            };
            const double measured = (timeAt(-35.0) - timeAt(-5.0)) * 2.0;
            EXPECT_NEAR(measured, t60, 0.2 * t60) << rate << " Hz, " << t60 << " s";
        }
}

// Hold keeps the tail going with its level, long after it would have died away.
TEST(Reverb, HoldKeepsTheTail)
{
    const int rate = 48000;
    const auto held = reverbImpulse(rate, 0.5f, 0.f, rate / 4, 4.0);
    const auto free = reverbImpulse(rate, 0.5f, 0.f, -1, 4.0);
    const double atHold = energyDb(held, size_t(rate * 0.3), size_t(rate * 0.5));
    const double late = energyDb(held, size_t(rate * 3.5), size_t(rate * 4.0));
    EXPECT_GT(late, atHold - 6.0);
    EXPECT_LT(energyDb(free, size_t(rate * 3.5), size_t(rate * 4.0)), late - 100.0);
}

// Reset silences the tail at once.
TEST(Reverb, ResetClearsTheTail)
{
    std::unique_ptr<Reverb> rv;
    ASSERT_EQ(Reverb::create(rv, 44100, 2, 0), 0);
    rv->setPreset(3);
    rv->setWetness(1.f);
    Stereo s = music(1.0, 44100);
    run(*rv, s);
    rv->reset();
    Stereo quiet(22050);
    run(*rv, quiet);
    EXPECT_EQ(peak(quiet.l.data(), int64_t(quiet.size())), 0.0);
}

// The reverb gives the same samples whatever the blocks it is handed: frame by frame,
// in runs, across a clear, while its knobs glide and once they have arrived, held and
// accumulating, mono and stereo.
TEST(Reverb, TheSameSamplesWhateverTheBlockSize)
{
    // The knobs move at frame 65536 and glide for about a second, the hold is set at
    // 131072, the lines are cleared at 196608: in between, and after each line has filled
    // again, the reverb runs steady.
    struct Setting {
        int preset;
        int hold;
        float preDelay; // below one frame for 0.00001
        int channels;
    };
    const Setting settings[] = {{1, Reverb::HoldOff, 0.2f, 2}, {4, Reverb::HoldOn, 0.00001f, 2},
                                {2, Reverb::HoldAccumulate, 0.0f, 2}, {3, Reverb::HoldOff, 0.05f, 1}};
    for (const Setting& set : settings) {
        SCOPED_TRACE(set.preset);
        std::vector<float> reference;
        for (int block : {1, 16, 64, 512, 4096, 8192}) {
            std::unique_ptr<Reverb> rv;
            ASSERT_EQ(Reverb::create(rv, 48000, set.channels, 0), 0);
            rv->setPreset(set.preset);
            rv->setLiveness(0.9f);
            Stereo s = music(5.0, 48000);
            for (size_t at = 0; at < s.size(); at += size_t(block)) {
                if (at == 65536) {
                    rv->setPreDelay(set.preDelay);
                    rv->setBuildUpSteepness(0.2f);
                }
                if (at == 131072)
                    rv->setHold(set.hold);
                if (at == 196608)
                    rv->reset();
                const int n = int(std::min<size_t>(size_t(block), s.size() - at));
                float* p[2] = {s.l.data() + at, s.r.data() + at};
                ASSERT_EQ(rv->process(p, p, n), 0);
            }
            std::vector<float> out = s.l;
            out.insert(out.end(), s.r.begin(), s.r.end());
            if (reference.empty()) {
                reference = out;
                continue;
            }
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ(out[i], reference[i]) << "blocks of " << block << ", sample " << i;
        }
    }
}

// The chorus presets of the flanger family set all nine values and the oscillator.
TEST(ChorusFlanger, PresetsSetTheirValues)
{
    std::unique_ptr<ChorusFlanger> cf;
    ASSERT_EQ(ChorusFlanger::create(cf, 44100.f, 2), 0);
    EXPECT_FLOAT_EQ(cf->getParam(ChorusFlanger::Rate), 1.5f); // preset 0
    EXPECT_TRUE(cf->getAddDenormalNoise());
    cf->setLfoType(2);
    cf->setLfoPhaseBetweenChannels(3);
    ASSERT_EQ(cf->setPreset(ChorusFlanger::FlangerFeedback), 0);
    const float want[9] = {0.005f, 0.1f, 0.f, 0.707107f, 0.707107f, 0.707107f, 0.3f, 0.f, 1.f};
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(cf->getParam(i), want[i]) << i;
    EXPECT_EQ(cf->getLfoType(), 0);
    EXPECT_EQ(cf->getLfoPhaseBetweenChannels(), 1);
    EXPECT_EQ(cf->setPreset(5), 2);
    EXPECT_EQ(cf->setParam(ChorusFlanger::Rate, 25.f), 2);
    EXPECT_EQ(cf->setLfoType(4), 2);
}

// The resonant low-pass sweeps from the cut-off towards the depth and back.
TEST(ResonanceLp, OscillatorSweepsBetweenCutoffAndDepth)
{
    std::unique_ptr<ResonanceLp> lp;
    ASSERT_EQ(ResonanceLp::create(lp, 48000.f, 2), 0);
    EXPECT_EQ(lp->setParam(ResonanceLp::Cutoff, 30000.f), 2);
    lp->setParam(ResonanceLp::Cutoff, 400.f);
    lp->setParam(ResonanceLp::Depth, 6400.f);
    lp->setParam(ResonanceLp::Rate, 2.f);
    lp->setLfoType(0);
    Stereo s = music(1.0, 48000);
    float lo = 1e9f, hi = 0.f;
    for (size_t at = 0; at < s.size(); at += 480) {
        float* p[2] = {s.l.data() + at, s.r.data() + at};
        ASSERT_EQ(lp->process(p, p, 480), 0);
        if (at > 4800) { // past the first glide
            lo = std::min(lo, lp->currentFrequency(0));
            hi = std::max(hi, lp->currentFrequency(0));
        }
    }
    EXPECT_NEAR(lo, 400.f, 40.f);
    EXPECT_NEAR(hi, 6400.f, 640.f);
    lp->setLfoType(3); // no oscillator: it rests on the cut-off
    run(*lp, s);
    EXPECT_NEAR(lp->currentFrequency(0), 400.f, 1.f);
}

// At their dry settings (and bypassed) the kits pass music through bit for bit.
TEST(EffectKits, DrySettingAndBypassAreBitExact)
{
    for (float rate : kRates) {
        const Stereo src = music(0.5, rate);
        auto check = [&](auto& kit, const char* what) {
            Stereo s = src;
            run(*kit, s);
            EXPECT_EQ(std::memcmp(s.l.data(), src.l.data(), s.size() * sizeof(float)), 0) << what << rate;
            EXPECT_EQ(std::memcmp(s.r.data(), src.r.data(), s.size() * sizeof(float)), 0) << what << rate;
        };
        std::unique_ptr<Delay> dl;
        Delay::create(dl, rate, 2, 8.f, 0.f);
        dl->setParam(Delay::Wetness, 0.f);
        check(dl, "delay wetness 0 ");
        std::unique_ptr<ChorusFlanger> cf;
        ChorusFlanger::create(cf, rate, 2);
        cf->setParam(ChorusFlanger::Amount, 0.f);
        check(cf, "chorus amount 0 ");
        std::unique_ptr<Phaser> ph;
        Phaser::create(ph, rate, 2);
        ph->setParam(Phaser::Wetness, 0.f);
        check(ph, "phaser wetness 0 ");
        std::unique_ptr<Reverb> rv;
        Reverb::create(rv, int(rate), 2, 0);
        rv->setWetness(0.f);
        check(rv, "reverb wetness 0 ");
        std::unique_ptr<BitCrusher> bc;
        BitCrusher::create(bc, rate, 2);
        bc->setBypass(true);
        check(bc, "bit crusher bypassed ");
        std::unique_ptr<ResonanceLp> lp;
        ResonanceLp::create(lp, rate, 2);
        lp->setBypass(true);
        check(lp, "resonant low-pass bypassed ");
    }
}
