// The deck's loudness on the outputs (volume, fade, master-deck factor), its splits,
// the gain ramp, the pass filters and pre-listen.

#include "deckobj_support.h"

#include "app/app_settings.h"
#include "app/settings_manager.h"
#include "testkit/audio_fixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace deckobj;
using namespace dj;
using dj::audio::AudioMixer;
using dj::audio::BassStream;

namespace {

float splitVolume(BassStream& deck, dj::audio::AudioElementType type)
{
    for (const auto& s : deck.splitters())
        if (s.mixer->type() == type)
            return snd::getVolume(s.split);
    return -1;
}

double lastDeckVolume(const DeckRig& rig)
{
    for (auto it = rig.reports.rbegin(); it != rig.reports.rend(); ++it)
        if (it->property == AUDIO_deck_volume)
            return it->value.value<dj::AudioProp>().value;
    return -1;
}

} // namespace

// The listening splits carry volume / 100 x fade x master-deck volume; the headphone
// split keeps its own level through all of it.
TEST(DeckVolume, SplitsCarryTheProductOfTheThreeFactors)
{
    DeckRig rig(true);
    BassStream& deck = rig.deck();
    ASSERT_TRUE(deck.SetVolumeSplitters(0.3f, true));

    rig.clear();
    EXPECT_TRUE(deck.setVolume(150));
    EXPECT_EQ(deck.getVolume(), 100.0f);
    EXPECT_EQ(lastDeckVolume(rig), 100.0);
    EXPECT_TRUE(deck.setVolume(-5));
    EXPECT_EQ(deck.getVolume(), 0.0f);

    EXPECT_TRUE(deck.applyFade(0.5f));
    EXPECT_TRUE(deck.setVolume(80));
    EXPECT_FLOAT_EQ(splitVolume(deck, dj::audio::Master), 0.4f);
    EXPECT_EQ(lastDeckVolume(rig), 80.0);
    EXPECT_EQ(deck.getRealVolume(), 40);

    // A fade above 1 is stored as given but applied clamped; setVolume uses it as stored.
    EXPECT_TRUE(deck.applyFade(1.5f));
    EXPECT_EQ(deck.getFade(), 1.5f);
    EXPECT_FLOAT_EQ(splitVolume(deck, dj::audio::Master), 0.8f);
    EXPECT_TRUE(deck.setVolume(100));
    EXPECT_FLOAT_EQ(splitVolume(deck, dj::audio::Master), 1.5f);

    EXPECT_TRUE(deck.applyFade(1.0f));
    EXPECT_TRUE(deck.setMasterDeckVolume(2));
    EXPECT_EQ(deck.getMasterDeckVolume(), 1.0f);
    EXPECT_TRUE(deck.setMasterDeckVolume(0.25f));
    EXPECT_FLOAT_EQ(splitVolume(deck, dj::audio::Master), 0.25f);

    EXPECT_FLOAT_EQ(splitVolume(deck, dj::audio::Headphones), 0.3f);

    // Unplugged: no splits, the real volume reads 50, a fade is kept but not applied.
    deck.unplugFromMixer(0);
    EXPECT_EQ(deck.splitterCount(), 0);
    EXPECT_EQ(deck.getRealVolume(), 50);
    EXPECT_FALSE(deck.applyFade(0.7f));
    EXPECT_EQ(deck.getFade(), 0.7f);
    // Plugging back re-applies the product to the new splits.
    deck.plugToMixer(0);
    EXPECT_FLOAT_EQ(splitVolume(deck, dj::audio::Master), 0.7f * 0.25f);
}

// One split per Master and Headphones output and per output of the deck's own type.
TEST(DeckSplits, EachDeckFeedsItsOwnOutputs)
{
    struct Case {
        int deck;
        int expected;
    };
    for (Case c : {Case{1, 3}, Case{2, 3}}) {
        AudioMixer master, phones, deckA, deckB;
        QVector<AudioMixer*> mixers;
        int type = 0;
        for (AudioMixer* m : {&master, &phones, &deckA, &deckB}) {
            m->stream = snd::createMixer(44100, 2);
            m->element.type = dj::audio::AudioElementType(type++);
            m->setStereoMatrix(2, 0);
            mixers.append(m);
        }
        {
            BassStream deck(c.deck, nullptr);
            deck.setOutputMixers(&mixers);
            ASSERT_TRUE(deck.init(44100));
            ASSERT_EQ(deck.splitterCount(), c.expected);
            for (const auto& s : deck.splitters())
                EXPECT_TRUE(s.mixer->type() <= dj::audio::Headphones
                            || s.mixer->type() == dj::audio::AudioElementType(c.deck + 1));
            EXPECT_TRUE(deck.SplitterArePlaying());
            EXPECT_TRUE(deck.PauseSplitters());
            EXPECT_FALSE(deck.SplitterArePlaying());
            deck.DestroySplitters();
            EXPECT_FALSE(deck.SplitterArePlaying());
            EXPECT_EQ(deck.GetFirstSplitterHandle(), 0u);
        }
        for (AudioMixer* m : mixers)
            snd::freeChannel(m->stream);
    }
}

