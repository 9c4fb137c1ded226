/*
 * Checks the embedded effect descriptions from XML to sound. The tests load each description,
 * build effects from it, and compare filter counts, attributes and parameter values with figures
 * written out here. They then run sines, noise and silence through the built effects and measure
 * the output against the gains and ceilings those figures imply. Signals are interleaved stereo
 * floats that the effects process in place, so a test that needs the input afterwards keeps a
 * copy. Block sizes, the sample rate and the limiter switch matter to the results, and the latter
 * two come from the shared global settings.
 */
#include "effects_support.h"

#include "app/app_settings.h"
#include "audio/effects/effect_descriptions.h"
#include "audio/effects/ZPFilterDynamics.h"
#include "audio/effects/ZPFilterPramEQ.h"

#include <gtest/gtest.h>

#include <QFile>

#include <random>

using dj::audio::CAudioEffectZPEffect;
using dj::audio::ZPFilterDynamics;
using dj::audio::ZPFilterPramEQ;

namespace {
// Fills the caller's document and returns a node inside it, so the document has to outlive the use
// of the element. Calling again with the same document loads the description afresh, which leaves
// elements from the earlier call outside its current content.
QDomElement eqBand(QDomDocument& doc, const QString& type, const QString& band)
{
    dj::audio::loadEffectDescription(QStringLiteral("eq.xml"), doc);
    return dj::audio::findNamedChild(dj::audio::findEqElement(doc, type), band);
}

// The saved effect becomes the first child of an "effects" root, the same shape as the description
// files, so the text can be parsed and its first child given straight back to LoadConfig.
QString savedText(CAudioEffectZPEffect& e)
{
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("effects"));
    doc.appendChild(root);
    e.SaveConfig(root);
    return doc.toString();
}

// Output level of a sine through an effect, relative to its input, after settling.
double sineGainDb(CAudioEffectZPEffect& e, double freq)
{
    // The buffer holds one second of sound and only its second half is measured. At 44100 Hz that
    // is frames 22050 to 44100, by which time ramps and filter transients from the start have had
    // half a second to settle.
    const double rate = dj::global_settings.sampleRateNow();
    const int frames = int(rate);
    et::warmUp(e);
    std::vector<float> buf = et::stereoSine(freq, rate, frames, 0.5f), in = buf;
    et::runBlocks(e, buf);
    // Input and output are measured over the same frames, so the tone's own level cancels out and
    // only the effect's gain remains.
    return et::db(et::rmsLeft(buf, frames / 2, frames) / et::rmsLeft(in, frames / 2, frames));
}
} // namespace

