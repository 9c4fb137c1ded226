// Every filter kind, at the three usual output rates: wild parameter sweeps stay finite
// and bounded, silence afterwards settles cleanly, bypass and the dry settings pass the
// block bit for bit, rate changes bring a bypassed kit filter back, and nothing allocates
// while processing.

#include "effects_support.h"
#include "testkit/counting_allocator.h"

#include "app/app_settings.h"
#include "audio/effects/ZPFilterAGC.h"
#include "audio/effects/ZPFilterBitCrush.h"
#include "audio/effects/ZPFilterChorusFlanger.h"
#include "audio/effects/ZPFilterDelay.h"
#include "audio/effects/ZPFilterDynamics.h"
#include "audio/effects/ZPFilterPramEQ.h"
#include "audio/effects/ZPFilterPhaser.h"
#include "audio/effects/ZPFilterResonanceLp.h"
#include "audio/effects/ZPFilterReverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace dj::audio;

namespace {

constexpr int kRates[] = {44100, 48000, 96000};
constexpr int kKinds = 9;

std::unique_ptr<ZPFilterBase> make(int kind, int rate)
{
    return std::unique_ptr<ZPFilterBase>(
        ZPFilterBase::CreateFilterInstance(ZPFilterBaseType_enum(kind), float(rate), 2));
}

// The kind-specific switches a sweep also turns.
void turnSwitches(ZPFilterBase& f, std::mt19937& rng)
{
    std::uniform_int_distribution<int> any(-1, 14);
    const int v = any(rng);
    if (auto* eq = dynamic_cast<ZPFilterPramEQ*>(&f))
        eq->SetEQType(v);
    if (auto* dy = dynamic_cast<ZPFilterDynamics*>(&f)) {
        dy->SetMode(v % 5);
        dy->SetChannelLink(v % 2);
    }
    if (auto* cf = dynamic_cast<ZPFilterChorusFlanger*>(&f)) {
        cf->receiveLoadPreset(v);
        cf->receiveLfoTypeChanged(v % 4);
        cf->receiveUseBPM(v % 3 != 0);
    }
    if (auto* dl = dynamic_cast<ZPFilterDelay*>(&f)) {
        dl->receiveLfoTypeChanged(v % 4);
        dl->receiveUseBPM(v % 3 != 0);
    }
    if (auto* ph = dynamic_cast<ZPFilterPhaser*>(&f)) {
        ph->SetNumOfStages(v);
        ph->receiveLfoTypeChanged(v % 4);
        ph->receiveUseBPM(v % 2 != 0);
    }
    if (auto* lp = dynamic_cast<ZPFilterResonanceLp*>(&f)) {
        lp->receiveLfoTypeChanged(v % 4);
        lp->receiveUseBPM(v % 2 != 0);
    }
    if (auto* rv = dynamic_cast<ZPFilterReverb*>(&f)) {
        rv->receiveLoadPreset(v);
        rv->receiveHoldChanged(v % 3);
    }
}

bool subnormal(float v) { return std::fpclassify(v) == FP_SUBNORMAL; }

void setOutputRate(int rate)
{
    dj::global_settings.update([&](dj::app_settings_values& v) { v.sound_params.sample_rate = rate; });
}

} // namespace

