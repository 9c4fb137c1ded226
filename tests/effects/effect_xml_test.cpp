/*
 * Feeds short XML descriptions, held as string literals, to effects and filters and checks what
 * their getters report afterwards, for attributes and elements that are present, malformed or
 * absent. The usual path is parse, then LoadConfig, then the getters; two of the filter checks
 * also call SaveConfig on an empty element and look at which children it wrote. The sample-rate
 * test uses no XML: it sets state through setters and checks what outlasts SetSampleRate.
 */
#include "effects_support.h"

#include "audio/effects/ZPFilterDynamics.h"
#include "audio/effects/ZPFilterPramEQ.h"

#include <gtest/gtest.h>

using dj::audio::CAudioEffectZPEffect;
using dj::audio::ZPFilterDynamics;
using dj::audio::ZPFilterPramEQ;

namespace {
// The caller owns doc, so one document can serve several descriptions in turn, each call replacing
// the content before it. A parse failure is recorded with EXPECT because the ASSERT macros need a
// function that returns void.
QDomElement parse(QDomDocument& doc, const char* text)
{
    EXPECT_TRUE(doc.setContent(QByteArray(text)));
    return doc.documentElement();
}
} // namespace

TEST(EffectXml, EffectAttributesFallBackWhenTheyDoNotParse)
{
    // constructed is the priority handed to the constructor and priority the one expected after
    // loading: 100 becomes 1 when the attribute is there, while 7 stays 7 without it. The steps
    // are floats widened to double, since EXPECT_DOUBLE_EQ would tell double(0.01f) from a plain
    // 0.01. A smooth-factor of "0" still switches smoothing on but leaves the step at 0.01f.
    struct Case {
        const char* xml;
        int constructed;
        int priority;
        bool always, smoothing;
        double step;
    } cases[] = {
        {R"(<effect name="a" priority="-5"/>)", -5, -5, true, false, double(0.01f)},
        {R"(<effect name="a" priority="1" always="0" smooth-factor="0.97"/>)", 100, 1, false, true, double(0.97f)},
        {R"(<effect name="a" always="x" smooth-factor="0"/>)", 7, 7, true, true, double(0.01f)},
        // A factor that is not finite does not parse: "inf" would leave every knob where it was.
        {R"(<effect name="a" smooth-factor="inf"/>)", 7, 7, true, false, double(0.01f)},
        {R"(<effect name="a" smooth-factor="nan"/>)", 7, 7, true, false, double(0.01f)},
    };
    for (const Case& c : cases) {
        // A new document and effect for every row, so a fallback value cannot be a leftover of the
        // row before.
        QDomDocument doc;
        CAudioEffectZPEffect e(c.constructed);
        e.LoadConfig(parse(doc, c.xml), false);
        EXPECT_EQ(e.getPriority(), c.priority) << c.xml;
        EXPECT_EQ(e.getAllwayEnabled(), c.always) << c.xml;
        EXPECT_EQ(e.getSmoothingEnabled(), c.smoothing) << c.xml;
        EXPECT_DOUBLE_EQ(e.getSmoothingStep(), c.step) << c.xml;
    }
}

TEST(EffectXml, CommentsCountAsChildrenButGiveNoFilter)
{
    QDomDocument doc;
    const QDomElement el = parse(doc, R"(<effect name="x">
        <filter name="ParamEQ" eq-type="9"><paramGain value="3"/></filter>
        <!-- a note -->
        <filter name="NoSuchFilter"/>
        <filter name="Dynamics" mode="3"/>
      </effect>)");
    CAudioEffectZPEffect e(0);
    e.LoadConfig(el, false);
    // Only ParamEQ and Dynamics become filters; the comment node and the unknown name are passed
    // over without failing the load.
    ASSERT_EQ(e.getFilterList().size(), 2);
    // A second load changes nothing.
    e.LoadConfig(el, false);
    EXPECT_EQ(e.getFilterList().size(), 2);
    // Four child nodes against two filters: refused.
    EXPECT_FALSE(e.UpdateConfigWithNoFilterReload(el, false));
}

