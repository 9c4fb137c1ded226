// Samples that are not numbers, or far beyond full scale, in a file a deck plays (its
// track, with key lock or without, or a sample in one of its slots): in every frame the
// outputs (Master and Headphones) stay finite and within the output bound, and once the
// poison has passed everything sounds as before: the deck's own music after it, the other
// deck's all along, and on the poisoned deck paused, at volume 0, unloaded, at rest and
// with a clean file loaded. The limiter is on, as it ships.

#include "engine_support.h"

#include "app/app_settings.h"
#include "audio/deck/BassCircularBuffer.h"
#include "audio/engine/OutputMixer.h"
#include "sound/core/sound.h"
#include "testkit/audio_fixtures.h"
#include "testkit/manual_clock.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace enginetest;

namespace {
constexpr int kRate = 44100;

enum class Poison { NotANumber, Infinite, Huge };
enum class Road { Track, KeyLockedTrack, SamplerSlot };

struct Case {
    const char* name;
    Poison poison;
    Road road;
};

// Writes the poison into frames [from, to) of an interleaved stereo signal: not a number,
// infinities of both signs, or impulses of 1e30 with a held stretch of them; the two
// channels apart.
void poison(std::vector<float>& s, size_t from, size_t to, Poison kind)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (size_t f = from; f < to && 2 * f + 1 < s.size(); ++f) {
        const size_t k = f - from;
        switch (kind) {
        case Poison::NotANumber:
            if (k % 7 == 0)
                s[2 * f] = nan;
            if (k % 11 == 3)
                s[2 * f + 1] = -nan;
            break;
        case Poison::Infinite:
            if (k % 5 == 0)
                s[2 * f] = inf;
            if (k % 9 == 2)
                s[2 * f + 1] = -inf;
            break;
        case Poison::Huge:
            if (k % 41 == 0 || (k > 2000 && k < 2040))
                s[2 * f] = (k / 41) % 2 ? 1e30f : -1e30f;
            if (k % 53 == 5)
                s[2 * f + 1] = 3e29f;
            break;
        }
    }
}

// Every value of a capture of the four device channels: finite and within the bound.
::testing::AssertionResult finiteAndBounded(const std::vector<float>& v)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (!(std::abs(v[i]) <= dj::audio::OutputMixer::kOutputBound))
            return ::testing::AssertionFailure()
                   << (i % 4 < 2 ? "Master" : "Headphones") << " frame " << i / 4 << " holds " << v[i];
    return ::testing::AssertionSuccess();
}

double rms(const std::vector<float>& v, int channel)
{
    double sum = 0;
    size_t n = 0;
    for (size_t i = size_t(channel); i < v.size(); i += 4, ++n)
        sum += double(v[i]) * v[i];
    return n ? std::sqrt(sum / double(n)) : 0;
}

class PoisonedSamples : public RigTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        dj::global_settings.update([](dj::app_settings_values& v) { v.limiter_filter_enabled = true; });
        RigTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        kt::AudioFixtureShape shape;
        shape.seconds = 12;
        shape.signal = kt::AudioSignal::Music;
        music = kt::musicSignal(shape);
        clean = dir.path() + QStringLiteral("/clean.wav");
        ASSERT_TRUE(kt::writeTestWav(clean, music, kRate, 2, true));
        // The other deck plays a steady tone: its level is the measure of its survival.
        ASSERT_TRUE(rig->load(2, rig->sineFile()));
        onEngine([&] {
            rig->engine->setCrossfader(50);
            rig->engine->setHeadphoneMix(50);
        });
    }
    void TearDown() override
    {
        RigTest::TearDown();
        dj::global_settings.update([](dj::app_settings_values& v) { v.limiter_filter_enabled = false; });
    }

    // Renders `seconds` and keeps what the outputs played, checked frame by frame.
    std::vector<float> play(double seconds, const char* what)
    {
        const std::vector<float> v = rig->render(int(seconds * kRate), true);
        EXPECT_TRUE(finiteAndBounded(v)) << what;
        return v;
    }

    // The other deck alone on Master and Headphones matches its level before the poison.
    void expectOtherDeckAsBefore(const char* what, bool phonesToo = true)
    {
        const std::vector<float> v = play(1.0, what);
        EXPECT_NEAR(rms(v, 0), refMaster, 0.1 * refMaster) << what;
        if (phonesToo)
            EXPECT_NEAR(rms(v, 2), refPhones, 0.1 * refPhones) << what;
    }

    QTemporaryDir dir;
    std::vector<float> music;
    QString clean;
    double refMaster = 0, refPhones = 0;
};

