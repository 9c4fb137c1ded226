// The deck's pitch as rate factor and tempo ratio, key lock, the key shift, the sample
// rate operations, and the pitch of a rendered tone with key lock on and off.

#include "deckobj_support.h"

#include "audio/deck/Scratcher.h"
#include "testkit/audio_fixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace deckobj;
using namespace dj;
using dj::audio::BassStream;

namespace {

constexpr int kRate = 44100;
constexpr double kTone = 440.0;

// A stereo float WAV of a 440 Hz sine.
QString toneWav(const QTemporaryDir& dir, double seconds)
{
    return writeSineWav(dir.path() + "/tone.wav", (long long)(seconds * kRate), kTone, 0.5f, kRate);
}

dj::audio::Scratcher* scratcher(BassStream& deck) { return deck.proxy().getScratcher(); }

// Frequency of the left channel: the median length of its periods between rising zero
// crossings (linearly interpolated). The median is the tone's own pitch; the short
// phase corrections a stretcher makes now and then do not move it.
double frequencyOf(const std::vector<float>& stereo)
{
    std::vector<double> periods;
    double previous = -1;
    for (size_t f = 1; f < stereo.size() / 2; ++f) {
        const double a = stereo[2 * (f - 1)], b = stereo[2 * f];
        if (a < 0 && b >= 0) {
            const double t = double(f - 1) + a / (a - b);
            if (previous >= 0)
                periods.push_back(t - previous);
            previous = t;
        }
    }
    if (periods.size() < 10)
        return 0;
    std::nth_element(periods.begin(), periods.begin() + long(periods.size() / 2), periods.end());
    return kRate / periods[periods.size() / 2];
}

double cents(double f, double reference) { return 1200.0 * std::log2(f / reference); }

class DeckPitch : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = toneWav(dir, 4.0);
        ASSERT_TRUE(rig.load(path));
    }
    QTemporaryDir dir;
    QString path;
    DeckRig rig;
};

} // namespace

// Key lock off moves the rate factor by the truncated sample rate; the stretch ratio and
// the pitch are reported. Key lock on moves the tempo ratio alone.
TEST_F(DeckPitch, PercentBecomesRateFactorOrTempoRatio)
{
    BassStream& deck = rig.deck();
    deck.setKeylock(false);
    rig.clear();
    ASSERT_TRUE(deck.setPitch(8, false));
    EXPECT_DOUBLE_EQ(scratcher(deck)->pitch(), double(float(47628.0 / 44100.0)));
    EXPECT_DOUBLE_EQ(scratcher(deck)->tempo(), 1.0);
    EXPECT_EQ(deck.getSamplerate(), 47628);
    EXPECT_NEAR(deck.getPitch(), 8.0, 1e-4);
    ASSERT_TRUE(rig.last(AUDIO_pitch));
    EXPECT_DOUBLE_EQ(rig.last(AUDIO_pitch)->value.value<AudioProp>().value, 8.0);
    ASSERT_TRUE(rig.last(AUDIO_stretch_ratio));
    EXPECT_NEAR(rig.last(AUDIO_stretch_ratio)->value.toDouble(), 1.08, 1e-6);

    ASSERT_TRUE(deck.setPitch(0, false));
    deck.setKeylock(true);
    for (float percent : {-50.0f, 30.0f, 0.0f}) {
        ASSERT_TRUE(deck.setPitch(percent, false));
        EXPECT_NEAR(scratcher(deck)->tempo(), 1.0 + percent / 100.0, 1e-6) << percent;
        EXPECT_NEAR(scratcher(deck)->pitch(), 1.0, 1e-6) << percent;
    }
    // The tempo is held to -100 .. 100 %: at -100 % the deck stands still, and the
    // smallest stretch ratio reported is one UI step.
    rig.clear();
    ASSERT_TRUE(deck.setPitch(-120, false));
    EXPECT_NEAR(scratcher(deck)->tempo(), 0.0, 1e-6);
    EXPECT_DOUBLE_EQ(rig.last(AUDIO_stretch_ratio)->value.toDouble(), 1.0 / 32766.0);
}

