#include "effects_support.h"

#include "app/app_settings.h"
#include "audio/effects/ZPFilterBitCrush.h"
#include "audio/effects/ZPFilterDelay.h"
#include "audio/effects/ZPFilterReverb.h"
#include "sound/core/sound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

using dj::audio::CAudioEffectZPEffect;
using dj::audio::ZPFilterBase;
using et::ScriptedFilter;

namespace {
// An effect holding one scripted filter (owned by the effect).
ScriptedFilter* withFilter(CAudioEffectZPEffect& e, float gain, float offset = 0)
{
    auto* f = new ScriptedFilter(gain, offset);
    EXPECT_TRUE(e.addFilter(f));
    return f;
}

double largestStep(const std::vector<float>& buf)
{
    double m = 0;
    for (size_t i = 2; i < buf.size(); i += 2)
        m = std::max(m, double(std::abs(buf[i] - buf[i - 2])));
    return m;
}
} // namespace

TEST(EffectEngine, InactiveEffectLeavesTheBufferUntouched)
{
    CAudioEffectZPEffect e(0);
    e.setAllwayEnabled(false);
    ScriptedFilter* f = withFilter(e, 0.f, 0.25f);
    std::vector<float> buf = et::stereoNoise(1, 1024), before = buf;
    et::runBlocks(e, buf);
    EXPECT_EQ(buf, before);
    EXPECT_EQ(f->processCalls, 0);
}

TEST(EffectEngine, ZeroTransitionIsFullyWetOnTheFirstFrame)
{
    CAudioEffectZPEffect e(0);
    e.setAllwayEnabled(false);
    e.setOnTransitionTime(0);
    withFilter(e, 0.f, 0.25f);
    e.ActivateEffect(true, 0);
    std::vector<float> buf(64 * 2, 1.0f);
    e.processBuffer(buf.data(), 64, 2);
    for (float x : buf)
        ASSERT_FLOAT_EQ(x, 0.25f);
}

TEST(EffectEngine, SwitchingCrossfadesWithoutAStepAndNotifiesTheChainOnce)
{
    const double rate = dj::global_settings.sampleRateNow();
    CAudioEffectZPEffect e(0);
    e.setAllwayEnabled(false);
    e.setOnTransitionTime(20);
    e.setOffTransitionTime(1000);
    ScriptedFilter* f = withFilter(e, -1.f); // wet is the dry signal inverted: the worst case
    const int frames = int(rate * 1.5);
    std::vector<float> buf = et::stereoSine(50, rate, frames, 0.5f), dry = buf;
    const double sineSlope = 0.5 * 2 * M_PI * 50 / rate;

    e.ActivateEffect(true, 0);
    const int onFrames = 256 * 40;
    for (int at = 0; at < onFrames; at += 256)
        e.processBuffer(buf.data() + size_t(at) * 2, 256, 2);
    EXPECT_FLOAT_EQ(e.getWetLevel(), 1.f);
    e.ActivateEffect(false, 0);
    for (int at = onFrames; at + 256 <= frames; at += 256)
        e.processBuffer(buf.data() + size_t(at) * 2, 256, 2);
    EXPECT_EQ(e.getWetLevel(), 0.f);
    EXPECT_EQ(f->turnedOff, 1);
    // A 1000 ms transition of stereo audio ends after 500 ms: the wet level steps once per
    // sample mixed, twice a frame. (checked at peaks of the 50 Hz sine, a quarter period
    // after a zero crossing)
    const int quarter = int(rate / 200);
    auto peakNear = [&](int frame) { return frame - frame % (4 * quarter) + quarter; };
    const int offEnd = peakNear(onFrames + int(rate / 2) + 1000);
    EXPECT_EQ(buf[size_t(2 * offEnd)], dry[size_t(2 * offEnd)]);
    const int late = peakNear(onFrames + int(rate * 0.45));
    EXPECT_GT(std::abs(buf[size_t(2 * late)] - dry[size_t(2 * late)]), 0.05);
    // No sample-to-sample jump beyond the sine's own slope plus the ramp's share (the 20 ms
    // ramp moves the wet level 2 / (0.02 x rate) a frame; wet and dry differ by 1 at most).
    const double rampStep = 2.0 / (0.02 * rate) * 2 * 0.5;
    EXPECT_LT(largestStep(buf), sineSlope + rampStep + 1e-4);
    // Both channels get the same mix at every frame.
    for (size_t i = 0; i < buf.size(); i += 2)
        ASSERT_EQ(buf[i], buf[i + 1]);
}