TEST(Descriptions, EveryEmbeddedDescriptionLoads)
{
    // The last field counts the root's direct children. For eq.xml these are the four equaliser
    // types, each holding its bands, while in the other files they are the effects themselves.
    struct Expect {
        const char* file;
        const char* root;
        int effects;
    } files[] = {{"eq.xml", "eqtypes", 4},  {"filter.xml", "effects", 2}, {"post-filtering.xml", "effects", 1},
                 {"master-limiter.xml", "effects", 1}, {"fx.xml", "effects", 16}};
    for (const Expect& x : files) {
        QDomDocument doc;
        ASSERT_TRUE(dj::audio::loadEffectDescription(QLatin1String(x.file), doc)) << x.file;
        EXPECT_EQ(doc.documentElement().tagName(), QLatin1String(x.root));
        EXPECT_EQ(doc.documentElement().childNodes().count(), x.effects) << x.file;
    }
    // Every effect element builds its whole chain: each filter child gives a filter.
    auto check = [](const QDomElement& effect) {
        CAudioEffectZPEffect e(0);
        e.LoadConfig(effect, false);
        // childNodes() counts nodes of every kind, so a filter the loader does not build makes the
        // list shorter than the element and fails here, and so would an XML comment placed inside
        // an effect. "No Effect" passes with zero on both sides.
        EXPECT_EQ(e.getFilterList().size(), effect.childNodes().count()) << effect.attribute("name").toStdString();
        EXPECT_EQ(e.GetName(), effect.attribute(QStringLiteral("name")));
    };
    QDomDocument eq;
    ASSERT_TRUE(dj::audio::loadEffectDescription(QStringLiteral("eq.xml"), eq));
    // The equaliser file has one level more than the others: type, then band. That is why its
    // effects are walked separately from the loop below.
    for (const QString& type : dj::audio::eqTypeNames()) {
        const QDomElement t = dj::audio::findEqElement(eq, type);
        EXPECT_EQ(t.attribute(QStringLiteral("name")), type);
        for (QDomElement e = t.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            check(e);
    }
    for (const char* file : {"filter.xml", "post-filtering.xml", "master-limiter.xml", "fx.xml"}) {
        QDomDocument doc;
        ASSERT_TRUE(dj::audio::loadEffectDescription(QLatin1String(file), doc));
        for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            check(e);
    }
    // The ranges of the decks' own effects sit beside the descriptions, read through
    // the resource path alone.
    QFile ranges(QStringLiteral(":/config/effects.xml"));
    ASSERT_TRUE(ranges.open(QIODevice::ReadOnly));
    QDomDocument rangesDoc;
    ASSERT_TRUE(rangesDoc.setContent(ranges.readAll()));
    EXPECT_EQ(rangesDoc.doctype().name(), QStringLiteral("effects.xml"));
    EXPECT_EQ(rangesDoc.documentElement().tagName(), QStringLiteral("content"));
    EXPECT_EQ(rangesDoc.documentElement().childNodes().count(), 9);
    const QDomElement echo = dj::audio::findNamedChild(rangesDoc.documentElement(), QStringLiteral("echo"));
    // The value is compared as text, so the six decimals have to be there; "1200" would not match.
    EXPECT_EQ(echo.firstChildElement().firstChildElement().text(), QStringLiteral("1200.000000"));

    // An effect that cannot be built comes back as a null pointer, not as an empty effect, so
    // callers have to test the result.
    EXPECT_EQ(dj::audio::createBuiltinEffect(QStringLiteral("magicFader.xml"), QStringLiteral("MagicFader"), 100,
                                              "could not load the magic fader xml"),
              nullptr);
}

// The priority passed in does not always win: 100 comes back as 1 for the low-pass and as 0 for
// LowEQ, whereas -5 and -10002 come back unchanged.
TEST(Descriptions, EffectAttributesAsTheDecksAndMixersGetThem)
{
    auto lp = et::builtinEffect(QStringLiteral("filter.xml"), QStringLiteral("LowPassFilter"), 100);
    ASSERT_NE(lp, nullptr);
    EXPECT_EQ(lp->getPriority(), 1);
    EXPECT_FALSE(lp->getAllwayEnabled());
    EXPECT_FALSE(lp->getSmoothingEnabled());
    EXPECT_EQ(lp->getOnTransitionTime(), 1000);
    EXPECT_EQ(lp->getOffTransitionTime(), 1000);

    auto post = et::builtinEffect(QStringLiteral("post-filtering.xml"), QStringLiteral("PostFiltering"), -5);
    auto master = et::builtinEffect(QStringLiteral("master-limiter.xml"), QStringLiteral("PostFiltering"), -10002);
    EXPECT_EQ(post->getPriority(), -5);
    EXPECT_EQ(master->getPriority(), -10002);
    EXPECT_TRUE(master->getAllwayEnabled());

    // The type is written in capitals here and in small letters in other tests, so the lookup has
    // to accept both.
    auto low = et::builtinEffect(QStringLiteral("eq.xml"), QStringLiteral("LowEQ"), 100, QStringLiteral("NORMAL"));
    EXPECT_EQ(low->getPriority(), 0);
    EXPECT_TRUE(low->getSmoothingEnabled());
    // The step has passed through a float. 0.97f widened to double is about 0.97000003, which is
    // too far from the double 0.97 for EXPECT_DOUBLE_EQ, hence the cast of a float literal.
    EXPECT_DOUBLE_EQ(low->getSmoothingStep(), double(0.97f));

    auto beat = et::builtinEffect(QStringLiteral("fx.xml"), QStringLiteral("BeatDelay"), 0);
    EXPECT_TRUE(beat->getSmoothingEnabled());
    EXPECT_DOUBLE_EQ(beat->getSmoothingStep(), double(0.01f));
    EXPECT_EQ(et::builtinEffect(QStringLiteral("fx.xml"), QStringLiteral("HPFilter"), 0)->getPriority(), 1);
}

TEST(Descriptions, DynamicsStateOfPostFilteringAndMasterLimiter)
{
    // The four numbers are compared with parameters 0, 2, 3 and 4; parameter 1, the ratio, is the
    // same for both files and is checked on its own.
    struct Expect {
        const char* file;
        float threshold, attack, release, gain;
    } cases[] = {{"post-filtering.xml", -0.1f, 0.001f, 0.001f, 3.f}, {"master-limiter.xml", 0.f, 0.001f, 0.1f, 0.f}};
    for (const Expect& c : cases) {
        auto e = et::builtinEffect(QLatin1String(c.file), QStringLiteral("PostFiltering"), -5);
        ASSERT_EQ(e->getFilterList().size(), 1);
        auto* d = qobject_cast<ZPFilterDynamics*>(e->getFilterList()[0]);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->GetMode(), 1);
        EXPECT_FALSE(d->GetChannelLink());
        EXPECT_FALSE(d->GetBypass());
        EXPECT_FLOAT_EQ(d->GetParam(0), c.threshold);
        EXPECT_FLOAT_EQ(d->GetParam(1), 2.f); // the ratio is not read in limiter mode
        EXPECT_FLOAT_EQ(d->GetParam(2), c.attack);
        EXPECT_FLOAT_EQ(d->GetParam(3), c.release);
        EXPECT_FLOAT_EQ(d->GetParam(4), c.gain);
        // This row runs downwards, with a minimum of 0 and a maximum of -120, so code that clamps
        // to a row must not assume that the minimum is the smaller number.
        EXPECT_FLOAT_EQ(d->row(0).minimum, 0.f);
        EXPECT_FLOAT_EQ(d->row(0).maximum, -120.f);
        EXPECT_FLOAT_EQ(d->row(2).minimum, 0.00001f);
    }
}

