// The engine at rest takes the short ways through silence (each stage of the decks' and the
// outputs' chains fed zeros with its state silent) and the outputs carry, bit for bit, what
// the full chains give: one session played twice through the engine as it pulls its decks
// on every block, once with the short ways and once without, compared on Master and
// Headphones frame by frame. The session has rest with effects on from the start, a
// burst of music (drum hits, tones, the two channels apart), echo, reverb and a custom
// reverb ringing out, effects switched on and off in the silence, a chorus and a flanger
// running through long silence and then heard on a tone, and the limiter on as it ships.
// Once the tails have died away, silence runs no full loop anywhere in the graph.

#include "engine_support.h"

#include "app/app_settings.h"
#include "audio/deck/BassCircularBuffer.h"
#include "audio/effects/EffectConfig.h"
#include "sound/core/sound.h"
#include "sound/fx/silence.h"
#include "testkit/audio_fixtures.h"

#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <map>

using namespace enginetest;

namespace {
constexpr int kRate = 44100;
constexpr int kBlock = 512;

int blocks(double seconds) { return int(seconds * kRate / kBlock); }

dj::control_value cv(dj::UIValueEnum kind, double number, QVariant extra = {})
{
    dj::control_value v = valueOf(kind, number);
    v.extra = extra;
    return v;
}

struct Session {
    std::vector<float> out;          // the four device channels
    std::uint64_t lateRestRuns = 0;  // full loops on silence over the last stretch of rest
    std::uint64_t reverbRestRuns = 0; // and over the end of the reverb's long rest
};

class SilenceChain : public ::testing::Test {
protected:
    void SetUp() override
    {
        dj::global_settings.update([](dj::app_settings_values& v) { v.limiter_filter_enabled = true; });
        ASSERT_TRUE(dir.isValid());
        kt::AudioFixtureShape shape;
        shape.seconds = 12;
        shape.signal = kt::AudioSignal::Music;
        music = dir.path() + QStringLiteral("/music.wav");
        ASSERT_TRUE(kt::writeTestWav(music, kt::musicSignal(shape), kRate, 2, true));
    }
    void TearDown() override
    {
        snd::fx::setSilenceShortcuts(true);
        dj::global_settings.update([](dj::app_settings_values& v) { v.limiter_filter_enabled = false; });
    }

