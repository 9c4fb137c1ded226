#include "effects_support.h"

#include "app/global_settings.h"
#include "sound/core/sound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using dj::audio::CAudioEffectZPEffect;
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
    // The 20 ms ramp takes about 882 frames at 44.1 kHz, not half of it.
    e.ActivateEffect(false, 0);
    for (int at = onFrames; at + 256 <= frames; at += 256)
        e.processBuffer(buf.data() + size_t(at) * 2, 256, 2);
    EXPECT_EQ(e.getWetLevel(), 0.f);
    EXPECT_EQ(f->turnedOff, 1);
    // Off after 1000 ms, not 500: the wet level steps once per frame.
    // (checked at peaks of the 50 Hz sine, a quarter period after a zero crossing)
    const int quarter = int(rate / 200);
    auto peakNear = [&](int frame) { return frame - frame % (4 * quarter) + quarter; };
    const int offEnd = peakNear(onFrames + int(rate) + 1000);
    EXPECT_EQ(buf[size_t(2 * offEnd)], dry[size_t(2 * offEnd)]);
    const int late = peakNear(onFrames + int(rate * 0.9));
    EXPECT_GT(std::abs(buf[size_t(2 * late)] - dry[size_t(2 * late)]), 0.05);
    // No sample-to-sample jump beyond the sine's own slope plus the ramp's share.
    const double rampStep = 1.0 / (0.02 * rate) * 2 * 0.5;
    EXPECT_LT(largestStep(buf), sineSlope + rampStep + 1e-4);
    // Both channels get the same mix at every frame.
    for (size_t i = 0; i < buf.size(); i += 2)
        ASSERT_EQ(buf[i], buf[i + 1]);
}

TEST(EffectEngine, SmoothedKnobArrivesFrameByFrame)
{
    CAudioEffectZPEffect e(0);
    e.setSmoothFactor(0.97f);
    ScriptedFilter* f = withFilter(e, 1.f);
    f->updateParamMap(1, 1);
    e.ModifyParam(0, 1000);
    std::vector<float> buf(600 * 2, 0.f);
    e.processBuffer(buf.data(), 515, 2);
    EXPECT_LT(e.currentParamValue(0), 1000.0);
    e.processBuffer(buf.data(), 1, 2);
    EXPECT_DOUBLE_EQ(e.currentParamValue(0), 1000.0);
    EXPECT_FLOAT_EQ(f->GetParam(0), 1000.f);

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