TEST(Descriptions, EqualiserAtCentreIsBitExact)
{
    // A shelving or peak section at 0 dB hands the block on untouched, so the three
    // bands at their centre pass the signal bit for bit (silence included).
    for (const QString& type : dj::audio::eqTypeNames()) {
        std::vector<std::unique_ptr<CAudioEffectZPEffect>> bands;
        for (const char* band : {"LowEQ", "MidEQ", "HighEQ"})
            bands.push_back(et::builtinEffect(QStringLiteral("eq.xml"), QLatin1String(band), 100, type));
        // 8192 stereo frames make 16384 samples, so the silent stretch covers frames 4000 to 4999.
        // The reference copy is taken again after the fill because the first one still has noise
        // there.
        std::vector<float> buf = et::stereoNoise(3, 8192), in = buf;
        std::fill(buf.begin() + 8000, buf.begin() + 10000, 0.f);
        in = buf;
        // 333 does not divide 8192: 24 blocks leave 200 frames over, so the transparency is tried
        // with an uneven block length too.
        for (auto& b : bands)
            et::runBlocks(*b, buf, 333);
        EXPECT_EQ(buf, in) << type.toStdString();
        // Back to the centre after a move: transparent again.
        for (auto& b : bands)
            b->ModifyParam(0, 700);
        // Audio has to run between the two moves so that the smoothed gain really leaves the
        // centre; otherwise the return to 500 would have nothing to undo.
        for (auto& b : bands)
            et::runBlocks(*b, buf, 512);
        for (auto& b : bands)
            b->ModifyParam(0, 500);
        // A second of noise gives the smoothing time to arrive back at the centre. Its output is
        // thrown away, and the comparison then starts from the untouched input because buf was
        // coloured at 700.
        std::vector<float> settle = et::stereoNoise(4, 44100);
        for (auto& b : bands)
            et::runBlocks(*b, settle, 512);
        buf = in;
        for (auto& b : bands)
            et::runBlocks(*b, buf, 512);
        EXPECT_EQ(buf, in) << type.toStdString();
    }
}

