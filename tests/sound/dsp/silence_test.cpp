// Silence through the dynamics processor and the level meter: fed zeros with their state
// at rest they take a short way, and over a session (silence, loud music, the gain and
// the levels falling back through a long silence, settings changed in it, a probe at the
// end) they give bit for bit what they give with the short ways off: the same samples, the
// same gains, the same level readings, with denormal flushing on (as the effects' callback
// runs them) and off. Once the music has died away, silence runs no full loop.

#include "sound/dsp/dynamics.h"
#include "sound/dsp/level_meter.h"
#include "sound/fx/silence.h"
#include "signals_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

using snd::dsp::Dynamics;
using snd::dsp::LevelMeter;

namespace {
constexpr float kRate = 44100.f;

// Flush-to-zero and denormals-are-zero while it lives, as the effects' callback sets them.
class Flushing {
public:
    explicit Flushing(bool on)
    {
#if defined(__SSE__) || defined(__x86_64__)
        saved_ = _mm_getcsr();
        if (on)
            _mm_setcsr(saved_ | 0x8040u);
#endif
    }
    ~Flushing()
    {
#if defined(__SSE__) || defined(__x86_64__)
        _mm_setcsr(saved_);
#endif
    }

private:
    unsigned saved_ = 0;
};

// Drum hits and a bass line, loud (peaks near full scale), the right channel apart.
std::vector<std::vector<float>> loudMusic(double seconds)
{
    const std::vector<float> left = dsptest::drumMix(128, seconds, kRate);
    std::vector<float> right = dsptest::chordWithBass(9, true, seconds, kRate);
    for (size_t i = 0; i < right.size() && i < left.size(); ++i)
        right[i] = 0.6f * right[i] + 0.5f * left[i];
    std::vector<float> l = left;
    for (float& v : l)
        v *= 1.8f;
    right.resize(l.size());
    return {l, right};
}

// The session as pieces of frames: silence, music, silence, ...
struct Piece {
    int frames;
    bool sound;
    int change; // a setting changed at its start (-1 none)
};

std::vector<Piece> session(double tail)
{
    const int t = int(tail * kRate);
    return {{int(kRate / 2), false, -1}, {int(2 * kRate), true, -1}, {t, false, 0},
            {t, false, 1},               {int(kRate / 4), true, 2},  {t, false, -1},
            {int(kRate / 2), false, -1}};
}

int blockAt(int k)
{
    static const int sizes[] = {512, 256, 100, 37, 1, 441};
    return sizes[k % 6];
}

::testing::AssertionResult sameBits(const std::vector<float>& a, const std::vector<float>& b, const char* what)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
            return ::testing::AssertionFailure() << what << " value " << i << ": " << a[i] << " against " << b[i];
    return ::testing::AssertionSuccess();
}

struct DynamicsCase {
    const char* name;
    int mode;
    float threshold, ratio, attack, release, post, lookAhead;
    bool linked, noise, flushing;
};

class DynamicsSilence : public ::testing::TestWithParam<DynamicsCase> {
protected:
    void TearDown() override { snd::fx::setSilenceShortcuts(true); }
};

std::unique_ptr<Dynamics> makeDynamics(const DynamicsCase& c)
{
    std::unique_ptr<Dynamics> d;
    EXPECT_EQ(Dynamics::create(d, kRate, 2), 0);
    d->setMode(c.mode);
    d->setParam(Dynamics::Threshold, c.threshold);
    d->setParam(Dynamics::Ratio, c.ratio);
    d->setParam(Dynamics::Attack, c.attack);
    d->setParam(Dynamics::Release, c.release);
    d->setParam(Dynamics::PostGain, c.post);
    d->setParam(Dynamics::LookAhead, c.lookAhead);
    d->setChannelLink(c.linked);
    d->setAddDenormalNoise(c.noise);
    return d;
}

