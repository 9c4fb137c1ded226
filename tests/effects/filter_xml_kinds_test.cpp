// The description XML of the new filter kinds: round trips of every kind, the edge cases
// of each kind's own vocabulary, and bad values that must never reach the audio.

#include "effects_support.h"

#include "audio/effects/ZPFilterAGC.h"
#include "audio/effects/ZPFilterBitCrush.h"
#include "audio/effects/ZPFilterChorusFlanger.h"
#include "audio/effects/ZPFilterDelay.h"
#include "audio/effects/ZPFilterDynamics.h"
#include "audio/effects/ZPFilterPramEQ.h"
#include "audio/effects/ZPFilterPhaser.h"
#include "audio/effects/ZPFilterResonanceLp.h"
#include "audio/effects/ZPFilterReverb.h"

#include <QDomDocument>

#include <gtest/gtest.h>

using namespace dj::audio;

namespace {

QDomElement parse(QDomDocument& doc, const QString& text)
{
    EXPECT_TRUE(doc.setContent(text)) << text.toStdString();
    return doc.documentElement();
}

QString save(ZPFilterBase& f)
{
    QDomDocument doc;
    QDomElement e = doc.createElement(QStringLiteral("filter"));
    e.setAttribute(QStringLiteral("name"), f.filterIDString());
    doc.appendChild(e);
    f.SaveConfig(e);
    return doc.toString(1);
}

std::unique_ptr<ZPFilterBase> make(int kind)
{
    return std::unique_ptr<ZPFilterBase>(ZPFilterBase::CreateFilterInstance(ZPFilterBaseType_enum(kind), 44100.f, 2));
}

// Moves every setting of a filter away from its start.
void configure(ZPFilterBase& f)
{
    if (auto* eq = dynamic_cast<ZPFilterPramEQ*>(&f))
        eq->SetEQType(9);
    if (auto* dy = dynamic_cast<ZPFilterDynamics*>(&f)) {
        dy->SetMode(2);
        dy->SetChannelLink(true);
    }
    if (auto* cf = dynamic_cast<ZPFilterChorusFlanger*>(&f)) {
        cf->SetLfoType(2);
        cf->SetLfoPhaseBetweenChannels(3);
        cf->SetAddDenormalNoise(false);
    }
    if (auto* dl = dynamic_cast<ZPFilterDelay*>(&f)) {
        dl->SetLfoType(1);
        dl->SetLfoPhaseBetweenChannels(2);
    }
    if (auto* ph = dynamic_cast<ZPFilterPhaser*>(&f)) {
        ph->SetLfoType(2);
        ph->SetLfoPhaseBetweenChannels(3);
    }
    if (auto* lp = dynamic_cast<ZPFilterResonanceLp*>(&f)) {
        lp->SetLfoType(0);
        lp->SetLfoPhaseBetweenChannels(2);
    }
    if (auto* rv = dynamic_cast<ZPFilterReverb*>(&f))
        rv->SetHold(0);
    for (int i = 0; i < f.rowCount(); ++i) {
        auto& r = f.row(i);
        r.minimum = r.minimum + 0.1f * (r.maximum - r.minimum);
        f.SetParam(i, r.minimum + 0.37f * (r.maximum - r.minimum));
        f.addParamMapping(i % 6 + 1, i + 1);
    }
    f.setParamFromUI(f.tempoRow() >= 0 ? f.tempoRow() : 0, 420);
    f.SetBypass(true);
}

} // namespace

// Saving a configured filter of any kind and loading the text into a fresh one gives the
// same filter: the second save is the first save.
TEST(FilterXmlKinds, RoundTripOfEveryKind)
{
    for (int kind = 0; kind < 9; ++kind) {
        auto a = make(kind);
        configure(*a);
        const QString first = save(*a);
        auto b = make(kind);
        QDomDocument doc;
        b->LoadConfig(parse(doc, first));
        EXPECT_EQ(save(*b), first) << "kind " << kind << "\n" << first.toStdString();
        EXPECT_TRUE(b->GetBypass()) << kind;
        EXPECT_EQ(b->tempoIndex(), a->tempoIndex()) << kind;
        for (int i = 0; i < a->rowCount(); ++i)
            EXPECT_EQ(b->getEffectMapingsForFilterParam(i), a->getEffectMapingsForFilterParam(i)) << kind;
    }
}

