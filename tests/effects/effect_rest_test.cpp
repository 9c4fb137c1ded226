// An effect at rest: after a long silence in and out it stops running its chain, and the
// first sounding block after the rest is what it would have been without the rest; a
// tail (delay, reverb) keeps ringing out however long it lasts.

#include "effects_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using dj::audio::CAudioEffectZPEffect;
using et::ScriptedFilter;

namespace {
constexpr int kRate = 44100;

std::vector<float> silence(double seconds) { return std::vector<float>(size_t(seconds * kRate) * 2, 0.f); }

double peak(const std::vector<float>& buf, size_t from, size_t to)
{
    double m = 0;
    for (size_t i = from * 2; i < std::min(buf.size(), to * 2); ++i)
        m = std::max(m, double(std::abs(buf[i])));
    return m;
}
} // namespace

TEST(EffectRest, ChainStopsAtRestAndTheFirstSoundingBlockIsExact)
{
    CAudioEffectZPEffect e(0);
    e.setAllwayEnabled(true);
    auto* f = new ScriptedFilter(0.5f);
    ASSERT_TRUE(e.addFilter(f));
    et::warmUp(e);
    std::vector<float> rest = silence(12);
    et::runBlocks(e, rest);
    const int callsAtRest = f->processCalls;
    std::vector<float> more = silence(2);
    et::runBlocks(e, more);
    EXPECT_EQ(f->processCalls, callsAtRest) << "the chain still runs on silence after a long rest";
    EXPECT_EQ(peak(more, 0, more.size() / 2), 0.0);

    // Music arrives in the middle of a block: not one frame of it is lost.
    std::vector<float> music = et::stereoMusic(kRate, 4096);
    std::vector<float> buf(size_t(512 + 4096 + 8) * 2, 0.f);
    std::copy(music.begin(), music.end(), buf.begin() + 512 * 2 + 6);
    std::vector<float> expected = buf;
    for (float& x : expected)
        x *= 0.5f;
    et::runBlocks(e, buf, 700);
    EXPECT_GT(f->processCalls, callsAtRest);
    EXPECT_EQ(buf, expected);
}

TEST(EffectRest, OutputThatDoesNotDieAwayKeepsTheChainRunning)
{
    CAudioEffectZPEffect e(0);
    e.setAllwayEnabled(true);
    auto* f = new ScriptedFilter(1.f, 0.001f); // a chain that sounds on silence
    ASSERT_TRUE(e.addFilter(f));
    std::vector<float> rest = silence(14);
    et::runBlocks(e, rest);
    const int calls = f->processCalls;
    std::vector<float> more = silence(1);
    et::runBlocks(e, more);
    EXPECT_GT(f->processCalls, calls);
    EXPECT_FLOAT_EQ(more[more.size() - 1], 0.001f);
}

// Real effects: music, then a long silence during which the tail rings out and the
// effect comes to rest, then music again. Its answer to that music matches, within the
// tiniest trace of the old tail, an effect that rested only as long as it took the tail
// to die away.
TEST(EffectRest, TailsRingOutAndTheReturnMatchesAnEffectThatNeverRested)
{
    struct Case {
        const char* file;
        const char* name;
        double tailSeconds; // the tail still sounds this long after the music stops
        bool modulated;     // runs an oscillator of its own, whose phase a rest leaves where it was
    };
    const Case cases[] = {
        {"master-limiter.xml", "PostFiltering", 0, false},
        {"fx.xml", "BeatDelay", 0.5, false},
        {"fx.xml", "Reverb Hall", 1.0, true},
        {"fx.xml", "LPFilter", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto rested = et::builtinEffect(QLatin1String(c.file), QLatin1String(c.name), 0);
        auto reference = et::builtinEffect(QLatin1String(c.file), QLatin1String(c.name), 0);
        ASSERT_NE(rested, nullptr);
        ASSERT_NE(reference, nullptr);
        for (auto* e : {rested.get(), reference.get()}) {
            e->ActivateEffect(true, 0);
            et::warmUp(*e);
        }
        std::vector<float> first = et::stereoMusic(kRate, kRate * 2, 3), firstRef = first;
        et::runBlocks(*rested, first);
        et::runBlocks(*reference, firstRef);
        ASSERT_EQ(first, firstRef);

        // The tail after the music: the same in both, and sounding where it should. The
        // reference stops listening before it could come to rest.
        std::vector<float> tail = silence(30), tailRef = silence(8);
        et::runBlocks(*rested, tail);
        et::runBlocks(*reference, tailRef);
        if (c.tailSeconds > 0)
            EXPECT_GT(peak(tail, size_t(c.tailSeconds * kRate), size_t((c.tailSeconds + 0.2) * kRate)), 1e-3);
        for (size_t i = 0; i < tailRef.size(); ++i)
            ASSERT_EQ(tail[i], tailRef[i]) << "frame " << i / 2;
        const double leftOver = peak(tailRef, tailRef.size() / 2 - kRate / 2, tailRef.size() / 2);

        // A long rest for one, none for the other: their answers to new music agree.
        std::vector<float> rest = silence(20);
        et::runBlocks(*rested, rest);
        EXPECT_EQ(peak(rest, 0, rest.size() / 2), 0.0);
        std::vector<float> again = et::stereoMusic(kRate, kRate, 7), againRef = again;
        et::runBlocks(*rested, again);
        et::runBlocks(*reference, againRef);
        double worst = 0;
        for (size_t i = 0; i < again.size(); ++i)
            worst = std::max(worst, double(std::abs(again[i] - againRef[i])));
        if (!c.modulated) {
            EXPECT_LE(worst, 4 * leftOver + 1e-6) << "left over " << leftOver;
        } else {
            // Only the oscillator's phase differs: the same level, no click at the start.
            EXPECT_NEAR(et::db(et::rmsLeft(again, 0, kRate) / et::rmsLeft(againRef, 0, kRate)), 0.0, 0.5);
            EXPECT_LT(peak(again, 0, 64), 2 * peak(againRef, 0, 64) + 1e-4);
        }
    }
}
