// The deck's fixed filter effects: post-filtering, the bipolar pass filter with its dead
// zone, the magic fader without a description, and the kill variant through the deck's
// own low-pass and high-pass filters.

#include "eq_support.h"

#include "app/app_settings.h"
#include "audio/effects/CAudioEffectZPEffect.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace deckobj;
using namespace dj;
using dj::audio::BassStream;
using dj::audio::CAudioEffectZPEffect;

namespace {

constexpr int kRate = 44100;

using eqt::levelDb;

dj::control_value at(double position)
{
    dj::control_value v;
    v.kind = VALUE_set;
    v.number = position;
    return v;
}

QVariant last(const DeckRig& rig, AUDIOEnum p)
{
    const Report* r = rig.last(p);
    return r ? r->value : QVariant();
}

} // namespace

// Every mixer set-up attaches the same three effects, at their description's
// priorities; the magic fader has no description and never exists.
TEST(DeckFilterEffects, AttachedAtEveryMixerSetUp)
{
    DeckRig rig;
    BassStream& deck = rig.deck();
    CAudioEffectZPEffect* post = deck.postFilteringEffect();
    CAudioEffectZPEffect* lp = deck.lowPassEffect();
    CAudioEffectZPEffect* hp = deck.highPassEffect();
    ASSERT_NE(post, nullptr);
    ASSERT_NE(lp, nullptr);
    ASSERT_NE(hp, nullptr);
    EXPECT_EQ(deck.magicFaderEffect(), nullptr);
    EXPECT_EQ(post->getPriority(), -5);
    EXPECT_EQ(lp->getPriority(), 1);
    EXPECT_EQ(hp->getPriority(), 1);
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ(deck.bandEffect(b)->getPriority(), 0) << b;
    EXPECT_TRUE(post->getAllwayEnabled());
    EXPECT_FALSE(lp->isActivated());
    EXPECT_FALSE(hp->isActivated());

    ASSERT_TRUE(deck.init(48000));
    EXPECT_EQ(deck.postFilteringEffect(), post);
    EXPECT_EQ(deck.lowPassEffect(), lp);
    for (CAudioEffectZPEffect* e : {post, lp, hp, deck.bandEffect(0)})
        EXPECT_EQ(e->getChannel(), deck.deckMixer());
    for (int i = 0; i < 9; ++i)
        EXPECT_NE(deck.killFilter(i), 0u);
    ASSERT_TRUE(deck.init(44100));
}

// The pass filter knob: a dead zone of 1/180 of the scale on either side of the centre
// gives exactly 0 (neither filter); the left half drives the low-pass knob from 0 to
// 1000, the right half the high-pass knob. Only a switched-on filter is activated.
TEST(DeckPassFilter, DeadZoneAndEachSide)
{
    DeckRig rig;
    BassStream& deck = rig.deck();
    CAudioEffectZPEffect* lp = deck.lowPassEffect();
    CAudioEffectZPEffect* hp = deck.highPassEffect();
    deck.togglePassFiltering(1);
    EXPECT_FALSE(lp->isActivated());
    EXPECT_FALSE(hp->isActivated());

    struct Row {
        double position;
        double amount;
        bool lpOn, hpOn;
        float lpKnob, hpKnob; // -1: not checked
    } rows[] = {
        {0, -1.0, true, false, 0, -1},
        {8191.5, -0.5, true, false, 500, -1},
        {16300, 0.0, false, false, -1, -1},
        {24574.5, 0.5, false, true, -1, 500},
        {32766, 1.0, false, true, -1, 1000},
        {16200.966796875, 0.0, false, false, -1, -1},
        {16565.033203125, 0.0, false, false, -1, -1},
        {16600, (16600 - 16383) / 16383.0, false, true, -1, float((16600 - 16383) / 16383.0 * 1000)},
        {16100, (16100 - 16383) / 16383.0, true, false, float((1 + (16100 - 16383) / 16383.0) * 1000), -1},
    };
    for (const Row& r : rows) {
        rig.clear();
        deck.setPassFilterAmount(at(r.position));
        EXPECT_NEAR(deck.passFilterAmount(), r.amount, 1e-4) << r.position;
        if (r.amount == 0) {
            EXPECT_EQ(deck.passFilterAmount(), 0.0) << r.position;
        }
        EXPECT_EQ(lp->isActivated(), r.lpOn) << r.position;
        EXPECT_EQ(hp->isActivated(), r.hpOn) << r.position;
        if (r.lpKnob >= 0) {
            EXPECT_NEAR(lp->GetParamValue(0), r.lpKnob, 0.1) << r.position;
        }
        if (r.hpKnob >= 0) {
            EXPECT_NEAR(hp->GetParamValue(0), r.hpKnob, 0.1) << r.position;
        }
        const auto prop = last(rig, AUDIO_pass_filter_amount).value<dj::AudioProp>();
        EXPECT_NEAR(prop.value, r.amount, 1e-4);
        EXPECT_TRUE(prop.display_flag);
    }
}

