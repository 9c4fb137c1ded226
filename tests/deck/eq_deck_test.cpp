// The deck's equaliser on its rendered output: the centre passes the signal bit for bit,
// the kill buttons and the knobs cut their bands, band fades scale the knobs, all three
// kills silence the deck, the kill bank and the band effects follow their switches, and
// a change of EQ type keeps the knobs.

#include "eq_support.h"

#include "app/app_settings.h"
#include "audio/effects/CAudioEffectZPEffect.h"
#include "audio/effects/ZPFilterPramEQ.h"
#include "testkit/audio_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace deckobj;
using namespace dj;
using dj::audio::BassStream;
using dj::audio::CAudioEffectZPEffect;

namespace {

constexpr int kRate = 44100;

using eqt::levelDb;

// A rig playing a sine, past the switch-on ramp of the band effects.
struct SineDeck {
    DeckRig rig;
    explicit SineDeck(const QString& path)
    {
        EXPECT_TRUE(rig.load(path));
        EXPECT_TRUE(rig.waitForData(32768));
        EXPECT_TRUE(rig.deck().play());
        rig.renderSteady(kRate * 11 / 10);
    }
    BassStream& deck() { return rig.deck(); }
};

// What the band's filters are designed to do at `freq` with every gain at its minimum.
double designedDb(CAudioEffectZPEffect* e, double freq)
{
    double sum = 0;
    for (auto* f : e->getFilterList())
        if (auto* eq = qobject_cast<dj::audio::ZPFilterPramEQ*>(f); eq && !eq->skipFilter())
            sum += eq->GetMagnitudeInDb(float(freq));
    return sum;
}

bool kill(BassStream& d, int band, int on)
{
    return band == 0 ? d.killBass(on) : band == 1 ? d.killMid(on) : d.killTreble(on);
}

const dj::AudioProp* lastProp(const DeckRig& rig, AUDIOEnum p, QVariant* raw = nullptr)
{
    const Report* r = rig.last(p);
    if (!r)
        return nullptr;
    if (raw)
        *raw = r->value;
    static dj::AudioProp prop;
    prop = r->value.value<dj::AudioProp>();
    return &prop;
}

void setEqType(int type)
{
    dj::global_settings.update([type](dj::app_settings_values& v) { v.mixer.eq_type = type; });
}

} // namespace

// With the knobs at their centre, the kill filters at 0 dB and the pass filters off the
// deck plays the decoded file bit for bit, and it does so again after the knobs and
// kills were moved and brought back.
TEST(EqCentre, DeckPassesTheFileBitForBit)
{
    QTemporaryDir dir;
    kt::AudioFixtureShape shape;
    shape.seconds = 8;
    const QString path = dir.path() + "/ref.wav";
    const std::vector<float> file = kt::referenceSignal(shape);
    ASSERT_TRUE(kt::writeTestWav(path, file, kRate, 2, true));

    DeckRig rig;
    BassStream& deck = rig.deck();
    ASSERT_TRUE(rig.load(path));
    ASSERT_TRUE(rig.waitForData(32768));
    ASSERT_TRUE(deck.play());
    std::vector<float> out = rig.renderSteady(8192);
    const long long lead = leadingSilence(out);
    ASSERT_LT(lead, 4096);
    // Output frame i is file frame i - start from here on (unity, no seeks). Equal means
    // equal to the last bit of a full-scale sample: the read path may round a sample of
    // 1e-15 to 0, as it does without the equaliser.
    constexpr float kUlp = 1.0f / 16777216.0f;
    const long long start = lead > 0 ? lead - 1 : 0;
    const auto exactFrom = [&](size_t from, size_t to) {
        size_t same = 0;
        for (size_t i = from; i < to; ++i) {
            const size_t f = i - size_t(start);
            if (std::fabs(out[2 * i] - file[2 * f]) <= kUlp && std::fabs(out[2 * i + 1] - file[2 * f + 1]) <= kUlp)
                ++same;
        }
        return same;
    };
    const size_t fadeEnd = size_t(start) + 2048;
    EXPECT_EQ(exactFrom(fadeEnd, 8192), 8192 - fadeEnd);

    deck.setBass(0);
    deck.setMid(900);
    deck.setTreble(120);
    ASSERT_TRUE(deck.killMid(1));
    size_t from = out.size() / 2;
    auto moved = rig.renderSteady(kRate / 2);
    out.insert(out.end(), moved.begin(), moved.end());
    EXPECT_LT(exactFrom(from + 4096, out.size() / 2), size_t(kRate / 4)) << "the moved EQ changes the sound";

    deck.setBass(500);
    deck.setMid(500);
    deck.setTreble(500);
    ASSERT_TRUE(deck.killMid(0));
    auto back = rig.renderSteady(kRate / 2); // the knobs and the kill filters glide back
    out.insert(out.end(), back.begin(), back.end());
    from = out.size() / 2;
    auto after = rig.renderSteady(16384);
    out.insert(out.end(), after.begin(), after.end());
    EXPECT_EQ(exactFrom(from, out.size() / 2), size_t(16384));
}