// A block longer than the effect's work buffer (1.5 s; the buffer holds a tenth of a
// second at most) is processed whole, in chunks: every frame is wet, and the result is
// the one the same effect gives in small blocks, also while a knob glides through it.
TEST(EffectEngine, BlockLongerThanTheWorkBufferIsProcessedWholeInChunks)
{
    const double rate = dj::global_settings.sampleRateNow();
    const int frames = int(rate * 1.5);
    struct Case {
        const char* what;
        bool eq;        // the "normal" MidEQ, else a scripted gain of 2 plus 0.25
        float knob;     // the equaliser's knob from just before the long block (300: no move)
    } cases[] = {{"scripted", false, 300}, {"equaliser", true, 300}, {"equaliser gliding", true, 150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto make = [&] {
            std::unique_ptr<CAudioEffectZPEffect> e;
            if (c.eq) {
                e = et::builtinEffect(QStringLiteral("eq.xml"), QStringLiteral("MidEQ"), 100, QStringLiteral("normal"));
            } else {
                e = std::make_unique<CAudioEffectZPEffect>(0);
                e->setOnTransitionTime(0);
                withFilter(*e, 2.f, 0.25f);
            }
            if (e && c.eq) {
                e->ModifyParam(0, 300);
                et::warmUp(*e);
                e->ModifyParam(0, c.knob);
            }
            return e;
        };
        auto whole = make(), inBlocks = make();
        ASSERT_TRUE(whole && inBlocks);
        const std::vector<float> dry = et::stereoNoise(11, frames);
        std::vector<float> a = dry, b = dry;
        auto* scripted = c.eq ? nullptr : static_cast<ScriptedFilter*>(whole->getFilterList().first());
        whole->processBuffer(a.data(), frames, 2);
        et::runBlocks(*inBlocks, b, 256);
        EXPECT_EQ(a, b);
        if (scripted) {
            EXPECT_GT(scripted->processCalls, 1) << "in chunks";
            for (size_t i = 0; i < a.size(); ++i)
                ASSERT_FLOAT_EQ(a[i], dry[i] * 2.f + 0.25f) << "sample " << i;
        } else {
            // The equaliser changed the end of the block too, not only its first chunk.
            std::vector<float> change(a.size());
            for (size_t i = 0; i < a.size(); ++i)
                change[i] = a[i] - dry[i];
            const int tail = frames - frames / 15; // the last 0.1 s
            EXPECT_GT(et::rmsLeft(change, tail, frames), 0.05 * et::rmsLeft(dry, tail, frames));
        }
    }
}

TEST(EffectEngine, SmoothedKnobArrivesFrameByFrame)
{
    CAudioEffectZPEffect e(0);
    e.setSmoothFactor(0.97f);
    ScriptedFilter* f = withFilter(e, 1.f);
    f->updateParamMap(1, 1);
    // 500 to 1000 in steps of 0.97: 515 steps and a last one that snaps, frame by frame.
    e.ModifyParam(0, 1000);
    std::vector<float> buf(600 * 2, 0.f);
    e.processBuffer(buf.data(), 516, 2);
    EXPECT_DOUBLE_EQ(e.currentParamValue(0), 1000.0);
    EXPECT_FLOAT_EQ(f->GetParam(0), 1000.f);
    // A callback that starts within one step of the target leaves the knob where it is:
    // only a knob that moves is stepped (and then snapped).
    e.ModifyParam(0, 500);
    e.processBuffer(buf.data(), 515, 2);
    EXPECT_NEAR(e.currentParamValue(0), 500.45, 1e-3);
    e.processBuffer(buf.data(), 512, 2);
    EXPECT_NEAR(e.currentParamValue(0), 500.45, 1e-3);
    EXPECT_FLOAT_EQ(f->GetParam(0), 500.f);
    e.ModifyParam(0, 400);
    e.processBuffer(buf.data(), 512, 2);
    EXPECT_DOUBLE_EQ(e.currentParamValue(0), 400.0);

    // Without smoothing the move lands at the start of the next callback.
    e.setSmoothingEnabled(false);
    e.ModifyParam(0, 0);
    const int before = f->processCalls;
    e.processBuffer(buf.data(), 512, 2);
    EXPECT_FLOAT_EQ(f->GetParam(0), 0.f);
    EXPECT_EQ(f->processCalls, before + 1);
}

TEST(EffectEngine, KnobRangeGettersAndIgnoredIndices)
{
    CAudioEffectZPEffect e(0);
    EXPECT_EQ(e.GetParamMin(6), 100000.f);
    EXPECT_EQ(e.GetParamMax(-1), 100000.f);
    EXPECT_EQ(e.GetParamDefault(7), 0.f);
    e.ModifyParam(6, 3);
    e.ModifyDataValue(0, 2, 10);
    EXPECT_EQ(e.GetParamMin(2), 10.f);
    EXPECT_EQ(e.GetParamValue(0), 500.f);
    EXPECT_EQ(e.GetParamName(3), QStringLiteral("Param 3"));
}

TEST(EffectEngine, ChainEditsAndSampleRate)
{
    CAudioEffectZPEffect e(0);
    ScriptedFilter* a = withFilter(e, 2.f);
    ScriptedFilter* b = withFilter(e, 1.f, 1.f);
    EXPECT_FALSE(e.addFilter(a));
    EXPECT_FALSE(e.removeFilter(-1));
    EXPECT_EQ(a->nextFilter(), b);
    e.setOnTransitionTime(0);
    std::vector<float> buf(2 * 4, 1.f);
    e.processBuffer(buf.data(), 4, 2);
    EXPECT_FLOAT_EQ(buf[0], 3.f); // (1 * 2) + 1
    ASSERT_TRUE(e.swapFilters(0, 1));
    std::fill(buf.begin(), buf.end(), 1.f);
    e.processBuffer(buf.data(), 4, 2);
    EXPECT_FLOAT_EQ(buf[0], 4.f); // (1 + 1) * 2
    a->rateAnswer = false;
    EXPECT_EQ(e.SetSampleRate(48000), 0);
    EXPECT_TRUE(e.removeFilter(0));
    EXPECT_EQ(e.getFilterList().size(), 1);
    EXPECT_EQ(a->nextFilter(), nullptr);
}

TEST(EffectEngine, MirrorCopyFollowsItsSource)
{
    auto src = et::builtinEffect(QStringLiteral("eq.xml"), QStringLiteral("MidEQ"), 100, QStringLiteral("normal"));
    ASSERT_NE(src, nullptr);
    CAudioEffectZPEffect copy(src.get(), 2000);
    EXPECT_TRUE(copy.isMirror());
    EXPECT_EQ(copy.getIdentifier(), src->getIdentifier());
    EXPECT_EQ(copy.getPriority(), 2000);
    ASSERT_EQ(copy.getFilterList().size(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(copy.getFilterList()[i]->nextFilter(), i < 5 ? copy.getFilterList()[i + 1] : nullptr);

    src->setSmoothingEnabled(false);
    copy.setSmoothingEnabled(false);
    src->ModifyParam(0, 200);
    copy.ModifyParam(0, 200);
    std::vector<float> a = et::stereoNoise(7, 4096), b = a;
    et::runBlocks(*src, a);
    et::runBlocks(copy, b);
    EXPECT_EQ(a, b);

    src->setOffTransitionTime(123);
    src->setSmoothFactor(0.3f);
    EXPECT_EQ(copy.getOffTransitionTime(), 123);
    EXPECT_FLOAT_EQ(copy.getSmoothFactor(), 0.3f);
    // A copy's own edits go nowhere.
    copy.setAllwayEnabled(false);
    EXPECT_TRUE(src->getAllwayEnabled());
}

namespace {
struct ConstSource {
    float value;
};
int constProc(float* buffer, int frames, void* user)
{
    const float v = static_cast<ConstSource*>(user)->value;
    std::fill(buffer, buffer + size_t(frames) * 2, v);
    return frames;
}
} // namespace

TEST(EffectEngine, ChainsOnAChannelRunInPriorityOrder)
{
    snd::InitOptions opt;
    opt.nullOnly = true;
    opt.nullPaced = false;
    ASSERT_TRUE(snd::init(opt) || snd::isInitialised());
    ConstSource src{1.f};
    snd::Handle stream = snd::createStream(44100, 2, constProc, &src);
    ASSERT_NE(stream, 0u);
    {
        CAudioEffectZPEffect times2(5), plus1(10), minus3(-5);
        for (auto* e : {&times2, &plus1, &minus3})
            e->setOnTransitionTime(0);
        withFilter(times2, 2.f);
        withFilter(plus1, 1.f, 1.f);
        withFilter(minus3, 1.f, -3.f);
        times2.SetChannel(stream);
        plus1.SetChannel(stream);
        minus3.SetChannel(stream);
        ASSERT_NE(times2.getDspHandle(), 0u);
        std::vector<float> out(256 * 2);
        ASSERT_EQ(snd::getData(stream, out.data(), 256), 256);
        EXPECT_FLOAT_EQ(out[100], (1.f + 1.f) * 2.f - 3.f); // 10, then 5, then -5

        // A new priority re-installs the callback: now times2 runs first.
        times2.setPriority(20);
        ASSERT_EQ(snd::getData(stream, out.data(), 256), 256);
        EXPECT_FLOAT_EQ(out[100], (1.f * 2.f + 1.f) - 3.f);
    }
    // The effects are gone and so are their callbacks.
    std::vector<float> out(64 * 2);
    ASSERT_EQ(snd::getData(stream, out.data(), 64), 64);
    EXPECT_FLOAT_EQ(out[10], 1.f);
    snd::freeChannel(stream);
    snd::shutdown();
}

namespace {
// A filter of one of the built-in kinds whose mutex the test holds, as the owner does
// while it swaps the filter's instance, reloads it or edits its mappings.
template <class F> struct HeldFilter : F {
    using F::F;
    QMutex& mutex() { return this->m_mutex; }
};
} // namespace

// A knob step that meets the owner holding a filter is not lost: the callback does not
// wait, the parameter keeps its value for that block and reaches the knob's target at the
// next one, with smoothing off (the step applied at once) and on (a glide that ends inside
// the held block).
TEST(EffectEngine, KnobStepThatMeetsABusyFilterIsAppliedAtTheNextBlock)
{
    const float rate = float(dj::global_settings.sampleRateNow());
    const auto threshold = [](float knob) { return ZPFilterBase::computeValueFromUI(int(knob), -96, -12, 0, false); };
    for (bool smoothing : {false, true}) {
        SCOPED_TRACE(smoothing ? "smoothed" : "applied at once");
        CAudioEffectZPEffect e(0);
        e.setOnTransitionTime(0);
        e.setSmoothingEnabled(smoothing);
        e.setSmoothFactor(50); // a glide of a dozen frames
        auto* crusher = new HeldFilter<dj::audio::ZPFilterBitCrush>(rate, 2);
        crusher->updateParamMap(1, 3); // knob 0 drives the clipping threshold
        ASSERT_TRUE(e.addFilter(crusher));
        const std::vector<float> music = et::stereoMusic(rate, 256);
        const auto render = [&] {
            std::vector<float> b = music;
            e.processBuffer(b.data(), 256, 2);
        };
        e.ModifyParam(0, 200);
        render();
        ASSERT_FLOAT_EQ(crusher->GetParam(2), threshold(200));

        crusher->mutex().lock();
        e.ModifyParam(0, 800);
        render();
        crusher->mutex().unlock();
        EXPECT_FLOAT_EQ(crusher->GetParam(2), threshold(200)) << "the owner held the filter";
        render();
        EXPECT_FLOAT_EQ(crusher->GetParam(2), threshold(800));
        EXPECT_EQ(e.GetParamValue(0), 800.f);
    }
}

// The end of a switch-off that meets the owner holding a delay or a reverb still clears
// its tail: the next switch-on of silence is silent, with no echo of the music before.
TEST(EffectEngine, SwitchOffThatMeetsABusyTailFilterClearsTheTailBeforeItsNextBlock)
{
    const float rate = float(dj::global_settings.sampleRateNow());
    struct Case {
        const char* what;
        std::function<ZPFilterBase*(QMutex*&)> make;
    } const cases[] = {
        {"delay",
         [rate](QMutex*& m) {
             auto* f = new HeldFilter<dj::audio::ZPFilterDelay>(rate, 2);
             f->SetParam(3, 0.9f); // a long train of echoes
             m = &f->mutex();
             return f;
         }},
        {"reverb",
         [rate](QMutex*& m) {
             auto* f = new HeldFilter<dj::audio::ZPFilterReverb>(rate, 2);
             m = &f->mutex();
             return f;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool held : {false, true}) {
            SCOPED_TRACE(held ? "held at the switch-off" : "free at the switch-off");
            CAudioEffectZPEffect e(0);
            e.setAllwayEnabled(false);
            e.setOnTransitionTime(0);
            e.setOffTransitionTime(0);
            QMutex* mutex = nullptr;
            ASSERT_TRUE(e.addFilter(c.make(mutex)));
            e.ActivateEffect(true, 0);
            std::vector<float> music = et::stereoMusic(rate, int(rate / 2));
            et::runBlocks(e, music, 256);

            e.ActivateEffect(false, 0);
            std::vector<float> off(256 * 2, 0.f);
            if (held)
                mutex->lock();
            e.processBuffer(off.data(), 256, 2);
            if (held)
                mutex->unlock();
            ASSERT_EQ(e.getWetLevel(), 0.f);

            e.ActivateEffect(true, 0);
            std::vector<float> silence(size_t(rate / 4) * 2, 0.f);
            et::runBlocks(e, silence, 256);
            EXPECT_LT(et::rmsLeft(silence, 0, int(rate / 4)), 1e-6);
        }
    }
}

TEST(EffectEngine, CallbackNeverWaitsForTheOwner)
{
    // While the owner reloads the chain (holding the effect's lock for 100 ms), the
    // callback keeps returning at once and leaves the blocks dry.
    CAudioEffectZPEffect e(0);
    e.setOnTransitionTime(0);
    ScriptedFilter* f = withFilter(e, 0.f, 0.5f);
    f->loadDelayMs = 100;
    std::atomic<bool> stop{false};
    std::atomic<int> dryDuringLoad{0};
    double longest = 0;
    std::thread render([&] {
        std::vector<float> buf(256 * 2);
        while (!stop) {
            std::fill(buf.begin(), buf.end(), 1.f);
            const bool wasLoading = f->loading;
            const auto t0 = std::chrono::steady_clock::now();
            e.processBuffer(buf.data(), 256, 2);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            longest = std::max(longest, ms);
            if (wasLoading && f->loading && buf[0] == 1.f)
                ++dryDuringLoad;
        }
    });
    QDomDocument doc;
    QDomElement el = doc.createElement(QStringLiteral("effect"));
    el.appendChild(doc.createElement(QStringLiteral("filter")));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(e.UpdateConfigWithNoFilterReload(el, false));
    // Edits, sample-rate changes and priority changes meanwhile must not deadlock.
    for (int i = 0; i < 200; ++i) {
        e.ModifyParam(0, float(i * 5));
        e.SetSampleRate(44100);
        e.setPriority(i);
        e.addFilter(new ScriptedFilter(1.f));
        e.removeFilter(1);
    }
    stop = true;
    render.join();
    EXPECT_GT(dryDuringLoad.load(), 0);
    EXPECT_LT(longest, 50.0);
}

namespace {
// A filter (gain 2) that says when the mixing thread is inside it, and holds the
// callback there for a moment so that the owner's edits land while the callback runs.
// Its destructor records whether the callback was still inside it: freeing a filter
// that the mixing thread is running is a use after free.
//
// The neighbour's filter can also hold the mixing thread until an effect that runs
// after it on the same channel has been deleted (at most 20 ms from the moment the
// owner, having seen the hold, starts the deletion): an effect whose deletion finishes
// meanwhile was freed while the mixing thread was still on its way to calling it in that
// block.
struct LiveFilter : ScriptedFilter {
    static inline std::atomic<int> chainInside{0};  // any live filter
    static inline std::atomic<int> editedInside{0}; // filters of the edited effect
    static inline std::atomic<int> freedWhileInside{0};
    static inline std::atomic<int> alive{0};
    static inline std::atomic<bool> holdForDelete{false};
    static inline std::atomic<bool> holding{false};
    static inline std::atomic<bool> deleting{false}; // the owner saw the hold and deletes
    static inline std::atomic<bool> deleted{false};
    static inline std::atomic<int> deletedAheadOfItsCall{0};

    explicit LiveFilter(bool edited) : ScriptedFilter(2.f), m_edited(edited) { ++alive; }
    ~LiveFilter() override
    {
        if (m_in.load())
            ++freedWhileInside;
        --alive;
    }
    int Process(float** in, float** out, int frames) override
    {
        m_in = true;
        ++chainInside;
        if (m_edited)
            ++editedInside;
        const auto now = std::chrono::steady_clock::now();
        if (!m_edited && holdForDelete.exchange(false)) {
            holding = true;
            // However late the owner's thread runs, the hold lasts until it has seen it.
            while (!deleting.load()) {
            }
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
            while (!deleted.load() && std::chrono::steady_clock::now() < until) {
            }
            if (deleted.load())
                ++deletedAheadOfItsCall;
            holding = false;
        } else {
            const auto until = now + std::chrono::microseconds(200);
            while (std::chrono::steady_clock::now() < until) {
            }
        }
        const int r = ScriptedFilter::Process(in, out, frames);
        if (m_edited)
            --editedInside;
        --chainInside;
        m_in = false;
        return r;
    }
    const bool m_edited;
    std::atomic<bool> m_in{false};
};

// Waits for `done` with a generous limit; false when it never came.
template <class Pred> bool waitFor(Pred done, std::chrono::seconds limit = std::chrono::seconds(30))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}
} // namespace

// A channel rendered by another thread while the owner changes an effect's priority,
// switches it on and off and deletes it, each time while the channel's callbacks are
// running: no deadlock (every edit returns and the rendering goes on), no effect or
// filter freed while the mixing thread may still run it, every sample a finite mix,
// and no callback left behind.
TEST(EffectEngine, LiveChannelTakesPrioritySwitchAndDeleteWhileTheCallbackRuns)
{
    snd::InitOptions opt;
    opt.nullOnly = true;
    opt.nullPaced = false;
    ASSERT_TRUE(snd::init(opt) || snd::isInitialised());
    ConstSource src{1.f};
    const snd::Handle stream = snd::createStream(44100, 2, constProc, &src);
    ASSERT_NE(stream, 0u);

    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::atomic<int> badBlocks{0};
    std::thread render([&] {
        std::vector<float> out(256 * 2);
        while (!stop) {
            if (snd::getData(stream, out.data(), 256) != 256) {
                ++badBlocks;
                continue;
            }
            // Dry is 1; the neighbour doubles it and the edited effect's two filters
            // take it up to 4 times that, by a crossfade: nothing outside [1, 8].
            for (float x : out)
                if (!(x >= 1.f && x <= 8.f)) {
                    ++badBlocks;
                    break;
                }
            ++blocks;
        }
    });
    const auto renderGoesOn = [&] {
        const long from = blocks.load();
        return waitFor([&] { return blocks.load() > from + 1; });
    };
    const auto chainRuns = [] { return waitFor([] { return LiveFilter::chainInside.load() > 0; }); };
    const auto editedRuns = [] { return waitFor([] { return LiveFilter::editedInside.load() > 0; }); };

    // The edits run on their own thread so that a deadlock fails the test instead of
    // hanging it.
    std::atomic<int> missed{0};
    auto edits = std::async(std::launch::async, [&] {
        // A neighbour that stays on the channel throughout, at priority 50.
        CAudioEffectZPEffect neighbour(50);
        neighbour.setOnTransitionTime(0);
        neighbour.addFilter(new LiveFilter(false));
        neighbour.SetChannel(stream);
        for (int round = 0; round < 60; ++round) {
            auto* e = new CAudioEffectZPEffect(round % 7);
            e->setAllwayEnabled(false);
            e->setOnTransitionTime(5);
            e->setOffTransitionTime(5);
            e->addFilter(new LiveFilter(true));
            e->addFilter(new LiveFilter(true));
            e->SetChannel(stream);
            for (int i = 0; i < 4; ++i) {
                const bool on = i % 2 == 0;
                missed += !chainRuns();
                e->ActivateEffect(on, 0);
                missed += !(on ? editedRuns() : chainRuns());
                e->setPriority(100 - e->getPriority()); // after, then before the neighbour
                missed += !renderGoesOn();
            }
            // Back below the neighbour. Deleted while its own filters run, or while the
            // mixing thread is in the neighbour, on its way to this effect's callback.
            e->ActivateEffect(true, 0);
            if (round % 2 == 0) {
                missed += !editedRuns();
                delete e;
            } else {
                LiveFilter::deleted = false;
                LiveFilter::deleting = false;
                LiveFilter::holdForDelete = true;
                missed += !waitFor([] { return LiveFilter::holding.load(); });
                LiveFilter::deleting = true;
                delete e;
                LiveFilter::deleted = true;
            }
            missed += !renderGoesOn();
        }
    });
    if (edits.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
        // A deadlocked owner cannot be joined: report and end the run here.
        ADD_FAILURE() << "an edit of a live effect did not return";
        std::fflush(nullptr);
        std::_Exit(1);
    }
    edits.get();
    stop = true;
    render.join();
    EXPECT_EQ(missed.load(), 0) << "a callback was not reached, or the rendering stalled";
    EXPECT_EQ(LiveFilter::freedWhileInside.load(), 0);
    EXPECT_EQ(LiveFilter::deletedAheadOfItsCall.load(), 0);
    EXPECT_EQ(LiveFilter::alive.load(), 0);
    EXPECT_EQ(badBlocks.load(), 0);

    // Every effect is gone and so is every callback: the stream plays dry.
    std::vector<float> out(64 * 2);
    ASSERT_EQ(snd::getData(stream, out.data(), 64), 64);
    for (float x : out)
        ASSERT_EQ(x, 1.f);
    snd::freeChannel(stream);
    snd::shutdown();
}