// Parameter numbers are written in the shortest general form with six significant
// digits, as the descriptions hold them, not with the float's full expansion.
TEST(FilterXmlKinds, NumbersAreWrittenWithSixSignificantDigits)
{
    ZPFilterReverb rv(44100.f, 2);
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(save(rv)));
    const QDomElement root = doc.documentElement();
    struct Case {
        const char* element;
        const char* attribute;
        const char* text;
    } const cases[] = {
        {"param2", "max", "0.3"},      {"param5", "min", "0.0005"}, {"param5", "max", "0.9995"},
        {"param6", "min", "1e-10"},    {"param4", "max", "20000"},  {"param2", "value", "0.02"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(root.firstChildElement(QLatin1String(c.element)).attribute(QLatin1String(c.attribute)),
                  QLatin1String(c.text))
            << c.element << " " << c.attribute;
}

TEST(FilterXmlKinds, BitCrusherValuesAndFallbacks)
{
    ZPFilterBitCrush f(44100.f, 2);
    const float start[4] = {16.f, 1.f, 0.f, 0.f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(f.GetParam(i), start[i]);
    QDomDocument doc;
    f.LoadConfig(parse(doc, QStringLiteral("<filter enabled='1'><param1 value='3.75' min='4' max='3.5' mappings='1'/>"
                                           "<param2 value='3'/></filter>")));
    const float knob[][2] = {{0, 4.f}, {500, 3.75f}, {1000, 3.5f}};
    for (const auto& k : knob) {
        f.SetEffectParam(0, k[0]);
        EXPECT_FLOAT_EQ(f.GetParam(0), k[1]) << k[0];
    }
    // a refused bit depth: the kit keeps the old, the row records the loaded one
    ZPFilterBitCrush g(44100.f, 2);
    g.LoadConfig(parse(doc, QStringLiteral("<filter><param1 value='40'/></filter>")));
    EXPECT_FLOAT_EQ(g.GetParam(0), 16.f);
    EXPECT_FLOAT_EQ(g.row(0).centre, 40.f);
    // a missing element: limits and the minimum of the factory row
    EXPECT_FLOAT_EQ(f.GetParam(2), -96.f);
    EXPECT_FLOAT_EQ(f.row(2).minimum, -96.f);
    EXPECT_FLOAT_EQ(f.row(2).maximum, 0.f);
    f.receiveParam4Changed(true);
    EXPECT_FLOAT_EQ(f.GetParam(3), 1.f);
    EXPECT_FLOAT_EQ(f.GetParam(2), -96.f);
}

TEST(FilterXmlKinds, GainControlTakesWholeNumbersAndValuesAsTheyAre)
{
    ZPFilterAGC f(44100.f, 2);
    EXPECT_FLOAT_EQ(f.GetParam(0), 6.f);
    f.SetParam(1, -42.9f);
    EXPECT_FLOAT_EQ(f.GetParam(1), -42.9f);
    EXPECT_FLOAT_EQ(f.processor()->threshold(), -42.f);
    QDomDocument doc;
    f.LoadConfig(parse(doc, QStringLiteral("<filter enabled='0'><param1 value='1e9'/><param3 min='-5'/></filter>")));
    EXPECT_TRUE(f.GetBypass());
    // No range check: the value is kept as it is and reaches the processor whole.
    EXPECT_FLOAT_EQ(f.GetParam(0), 1e9f);
    EXPECT_FLOAT_EQ(f.processor()->inputGainDb(), 1e9f);
    f.SetParam(1, 3e38f); // beyond what the processor's whole numbers hold: the largest
    EXPECT_FLOAT_EQ(f.processor()->threshold(), 2147483647.f);
    EXPECT_FLOAT_EQ(f.GetParam(2), -96.f);
    EXPECT_FLOAT_EQ(f.row(2).minimum, -5.f);
    f.LoadConfig(parse(doc, QStringLiteral("<filter enabled='2'/>")));
    EXPECT_FALSE(f.GetBypass());
    f.LoadConfig(parse(doc, QStringLiteral("<filter enabled='x'/>")));
    EXPECT_FALSE(f.GetBypass());
    // a block of 5000 frames goes through the buffer made at construction
    et::Planar p(et::stereoMusic(44100, 5000));
    const int capacity = f.workCapacity();
    EXPECT_TRUE(et::runFilter(f, p, 5000));
    EXPECT_EQ(f.workCapacity(), capacity);
}

TEST(FilterXmlKinds, TempoIndexAndOscillatorAttributes)
{
    struct Case { const char* value; int delayIndex, barIndex; } cases[] = {
        {"9", 6, 9}, {"12.7", 6, 10}, {"-1", 0, 0}, {"2.7", 2, 2}, {"abc", 0, 0}, {nullptr, 0, 0}};
    for (const Case& c : cases) {
        const QString attr = c.value ? QStringLiteral(" value='%1'").arg(QLatin1String(c.value)) : QString();
        QDomDocument doc;
        ZPFilterDelay delay(44100.f, 2);
        delay.LoadConfig(parse(doc, QStringLiteral("<filter><param3%1 mappings='1'/></filter>").arg(attr)));
        EXPECT_EQ(delay.tempoIndex(), c.delayIndex) << (c.value ? c.value : "none");
        const QString saved = save(delay);
        EXPECT_FALSE(saved.contains(QStringLiteral("<param3 min"))) << saved.toStdString();
        ZPFilterPhaser phaser(44100.f, 2);
        phaser.LoadConfig(parse(doc, QStringLiteral("<filter><param2%1/></filter>").arg(attr)));
        EXPECT_EQ(phaser.tempoIndex(), c.barIndex) << (c.value ? c.value : "none");
    }
    // oscillator type and phase only from 0 to 3, the phaser's like the others'
    for (const char* type : {"7", "-1", "x"}) {
        QDomDocument doc;
        ZPFilterPhaser phaser(44100.f, 2);
        phaser.SetLfoType(2);
        phaser.LoadConfig(parse(doc, QStringLiteral("<filter lfo-type='%1' phase='9'/>").arg(QLatin1String(type))));
        EXPECT_EQ(phaser.GetLfoType(), 2) << type;
        EXPECT_EQ(phaser.GetLfoPhaseBetweenChannels(), 0) << type;
    }
    // an empty phaser element: bounds from the table, minima, index 0, one stage
    QDomDocument doc;
    ZPFilterPhaser phaser(44100.f, 2);
    phaser.LoadConfig(parse(doc, QStringLiteral("<filter number-of-stages='10'><param9 value='7'/></filter>")));
    EXPECT_EQ(phaser.GetNumOfStages(), 7);
    phaser.LoadConfig(parse(doc, QStringLiteral("<filter/>")));
    EXPECT_EQ(phaser.GetNumOfStages(), 1);
    EXPECT_FLOAT_EQ(phaser.GetParam(0), 0.f);
    EXPECT_EQ(phaser.tempoIndex(), 0);
}

// The new filters at their start and after the built-in descriptions that use them.
TEST(FilterXmlKinds, StartStatesAndTheBuiltInFlanger)
{
    ZPFilterResonanceLp lp(44100.f, 2);
    EXPECT_EQ(lp.GetLfoType(), 3);
    EXPECT_EQ(lp.GetLfoPhaseBetweenChannels(), 1);
    EXPECT_TRUE(lp.GetAddDenormalNoise());
    EXPECT_FLOAT_EQ(lp.GetParam(0), 5000.f);
    EXPECT_FLOAT_EQ(lp.GetParam(3), 3.f);
    EXPECT_EQ(save(lp).count(QStringLiteral("<param2 value=\"0\"/>")), 1);

    ZPFilterReverb rv(44100.f, 2);
    EXPECT_EQ(rv.GetHold(), 1);
    QDomDocument doc;
    rv.LoadConfig(parse(doc, QStringLiteral("<filter><param6 value='1e30'/><hold value='x'/></filter>")));
    EXPECT_FLOAT_EQ(rv.GetParam(0), 0.f);  // no wetness given: its minimum, a dry signal
    EXPECT_FLOAT_EQ(rv.GetParam(5), 100.f); // clamped to the kit's limit
    EXPECT_NE(rv.SetParam(1, 0.5f), 0);
    EXPECT_FLOAT_EQ(rv.GetParam(1), 0.3f);
    rv.receiveLoadPreset(7);
    rv.receiveLoadPreset(2);
    EXPECT_FLOAT_EQ(rv.row(5).maximum, 100.f);

    auto flanger = et::builtinEffect(QStringLiteral("fx.xml"), QStringLiteral("Flanger"), 0);
    ASSERT_TRUE(flanger);
    auto* cf = dynamic_cast<ZPFilterChorusFlanger*>(flanger->getFilterList().value(0));
    ASSERT_TRUE(cf);
    EXPECT_EQ(cf->GetLfoType(), 0);
    EXPECT_EQ(cf->GetLfoPhaseBetweenChannels(), 2);
    EXPECT_TRUE(cf->GetAddDenormalNoise());
    EXPECT_EQ(cf->tempoIndex(), 3);
    EXPECT_EQ(cf->mappingsOfKey(1), QVector<int>{2});
    EXPECT_FLOAT_EQ(cf->GetParam(3), 0.7f);
}

// Wild numbers in a description: those that are not finite keep the default values, the
// others go to the kit as they are. Through the effect (the program's road) the audio
// stays finite.
TEST(FilterXmlKinds, BadValuesNeverReachTheAudio)
{
    const char* bad[] = {"nan", "inf", "-inf", "1e38", "-1e38"};
    for (int kind = 0; kind < 9; ++kind)
        for (const char* v : bad) {
            auto f = make(kind);
            QString text = QStringLiteral("<filter enabled='1' eq-type='9' mode='0' number-of-stages='4'>");
            for (int n = 1; n <= 12; ++n)
                text += QStringLiteral("<param%1 value='%2'/>").arg(n).arg(QLatin1String(v));
            for (const char* tag : {"paramFC", "paramQ", "paramGain"})
                text += QStringLiteral("<%1 value='%2'/>").arg(QLatin1String(tag), QLatin1String(v));
            QDomDocument doc;
            f->LoadConfig(parse(doc, text + QStringLiteral("</filter>")));
            CAudioEffectZPEffect effect(0);
            effect.setOnTransitionTime(0);
            ASSERT_TRUE(effect.addFilter(f.release()));
            std::vector<float> buf = et::stereoMusic(44100, 8000);
            et::runBlocks(effect, buf);
            for (size_t i = 0; i < buf.size(); ++i)
                ASSERT_TRUE(std::isfinite(buf[i])) << "kind " << kind << " value " << v << " sample " << i;
        }
}