namespace {
// What the kill bank is designed to cut at `freq` when `band` is killed: three stages
// of its peaking filters (centre Hz, bandwidth in octaves between the half-gain points)
// at the kill gain, taken as the standard bilinear peaking biquad, so that the bank on
// the deck is checked against its own table and not against itself.
double designedKillDb(int band, double freq, double killDb = -15.0, double rate = kRate)
{
    struct Peak {
        double centre, octaves;
    };
    static const std::vector<Peak> bank[3] = {{{30, 2.0}, {100, 1.0}}, {{500, 1.0}, {1200, 1.0}}, {{16000, 1.8}}};
    const std::complex<double> z1 = std::polar(1.0, -2 * M_PI * freq / rate);
    double db = 0;
    for (const Peak& p : bank[band]) {
        const double w0 = 2 * M_PI * p.centre / rate;
        const double a = std::pow(10.0, killDb / 40.0);
        const double alpha = std::sin(w0) * std::sinh(std::log(2.0) / 2 * p.octaves * w0 / std::sin(w0));
        const std::complex<double> num = (1 + alpha * a) - 2 * std::cos(w0) * z1 + (1 - alpha * a) * z1 * z1;
        const std::complex<double> den = (1 + alpha / a) - 2 * std::cos(w0) * z1 + (1 - alpha / a) * z1 * z1;
        db += 20 * std::log10(std::abs(num / den));
    }
    return -3 * db;
}
} // namespace

// Each kill button: three stacked stages of -15 dB, so at least 45 dB down at each
// centre of the band's peaking filters (more where the band's two filters overlap).
// Between and beyond the centres the bank cuts what its table gives and no more: about
// 37.7 dB at 60 Hz (between the 30 Hz and 100 Hz filters), 43.7 dB at 1 kHz (between
// 500 Hz and 1200 Hz) and 38.9 dB at 10 kHz (below the 16 kHz filter). Other bands stay
// where they were; releasing the kill brings the level back.
TEST(EqKills, EachKillCutsItsBandByItsDepth)
{
    struct Case {
        int band;
        double freq;
        bool centre; // a centre of the band's filters: 45 dB at least
    } cases[] = {
        {0, 30, true},   {0, 60, false},    {0, 100, true},   {1, 500, true},  {1, 1000, false},
        {1, 1200, true}, {2, 10000, false}, {2, 16000, true},
        {0, 10000, false}, {2, 60, false}, // another band's kill: under 0.02 dB
    };
    // The figures stated above, from the table.
    EXPECT_NEAR(designedKillDb(0, 60), 37.7, 0.05);
    EXPECT_NEAR(designedKillDb(1, 1000), 43.7, 0.05);
    EXPECT_NEAR(designedKillDb(2, 10000), 38.9, 0.05);
    EXPECT_NEAR(designedKillDb(2, 16000), 45.0, 1e-9);

    eqt::SineFiles sines;
    for (const Case& c : cases) {
        SineDeck s(sines.path(c.freq));
        const double ref = levelDb(s.rig);
        s.rig.clear();
        ASSERT_TRUE(kill(s.deck(), c.band, 1));
        EXPECT_TRUE(s.deck().isKilled(c.band));
        s.rig.renderSteady(kRate / 4);
        const double cut = ref - levelDb(s.rig);
        // At least the table's depth, and no more than it either: the bank is the table's.
        EXPECT_NEAR(cut, designedKillDb(c.band, c.freq), 0.05) << "band " << c.band << " at " << c.freq << " Hz";
        if (c.centre) {
            EXPECT_GE(cut, 45.0 - 0.01) << "band " << c.band << " at its centre " << c.freq << " Hz";
        }
        static const AUDIOEnum props[3] = {AUDIO_kill_low, AUDIO_kill_mid, AUDIO_kill_high};
        QVariant v;
        lastProp(s.rig, props[c.band], &v);
        EXPECT_EQ(v.toInt(), 1);

        ASSERT_TRUE(kill(s.deck(), c.band, 0));
        s.rig.renderSteady(kRate / 4);
        EXPECT_NEAR(levelDb(s.rig), ref, 0.05) << c.freq;
        lastProp(s.rig, props[c.band], &v);
        EXPECT_EQ(v.toInt(), 0);
    }
}

