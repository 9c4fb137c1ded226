// Effect descriptions under hostile input: the reader refuses hostile documents, numbers
// that are not finite count as numbers that do not parse, every element of a list
// becomes an effect, and whatever the chain does, the audio never carries a sample that
// is not finite from it.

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
};

std::unique_ptr<Loaded> load(const QByteArray& text)
{
    auto l = std::make_unique<Loaded>();
    dj::xml::ReadError error;
    EXPECT_TRUE(dj::xml::readDocument(text, DocumentKind::EffectDescription, l->doc, &error))
        << error.text().toStdString();
    l->effect->LoadConfig(l->doc.documentElement(), false);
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

namespace {
QStringList g_lines;
void keepLine(QtMsgType, const QMessageLogContext&, const QString& text) { g_lines << text; }
} // namespace

// The fixed descriptions of the decks and the outputs are read up to their first zero byte;
// a hostile or cut one is refused with the reader's text, its message in double quotes,
// line and column, after the caller's words; a missing one is refused without a word.
TEST(EffectHostile, AFixedDescriptionThatDoesNotParseIsLoggedWithItsPlace)
{
    const QByteArray good = "<?xml version=\"1.0\"?>\n<effects>" + effectOf(peakFilter()) + "</effects>\n";
    const QtMessageHandler previous = qInstallMessageHandler(keepLine);
    QDomDocument doc;
    g_lines.clear();
    EXPECT_TRUE(dj::audio::parseEffectDescription(good + QByteArray("\0<garbage", 10), doc, "could not load"));
    EXPECT_EQ(doc.documentElement().firstChildElement().attribute(QStringLiteral("name")), QStringLiteral("Hostile"));
    EXPECT_TRUE(g_lines.isEmpty());
    for (const kt::HostileXml& h : kt::hostileDocuments(good, "effects", "effect")) {
        SCOPED_TRACE(h.name);
        g_lines.clear();
        EXPECT_FALSE(dj::audio::parseEffectDescription(h.text, doc, "could not load the post filtering xml"));
        dj::xml::ReadError error;
        dj::xml::readDocument(h.text.left(h.text.indexOf('\0') < 0 ? h.text.size() : h.text.indexOf('\0')),
                              DocumentKind::EffectDescription, doc, &error);
        ASSERT_EQ(g_lines.size(), 1);
        EXPECT_EQ(g_lines[0].toStdString(), QStringLiteral("could not load the post filtering xml \"%1\" %2 %3")
                                  .arg(error.message)
                                  .arg(error.line)
                                  .arg(error.column)
                                  .toStdString());
    }
    g_lines.clear();
    EXPECT_FALSE(dj::audio::readEffectDescription(QStringLiteral("magicFader.xml"), doc, "could not load"));
    EXPECT_TRUE(g_lines.isEmpty());
    qInstallMessageHandler(previous);
}

TEST(EffectHostile, TheCustomEffectListRefusesHostileFilesAndKeepsEveryEffect)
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
    // A long chain, an effect of unknown filters and an empty one: each becomes an effect.
    write("<effects>" + effectOf(peakFilter().repeated(50)) + effectOf("<filter name=\"x\"/>") + "<effect/>" +
          "</effects>");
    dj::audio::EffectConfig list(path);
    ASSERT_EQ(list.count(), 3);
    EXPECT_TRUE(list.errorText().isEmpty()) << list.errorText().toStdString();
    EXPECT_EQ(list.getEffect(0)->getFilterList().size(), 50);
    EXPECT_TRUE(list.getEffect(1)->getFilterList().isEmpty());
    EXPECT_TRUE(list.getEffect(2)->getFilterList().isEmpty());
}