TEST(Descriptions, KillCutsEachBandByItsDepth)
{
    // Knob 0 puts every gain at its minimum: a pair of sections adds both minima.
    struct Case {
        const char* type;
        const char* band;
        double freq;
        double depth;
    } cases[] = {
        {"normal", "LowEQ", 60, 36}, {"normal", "MidEQ", 1000, 36},
        {"hard", "LowEQ", 60, 48},   {"hard", "MidEQ", 1000, 48},
        {"smooth", "LowEQ", 60, 24}, {"smooth", "MidEQ", 1000, 24},
        {"low", "LowEQ", 60, 24},    {"low", "MidEQ", 500, 24},
        // The high shelf turns at 3200 Hz with a gentle Q of 0.65: at 10 kHz each
        // section is still 0.72 dB short of its plateau (and 0.08 dB at 16 kHz).
        {"normal", "HighEQ", 10000, 36 - 2 * 0.75}, {"hard", "HighEQ", 10000, 48 - 2 * 0.75},
        {"smooth", "HighEQ", 10000, 24 - 0.75},     {"low", "HighEQ", 10000, 24 - 0.75},
    };
    for (const Case& c : cases) {
        auto e = et::builtinEffect(QStringLiteral("eq.xml"), QLatin1String(c.band), 100, QLatin1String(c.type));
        // Without smoothing the gain takes its final value at once and does not glide during the
        // measurement.
        e->setSmoothingEnabled(false);
        e->ModifyParam(0, 0);
        const double g = sineGainDb(*e, c.freq);
        // Every section sits at its minimum gain: the sound is the sections' response.
        double designed = 0;
        // The sections run in series, so their gains in dB add up: two sections at -18 dB give the
        // 36 dB of "normal".
        for (auto* f : e->getFilterList())
            designed += qobject_cast<ZPFilterPramEQ*>(f)->GetMagnitudeInDb(float(c.freq));
        // The first check ties the sound to the response the filters report, the second ties it to
        // the table. A wrong minimum gain in the description would satisfy the first and fail only
        // the second.
        EXPECT_NEAR(g, designed, 0.25) << c.type << " " << c.band;
        EXPECT_LE(g, -c.depth) << c.type << " " << c.band << " at " << c.freq << " Hz: " << g << " dB";
    }
    // Full boost of "normal": +12 dB in the band.
    auto mid = et::builtinEffect(QStringLiteral("eq.xml"), QStringLiteral("MidEQ"), 100, QStringLiteral("normal"));
    mid->setSmoothingEnabled(false);
    mid->ModifyParam(0, 1000);
    // (the neighbouring 500 Hz and 2 kHz pairs add to the 1 kHz pair's +12 dB)
    EXPECT_GE(sineGainDb(*mid, 1000), 12.0);
}