// Seeded sweeps of every parameter over and beyond its row, directly and through the
// effect knobs (mapped onto every parameter), with the deck tempo jumping about; then ten
// seconds of silence. Run the way the program runs them: inside an effect's callback.
TEST(FilterKinds, RandomSweepsStayFiniteAndBoundedThenSettleInSilence)
{
    for (int rate : kRates)
        for (int kind = 0; kind < kKinds; ++kind) {
            setOutputRate(rate);
            CAudioEffectZPEffect effect(0);
            effect.setOnTransitionTime(0);
            effect.setSmoothFactor(5.f);
            ZPFilterBase* f = make(kind, rate).release();
            ASSERT_TRUE(f) << kind;
            for (int n = 1; n <= f->rowCount(); ++n)
                f->addParamMapping((n - 1) % 6 + 1, n);
            ASSERT_TRUE(effect.addFilter(f));
            double bpm = 120;
            effect.setCurrentDeckBPM(&bpm);
            std::mt19937 rng(unsigned(kind * 1000 + rate));
            std::uniform_real_distribution<float> u(0.f, 1.f);
            const auto music = et::stereoMusic(rate, rate * 4, unsigned(kind + 1));
            // The gain control takes any value (an input gain far beyond its rows has no
            // bound but the effect's: finite); every other kind stays within 20000 (+86 dB,
            // the dynamics' post gain of 80 dB on a loud block).
            const float bound = kind == ZPFilterAGCType ? std::numeric_limits<float>::max() : 2e4f;
            std::vector<float> block;
            for (int round = 0; round < 48; ++round) {
                for (int i = 0; i < f->rowCount(); ++i) {
                    const auto& r = f->row(i);
                    const float lo = std::min(r.minimum, r.maximum), hi = std::max(r.minimum, r.maximum);
                    const float span = std::max(hi - lo, 1.f);
                    f->SetParam(i, lo - span + 3 * span * u(rng));
                }
                for (int k = 0; k < 6; ++k)
                    effect.ModifyParam(k, -300.f + 1600.f * u(rng));
                turnSwitches(*f, rng);
                const double tempi[] = {0, 45, 120, 174, 400, -20};
                bpm = tempi[round % 6];
                const int at = (round * 4096) % (int(music.size() / 2) - 4096);
                block.assign(music.begin() + 2 * at, music.begin() + 2 * (at + 4096));
                et::runBlocks(effect, block, 256 + 64 * (round % 5));
                for (float v : block) {
                    ASSERT_TRUE(std::isfinite(v)) << "kind " << kind << " at " << rate << " round " << round;
                    ASSERT_LE(std::fabs(v), bound) << "kind " << kind << " at " << rate << " round " << round;
                }
            }
            std::vector<float> silence(size_t(rate) * 2, 0.f);
            for (int s = 0; s < 10; ++s) {
                std::fill(silence.begin(), silence.end(), 0.f);
                et::runBlocks(effect, silence);
                for (float v : silence) {
                    ASSERT_TRUE(std::isfinite(v)) << "kind " << kind << " at " << rate;
                    ASSERT_FALSE(subnormal(v)) << "kind " << kind << " at " << rate;
                }
            }
        }
    setOutputRate(44100);
}

// Bypassed, every kind passes music through bit for bit and still hands the block on to
// the next filter; so do the dry settings of the reverb, phaser, delay (wetness 0) and
// the chorus (effect amount 0).
TEST(FilterKinds, BypassAndDrySettingsAreBitExactAndTheChainGoesOn)
{
    struct Dry { int kind, param; } drySettings[] = {
        {ZPFilterReverbType, 0}, {ZPFilterPhaserType, 7}, {ZPFilterDelayType, 8}, {ZPFilterChorusFlangerType, 8}};
    for (int rate : kRates) {
        const et::Planar src(et::stereoMusic(rate, rate / 2));
        auto check = [&](ZPFilterBase& f, const char* what, int kind) {
            et::ScriptedFilter next;
            f.setNextFilter(&next);
            et::Planar p = src;
            EXPECT_TRUE(et::runFilter(f, p, 333)) << what << kind;
            f.setNextFilter(nullptr);
            EXPECT_EQ(std::memcmp(p.l.data(), src.l.data(), src.l.size() * 4), 0) << what << kind << " at " << rate;
            EXPECT_EQ(std::memcmp(p.r.data(), src.r.data(), src.r.size() * 4), 0) << what << kind << " at " << rate;
            EXPECT_GT(next.processCalls, 0) << what << kind;
        };
        for (int kind = 0; kind < kKinds; ++kind) {
            auto f = make(kind, rate);
            ASSERT_EQ(f->SetBypass(true), f->lastResult());
            check(*f, "bypassed kind ", kind);
        }
        for (const Dry& d : drySettings) {
            auto f = make(d.kind, rate);
            ASSERT_EQ(f->SetParam(d.param, 0.f), 0);
            check(*f, "dry kind ", d.kind);
        }
    }
}

