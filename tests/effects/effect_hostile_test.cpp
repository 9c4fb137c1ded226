// Effect descriptions under hostile input: the reader refuses hostile documents, a
// description with too many filters or a value outside its row is refused with the
// effect's load error, and whatever the chain does, the audio never carries a runaway or
// non-finite sample from it.

#include "effects_support.h"

#include "app/xml_reader.h"
#include "audio/effects/EffectConfig.h"
#include "audio/effects/effect_descriptions.h"
#include "testkit/testkit.h"
#include "testkit/hostile_xml.h"

#include <QDomDocument>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

using dj::audio::CAudioEffectZPEffect;
using dj::xml::DocumentKind;

namespace {

QByteArray peakFilter(const QByteArray& gain = "value=\"20\" min=\"0\" max=\"20\"", const QByteArray& fc = "value=\"1000\" min=\"20\" max=\"20000\"")
{
    return "<filter name=\"ParamEQ\" enabled=\"1\" eq-type=\"9\"><paramFC " + fc +
        "/><paramQ value=\"1\" min=\"0.1\" max=\"24\"/><paramGain " + gain + "/></filter>";
}

QByteArray effectOf(const QByteArray& filters)
{
    return "<effect name=\"Hostile\" always=\"1\" on-transition-time=\"0\" off-transition-time=\"0\">" + filters +
        "</effect>";
}

struct Loaded {
    QDomDocument doc;
    std::unique_ptr<CAudioEffectZPEffect> effect = std::make_unique<CAudioEffectZPEffect>(0);
    bool ok = false;
};

std::unique_ptr<Loaded> load(const QByteArray& text)
{
    auto l = std::make_unique<Loaded>();
    dj::xml::ReadError error;
    EXPECT_TRUE(dj::xml::readDocument(text, DocumentKind::EffectDescription, l->doc, &error))
        << error.text().toStdString();
    l->ok = l->effect->LoadConfig(l->doc.documentElement(), false);
    return l;
}

float peak(const std::vector<float>& buf)
{
    float p = 0;
    for (float v : buf)
        p = std::isfinite(v) ? std::max(p, std::abs(v)) : INFINITY;
    return p;
}

} // namespace

TEST(EffectHostile, HostileDescriptionDocumentsAreRefused)
{
    const QByteArray good = "<?xml version=\"1.0\"?>\n<effects>" + effectOf(peakFilter()) + "</effects>\n";
    QDomDocument doc;
    ASSERT_TRUE(dj::xml::readDocument(good, DocumentKind::EffectDescription, doc));
    for (const kt::HostileXml& h : kt::hostileDocuments(good, "effects", "effect")) {
        SCOPED_TRACE(h.name);
        dj::xml::ReadError error;
        EXPECT_FALSE(dj::xml::readDocument(h.text, DocumentKind::EffectDescription, doc, &error));
        EXPECT_TRUE(error.isSet());
    }
}