TEST_P(PoisonedSamples, OutputsStayFiniteAndBoundedAndEverythingSoundsAgainAfterwards)
{
    const Case& c = GetParam();
    rig->action(dj::UI_play, 2);
    play(1.0, "the other deck starting");
    {
        const std::vector<float> before = play(1.0, "the other deck alone");
        refMaster = rms(before, 0);
        refPhones = rms(before, 2);
        ASSERT_GT(refMaster, 0.05);
        ASSERT_GT(refPhones, 0.02);
    }

    // The poison: in the track from 2.0 s, or in the middle of a hit in sample slot 1.
    if (c.road == Road::SamplerSlot) {
        std::vector<float> hit(size_t(kRate / 2) * 2, 0.0f);
        for (size_t i = 0; i < hit.size() / 2; ++i) {
            hit[2 * i] = 0.7f * float(std::exp(-double(i) / 4000.0) * std::sin(double(i) * 0.05));
            hit[2 * i + 1] = 0.5f * hit[2 * i];
        }
        poison(hit, 3000, 6000, c.poison);
        const QString sample = dir.path() + QStringLiteral("/hit.wav");
        ASSERT_TRUE(kt::writeTestWav(sample, hit, kRate, 2, true));
        ASSERT_TRUE(rig->load(1, clean));
        onEngine([&] { rig->deck(1)->loadSample(1, sample); });
        rig->action(dj::UI_play, 1);
        rig->action(dj::UI_sample_play, 1001);
    } else {
        std::vector<float> poisoned = music;
        poison(poisoned, size_t(2.0 * kRate), size_t(2.15 * kRate), c.poison);
        const QString path = dir.path() + QStringLiteral("/poisoned.wav");
        ASSERT_TRUE(kt::writeTestWav(path, poisoned, kRate, 2, true));
        ASSERT_TRUE(rig->load(1, path));
        if (c.road == Road::KeyLockedTrack)
            onEngine([&] {
                rig->deck(1)->setKeylock(true);
                rig->deck(1)->setPitch(6, true);
            });
        onEngine([&] { rig->deck(1)->setSecPosition(1.5, 0); });
        ASSERT_TRUE(rig->deck(1)->playBuffer()->waitForData(8192, 5000));
        rig->action(dj::UI_play, 1);
    }
    play(1.5, "through the poison, both decks");

    // The poisoned deck's own music after the poison, alone.
    rig->action(dj::UI_pause, 2);
    {
        const std::vector<float> after = play(1.0, "the poisoned deck after the poison");
        EXPECT_GT(rms(after, 0), 0.01) << "the poisoned deck fell silent";
        EXPECT_GT(rms(after, 2), 0.004) << "the poisoned deck fell silent in the headphones";
    }
    rig->action(dj::UI_play, 2);

    rig->action(dj::UI_pause, 1);
    expectOtherDeckAsBefore("the poisoned deck paused");
    onEngine([&] { static_cast<dj::audio::Deck*>(rig->deck(1))->setVolume(0); });
    rig->action(dj::UI_play, 1);
    // At volume 0 the poisoned deck still reaches the headphones through its cue.
    expectOtherDeckAsBefore("the poisoned deck at volume 0", false);
    rig->action(dj::UI_pause, 1);
    rig->action(dj::UI_unload_deck, 1);
    expectOtherDeckAsBefore("the poisoned deck unloaded");

    // A clean file on the same deck plays as it would on a fresh one.
    ASSERT_TRUE(rig->load(1, clean));
    onEngine([&] { rig->deck(1)->setSecPosition(3.0, 0); });
    ASSERT_TRUE(rig->deck(1)->playBuffer()->waitForData(8192, 5000));
    rig->action(dj::UI_pause, 2);
    rig->action(dj::UI_play, 1);
    const std::vector<float> fresh = play(1.0, "a clean file on the poisoned deck");
    EXPECT_GT(rms(fresh, 0), 0.01) << "the clean file is not heard";
}

const Case kCases[] = {
    {"NotANumberInTheTrack", Poison::NotANumber, Road::Track},
    {"InfinityInTheTrack", Poison::Infinite, Road::Track},
    {"HugeImpulsesInTheTrack", Poison::Huge, Road::Track},
    {"NotANumberInAKeyLockedTrack", Poison::NotANumber, Road::KeyLockedTrack},
    {"HugeImpulsesInAKeyLockedTrack", Poison::Huge, Road::KeyLockedTrack},
    {"NotANumberInASample", Poison::NotANumber, Road::SamplerSlot},
    {"InfinityInASample", Poison::Infinite, Road::SamplerSlot},
    {"HugeImpulsesInASample", Poison::Huge, Road::SamplerSlot},
};

INSTANTIATE_TEST_SUITE_P(Roads, PoisonedSamples, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