// Switching key lock on keeps the key the rate factor gave; later pitch changes move the
// tempo only, so the total speed still follows the pitch. Off moves it all back to the
// rate, and on again keeps that shift in turn.
TEST_F(DeckPitch, KeyLockKeepsTheShiftItFinds)
{
    BassStream& deck = rig.deck();
    deck.setKeylock(false);
    ASSERT_TRUE(deck.setPitch(6, false));
    rig.clear();
    deck.setKeylock(true);
    ASSERT_TRUE(rig.last(AUDIO_key_lock));
    EXPECT_TRUE(rig.last(AUDIO_key_lock)->value.toBool());
    EXPECT_NEAR(scratcher(deck)->pitch(), 1.06, 1e-4);
    EXPECT_NEAR(scratcher(deck)->tempo(), 1.0, 1e-4);
    ASSERT_TRUE(deck.setPitch(10, false));
    EXPECT_NEAR(deck.proxy().getStrechRatio(), 1.10, 1e-4);
    EXPECT_NEAR(scratcher(deck)->pitch(), 1.06, 1e-4);
    EXPECT_NEAR(deck.getPitch(), 10.0, 1e-2);

    deck.toggleKeylock();
    EXPECT_FALSE(deck.getKeylock());
    EXPECT_NEAR(scratcher(deck)->pitch(), 1.10, 1e-4);
    EXPECT_DOUBLE_EQ(scratcher(deck)->tempo(), 1.0);
    deck.toggleKeylock();
    EXPECT_NEAR(scratcher(deck)->pitch(), 1.10, 1e-4);
    EXPECT_NEAR(scratcher(deck)->tempo(), 1.0, 1e-4);
}

// A pitch the rate cannot take, or a deck without a file, is refused but still stored
// and reported; no stretch ratio goes out then.
TEST(DeckPitchRefused, PitchIsStoredEvenWhenNotApplied)
{
    QTemporaryDir dir;
    DeckRig rig;
    BassStream& deck = rig.deck();
    rig.clear();
    EXPECT_FALSE(deck.setPitch(5, false)) << "no file";
    EXPECT_FLOAT_EQ(deck.getPercentSamplerate(), -100.0f);
    EXPECT_EQ(deck.getSamplerate(), 0);
    EXPECT_FALSE(deck.setSamplerate(48000));

    ASSERT_TRUE(rig.load(toneWav(dir, 1.0)));
    deck.setKeylock(false);
    rig.clear();
    EXPECT_FALSE(deck.setPitch(150, false));
    EXPECT_DOUBLE_EQ(deck.pitchProperty()->value, 150.0);
    ASSERT_TRUE(rig.last(AUDIO_pitch));
    EXPECT_DOUBLE_EQ(rig.last(AUDIO_pitch)->value.value<AudioProp>().value, 150.0);
    EXPECT_FALSE(rig.last(AUDIO_stretch_ratio));
    EXPECT_DOUBLE_EQ(scratcher(deck)->pitch(), 1.0);
}