TEST(EffectHostile, TheCustomEffectListRefusesHostileFilesAndEffects)
{
    kt::TempHome home;
    const QString path = home.path() + "/fx.xml";
    auto write = [&](const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    const QByteArray good = "<?xml version=\"1.0\"?>\n<effects>" + effectOf(peakFilter()) + "</effects>\n";
    write(good);
    {
        dj::audio::EffectConfig list(path);
        EXPECT_EQ(list.count(), 1);
        EXPECT_TRUE(list.errorText().isEmpty());
    }
    for (const kt::HostileXml& h : kt::hostileDocuments(good, "effects", "effect")) {
        SCOPED_TRACE(h.name);
        write(h.text);
        dj::audio::EffectConfig list(path);
        EXPECT_EQ(list.count(), 0);
        EXPECT_TRUE(list.errorText().startsWith("The effects xml contains errors.")) << list.errorText().toStdString();
    }
    // One effect past its bounds stays out; the others load, and the user is told.
    write("<effects>" + effectOf(peakFilter().repeated(50)) + effectOf(peakFilter()) + "</effects>");
    dj::audio::EffectConfig list(path);
    EXPECT_EQ(list.count(), 1);
    EXPECT_TRUE(list.errorText().contains("50 filters")) << list.errorText().toStdString();
}

TEST(EffectHostile, DescriptionsPastTheirBoundsAreRefusedWithTheLoadError)
{
    const int max = CAudioEffectZPEffect::kMaxFilters;
    struct Case {
        const char* name;
        QByteArray text;
        bool accepted;
        const char* error; // part of the load error
    } cases[] = {
        {"one filter", effectOf(peakFilter()), true, ""},
        {"as many filters as allowed", effectOf(peakFilter().repeated(max)), true, ""},
        {"one filter repeated 50 times", effectOf(peakFilter().repeated(50)), false, "50 filters"},
        {"unknown filters do not count", effectOf(peakFilter().repeated(max) + QByteArray("<filter name=\"x\"/>").repeated(40)), true, ""},
        {"gain far beyond its row", effectOf(peakFilter("value=\"1000\" min=\"0\" max=\"1000\"")), false, "outside"},
        {"gain row turned round but within", effectOf(peakFilter("value=\"-6\" min=\"24\" max=\"-24\"")), true, ""},
        {"gain that is not a number", effectOf(peakFilter("value=\"nan\"")), false, "outside"},
        {"infinite gain", effectOf(peakFilter("value=\"inf\"")), false, "outside"},
        {"frequency that is not a number", effectOf(peakFilter("value=\"0\"", "value=\"nan\"")), false, "paramFC"},
        {"frequency above its row goes to the kit", effectOf(peakFilter("value=\"0\"", "value=\"90000\" max=\"1e9\"")), true, ""},
        {"a later filter out of its row", effectOf(peakFilter() + peakFilter("value=\"30\"")), false, "filter 2"},
        {"dynamics gain beyond its row", effectOf("<filter name=\"Dynamics\" mode=\"1\"><param5 value=\"500\"/></filter>"), false, "param5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto l = load(c.text);
        EXPECT_EQ(l->ok, c.accepted) << l->effect->loadError().toStdString();
        EXPECT_EQ(l->effect->loadError().isEmpty(), c.accepted);
        EXPECT_TRUE(l->effect->loadError().contains(QLatin1String(c.error))) << l->effect->loadError().toStdString();
        if (c.accepted)
            continue;
        // A refused description keeps no filter: the sound passes unchanged.
        EXPECT_TRUE(l->effect->getFilterList().isEmpty());
        std::vector<float> buf = et::stereoSine(1000, 44100, 4096);
        const std::vector<float> dry = buf;
        et::runBlocks(*l->effect, buf);
        EXPECT_EQ(buf, dry);
    }
}

TEST(EffectHostile, AReloadWithAValueOutOfItsRowIsRefused)
{
    auto l = load(effectOf(peakFilter()));
    ASSERT_TRUE(l->ok);
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(effectOf(peakFilter("value=\"1e9\""))));
    EXPECT_FALSE(l->effect->UpdateConfigWithNoFilterReload(doc.documentElement(), false));
    EXPECT_TRUE(l->effect->loadError().contains("outside"));
    // The filter kept its value instead of the refused one.
    EXPECT_FLOAT_EQ(l->effect->getFilterList().first()->GetParam(2), 20.f);
}

TEST(EffectHostile, AChainThatRunsAwayNeverReachesTheOutput)
{
    // Sixteen peaks at +24 dB each on one frequency, each within its row: about 384 dB.
    const int max = CAudioEffectZPEffect::kMaxFilters;
    const QByteArray peaks = peakFilter("value=\"24\"").repeated(max);
    const QByteArray dynamics = QByteArray("<filter name=\"Dynamics\" mode=\"1\"><param5 value=\"80\"/></filter>").repeated(4);
    for (const QByteArray& chain : {peaks, dynamics}) {
        auto l = load(effectOf(chain));
        ASSERT_TRUE(l->ok) << l->effect->loadError().toStdString();
        // A tone with bursts, level changes and a silent stretch, stereo apart.
        std::vector<float> buf = et::stereoSine(1000, 44100, 44100, 0.5f);
        for (size_t i = 0; i < buf.size(); ++i) {
            const size_t frame = i / 2;
            if (frame % 11025 < 2000)
                buf[i] *= 0.05f;
            if (frame > 30000 && frame < 32000)
                buf[i] = 0.f;
            if (i % 2)
                buf[i] *= 0.7f;
        }
        const std::vector<float> dry = buf;
        et::runBlocks(*l->effect, buf, 441);
        EXPECT_LE(peak(buf), CAudioEffectZPEffect::kRunawayLevel);
        EXPECT_TRUE(l->effect->ranAway());
        // A block that ran away passed dry; the silent stretch stays silent.
        EXPECT_EQ(buf[2 * 31000], dry[2 * 31000]);
    }
}

TEST(EffectHostile, EveryBuiltInDescriptionStaysWithinItsBounds)
{
    for (const char* file : {"fx.xml", "eq.xml", "filter.xml", "post-filtering.xml", "master-limiter.xml"}) {
        QDomDocument doc;
        ASSERT_TRUE(dj::audio::loadEffectDescription(QString::fromLatin1(file), doc)) << file;
        // Effects stand under the root, or one level down under the EQ types.
        QList<QDomElement> effects;
        for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            if (e.tagName() == QLatin1String("effect"))
                effects << e;
            for (QDomElement inner = e.firstChildElement("effect"); !inner.isNull(); inner = inner.nextSiblingElement("effect"))
                effects << inner;
        }
        EXPECT_FALSE(effects.isEmpty()) << file;
        for (const QDomElement& e : effects) {
            CAudioEffectZPEffect effect(0);
            EXPECT_TRUE(effect.LoadConfig(e, false)) << file << " " << effect.loadError().toStdString();
        }
    }
}