// A change of the output rate keeps the parameters; the kit filters start their new
// instance active, so a bypassed one processes again, while the reverb and the gain
// control keep their own bypass flag.
TEST(FilterKinds, SampleRateChangeKeepsTheValuesAndBringsABypassedKitBack)
{
    for (int kind = 0; kind < kKinds; ++kind) {
        auto f = make(kind, 44100);
        // Settings that change the sound audibly where the kit's own start does not.
        if (kind == ZPFilterPramEQType)
            static_cast<ZPFilterPramEQ*>(f.get())->SetEQType(1); // a low pass
        if (kind == ZPFilterDelayType)
            f->SetParam(4, 0.f); // no dry sound
        std::vector<float> before;
        for (int i = 0; i < f->rowCount(); ++i)
            before.push_back(f->GetParam(i));
        f->SetBypass(true);
        EXPECT_TRUE(f->SetSampleRate(44100));
        EXPECT_TRUE(f->GetBypass()) << kind; // the same rate changes nothing
        EXPECT_TRUE(f->SetSampleRate(96000));
        const bool ownFlag = kind == ZPFilterReverbType || kind == ZPFilterAGCType;
        EXPECT_EQ(f->GetBypass(), ownFlag) << kind;
        for (int i = 0; i < f->rowCount(); ++i)
            EXPECT_FLOAT_EQ(f->GetParam(i), before[size_t(i)]) << kind << " param " << i;
        et::Planar p(et::stereoMusic(96000, 4000));
        const et::Planar src = p;
        et::runFilter(*f, p);
        EXPECT_EQ(p.l == src.l, ownFlag) << kind;
    }
}

// Processing allocates nothing, also for blocks longer than the buffers the filters keep
// (they go through in pieces), in tempo mode and through a crossfade.
TEST(FilterKinds, ProcessAllocatesNothingForAnyBlockLength)
{
    for (int kind = 0; kind < kKinds; ++kind) {
        auto f = make(kind, 48000);
        double bpm = 128;
        f->setCurrentDeckBPM(&bpm);
        et::Planar warm(et::stereoMusic(48000, 9000));
        et::runFilter(*f, warm, 64);
        et::Planar p(et::stereoMusic(48000, 48000));
        long before = 0;
        {
            kt::CountAllocations counting;
            before = kt::gAllocations.load();
            for (int block : {16, 8192, 20000, 1})
                for (int at = 0; at + block <= p.frames(); at += block * 3) {
                    float* ptr[2] = {p.l.data() + at, p.r.data() + at};
                    bpm = 128 + (at % 7);
                    f->Process(ptr, ptr, block);
                }
        }
        EXPECT_EQ(kt::gAllocations.load() - before, 0) << "kind " << kind;
    }
}

// A block longer than the gain control's work buffer is processed whole, in pieces of the
// buffer: it comes out as small blocks give it (the processor works frame by frame), and the
// buffer keeps its size, as growing it would allocate on the audio thread.
TEST(FilterKinds, GainControlTakesABlockLongerThanItsBufferInPieces)
{
    dj::audio::ZPFilterAGC whole(44100.f, 2), inBlocks(44100.f, 2);
    const std::vector<float> music = et::stereoMusic(44100, 5000);
    et::Planar a(music), b(music), dry(music);
    ASSERT_TRUE(et::runFilter(whole, a, 5000));
    ASSERT_TRUE(et::runFilter(inBlocks, b, 250));
    EXPECT_EQ(a.l, b.l);
    EXPECT_EQ(a.r, b.r);
    EXPECT_EQ(whole.workCapacity(), 8820);
    // The end of the long block was processed too, past the first piece.
    double changed = 0;
    for (int i = 4500; i < 5000; ++i)
        changed = std::max(changed, double(std::abs(a.l[size_t(i)] - dry.l[size_t(i)])));
    EXPECT_GT(changed, 1e-4);
}