// The level display follows the meter's output of the last metered block.
TEST(DeckSplits, LevelFollowsThePlayedSignal)
{
    QTemporaryDir dir;
    std::vector<float> square(44100 * 2);
    for (size_t f = 0; f < square.size() / 2; ++f)
        square[2 * f] = square[2 * f + 1] = (f / 50) % 2 ? 0.5f : -0.5f;
    const QString path = dir.path() + "/square.wav";
    kt::writeTestWav(path, square, 44100, 2, true);

    DeckRig rig;
    BassStream& deck = rig.deck();
    float l = -1, r = -1;
    deck.GetCurrentOutputLevel(l, r);
    EXPECT_LT(l, 1e-6f) << "silence so far";
    ASSERT_TRUE(rig.load(path));
    deck.play();
    deck.getLevel(); // the split's level is measured from the first question on
    rig.render(8192);
    deck.GetCurrentOutputLevel(l, r);
    const double scale = dj::audio::SplitterManager::levelScaleFactor();
    EXPECT_NEAR(l, 0.5 * scale, 0.05 * scale);
    EXPECT_NEAR(r, 0.5 * scale, 0.05 * scale);
    const quint32 level = deck.getLevel();
    EXPECT_NEAR(double(level & 0xFFFF), 16384, 200);
    EXPECT_NEAR(double(level >> 16), 16384, 200);
}

// The level scale comes from "vumeter-scale-factor" whenever a source is made: any number
// whose products stay finite; other text keeps the factor it found.
TEST(DeckSplits, LevelScaleFactorFromTheSettings)
{
    auto* store = dj::settings_manager::instance();
    const double before = dj::audio::SplitterManager::levelScaleFactor();
    struct Row {
        const char* text;
        double factor; // after the row, the previous row's factor left at 3
    };
    for (const Row r : {Row{"10", 10}, Row{"abc", 10}, Row{"250", 250}, Row{"nan", 250}, Row{"1e9", 250},
                        Row{"-2", -2}, Row{"", -2}, Row{"3", 3}}) {
        store->set_property(SETTINGS_GENERAL, "vumeter-scale-factor", r.text);
        dj::audio::SplitterManager source;
        EXPECT_EQ(dj::audio::SplitterManager::levelScaleFactor(), r.factor) << r.text;
    }
    store->set_property(SETTINGS_GENERAL, "vumeter-scale-factor", QString::number(before));
    dj::audio::SplitterManager restore;
}

struct GainCase {
    float asked;
    float stored;
};

// The trim is clamped to its range and snaps to the centre within 1.2 dB of it; the
// DSP's target factor follows it.
TEST(DeckGain, ClampsSnapsAndSetsTheFactor)
{
    DeckRig rig;
    BassStream& deck = rig.deck();
    for (GainCase c : {GainCase{-7.0f, -7.2361f}, GainCase{-5.9f, -5.9f}, GainCase{10.0f, 4.7639f},
                       GainCase{-30.0f, -19.2361f}, GainCase{-8.4f, -7.2361f}}) {
        rig.clear();
        deck.setGain(c.asked);
        EXPECT_NEAR(deck.getGain(), c.stored, 1e-4) << c.asked;
        EXPECT_NEAR(deck.gainTarget(), std::pow(10.0, c.stored / 20.0), 1e-5) << c.asked;
        ASSERT_EQ(rig.values(1), std::vector<AUDIOEnum>{AUDIO_gain});
    }
}

// A change of factor ramps over 100 samples (50 stereo frames), continues across blocks
// shorter than the ramp, and a change of 0.001 or less is applied at once.
TEST(DeckGain, RampsOverOneHundredSamples)
{
    dj::audio::GainDspParams p;
    p.current = 1.0f;
    p.target.store(0.5f);
    std::vector<float> block(300, 1.0f);
    BassStream::GainDSP(0, 0, block.data(), 150, 2, &p);
    EXPECT_NEAR(block[0], 0.995f, 1e-6);
    EXPECT_NEAR(block[98], 0.505f, 1e-5);
    EXPECT_NEAR(block[99], 0.5f, 1e-5);
    EXPECT_EQ(block[100], 0.5f);
    EXPECT_EQ(block[299], 0.5f);

    p.current = 1.0f;
    p.target.store(0.0f);
    std::vector<float> a(40, 1.0f), b(200, 1.0f);
    BassStream::GainDSP(0, 0, a.data(), 20, 2, &p);
    EXPECT_NEAR(a[39], 0.6f, 1e-5);
    BassStream::GainDSP(0, 0, b.data(), 100, 2, &p); // ramps on from 0.6 over 100 samples
    EXPECT_NEAR(b[0], 0.594f, 1e-5);
    EXPECT_NEAR(b[99], 0.0f, 1e-5);
    EXPECT_EQ(b[150], 0.0f);

    p.current = 0.5f;
    p.target.store(0.5009f);
    std::vector<float> c(10, 1.0f);
    BassStream::GainDSP(0, 0, c.data(), 5, 2, &p);
    EXPECT_EQ(c[0], 0.5009f);
    EXPECT_EQ(p.current, 0.5009f);
}