// Moved while the filter is off, the amount sets the knob but switches nothing on; the
// switch then turns on the side the amount points to. Switching off when off still
// reports.
TEST(DeckPassFilter, SwitchFollowsTheAmount)
{
    DeckRig rig;
    BassStream& deck = rig.deck();
    CAudioEffectZPEffect* lp = deck.lowPassEffect();
    CAudioEffectZPEffect* hp = deck.highPassEffect();
    deck.setPassFilterAmount(at(8191.5));
    EXPECT_NEAR(lp->GetParamValue(0), 500, 0.1);
    EXPECT_FALSE(lp->isActivated());
    rig.clear();
    deck.togglePassFiltering(-1);
    EXPECT_TRUE(deck.passFilterOn());
    EXPECT_TRUE(lp->isActivated());
    EXPECT_FALSE(hp->isActivated());
    EXPECT_EQ(last(rig, AUDIO_pass_filter_on).toBool(), true);

    deck.setPassFilterAmount(at(30000));
    EXPECT_FALSE(lp->isActivated());
    EXPECT_TRUE(hp->isActivated());
    deck.togglePassFiltering(-1);
    EXPECT_FALSE(lp->isActivated());
    EXPECT_FALSE(hp->isActivated());
    rig.clear();
    deck.togglePassFiltering(0);
    EXPECT_FALSE(deck.passFilterOn());
    ASSERT_TRUE(last(rig, AUDIO_pass_filter_on).isValid());
    EXPECT_FALSE(last(rig, AUDIO_pass_filter_on).toBool());
    deck.togglePassFiltering(5);
    EXPECT_TRUE(deck.passFilterOn());
    EXPECT_TRUE(hp->isActivated());
}

// What each side does to the sound: the low-pass at its lowest removes a 5 kHz tone,
// the high-pass at its highest a 200 Hz tone; in the dead zone the tone passes as it is.
TEST(DeckPassFilter, EachSideCutsTheOtherEnd)
{
    eqt::SineFiles sines;
    struct Case {
        double freq, position, minCut, maxCut;
    } cases[] = {
        {5000, 0, 40, 1000},       // low-pass at 60 Hz
        {200, 32766, 40, 1000},    // high-pass at 12 kHz
        {1000, 16400, -0.01, 0.01}, // dead zone
        {100, 16100, -1, 1},       // low-pass near 9 kHz leaves the bass
    };
    for (const Case& c : cases) {
        DeckRig rig;
        BassStream& deck = rig.deck();
        ASSERT_TRUE(rig.load(sines.path(c.freq)));
        ASSERT_TRUE(rig.waitForData(32768));
        ASSERT_TRUE(deck.play());
        rig.renderSteady(4096);
        const double ref = levelDb(rig);
        deck.setPassFilterAmount(at(c.position));
        deck.togglePassFiltering(1);
        rig.renderSteady(kRate * 11 / 10); // the switch-on crossfade
        const double cut = ref - levelDb(rig);
        EXPECT_GE(cut, c.minCut) << c.freq << " Hz at " << c.position;
        EXPECT_LE(cut, c.maxCut) << c.freq << " Hz at " << c.position;
    }
}