// The key shift maps semitones to a ratio (+12 doubles, -12 halves); it reaches the
// scratchers only while the key knob is on.
TEST_F(DeckPitch, KeyShiftFollowsTheKnob)
{
    BassStream& deck = rig.deck();
    rig.clear();
    EXPECT_FALSE(deck.setKey(6));
    EXPECT_DOUBLE_EQ(deck.keyProperty()->value, 6.0);
    EXPECT_DOUBLE_EQ(scratcher(deck)->key(), 1.0);
    ASSERT_TRUE(rig.last(AUDIO_key));
    EXPECT_DOUBLE_EQ(rig.last(AUDIO_key)->value.value<AudioProp>().ui_value, 32766.0);

    deck.toggleKey(1);
    EXPECT_TRUE(rig.last(AUDIO_key_knob_on)->value.toBool());
    EXPECT_DOUBLE_EQ(scratcher(deck)->key(), 1.5);
    EXPECT_EQ(deck.getKey(), 6.0f);
    EXPECT_TRUE(deck.setKey(-6));
    EXPECT_NEAR(scratcher(deck)->key(), 2.0 / 3.0, 1e-12);
    EXPECT_EQ(deck.getKey(), -6.0f);
    for (double k : {1.0, -1.0, 5.0, -5.0, 0.0}) {
        deck.setKey(float(k));
        EXPECT_EQ(deck.getKey(), float(k));
    }
    // The shift goes five octaves either way, beyond the knob's own range.
    deck.setKey(100);
    EXPECT_DOUBLE_EQ(deck.keyProperty()->value, 60.0);
    EXPECT_DOUBLE_EQ(scratcher(deck)->key(), 6.0);
    deck.setKey(-100);
    EXPECT_DOUBLE_EQ(deck.keyProperty()->value, -60.0);
    deck.setKey(6);

    deck.toggleKey(-1);
    EXPECT_FALSE(deck.isKeyKnobOn());
    EXPECT_DOUBLE_EQ(scratcher(deck)->key(), 1.0);
    EXPECT_EQ(deck.getKey(), 0.0f);
    EXPECT_DOUBLE_EQ(deck.keyProperty()->value, 6.0) << "the knob keeps its value";
    EXPECT_DOUBLE_EQ(BassStream::keyRatioFor(12), 2.0);
    EXPECT_DOUBLE_EQ(BassStream::keyRatioFor(-12), 0.5);
}

// setSamplerate changes the rate factor only; resetSamplerate goes back to the track's
// recorded rate, or to the file's own when the record has none.
TEST_F(DeckPitch, SampleRateOperations)
{
    BassStream& deck = rig.deck();
    EXPECT_EQ(deck.getOriginalSamplerate(), kRate);
    ASSERT_TRUE(deck.setSamplerate(48000));
    EXPECT_EQ(deck.getSamplerate(), 48000);
    EXPECT_DOUBLE_EQ(deck.pitchProperty()->value, 0.0);
    deck.resetSamplerate();
    EXPECT_DOUBLE_EQ(scratcher(deck)->pitch(), 1.0) << "the empty track record has no rate";
    EXPECT_TRUE(deck.resetTempo());
    EXPECT_DOUBLE_EQ(scratcher(deck)->tempo(), 1.0);
}

// With key lock a 440 Hz tone keeps its pitch within 5 cents at -8 % and +8 %; without
// it the tone moves by the rate (about 133 cents at 8 %).
TEST_F(DeckPitch, KeyLockKeepsTheToneAt440)
{
    BassStream& deck = rig.deck();
    ASSERT_TRUE(rig.waitForData(32768));
    struct Case {
        bool keyLock;
        float percent;
    };
    for (const Case c : {Case{true, -8}, Case{true, 8}, Case{false, 8}, Case{false, -8}}) {
        deck.setKeylock(c.keyLock);
        ASSERT_TRUE(deck.setPitch(c.percent, false));
        rig.seekAndSettle(kRate / 2);
        ASSERT_TRUE(deck.play());
        // The stretcher's start and the fade-in pass first.
        for (int i = 0; i < 8; ++i) {
            rig.render(2205);
            rig.waitForData(16384);
        }
        std::vector<float> out;
        for (int i = 0; i < 16; ++i) {
            const auto block = rig.render(2205);
            out.insert(out.end(), block.begin(), block.end());
            rig.waitForData(16384);
        }
        deck.pause();
        ASSERT_EQ(leadingSilence(out), 0) << "the decoder kept up";
        const double f = frequencyOf(out);
        const double expected = c.keyLock ? kTone : kTone * (1.0 + c.percent / 100.0);
        EXPECT_LT(std::fabs(cents(f, expected)), 5.0)
            << "key lock " << c.keyLock << " at " << c.percent << " %: " << f << " Hz";
    }
}