// A knob at its minimum, or a band fade of 0 at the centre knob, cuts the band as far
// as its filters reach: 36 dB for the "normal" type's low and mid bands. The high
// shelves turn at 3200 Hz with a gentle Q of 0.65, so at 10 kHz they are still about
// 1.5 dB short of their plateau.
TEST(EqKnobs, KnobAtMinimumOrBandFadeAtZeroCutsTheBand)
{
    struct Case {
        int band;
        bool byFade;
        double freq;
        double depth;
    } cases[] = {
        {0, false, 60, 36}, {1, false, 1000, 36}, {2, false, 10000, 34.4}, {2, false, 16000, 35.7},
        {0, true, 60, 36},  {1, true, 1000, 36},  {2, true, 10000, 34.4},
    };
    eqt::SineFiles sines;
    for (const Case& c : cases) {
        SineDeck s(sines.path(c.freq));
        BassStream& deck = s.deck();
        const double ref = levelDb(s.rig);
        if (c.byFade)
            ASSERT_TRUE(deck.applyEQFade(0.0f, c.band));
        else if (c.band == 0)
            ASSERT_TRUE(deck.setBass(0));
        else if (c.band == 1)
            ASSERT_TRUE(deck.setMid(0));
        else
            ASSERT_TRUE(deck.setTreble(0));
        s.rig.renderSteady(kRate / 5);
        const double cut = ref - levelDb(s.rig);
        EXPECT_GE(cut, c.depth) << c.band << " at " << c.freq << (c.byFade ? " by fade" : " by knob");
        EXPECT_NEAR(-cut, designedDb(deck.bandEffect(c.band), c.freq), 0.25) << c.freq;
    }

    // Half a fade on the centre knob: knob 250, halfway to the minimum gains.
    SineDeck s(sines.path(60));
    const double ref = levelDb(s.rig);
    ASSERT_TRUE(s.deck().applyEQFade(0.5f, 0));
    EXPECT_EQ(s.deck().getBass(), 250.0f);
    s.rig.renderSteady(kRate / 5);
    const double half = levelDb(s.rig) - ref;
    EXPECT_NEAR(half, -18.0, 1.0);
    EXPECT_NEAR(half, designedDb(s.deck().bandEffect(0), 60), 0.25);
}

// The knob records, the band fades and the kills: what is stored, sent to the band
// effect and reported.
TEST(EqKnobs, FadesAndKillsDecideWhatTheBandEffectGets)
{
    DeckRig rig;
    BassStream& deck = rig.deck();
    rig.clear();
    ASSERT_TRUE(deck.setBass(500));
    EXPECT_EQ(deck.getBass(), 500.0f);
    EXPECT_EQ(lastProp(rig, AUDIO_eq_low)->value, 500.0);

    ASSERT_TRUE(deck.applyEQFade(0.5f, 0));
    EXPECT_EQ(deck.getBass(), 250.0f);
    ASSERT_TRUE(deck.setBass(500));
    EXPECT_EQ(deck.getBass(), 250.0f);
    EXPECT_EQ(lastProp(rig, AUDIO_eq_low)->value, 500.0) << "the record, not the faded value";

    // A killed band keeps its effect where it was; the release sends the faded knob.
    ASSERT_TRUE(deck.killBass(1));
    ASSERT_TRUE(deck.setBass(800));
    EXPECT_EQ(lastProp(rig, AUDIO_eq_low)->value, 800.0);
    EXPECT_EQ(deck.getBass(), 250.0f);
    ASSERT_TRUE(deck.applyEQFade(0.2f, 0));
    EXPECT_EQ(deck.getBass(), 250.0f);
    EXPECT_EQ(deck.bandFade(0), 0.2f);
    ASSERT_TRUE(deck.killBass(0));
    EXPECT_FLOAT_EQ(deck.getBass(), 160.0f);

    // Fades are clamped; a band outside 0..2 changes nothing.
    EXPECT_TRUE(deck.applyEQFade(1.7f, 0));
    EXPECT_EQ(deck.bandFade(0), 1.0f);
    EXPECT_EQ(deck.getBass(), 800.0f);
    EXPECT_TRUE(deck.applyEQFade(-2.0f, 1));
    EXPECT_EQ(deck.getMid(), 0.0f);
    EXPECT_FALSE(deck.applyEQFade(0.3f, 3));
    EXPECT_FALSE(deck.applyEQFade(0.3f, -1));

    // Out of range: refused, nothing stored or reported.
    rig.clear();
    EXPECT_FALSE(deck.setBass(1000.5f));
    EXPECT_FALSE(deck.setMid(-1.0f));
    EXPECT_FALSE(deck.setTreble(std::nanf("")));
    EXPECT_TRUE(rig.reports.empty());
    EXPECT_EQ(deck.getBass(), 800.0f);
    EXPECT_TRUE(deck.setTreble(1000));
    EXPECT_EQ(deck.getTreble(), 1000.0f);

    // The toggles flip the kill.
    deck.toggleKillMid();
    EXPECT_TRUE(deck.isKilled(1));
    deck.toggleKillMid();
    EXPECT_FALSE(deck.isKilled(1));

    // A deck without its mixer takes no fade.
    BassStream bare(2, nullptr);
    EXPECT_FALSE(bare.applyEQFade(0.5f, 0));
}