TEST_P(DynamicsSilence, GivesTheFullLoopsSamplesAndGainsThroughASession)
{
    const DynamicsCase& c = GetParam();
    Flushing flushing(c.flushing);
    auto cheap = makeDynamics(c), full = makeDynamics(c);
    const auto music = loudMusic(2.5);
    size_t musicAt = 0;
    int k = 0;
    const std::vector<Piece> pieces = session(1.5);
    std::uint64_t restRuns = 0;
    for (size_t p = 0; p < pieces.size(); ++p) {
        if (pieces[p].change >= 0)
            for (Dynamics* d : {cheap.get(), full.get()}) {
                // Settings changed in the silence: the release, the threshold, a reset.
                if (pieces[p].change == 0)
                    d->setParam(Dynamics::Release, 2.5f);
                else if (pieces[p].change == 1)
                    d->setParam(Dynamics::Threshold, c.threshold - 12.f);
                else
                    d->reset();
            }
        if (p + 1 == pieces.size())
            restRuns = snd::fx::fullRunsOnSilence();
        for (int done = 0; done < pieces[p].frames; ++k) {
            const int n = std::min(blockAt(k), pieces[p].frames - done);
            std::vector<float> a(size_t(2 * n), 0.f);
            if (pieces[p].sound)
                for (int i = 0; i < n; ++i)
                    for (int ch = 0; ch < 2; ++ch)
                        a[size_t(ch * n + i)] = music[size_t(ch)][musicAt + size_t(i)];
            musicAt += pieces[p].sound ? size_t(n) : 0;
            std::vector<float> b = a;
            float* pa[2] = {a.data(), a.data() + n};
            float* pb[2] = {b.data(), b.data() + n};
            // In place for the short way, into another buffer for the full loop: both roads.
            std::vector<float> out(size_t(2 * n), -1.f);
            float* po[2] = {out.data(), out.data() + n};
            snd::fx::setSilenceShortcuts(true);
            ASSERT_EQ(cheap->process(pa, nullptr, k % 2 ? pa : po, n), 0);
            snd::fx::setSilenceShortcuts(false);
            ASSERT_EQ(full->process(pb, nullptr, pb, n), 0);
            const std::vector<float>& got = k % 2 ? a : out;
            ASSERT_TRUE(sameBits(got, b, c.name)) << "piece " << p << ", block " << k;
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ(cheap->currentGainDb(ch), full->currentGainDb(ch)) << c.name << " piece " << p;
            done += n;
        }
    }
    snd::fx::setSilenceShortcuts(true);
    EXPECT_EQ(snd::fx::fullRunsOnSilence(), restRuns) << c.name << ": silence still ran the full loop";
}

const DynamicsCase kDynamics[] = {
    {"limiter", Dynamics::Limiter, -10, 2, 0.001f, 0.2f, 0, 0, false, false, true},
    {"limiter without flushing", Dynamics::Limiter, -10, 2, 0.001f, 0.2f, 0, 0, false, false, false},
    {"limiter linked with look-ahead", Dynamics::Limiter, -6, 2, 0.0005f, 0.3f, 3, 0.005f, true, false, true},
    {"compressor with noise", Dynamics::Compressor, -24, 4, 0.002f, 0.1f, 6, 0, false, true, true},
    {"expander", Dynamics::Expander, -30, 3, 0.001f, 0.05f, 0, 0.002f, false, false, true},
    {"noise gate linked", Dynamics::NoiseGate, -40, 1, 0.0001f, 0.02f, -3, 0, true, true, false},
};

INSTANTIATE_TEST_SUITE_P(Modes, DynamicsSilence, ::testing::ValuesIn(kDynamics),
                         [](const ::testing::TestParamInfo<DynamicsCase>& info) {
                             std::string n;
                             for (const char* p = info.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

// The meter's readings through the same session: levels falling back through silence to
// zero, or to where the denormal noise holds them, in linear and in dB readings.
TEST(LevelMeterSilence, ReadsWhatTheFullLoopReadsThroughASession)
{
    const auto music = loudMusic(2.5);
    for (const bool noise : {false, true})
        for (const bool db : {false, true}) {
            SCOPED_TRACE(std::string(noise ? "noise" : "no noise") + (db ? ", dB" : ", linear"));
            std::unique_ptr<LevelMeter> cheap, full;
            ASSERT_EQ(LevelMeter::create(cheap, kRate, 2), 0);
            ASSERT_EQ(LevelMeter::create(full, kRate, 2), 0);
            for (LevelMeter* m : {cheap.get(), full.get()}) {
                m->setAddDenormalNoise(noise);
                m->setOutputInDb(db);
            }
            size_t musicAt = 0;
            int k = 0;
            // The noise holds a level that takes about 20 s to settle from full scale.
            const std::vector<Piece> pieces = session(noise ? 12.0 : 3.0);
            for (size_t p = 0; p < pieces.size(); ++p) {
                if (pieces[p].change == 2) {
                    cheap->reset();
                    full->reset();
                }
                for (int done = 0; done < pieces[p].frames; ++k) {
                    const int n = std::min(blockAt(k), pieces[p].frames - done);
                    std::vector<float> in(size_t(2 * n), 0.f);
                    if (pieces[p].sound)
                        for (int i = 0; i < n; ++i)
                            for (int ch = 0; ch < 2; ++ch)
                                in[size_t(2 * i + ch)] = music[size_t(ch)][musicAt + size_t(i)];
                    musicAt += pieces[p].sound ? size_t(n) : 0;
                    std::vector<float> a(in.size(), -7.f), b(in.size(), -9.f);
                    snd::fx::setSilenceShortcuts(true);
                    ASSERT_EQ(cheap->process(in.data(), a.data(), n), 0);
                    snd::fx::setSilenceShortcuts(false);
                    ASSERT_EQ(full->process(in.data(), b.data(), n), 0);
                    ASSERT_TRUE(sameBits(a, b, "reading")) << "piece " << p << ", block " << k;
                    done += n;
                }
            }
            snd::fx::setSilenceShortcuts(true);
        }
}

} // namespace
