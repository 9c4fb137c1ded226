// The custom effect list over "fx.xml": its sixteen effects in order, lookups, edits and
// removals, a damaged file, and each effect doing what its name says.

#include "effects_support.h"

#include "audio/effects/EffectConfig.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace dj::audio;

namespace {
const QStringList kNames = {"Flanger", "Phaser",    "PeakFilter",  "Reverb Plate", "Reverb Hall", "Bitcrusher",
                            "Chorus",  "LPFilter",  "HPFilter",    "BeatDelay",    "SimpleDelay", "PhoneVOX",
                            "PhaserVerb", "LFO Flanger", "LFO Phaser", "No Effect"};

// Level of a steady tone of `hz` through an effect switched on, relative to the dry
// tone, in dB (the switch-on ramp and the settling left out).
double toneGainDb(CAudioEffectZPEffect& e, double hz)
{
    auto buf = et::stereoSine(hz, 44100, 44100, 0.25f);
    et::runBlocks(e, buf);
    return et::db(et::rmsLeft(buf, 22050, 44100) / (0.25 / std::sqrt(2.0)));
}
} // namespace

TEST(CustomEffectList, SixteenEffectsInFileOrder)
{
    EffectConfig list;
    EXPECT_TRUE(list.errorText().isEmpty());
    EXPECT_EQ(list.filePath(), QStringLiteral(":/config/fx.xml"));
    ASSERT_EQ(list.getEffectNames(), kNames);
    EXPECT_EQ(list.getEffect(-1), nullptr);
    EXPECT_EQ(list.getEffect(16), nullptr);
    EXPECT_EQ(list.getEffect(0)->GetName(), QStringLiteral("Flanger"));
    EXPECT_EQ(list.getEffectIndex(QStringLiteral("Reverb Hall")), 4);
    EXPECT_EQ(list.getEffectIndex(QStringLiteral("reverb hall")), -1);
    for (int i = 0; i < list.count(); ++i)
        EXPECT_EQ(list.getEffect(i)->getPriority(), kNames[i] == QLatin1String("HPFilter") ? 1 : 0) << i;
    EXPECT_TRUE(list.getEffect(15)->getFilterList().isEmpty());
}

// A removal is announced while the effect is still whole; the rest move up.
TEST(CustomEffectList, RemovalIsAnnouncedBeforeTheEffectGoes)
{
    EffectConfig list;
    QString seen;
    int edited = 0;
    QObject::connect(&list, &EffectConfig::customEffectListElementAboutToBeRemoved,
                     [&](CAudioEffectZPEffect* e) { seen = e->GetName() + QString::number(e->getFilterList().size()); });
    QObject::connect(&list, &EffectConfig::customEffectEdit, [&](CAudioEffectZPEffect* e) {
        EXPECT_EQ(e, list.getEffect(3));
        ++edited;
    });
    list.elementEdit(3);
    EXPECT_EQ(edited, 1);
    list.removeEffect(0);
    EXPECT_EQ(seen, QStringLiteral("Flanger3"));
    EXPECT_EQ(list.count(), 15);
    EXPECT_EQ(list.getEffect(0)->GetName(), QStringLiteral("Phaser"));
    auto* added = new CAudioEffectZPEffect(0);
    added->SetName(QStringLiteral("Mine"));
    CAudioEffectZPEffect* announced = nullptr;
    QObject::connect(&list, &EffectConfig::customEffectListElementAdded,
                     [&](CAudioEffectZPEffect* e) { announced = e; });
    list.addEffect(added);
    EXPECT_EQ(announced, added);
    EXPECT_EQ(list.getEffectIndex(QStringLiteral("Mine")), 15);
}

// A damaged description gives the message with where the parser stopped, and no effects;
// a missing one gives neither.
TEST(CustomEffectList, DamagedAndMissingFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fx.xml"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<effects>\n  <effect name=\"A\">\n    <filter name=\"Delay\"\n</effects>\n");
    f.close();
    EffectConfig damaged(path);
    EXPECT_EQ(damaged.count(), 0);
    EXPECT_TRUE(damaged.errorText().startsWith(QStringLiteral("The effects xml contains errors. \nError: ")))
        << damaged.errorText().toStdString();
    EXPECT_TRUE(damaged.errorText().contains(QStringLiteral("\nLine: 4\nColumn: ")))
        << damaged.errorText().toStdString();
    EffectConfig missing(dir.filePath(QStringLiteral("none.xml")));
    EXPECT_EQ(missing.count(), 0);
    EXPECT_TRUE(missing.errorText().isEmpty());
    // deep nesting and a huge document are read or refused without harm
    QString deep;
    for (int i = 0; i < 5000; ++i)
        deep += QStringLiteral("<effect name='x%1'>").arg(i);
    QFile g(path);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly | QIODevice::Truncate));
    g.write(("<effects>" + deep + "</effects>").toUtf8());
    g.close();
    EffectConfig nested(path);
    EXPECT_LE(nested.count(), 1);
}

// The effects sound as their names say: the filters cut and boost where they should, the
// reverbs and delays ring on after the input stops, "No Effect" leaves the audio alone.
TEST(CustomEffectList, EachEffectSoundsAsItsNameSays)
{
    EffectConfig list;
    auto fresh = [&](const char* name) {
        QDomDocument doc;
        QDomElement root = doc.createElement(QStringLiteral("r"));
        doc.appendChild(root);
        list.getEffect(list.getEffectIndex(QLatin1String(name)))->SaveConfig(root);
        auto e = std::make_unique<CAudioEffectZPEffect>(0);
        e->LoadConfig(root.firstChildElement(), false);
        e->setOnTransitionTime(0);
        e->ActivateEffect(true, 0);
        return e;
    };
    EXPECT_LT(toneGainDb(*fresh("LPFilter"), 6000), -12);
    EXPECT_GT(toneGainDb(*fresh("LPFilter"), 200), -3);
    EXPECT_LT(toneGainDb(*fresh("HPFilter"), 300), -12);
    EXPECT_GT(toneGainDb(*fresh("HPFilter"), 9000), -3);
    EXPECT_LT(toneGainDb(*fresh("PhoneVOX"), 80), toneGainDb(*fresh("PhoneVOX"), 2000) - 12);

    for (const char* tail : {"Reverb Plate", "Reverb Hall", "PhaserVerb", "BeatDelay", "SimpleDelay"}) {
        auto e = fresh(tail);
        auto buf = et::stereoMusic(44100, 44100);
        buf.resize(buf.size() + 44100, 0.f); // half a second of silence after the music
        et::runBlocks(*e, buf);
        EXPECT_GT(et::db(et::rmsLeft(buf, 44100, 44100 + 11025)), -60) << tail;
    }
    const auto music = et::stereoMusic(44100, 44100);
    for (const QString& name : kNames) {
        auto e = fresh(name.toLatin1().constData());
        auto buf = music;
        et::runBlocks(*e, buf);
        double diff = 0;
        for (size_t i = 0; i < buf.size(); ++i) {
            ASSERT_TRUE(std::isfinite(buf[i])) << name.toStdString();
            diff = std::max(diff, double(std::fabs(buf[i] - music[i])));
        }
        if (name == QLatin1String("No Effect"))
            EXPECT_EQ(diff, 0.0);
        else
            EXPECT_GT(diff, 0.01) << name.toStdString();
    }
}