    // The session, block by block, with or without the short ways.
    Session play(bool shortcuts)
    {
        Session run;
        snd::fx::setSilenceShortcuts(shortcuts);
        auto rig = std::make_unique<EngineRig>();
        EXPECT_TRUE(rig->load(1, music));
        EXPECT_TRUE(rig->load(2, rig->sineFile()));
        const int builtins = 9;
        const dj::audio::EffectConfig customs;
        const int plate = builtins + customs.getEffectIndex(QStringLiteral("Reverb Plate"));
        const int hall = builtins + customs.getEffectIndex(QStringLiteral("Reverb Hall"));
        onEngine([&] {
            rig->engine->setCrossfader(50);
            rig->engine->setHeadphoneMix(50);
        });
        // Bank 1 (both decks): echo on knob 1, flanger 2, reverb 3, chorus 4 (their
        // defaults); the custom plate and hall reverbs on knobs 5 and 6, at full wetness.
        rig->action(dj::UI_effect_select, 1, cv(dj::VALUE_set, 5, plate));
        rig->action(dj::UI_effect_select, 1, cv(dj::VALUE_set, 6, hall));
        rig->action(dj::UI_bank_wetness, 1, cv(dj::VALUE_set, 32766));

        auto act = [&](dj::UIActionEnum a, int channel, double number) {
            rig->action(a, channel, cv(dj::VALUE_set, number));
        };
        // What happens before block b of the session.
        std::map<int, std::function<void()>> script;
        int t = 0;
        auto at = [&](double seconds, std::function<void()> f) {
            t += blocks(seconds);
            script[t] = std::move(f);
        };
        int reverbRestFrom = 0, reverbRestTo = 0, lateFrom = 0;
        // Effects switched on in silence (the plate fades in there), then music.
        script[0] = [&] { act(dj::UI_enable_effect, 1, 1); act(dj::UI_enable_effect, 1, 4); act(dj::UI_enable_effect, 1, 5); };
        at(2.0, [&] { rig->action(dj::UI_play, 1); });   // rest with echo and chorus on, then music
        at(1.5, [&] { rig->action(dj::UI_pause, 1); });
        at(3.0, [&] { act(dj::UI_disable_effect, 1, 4); act(dj::UI_enable_effect, 1, 3); });
        at(2.0, [&] { act(dj::UI_disable_effect, 1, 1); }); // the echo cut in its tail
        at(3.0, [&] { act(dj::UI_disable_effect, 1, 5); }); // the plate fades out
        reverbRestFrom = t + blocks(30.0);
        at(35.0, [&] { act(dj::UI_enable_effect, 1, 2); act(dj::UI_enable_effect, 1, 4); act(dj::UI_enable_effect, 1, 6); });
        reverbRestTo = t;
        at(3.5, [&] { act(dj::UI_disable_effect, 1, 6); }); // the hall fades out in silence
        at(4.5, [&] { rig->action(dj::UI_play, 2); }); // the oscillators after long silence, on a tone
        at(1.0, [&] { rig->action(dj::UI_pause, 2); });
        at(3.0, [&] { act(dj::UI_disable_effect, 1, 2); act(dj::UI_disable_effect, 1, 3); act(dj::UI_disable_effect, 1, 4); });
        // The deepest kill filter's state (30 Hz) runs out last: up to 14 s after sound,
        // its memories below 1e-28 die away a hundred thousandth a frame.
        at(16.0, [] {});
        lateFrom = t;
        const int total = t + blocks(2.0);

        // Captured by rendered frames, not calls: a call made while the engine thread
        // holds the outputs' lock plays silence and moves nothing, and the same block comes
        // with the next call.
        std::array<dj::audio::BassCircularBuffer*, 2> readers{};
        onEngine([&] {
            for (int n = 1; n <= 2; ++n)
                readers[size_t(n - 1)] = rig->deck(n)->playBuffer();
        });
        snd::setNullCapture(kBlock);
        std::uint64_t reverbFrom = 0, lateStart = 0;
        for (int b = 0, call = 0; b < total && call < 20 * total; ++call) {
            if (auto it = script.find(b); it != script.end() && it->second) {
                it->second();
                it->second = nullptr;
            }
            if (b == reverbRestFrom)
                reverbFrom = snd::fx::fullRunsOnSilence();
            if (b == reverbRestTo)
                run.reverbRestRuns = snd::fx::fullRunsOnSilence() - reverbFrom;
            if (b == lateFrom)
                lateStart = snd::fx::fullRunsOnSilence();
            for (auto* r : readers)
                if (r)
                    r->waitForData(8192, 10000);
            snd::renderNull(kBlock);
            const std::vector<float> got = snd::takeNullCapture();
            if (!got.empty()) {
                run.out.insert(run.out.end(), got.begin(), got.end());
                ++b;
            }
        }
        run.lateRestRuns = snd::fx::fullRunsOnSilence() - lateStart;
        snd::setNullCapture(0);
        EXPECT_EQ(run.out.size(), size_t(total) * kBlock * 4);
        rig.reset();
        return run;
    }

    QTemporaryDir dir;
    QString music;
};

double peakOf(const std::vector<float>& v, double from, double to)
{
    double m = 0;
    for (size_t i = size_t(from * kRate) * 4; i < std::min(v.size(), size_t(to * kRate) * 4); ++i)
        m = std::max(m, double(std::abs(v[i])));
    return m;
}

} // namespace

TEST_F(SilenceChain, OutputsCarryTheFullChainsSamplesBitForBit)
{
    const Session full = play(false);
    const Session cheap = play(true);
    ASSERT_EQ(cheap.out.size(), full.out.size());
    // The session sounds where it should: the music and its tails, then the tone.
    ASSERT_GT(peakOf(full.out, 2.0, 3.5), 0.05) << "the music";
    ASSERT_GT(peakOf(full.out, 4.0, 6.5), 1e-4) << "the tails after the music";
    ASSERT_GT(peakOf(full.out, 54.5, 55.5), 0.05) << "the tone";
    for (size_t i = 0; i < full.out.size(); ++i)
        if (std::memcmp(&cheap.out[i], &full.out[i], sizeof(float)) != 0)
            FAIL() << (i % 4 < 2 ? "Master" : "Headphones") << " channel " << i % 2 << ", frame " << i / 4 << " ("
                   << double(i / 4) / kRate << " s): " << cheap.out[i] << " against " << full.out[i];
    // Once the tails have run out, silence takes the short way through every stage.
    EXPECT_EQ(cheap.reverbRestRuns, 0u) << "the reverb's tail never ran out";
    EXPECT_EQ(cheap.lateRestRuns, 0u);
}