TEST(Descriptions, SaveAndLoadReproduceEveryDescription)
{
    std::vector<QDomElement> all;
    // The collected elements are nodes of these documents, so the documents are kept in a vector,
    // sized beforehand, that lives as long as the list of elements.
    std::vector<QDomDocument> docs(5);
    int n = 0;
    for (const char* file : {"eq.xml", "filter.xml", "post-filtering.xml", "master-limiter.xml", "fx.xml"}) {
        QDomDocument& doc = docs[size_t(n++)];
        ASSERT_TRUE(dj::audio::loadEffectDescription(QLatin1String(file), doc));
        if (QLatin1String(file) == QLatin1String("eq.xml")) {
            for (QDomElement t = doc.documentElement().firstChildElement(); !t.isNull(); t = t.nextSiblingElement())
                for (QDomElement e = t.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
                    all.push_back(e);
        } else {
            for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
                all.push_back(e);
        }
    }
    // Twelve is four equaliser types with three bands each; the other terms are the effects in the
    // remaining files, 32 in all.
    ASSERT_EQ(all.size(), size_t(12 + 2 + 1 + 1 + 16));
    for (const QDomElement& el : all) {
        CAudioEffectZPEffect a(0);
        a.LoadConfig(el, false);
        const QString first = savedText(a);
        QDomDocument back;
        ASSERT_TRUE(back.setContent(first));
        CAudioEffectZPEffect b(0);
        b.LoadConfig(back.documentElement().firstChildElement(), false);
        // One save is compared with the next, not with the source file, so formatting or attribute
        // spelling in the description does not matter; what counts is that a saved effect loads
        // back to the same state.
        EXPECT_EQ(savedText(b), first) << el.attribute("name").toStdString();
    }
}

TEST(Descriptions, ReloadingAnEqTypeKeepsOrRebuildsTheBand)
{
    QDomDocument doc;
    auto band = et::builtinEffect(QStringLiteral("eq.xml"), QStringLiteral("MidEQ"), 100, QStringLiteral("normal"));
    // This pointer is used again after both updates, which works because an accepted update keeps
    // the filter objects and only changes their settings.
    auto* first = qobject_cast<ZPFilterPramEQ*>(band->getFilterList()[0]);
    band->ModifyParam(0, 900);
    // Same type again: the description's mappings are added to those there are.
    ASSERT_TRUE(band->UpdateConfigWithNoFilterReload(eqBand(doc, QStringLiteral("normal"), QStringLiteral("MidEQ")),
                                                     false));
    // One entry dates from building the band and one from the update; a repeated mapping is not
    // merged. The knob, moved to 900 above, is back at its centre of 500.
    EXPECT_EQ(first->mappingsOfKey(1), (QVector<int>{3, 3}));
    EXPECT_EQ(band->GetParamValue(0), 500.f);
    // "low" has one filter: accepted, the others are skipped and pass the signal.
    ASSERT_TRUE(band->UpdateConfigWithNoFilterReload(eqBand(doc, QStringLiteral("low"), QStringLiteral("MidEQ")),
                                                     false));
    EXPECT_FALSE(first->skipFilter());
    EXPECT_TRUE(band->getFilterList()[5]->skipFilter());
    band->setSmoothingEnabled(false);
    band->ModifyParam(0, 0);
    // Only the first section still works, so the cut is its own 24 dB. Any of the five skipped
    // sections still running at its minimum would push the result off that figure.
    EXPECT_NEAR(sineGainDb(*band, 500), -24.0, 0.5);
    // "low" -> "normal": six filter elements against one is refused.
    auto low = et::builtinEffect(QStringLiteral("eq.xml"), QStringLiteral("MidEQ"), 100, QStringLiteral("low"));
    // The rule is one-sided: fewer filter elements than the band has are accepted, more are
    // refused with false, so the caller has to look at the result.
    EXPECT_FALSE(low->UpdateConfigWithNoFilterReload(eqBand(doc, QStringLiteral("normal"), QStringLiteral("MidEQ")),
                                                     false));
}

TEST(Descriptions, LimitersHoldTheirCeilingAndFollowTheSwitch)
{
    // The ceiling is the threshold plus the make-up gain: 0 + 0 dB for the master limiter and -0.1
    // + 3 = 2.9 dB for post-filtering.
    const double rate = dj::global_settings.sampleRateNow();
    struct Case {
        const char* file;
        double ceilingDb;
    } cases[] = {{"master-limiter.xml", 0.0}, {"post-filtering.xml", -0.1 + 3.0}};
    // Without look-ahead a 1 ms attack lets the first half-wave overshoot a little.
    for (const Case& c : cases) {
        auto e = et::builtinEffect(QLatin1String(c.file), QStringLiteral("PostFiltering"), -5);
        et::warmUp(*e);
        std::vector<float> buf = et::stereoSine(440, rate, int(rate), 2.0f); // +6 dBFS
        et::runBlocks(*e, buf);
        float peak = 0;
        // The half second is cut to whole frames before doubling, so the scan starts on a left
        // sample: 22050 frames give index 44100. Both channels count towards the peak, and the
        // attack at the start is left out.
        for (size_t i = size_t(rate / 2) * 2; i < buf.size(); ++i)
            peak = std::max(peak, std::abs(buf[i]));
        EXPECT_LE(et::db(peak), c.ceilingDb + 0.5) << c.file;
        // The lower bound catches an effect that mutes or cuts far too much, which the ceiling
        // check alone would let through.
        EXPECT_GT(et::db(peak), c.ceilingDb - 3.0) << c.file;
    }
    // With the limiter filter switch off every dynamics filter passes audio unchanged.
    // The filters after it run while its last kit call succeeded; a refused setter stops
    // them until a later call succeeds.
    dj::global_settings.update([](dj::app_settings_values& v) { v.limiter_filter_enabled = false; });
    auto post = et::builtinEffect(QStringLiteral("post-filtering.xml"), QStringLiteral("PostFiltering"), -5);
    std::vector<float> buf = et::stereoSine(440, rate, 8192, 2.0f), in = buf;
    et::runBlocks(*post, buf);
    // The tone is far above the threshold, so equality shows that neither the limiting nor the 3
    // dB make-up gain was applied.
    EXPECT_EQ(buf, in);
    auto e = et::builtinEffect(QStringLiteral("fx.xml"), QStringLiteral("PeakFilter"), 0);
    auto* dyn = qobject_cast<ZPFilterDynamics*>(e->getFilterList()[1]);
    ASSERT_NE(dyn, nullptr);
    // This filter sits behind the dynamics filter and counts its calls, which shows whether the
    // chain got past the dynamics filter.
    auto* after = new et::ScriptedFilter(0.5f);
    e->addFilter(after);
    e->setOnTransitionTime(0);
    e->ActivateEffect(true, 0);
    et::runBlocks(*e, buf);
    EXPECT_GT(after->processCalls, 0);
    EXPECT_NE(dyn->SetParam(0, 10.f), 0); // refused: outside the kit's range
    const int before = after->processCalls;
    et::runBlocks(*e, buf);
    EXPECT_EQ(after->processCalls, before);
    // -10 lies inside the threshold's 0 to -120 range, so the setter returns 0 and the chain runs
    // to its end again.
    EXPECT_EQ(dyn->SetParam(0, -10.f), 0);
    et::runBlocks(*e, buf);
    EXPECT_GT(after->processCalls, before);
    // The settings are global and outlast this test, so the switch goes back on for tests that run
    // later in the same process.
    dj::global_settings.update([](dj::app_settings_values& v) { v.limiter_filter_enabled = true; });
}

TEST(Descriptions, RandomSweepsStayFiniteAndSilenceLeavesNoDenormals)
{
    std::mt19937 rng(2024);
    // Knob positions reach 200 beyond both ends of the 0 to 1000 travel, so out-of-range moves are
    // covered too. The fixed seed makes a failing sweep repeatable.
    std::uniform_real_distribution<float> pos(-200.f, 1200.f);
    std::vector<std::unique_ptr<CAudioEffectZPEffect>> effects;
    for (const QString& type : dj::audio::eqTypeNames())
        for (const char* band : {"LowEQ", "MidEQ", "HighEQ"})
            effects.push_back(et::builtinEffect(QStringLiteral("eq.xml"), QLatin1String(band), 100, type));
    effects.push_back(et::builtinEffect(QStringLiteral("filter.xml"), QStringLiteral("LowPassFilter"), 100));
    effects.push_back(et::builtinEffect(QStringLiteral("filter.xml"), QStringLiteral("HighPassFilter"), 100));
    effects.push_back(et::builtinEffect(QStringLiteral("fx.xml"), QStringLiteral("PhoneVOX"), 0));
    effects.push_back(et::builtinEffect(QStringLiteral("post-filtering.xml"), QStringLiteral("PostFiltering"), -5));
    // A chain of every EQ type and every dynamics mode, parameters swept over the kit ranges.
    auto all = std::make_unique<CAudioEffectZPEffect>(0);
    for (int t = 0; t < 13; ++t) {
        auto* f = new ZPFilterPramEQ(44100, 2);
        f->SetEQType(t);
        f->SetAddDenormalNoise(t % 2 == 0);
        all->addFilter(f);
    }
    for (int m = 0; m < 4; ++m) {
        auto* d = new ZPFilterDynamics(44100, 2);
        d->SetMode(m);
        all->addFilter(d);
    }
    // Taken before the move, which leaves the unique_ptr empty. It serves only to recognise this
    // chain in the loop below.
    CAudioEffectZPEffect* sweepAll = all.get();
    effects.push_back(std::move(all));

    for (auto& e : effects) {
        ASSERT_NE(e, nullptr);
        e->setOnTransitionTime(0);
        e->ActivateEffect(true, 0);
        for (int round = 0; round < 40; ++round) {
            e->ModifyParam(0, pos(rng));
            if (e.get() == sweepAll)
                for (auto* f : e->getFilterList())
                    for (int p = 0; p < f->rowCount(); ++p) {
                        std::uniform_real_distribution<float> v(-130.f, 21000.f);
                        // Row 0 of filters with ID 4 gets 20 plus the magnitude, so -100 becomes
                        // 120 and the value never falls below 20. The other rows get the raw
                        // number, and the setter's result is ignored because many of these values
                        // may be refused.
                        f->SetParam(p, p == 0 && f->filterID() == 4 ? 20.f + std::abs(v(rng)) : v(rng));
                    }
            // The round number is the seed, so each effect hears the same 40 noise buffers, each
            // processed as four blocks of 256 frames.
            std::vector<float> buf = et::stereoNoise(unsigned(round), 1024, 1.0f);
            et::runBlocks(*e, buf, 256);
            for (float x : buf)
                ASSERT_TRUE(std::isfinite(x)) << e->GetName().toStdString();
        }
        // Long silence: the tails die out to zero, never through subnormal numbers.
        for (int block = 0; block < 200; ++block) {
            // Each block starts from fresh zeros while the effect keeps its state, so whatever
            // comes out is the tail. 200 blocks of 1024 frames last about 4.6 seconds at 44100 Hz.
            std::vector<float> buf(1024 * 2, 0.f);
            et::runBlocks(*e, buf, 1024);
            for (float x : buf) {
                ASSERT_TRUE(std::isfinite(x));
                ASSERT_NE(std::fpclassify(x), FP_SUBNORMAL) << e->GetName().toStdString();
            }
        }
    }
}