// The low-pass stays below the Nyquist frequency of the deck's source, the high-pass
// takes the frequency as given, and switching a filter off that is not on does nothing.
TEST(DeckFilters, PassFiltersOnTheDeckMixer)
{
    QTemporaryDir dir;
    const QString at48 = dir.path() + "/48k.wav";
    kt::writeTestWav(at48, std::vector<float>(48000 * 2, 0.0f), 48000, 2, true);
    DeckRig rig;
    BassStream& deck = rig.deck();
    const auto centre = [](snd::Handle fx) {
        snd::fx::Params p;
        EXPECT_TRUE(snd::getFxParams(fx, p));
        const auto* b = std::get_if<snd::fx::BiquadParams>(&p);
        return b ? b->centreHz : -1.0f;
    };
    EXPECT_TRUE(deck.SetLPF(1000, false));
    EXPECT_EQ(deck.lowPassFx(), 0u);

    ASSERT_TRUE(deck.SetLPF(30000, true));
    EXPECT_EQ(centre(deck.lowPassFx()), 22049.0f) << "no track: 44100 Hz";
    ASSERT_TRUE(deck.SetHPF(30000, true));
    EXPECT_EQ(centre(deck.highPassFx()), 30000.0f);
    ASSERT_TRUE(deck.SetNotch(1000, true));
    snd::fx::Params notch;
    snd::getFxParams(deck.notchFx(), notch);
    EXPECT_EQ(std::get<snd::fx::BiquadParams>(notch).kind, snd::fx::BiquadKind::Notch);
    EXPECT_FLOAT_EQ(std::get<snd::fx::BiquadParams>(notch).q, 0.7f);

    ASSERT_TRUE(rig.load(at48));
    const snd::Handle lpf = deck.lowPassFx();
    ASSERT_TRUE(deck.SetLPF(30000, true));
    EXPECT_EQ(deck.lowPassFx(), lpf) << "a second call only changes the parameters";
    EXPECT_EQ(centre(lpf), 23999.0f);

    EXPECT_TRUE(deck.SetLPF(0, false));
    EXPECT_EQ(deck.lowPassFx(), 0u);
}

// Pre-listen plays the start of a file on the headphone outputs only, at most the
// pre-listen time, and a second pre-listen replaces the first.
TEST(DeckPrelisten, PlaysTheStartOnTheHeadphonesOnly)
{
    QTemporaryDir dir;
    std::vector<float> tone(44100 * 2 * 2);
    for (size_t f = 0; f < tone.size() / 2; ++f)
        tone[2 * f] = tone[2 * f + 1] = 0.5f * float(std::sin(2 * M_PI * 440 * double(f) / 44100));
    const QString path = dir.path() + "/tone.wav";
    kt::writeTestWav(path, tone, 44100, 2, true);
    dj::global_settings.update([](dj::app_settings_values& v) { v.browser.prelisten_time = 1; });

    DeckRig rig(true);
    BassStream& deck = rig.deck();
    EXPECT_FALSE(deck.PrelistenTrack(dir.path() + "/missing.wav"));
    ASSERT_TRUE(deck.PrelistenTrack(path));
    const snd::Handle first = deck.prelistenStream();
    ASSERT_TRUE(deck.PrelistenTrack(path));
    EXPECT_NE(deck.prelistenStream(), first);
    EXPECT_EQ(snd::mixerOfSource(first), 0u) << "the first pre-listen is gone";

    snd::setNullCapture(44100 * 2);
    snd::renderNull(44100 * 2);
    const auto out = snd::takeNullCapture();
    snd::setNullCapture(0);
    long long heard = 0, onMaster = 0;
    for (size_t f = 0; f < out.size() / 4; ++f) {
        if (out[f * 4 + 2] != 0.0f)
            heard = (long long)f + 1;
        if (out[f * 4] != 0.0f)
            ++onMaster;
    }
    EXPECT_NEAR(double(heard), 44100.0, 2.0) << "one second of pre-listen";
    EXPECT_EQ(onMaster, 0);

    // A mono file is heard on both headphone channels.
    std::vector<float> mono(tone.size() / 2);
    for (size_t f = 0; f < mono.size(); ++f)
        mono[f] = tone[2 * f];
    kt::writeTestWav(dir.path() + "/mono.wav", mono, 44100, 1, true);
    ASSERT_TRUE(deck.PrelistenTrack(dir.path() + "/mono.wav"));
    snd::setNullCapture(4410);
    snd::renderNull(4410);
    const auto monoOut = snd::takeNullCapture();
    snd::setNullCapture(0);
    float left = 0, right = 0;
    for (size_t f = 0; f < monoOut.size() / 4; ++f) {
        left = std::max(left, std::fabs(monoOut[f * 4 + 2]));
        right = std::max(right, std::fabs(monoOut[f * 4 + 3]));
    }
    EXPECT_NEAR(left, 0.5f, 0.01f);
    EXPECT_NEAR(right, 0.5f, 0.01f);
    dj::global_settings.update([](dj::app_settings_values& v) { v.browser.prelisten_time = 0; });
}