// The third kill, in any order, silences the deck through its gain; releasing any one
// brings the gain back from the stored trim; the trim moves meanwhile without sound.
TEST(EqKills, AllThreeKilledSilenceTheDeck)
{
    eqt::SineFiles sines;
    const int orders[][3] = {{0, 1, 2}, {2, 0, 1}};
    for (const auto& order : orders) {
        SineDeck s(sines.path(1000));
        BassStream& deck = s.deck();
        ASSERT_TRUE(kill(deck, order[0], 1));
        ASSERT_TRUE(kill(deck, order[1], 1));
        EXPECT_FALSE(deck.allKilled());
        EXPECT_EQ(deck.gainTarget(), 1.0f);
        ASSERT_TRUE(kill(deck, order[2], 1));
        EXPECT_TRUE(deck.allKilled());
        EXPECT_EQ(deck.gainTarget(), 0.0f);
        s.rig.renderSteady(1024);
        const auto silent = s.rig.renderSteady(4096);
        EXPECT_EQ(eqt::rmsLeft(silent), 0.0);

        s.rig.clear();
        ASSERT_TRUE(deck.setGain(-12.0f));
        EXPECT_EQ(deck.gainTarget(), 0.0f);
        EXPECT_EQ(s.rig.count(AUDIO_gain), 1);
        ASSERT_TRUE(kill(deck, order[1], 0));
        EXPECT_FALSE(deck.allKilled());
        EXPECT_FLOAT_EQ(deck.gainTarget(), std::pow(10.0f, -12.0f / 20.0f));
    }
}

// The kill bank follows the EQ-kill switch. Without it a kill is stored but not heard,
// and the call says so without a report; a bank put back takes the stored kills.
TEST(EqKills, BankFollowsItsSwitchAndKeepsTheKills)
{
    eqt::SineFiles sines;
    SineDeck s(sines.path(100));
    BassStream& deck = s.deck();
    const double ref = levelDb(s.rig);
    ASSERT_TRUE(deck.killFiltersInstalled());
    for (int i = 0; i < 9; ++i)
        EXPECT_NE(deck.killFilter(i), 0u) << i;

    dj::global_settings.update([](dj::app_settings_values& v) { v.eq_kill_enabled = false; });
    deck.receiveSettingsChanged(SETTINGS_EQ_KILL);
    EXPECT_FALSE(deck.killFiltersInstalled());
    EXPECT_EQ(deck.killFilter(0), 0u);
    s.rig.clear();
    EXPECT_FALSE(deck.killBass(1));
    EXPECT_TRUE(deck.isKilled(0));
    EXPECT_EQ(s.rig.count(AUDIO_kill_low), 0);
    s.rig.renderSteady(kRate / 4);
    EXPECT_NEAR(levelDb(s.rig), ref, 0.05);

    dj::global_settings.update([](dj::app_settings_values& v) { v.eq_kill_enabled = true; });
    deck.receiveSettingsChanged(SETTINGS_EQ_KILL);
    ASSERT_TRUE(deck.killFiltersInstalled());
    s.rig.renderSteady(kRate / 4);
    EXPECT_GE(ref - levelDb(s.rig), 45.0);
    for (int stage = 0; stage < 3; ++stage) {
        snd::fx::PeakEqParams want;
        want.band = 1;
        snd::fx::Params p = want;
        ASSERT_TRUE(snd::getFxParams(deck.killFilter(stage * 3), p));
        EXPECT_EQ(std::get<snd::fx::PeakEqParams>(p).gainDb, -15.0f);
        EXPECT_EQ(std::get<snd::fx::PeakEqParams>(p).centreHz, 100.0f);
        EXPECT_EQ(std::get<snd::fx::PeakEqParams>(p).bandwidthOct, 1.0f);
    }
    ASSERT_TRUE(deck.killBass(0));
}