// The always-on post-filtering limits each deck's peaks below +2.9 dBFS (limiter at
// -0.1 dB, then +3 dB), and passes audio untouched with the limiter switch off.
TEST(DeckPostFiltering, LimitsTheDeckWhenTheSwitchIsOn)
{
    eqt::SineFiles sines;
    eqt::LimiterSwitch on(true);
    DeckRig rig;
    BassStream& deck = rig.deck();
    ASSERT_TRUE(rig.load(sines.path(440, 5.0, 0.99f)));
    ASSERT_TRUE(rig.waitForData(32768));
    ASSERT_TRUE(deck.play());
    deck.setGain(4.7f); // the trim's maximum: about +4.7 dB into the limiter
    rig.renderSteady(kRate * 11 / 10); // past the post-filtering's switch-on crossfade
    const auto out = rig.renderSteady(kRate / 2);
    float peak = 0;
    for (float v : out)
        peak = std::max(peak, std::fabs(v));
    EXPECT_LE(eqt::db(peak), 2.9 + 0.5);
    EXPECT_GE(eqt::db(peak), 2.9 - 1.5);

    // Quiet audio gets the +3 dB.
    deck.setGain(-12.0f);
    rig.renderSteady(kRate / 4);
    const double quiet = levelDb(rig);
    eqt::LimiterSwitch off(false);
    rig.renderSteady(4096);
    EXPECT_NEAR(quiet - levelDb(rig), 3.0, 0.1);
}

// The magic fader has no description: its operations keep the amount, flip and report
// the switch, and start no pitch reset.
TEST(DeckMagicFader, WithoutItsEffectOnlyStateChanges)
{
    dj::global_settings.update([](dj::app_settings_values& v) { v.magic_fade_pitch_reset = true; });
    DeckRig rig;
    BassStream& deck = rig.deck();
    rig.clear();
    deck.toggleMagicCrossfader();
    EXPECT_TRUE(deck.magicCrossfaderOn());
    EXPECT_EQ(last(rig, AUDIO_magic_fade_on).toBool(), true);
    deck.setMagicCrossfaderAmount(0.0009f);
    EXPECT_EQ(deck.magicCrossfaderAmount(), 0.0009f);
    EXPECT_FALSE(deck.isPitchReseting());
    deck.toggleMagicCrossfader();
    EXPECT_FALSE(deck.magicCrossfaderOn());
    EXPECT_EQ(last(rig, AUDIO_magic_fade_on).toBool(), false);
    dj::global_settings.update([](dj::app_settings_values& v) { v.magic_fade_pitch_reset = false; });
}

// The kill variant through the deck's own pass filters sets them by the killed bands.
TEST(DeckKillBands, PassFiltersFollowTheKilledBands)
{
    DeckRig rig;
    BassStream& deck = rig.deck();
    const auto centre = [](snd::Handle fx) {
        snd::fx::Params p;
        if (!fx || !snd::getFxParams(fx, p))
            return -1.0f;
        return std::get<snd::fx::BiquadParams>(p).centreHz;
    };
    struct Row {
        bool low, mid, high;
        float lpf, hpf; // -1: off
    } rows[] = {
        {true, true, false, -1, 8000}, {false, true, true, 250, -1}, {true, false, true, 8000, 250},
        {true, false, false, -1, 250}, {false, false, true, 8000, -1}, {false, true, false, -1, -1},
        {false, false, false, -1, -1},
    };
    for (const Row& r : rows) {
        deck.killBass(r.low);
        deck.killMid(r.mid);
        deck.killTreble(r.high);
        deck.UpdateKillBands();
        EXPECT_EQ(centre(deck.lowPassFx()), r.lpf) << r.low << r.mid << r.high;
        EXPECT_EQ(centre(deck.highPassFx()), r.hpf) << r.low << r.mid << r.high;
    }
    // All three: the low-pass closes at 1 Hz and the high-pass stays as it was.
    deck.SetHPF(500, true);
    deck.killBass(1);
    deck.killMid(1);
    deck.killTreble(1);
    deck.UpdateKillBands();
    EXPECT_EQ(centre(deck.lowPassFx()), 1.0f);
    EXPECT_EQ(centre(deck.highPassFx()), 500.0f);
}