TEST(EffectXml, MissingValuesFallBackToTheStaticRows)
{
    QDomDocument doc;
    // Peak type without a gain element: the gain row is -24..24 and the gain -24 dB.
    ZPFilterPramEQ eq(44100, 2);
    eq.LoadConfig(parse(doc, R"(<filter eq-type="9"><paramFC value="800" min="100" max="5000"/></filter>)"));
    EXPECT_FLOAT_EQ(eq.GetParam(2), -24.f);
    EXPECT_FLOAT_EQ(eq.row(2).minimum, -24.f);
    EXPECT_FLOAT_EQ(eq.row(2).maximum, 24.f);
    // The element names no centre, yet the row's centre comes out as 800, the value that was read.
    EXPECT_FLOAT_EQ(eq.row(0).centre, 800.f);
    // An eq-type that does not parse reads no parameter; one outside 0..12 uses none.
    ZPFilterPramEQ other(44100, 2);
    other.LoadConfig(parse(doc, R"(<filter eq-type="peak"><paramFC value="800"/></filter>)"));
    EXPECT_FLOAT_EQ(other.GetParam(0), 1000.f);
    // Same object as the load before, so 1000 here also shows that neither description reached the
    // parameter.
    other.LoadConfig(parse(doc, R"(<filter eq-type="40"><paramFC value="800"/></filter>)"));
    EXPECT_FLOAT_EQ(other.GetParam(0), 1000.f);
    QDomElement saved = doc.createElement(QStringLiteral("filter"));
    other.SaveConfig(saved);
    EXPECT_TRUE(saved.firstChildElement().isNull());

    // Dynamics in noise-gate mode neither reads nor writes the ratio.
    ZPFilterDynamics dyn(44100, 2);
    dyn.LoadConfig(parse(doc, R"(<filter mode="3"><param2 value="9"/><param1 value="-30"/></filter>)"));
    // Element names count from 1 and GetParam from 0: param2 is index 1, which keeps its 2 instead
    // of taking the 9, and param1 is index 0.
    EXPECT_FLOAT_EQ(dyn.GetParam(1), 2.f);
    EXPECT_FLOAT_EQ(dyn.GetParam(0), -30.f);
    EXPECT_FLOAT_EQ(dyn.GetParam(2), 0.00001f); // no element: the static minimum
    QDomElement out = doc.createElement(QStringLiteral("filter"));
    dyn.SaveConfig(out);
    EXPECT_TRUE(out.firstChildElement(QStringLiteral("param2")).isNull());
    EXPECT_FALSE(out.firstChildElement(QStringLiteral("param6")).isNull());
}

TEST(EffectXml, SampleRateChangeKeepsTheFilterStateButNotTheBypass)
{
    // The values set here differ from those of a new filter (3000 against 1000 for parameter 0,
    // and 7 against 2 for the ratio below), so state dropped by the rate change would show.
    ZPFilterPramEQ eq(44100, 2);
    eq.SetEQType(8);
    eq.SetParam(0, 3000);
    eq.SetParam(2, -6);
    eq.SetAddDenormalNoise(true);
    eq.SetBypass(true);
    // Asking for the rate the filter already has must also answer true.
    EXPECT_TRUE(eq.SetSampleRate(44100));
    EXPECT_TRUE(eq.SetSampleRate(96000));
    EXPECT_EQ(eq.sampleRate(), 96000.f);
    EXPECT_EQ(eq.GetEQType(), 8);
    EXPECT_FLOAT_EQ(eq.GetParam(0), 3000.f);
    EXPECT_FLOAT_EQ(eq.GetParam(2), -6.f);
    EXPECT_TRUE(eq.GetAddDenormalNoise());
    EXPECT_FALSE(eq.GetBypass()); // a bypassed filter is active again

    ZPFilterDynamics dyn(44100, 2);
    dyn.SetMode(2);
    dyn.SetChannelLink(true);
    dyn.SetParam(1, 7);
    dyn.SetBypass(true);
    EXPECT_TRUE(dyn.SetSampleRate(48000));
    EXPECT_EQ(dyn.GetMode(), 2);
    EXPECT_TRUE(dyn.GetChannelLink());
    EXPECT_FLOAT_EQ(dyn.GetParam(1), 7.f);
    EXPECT_FALSE(dyn.GetBypass());
}