// The EQ switch takes the band effects off the deck and puts them back.
TEST(EqKnobs, EqSwitchDetachesTheBands)
{
    eqt::SineFiles sines;
    SineDeck s(sines.path(60));
    BassStream& deck = s.deck();
    const double ref = levelDb(s.rig);
    ASSERT_TRUE(deck.setBass(0));
    dj::global_settings.update([](dj::app_settings_values& v) { v.eq_enabled = false; });
    deck.receiveSettingsChanged(SETTINGS_EQ_ENABLED);
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ(deck.bandEffect(b)->getChannel(), 0u);
    s.rig.renderSteady(kRate / 5);
    EXPECT_NEAR(levelDb(s.rig), ref, 0.05);

    dj::global_settings.update([](dj::app_settings_values& v) { v.eq_enabled = true; });
    deck.receiveSettingsChanged(SETTINGS_EQ_ENABLED);
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ(deck.bandEffect(b)->getChannel(), deck.deckMixer());
    EXPECT_EQ(deck.getBass(), 0.0f);
    s.rig.renderSteady(kRate * 11 / 10); // the re-attached band ramps in again
    EXPECT_GE(ref - levelDb(s.rig), 36.0);
}

// A change of EQ type takes the new type's filters and keeps the knobs: in place when
// the new type has no more filters per band, by a new band effect when it has more.
TEST(EqType, SwitchingTypesKeepsTheKnobs)
{
    eqt::SineFiles sines;
    {
        setEqType(0);
        SineDeck s(sines.path(60));
        BassStream& deck = s.deck();
        const double ref = levelDb(s.rig);
        ASSERT_TRUE(deck.setBass(0));
        s.rig.renderSteady(kRate / 5);
        const double normal = ref - levelDb(s.rig);
        EXPECT_GE(normal, 36.0) << "normal: two shelves";
        EXPECT_NEAR(-normal, designedDb(deck.bandEffect(0), 60), 0.25);

        const int low = deck.bandEffect(0)->getIdentifier();
        setEqType(3);
        deck.receiveSettingsChanged(SETTINGS_MIXER);
        EXPECT_EQ(deck.eqType(), 3);
        EXPECT_EQ(deck.bandEffect(0)->getIdentifier(), low) << "one filter fits in place";
        EXPECT_EQ(deck.getBass(), 0.0f);
        s.rig.renderSteady(kRate / 5);
        const double one = ref - levelDb(s.rig);
        EXPECT_GE(one, 24.0) << "low: one shelf";
        EXPECT_LT(one, normal - 10.0);
        EXPECT_NEAR(-one, designedDb(deck.bandEffect(0), 60), 0.25) << "the second shelf is skipped";
    }
    {
        SineDeck s(sines.path(1000)); // made while the type is "low"
        BassStream& deck = s.deck();
        ASSERT_EQ(deck.bandEffect(1)->getFilterList().size(), 1);
        const double ref = levelDb(s.rig);
        ASSERT_TRUE(deck.setMid(0));
        ASSERT_TRUE(deck.setTreble(300));
        const int mid = deck.bandEffect(1)->getIdentifier();
        setEqType(0);
        deck.receiveSettingsChanged(SETTINGS_MIXER);
        ASSERT_NE(deck.bandEffect(1)->getIdentifier(), mid) << "a new band effect";
        EXPECT_EQ(deck.bandEffect(1)->getFilterList().size(), 6);
        EXPECT_EQ(deck.bandEffect(1)->getChannel(), deck.deckMixer());
        EXPECT_EQ(deck.getMid(), 0.0f);
        EXPECT_EQ(deck.getTreble(), 300.0f);
        s.rig.renderSteady(kRate * 11 / 10);
        EXPECT_GE(ref - levelDb(s.rig), 36.0) << "normal's six peaks";
    }
    setEqType(0);
}