TEST(EffectHostile, ABuiltInEffectNeverTripsTheGuard)
{
    for (const char* name : {"PeakFilter", "Flanger", "Phaser"}) {
        SCOPED_TRACE(name);
        auto e = et::builtinEffect(QStringLiteral("fx.xml"), QString::fromLatin1(name), 0);
        ASSERT_TRUE(e);
        EXPECT_TRUE(e->loadError().isEmpty()) << e->loadError().toStdString();
        e->ActivateEffect(true, 100);
        std::vector<float> buf = et::stereoNoise(7, 44100, 0.9f);
        et::runBlocks(*e, buf);
        EXPECT_FALSE(e->ranAway());
    }
}

// A chain fed samples that are not numbers (a damaged file read as it is) runs away for
// that block, which passes dry; its filters start again from silence, so the blocks after
// it are processed again instead of passing dry for ever. Every custom effect and the
// master limiter.
TEST(EffectHostile, AChainPoisonedByItsInputIsProcessedAgainAfterwards)
{
    dj::audio::EffectConfig list;
    std::vector<std::unique_ptr<CAudioEffectZPEffect>> effects;
    for (int i = 0; i < list.count(); ++i)
        effects.push_back(std::make_unique<CAudioEffectZPEffect>(list.getEffect(i), 100));
    effects.push_back(et::builtinEffect(QStringLiteral("master-limiter.xml"), QStringLiteral("PostFiltering"), 0));
    constexpr int kRate = 44100;
    for (auto& e : effects) {
        ASSERT_TRUE(e);
        if (e->getFilterList().isEmpty())
            continue;
        SCOPED_TRACE(e->GetName().toStdString());
        e->setOnTransitionTime(0);
        e->ActivateEffect(true, 0);
        // Loud music so that the limiter works on it too; the poison in its second block.
        std::vector<float> buf = et::stereoMusic(kRate, 2 * kRate, 5);
        for (float& v : buf)
            v *= 2.5f;
        for (size_t f = 512; f < 1024; f += 3)
            buf[2 * f + (f % 2)] = (f % 7) ? std::nanf("") : -INFINITY;
        const std::vector<float> dry = buf;
        et::runBlocks(*e, buf, 512);
        // From the third block on: finite, and the effect's own sound, not the dry input.
        bool finite = true, processed = false;
        for (size_t i = 2 * 1024; i < buf.size(); ++i) {
            finite = finite && std::isfinite(buf[i]);
            processed = processed || buf[i] != dry[i];
        }
        EXPECT_TRUE(finite);
        EXPECT_TRUE(processed) << "the effect passes its input dry since the poison";
    }
}