// A number that is not finite falls back as one that does not parse (the static row's
// limits, the value its minimum, the centre kept); a finite value goes to the kit as it
// is, and one the kit cannot take leaves the parameter as it was while the row records it.
TEST(EffectHostile, NumbersThatAreNotFiniteCountAsNumbersThatDoNotParse)
{
    struct Case {
        const char* name;
        QByteArray gain;
        float value, minimum, maximum, centre;
    } cases[] = {
        {"plain", "value=\"-6\" min=\"-12\" max=\"6\"", -6.f, -12.f, 6.f, -6.f},
        {"value not a number", "value=\"nan\" min=\"-12\" max=\"6\"", -24.f, -12.f, 6.f, 0.f},
        {"infinite value", "value=\"inf\" min=\"-12\" max=\"6\"", -24.f, -12.f, 6.f, 0.f},
        {"limits not finite", "value=\"3\" min=\"-inf\" max=\"nan\"", 3.f, -24.f, 24.f, 3.f},
        {"gain beyond the kit", "value=\"1000\" min=\"0\" max=\"1000\"", 0.f, 0.f, 1000.f, 1000.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto l = load(effectOf(peakFilter(c.gain)));
        ASSERT_EQ(l->effect->getFilterList().size(), 1);
        dj::audio::ZPFilterBase* f = l->effect->getFilterList().first();
        EXPECT_FLOAT_EQ(f->GetParam(2), c.value);
        EXPECT_FLOAT_EQ(f->row(2).minimum, c.minimum);
        EXPECT_FLOAT_EQ(f->row(2).maximum, c.maximum);
        EXPECT_FLOAT_EQ(f->row(2).centre, c.centre);
        // The knob still runs over the row: the end the kit refuses leaves the gain.
        std::vector<float> buf = et::stereoMusic(44100, 8192, 3);
        l->effect->ModifyParam(0, 1000);
        et::runBlocks(*l->effect, buf);
        for (float v : buf)
            ASSERT_TRUE(std::isfinite(v));
    }
}

TEST(EffectHostile, AReloadTakesItsValuesAsTheyAre)
{
    auto l = load(effectOf(peakFilter()));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(effectOf(peakFilter("value=\"1e9\""))));
    EXPECT_TRUE(l->effect->UpdateConfigWithNoFilterReload(doc.documentElement(), false));
    // The kit keeps its gain for one it cannot take; the row holds the loaded one.
    dj::audio::ZPFilterBase* f = l->effect->getFilterList().first();
    EXPECT_FLOAT_EQ(f->GetParam(2), 20.f);
    EXPECT_FLOAT_EQ(f->row(2).centre, 1e9f);
    EXPECT_NE(f->lastResult(), 0);
}

// A chain whose gains stack up beyond what a float holds gives infinities and then no
// numbers at all: those blocks pass dry, and the rest of the sound goes on. A chain that
// is loud but finite is heard as it is (the deck and the outputs bound its level).
TEST(EffectHostile, AChainThatRunsAwayNeverReachesTheOutput)
{
    const QByteArray peak24 = peakFilter("value=\"24\" min=\"-24\" max=\"24\"");
    // compressors with a ratio of 1 (no compression) and +80 dB after them
    const QByteArray dynamics80 =
        "<filter name=\"Dynamics\" mode=\"0\"><param2 value=\"1\"/><param5 value=\"80\"/></filter>";
    struct Case {
        const char* name;
        QByteArray chain;
        bool runsAway;
    } cases[] = {
        {"sixty peaks at +24 dB", peak24.repeated(60), true},
        {"ten plain +80 dB gains", dynamics80.repeated(10), true},
        {"ten peaks at +24 dB", peak24.repeated(10), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto l = load(effectOf(c.chain));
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
        EXPECT_TRUE(std::isfinite(peak(buf)));
        EXPECT_EQ(l->effect->ranAway(), c.runsAway);
        // A block that ran away passed dry; a finite one is the chain's.
        if (c.runsAway)
            EXPECT_EQ(buf[2 * 20000], dry[2 * 20000]);
        else
            EXPECT_GT(peak(buf), 1000.f);
    }
}

TEST(EffectHostile, ABuiltInEffectNeverTripsTheGuard)
{
    for (const char* name : {"PeakFilter", "Flanger", "Phaser"}) {
        SCOPED_TRACE(name);
        auto e = et::builtinEffect(QStringLiteral("fx.xml"), QString::fromLatin1(name), 0);
        ASSERT_TRUE(e);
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
