// The processing calls that run on the audio thread allocate nothing: a counting hook
// on the C allocator, active only on the thread that asks for it, watches them.

#include "sound/dsp/bit_crusher.h"
#include "sound/dsp/chorus_flanger.h"
#include "sound/dsp/delay.h"
#include "sound/dsp/dynamics.h"
#include "sound/dsp/level_meter.h"
#include "sound/dsp/parametric_eq.h"
#include "sound/dsp/phaser.h"
#include "sound/dsp/resonance_lp.h"
#include "sound/dsp/reverb.h"
#include "sound/dsp/time_stretcher.h"
#include "signals_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {
thread_local bool tCounting = false;
thread_local long tAllocations = 0;
inline void note()
{
    if (tCounting)
        ++tAllocations;
}

struct Counting {
    Counting()
    {
        tAllocations = 0;
        tCounting = true;
    }
    ~Counting() { tCounting = false; }
    long count() const { return tAllocations; }
};
} // namespace

extern "C" {
void* malloc(size_t n)
{
    note();
    return __libc_malloc(n);
}
void* calloc(size_t a, size_t b)
{
    note();
    return __libc_calloc(a, b);
}
void* realloc(void* p, size_t n)
{
    note();
    return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
int posix_memalign(void** out, size_t align, size_t n)
{
    note();
    void* p = __libc_memalign(align, n);
    if (!p)
        return 12; // ENOMEM
    *out = p;
    return 0;
}
void* aligned_alloc(size_t align, size_t n)
{
    note();
    return __libc_memalign(align, n);
}
void* memalign(size_t align, size_t n)
{
    note();
    return __libc_memalign(align, n);
}
}

using namespace snd::dsp;
using namespace dsptest;

namespace {
constexpr float kRate = 44100.f;
}

TEST(RealTime, TheHookSeesAllocations)
{
    Counting c;
    auto* v = new std::vector<float>(1000);
    delete v;
    EXPECT_GT(c.count(), 0);
}

// Driving the stretcher as the deck does with key lock on (the pitch at 1): tempo
// changes across 0.5..2, the unity bypass in both directions and a reset. (Rubber
// Band itself allocates when a pitch change needs new resampler tables and when a
// stretch beyond that span changes its window size; those are the library's own.)
TEST(RealTime, StretcherStepsAndTempoChangesDoNotAllocate)
{
    std::unique_ptr<TimeStretcher> first, ts;
    ASSERT_EQ(TimeStretcher::create(first, 128, 2, kRate), 0);
    ASSERT_EQ(TimeStretcher::create(ts, 128, 2, kRate), 0); // a later instance
    ts->reset();
    Planar in(drumMix(124, 30.0, kRate));
    std::vector<float> l(128), r(128);
    float* out[2] = {l.data(), r.data()};
    int64_t at = 0;
    auto steps = [&](int n) {
        for (int i = 0; i < n; ++i) {
            const int need = ts->framesNeeded();
            if (at + need > in.frames())
                at = 0;
            const float* p[2] = {in.data[0].data() + at, in.data[1].data() + at};
            ASSERT_EQ(ts->process(p, need, out), 0);
            at += need;
        }
    };
    const float plan[][2] = {{1.f, 1.f},   {1.06f, 1.f}, {0.94f, 1.f}, {1.f, 1.f},  {1.013f, 1.f},
                             {0.987f, 1.f}, {1.2f, 1.f},  {0.5f, 1.f},  {2.f, 1.f},  {0.77f, 1.f},
                             {1.f, 1.f}};
    Counting c;
    for (auto& f : plan) {
        float pitch = f[1];
        ASSERT_EQ(ts->setStretchPitchQFactor(f[0], pitch), 0);
        steps(150);
    }
    ts->reset();
    steps(100);
    (void)ts->timePos();
    (void)ts->framesBuffered();
    EXPECT_EQ(c.count(), 0);
}

// The deck's stretcher (its finer short-window engine) through a loop whose every jump is
// announced ahead: the second engine's run-in, the switch, the roles changed, a jump
// called off and a tempo change while one is pending.
TEST(RealTime, StretcherJumpsAnnouncedAheadDoNotAllocate)
{
    std::unique_ptr<TimeStretcher> ts;
    ASSERT_EQ(TimeStretcher::create(ts, 128, 2, kRate, TimeStretcher::Engine::FinerShort), 0);
    Planar in(drumMix(124, 12.0, kRate));
    const int64_t start = 44100, end = 44100 + 60000;
    const int cap = ts->maxFramesNeeded(0.1f, 1.f);
    std::vector<float> l(static_cast<size_t>(cap)), r(static_cast<size_t>(cap)), o0(128), o1(128), into(2 * 6144),
        on(2 * 8192);
    float* out[2] = {o0.data(), o1.data()};
    int64_t read = 30000, fed = 0;
    int taken = 0;
    float pitch = 1.f;
    ASSERT_EQ(ts->setStretchPitchQFactor(1.f / 0.95f, pitch), 0);
    ts->reset();
    Counting c;
    for (int s = 0; s < 6 * 44100 / 128; ++s) {
        const float stretch = s >= 1300 ? 1.f / 0.96f : 1.f / 0.95f;
        ASSERT_EQ(ts->setStretchPitchQFactor(stretch, pitch), 0);
        if (read < end && end - read <= 16384 && ts->splicePending() < 0 && ts->canSplice(fed + end - read)) {
            for (int i = 0; i < 6144; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    into[size_t(ch * 6144 + i)] = in.data[size_t(ch)][size_t(start - 2048 + i)];
            for (int i = 0; i < 8192; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    on[size_t(ch * 8192 + i)] = in.data[size_t(ch)][size_t(end + i)];
            const float* ip[2] = {into.data(), into.data() + 6144};
            const float* op[2] = {on.data(), on.data() + 8192};
            if (ts->spliceAhead(fed + end - read, ip, 6144, 2048, op, 8192) == 0 && ++taken == 2)
                ts->cancelSplice(); // and the loop stays: the jump is stretched as it comes
        }
        const int need = ts->framesNeeded();
        for (int i = 0; i < need; ++i, ++read) {
            if (read == end)
                read = start;
            l[size_t(i)] = in.data[0][size_t(read)];
            r[size_t(i)] = in.data[1][size_t(read)];
        }
        fed += need;
        const float* p[2] = {l.data(), r.data()};
        ASSERT_EQ(ts->process(p, need, out), 0);
    }
    EXPECT_EQ(c.count(), 0);
    EXPECT_GE(taken, 3);
}

TEST(RealTime, EqualiserDynamicsAndMeterDoNotAllocate)
{
    std::unique_ptr<ParametricEq> eq;
    std::unique_ptr<Dynamics> dyn;
    std::unique_ptr<LevelMeter> meter;
    ASSERT_EQ(ParametricEq::create(eq, kRate, 2), 0);
    ASSERT_EQ(Dynamics::create(dyn, kRate, 2), 0);
    ASSERT_EQ(LevelMeter::create(meter, kRate, 2), 0);
    auto x = sine(200, 1.0, kRate, 0.8);
    std::vector<float> a(x), b(x), inter(x.size() * 2), levels(x.size() * 2);
    Counting c;
    for (size_t at = 0; at + 256 <= x.size(); at += 256) {
        float* p[2] = {a.data() + at, b.data() + at};
        eq->setType(int(at / 256) % 13);
        eq->setParam(ParametricEq::Gain, float(int(at / 256) % 20) - 10.f);
        ASSERT_EQ(eq->process(p, p, 256), 0);
        dyn->setMode(int(at / 256) % 4);
        dyn->setParam(Dynamics::LookAhead, 0.002f);
        dyn->setChannelLink((at / 256) % 2 == 0);
        ASSERT_EQ(dyn->process(p, nullptr, p, 256), 0);
        for (int i = 0; i < 256; ++i) {
            inter[2 * (at + size_t(i))] = p[0][i];
            inter[2 * (at + size_t(i)) + 1] = p[1][i];
        }
        ASSERT_EQ(meter->process(inter.data() + 2 * at, levels.data() + 2 * at, 256), 0);
        (void)eq->getMagnitudeInDb(1000.f);
    }
    eq->reset();
    dyn->reset();
    meter->reset(true);
    EXPECT_EQ(c.count(), 0);
}

// The effect kits allocate nothing while they process, change parameters, presets and
// modes, or reset (a reset on the render thread must not clear memory either).
TEST(RealTime, EffectKitsDoNotAllocate)
{
    std::unique_ptr<BitCrusher> bc;
    std::unique_ptr<Delay> dl;
    std::unique_ptr<ChorusFlanger> cf;
    std::unique_ptr<Phaser> ph;
    std::unique_ptr<ResonanceLp> lp;
    std::unique_ptr<Reverb> rv;
    ASSERT_EQ(BitCrusher::create(bc, kRate, 2), 0);
    ASSERT_EQ(Delay::create(dl, kRate, 2, 8.f, 0.f), 0);
    ASSERT_EQ(ChorusFlanger::create(cf, kRate, 2), 0);
    ASSERT_EQ(Phaser::create(ph, kRate, 2), 0);
    ASSERT_EQ(ResonanceLp::create(lp, kRate, 2), 0);
    ASSERT_EQ(Reverb::create(rv, int(kRate), 2, 0), 0);
    auto x = drumMix(128, 2.0, kRate);
    std::vector<float> a(x), b(x);
    Counting c;
    for (size_t at = 0, k = 0; at + 256 <= x.size(); at += 256, ++k) {
        float* p[2] = {a.data() + at, b.data() + at};
        bc->setParam(BitCrusher::BitDepth, float(2 + k % 10));
        dl->setParam(Delay::MeanDelay, 0.05f + 0.01f * float(k % 7));
        cf->setPreset(int(k % 5));
        ph->setNumOfStages(int(k % 11));
        lp->setLfoType(int(k % 4));
        rv->setReverbTime(0.5f + float(k % 5));
        rv->setHold(int(k % 3));
        if (k % 17 == 0) {
            dl->reset();
            rv->reset();
            cf->reset();
        }
        ASSERT_EQ(bc->process(p, p, 256), 0);
        ASSERT_EQ(dl->process(p, p, 256), 0);
        ASSERT_EQ(cf->process(p, p, 256), 0);
        ASSERT_EQ(ph->process(p, p, 256), 0);
        ASSERT_EQ(lp->process(p, p, 256), 0);
        ASSERT_EQ(rv->process(p, p, 256), 0);
    }
    EXPECT_EQ(c.count(), 0);
}
