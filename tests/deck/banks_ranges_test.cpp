// The ranges file of the built-in bank effects: written atomically in the form the
// reader expects, read back to the same ranges, and refused when broken.

#include "banks_support.h"

#include "audio/deck/EffectRanges.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace deckobj;
using namespace dj::audio;

namespace {

// Nine fresh built-in effects in bank order, with their own ranges.
struct FreshEntries {
    FreshEntries()
    {
        // The order is the bank order and must stay so: the tests compare entries[i] with the
        // deck's entry i of bank 0, and take index 8 as the low-pass.
        IAudioEffect* effects[9] = {new CAudioEffectEcho,       new CAudioEffectFlanger,  new CAudioEffectReverb,
                                    new CAudioEffectChorus,     new CAudioEffectAutowah,  new CAudioEffectCompressor,
                                    new CAudioEffectRotate,     new CAudioEffectHighpass, new CAudioEffectLowpass};
        for (int i = 0; i < 9; ++i)
            entries[i].effect = effects[i];
    }
    ~FreshEntries()
    {
        // Frees what the constructor allocated, so an effect pointer taken from entries is valid
        // only while its FreshEntries lives.
        for (auto& e : entries)
            delete e.effect;
    }
    BassEffect entries[9];
};

QByteArray resource()
{
    // A resource that cannot be opened yields an empty array, the same result as an empty file.
    QFile f(QStringLiteral(":/config/effects.xml"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Ranges go from the deck through the file into effects that never belonged to it, so a match
// shows that the text alone carries them.
TEST(EffectRanges, WrittenFileReadsBackToTheSameRanges)
{
    DeckRig rig;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ranges.xml"));
    {
        // The inner scope closes the file, which flushes the stale bytes to disk before the deck
        // writes to the same path.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("stale content that must go");
    }
    ASSERT_TRUE(rig.deck().createEffectsXml(path));
    // Replaced whole, and no temporary file left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("ranges.xml")});
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    EXPECT_TRUE(text.contains("<!DOCTYPE effects.xml>"));
    // Pins the text form: numbers carry six decimals, and an effect without parameters, such as
    // rotate, is still listed as an empty element.
    EXPECT_TRUE(text.contains("<minValue>1200.000000</minValue>"));
    EXPECT_TRUE(text.contains("<effect name=\"rotate\"/>"));

    FreshEntries fresh;
    ASSERT_TRUE(applyEffectRanges(text, fresh.entries, 9));
    for (int i = 0; i < 9; ++i) {
        // Bank 0 of the deck is the reference. The const_cast is there because the getters are not
        // const; nothing is modified through it. The float comparison tolerates the rounding of a
        // trip through decimal text.
        const auto* ref = rig.deck().effectEntry(i, 0)->effect;
        IAudioEffect* e = fresh.entries[i].effect;
        for (int p = 0; p < e->GetNumParams(); ++p) {
            EXPECT_FLOAT_EQ(e->GetParamMin(p), const_cast<IAudioEffect*>(ref)->GetParamMin(p)) << i << "/" << p;
            EXPECT_FLOAT_EQ(e->GetParamMax(p), const_cast<IAudioEffect*>(ref)->GetParamMax(p)) << i << "/" << p;
            EXPECT_FLOAT_EQ(e->GetParamDefault(p), const_cast<IAudioEffect*>(ref)->GetParamDefault(p));
        }
    }
    // The embedded file and the written one say the same.
    FreshEntries fromResource;
    ASSERT_TRUE(applyEffectRanges(resource(), fromResource.entries, 9));
    // Writing both sets out again compares them as one string, without a second loop over
    // parameters.
    EXPECT_EQ(effectRangesDocument(fromResource.entries, 9), effectRangesDocument(fresh.entries, 9));

    // A directory that does not exist is not created; the write reports failure.
    EXPECT_FALSE(rig.deck().createEffectsXml(dir.filePath(QStringLiteral("missing/ranges.xml"))));
}

TEST(EffectRanges, BrokenFilesAreRefused)
{
    struct Row { const char* name; QByteArray text; bool ok; };
    // In the last row "x" is no number either, yet the text is accepted, because values under an
    // unknown effect name are not held against the file. An effect with no parameters is fine too,
    // while one with a single value out of three is refused.
    const Row rows[] = {
        {"not xml", "<content><effect", false},
        {"no number",
         "<content><effect name=\"echo\"><parameter><minValue>x</minValue><maxValue>1</maxValue>"
         "<defaultValue>1</defaultValue></parameter></effect></content>",
         false},
        {"missing value",
         "<content><effect name=\"echo\"><parameter><minValue>1</minValue></parameter></effect></content>", false},
        {"unknown effect and empty effect",
         "<content><effect name=\"nothing\"><parameter><a>x</a></parameter></effect><effect name=\"echo\"/>"
         "</content>",
         true},
    };
    for (const Row& r : rows) {
        // New effects for each row, so ranges applied before a refusal cannot leak into the next.
        FreshEntries fresh;
        EXPECT_EQ(applyEffectRanges(r.text, fresh.entries, 9), r.ok) << r.name;
    }
    // Positions decide, not element names; the low-pass resonance takes only its default.
    FreshEntries fresh;
    ASSERT_TRUE(applyEffectRanges("<content><effect name=\"low-pass\"><p><a>3</a><b>4</b><c>2</c></p>"
                                  "<p><a>100</a><b>900</b><c>300</c></p></effect></content>",
                                  fresh.entries, 9));
    IAudioEffect* lp = fresh.entries[8].effect;
    // The first parameter was given 3, 4, 2: the third value becomes both limits, and 3 and 4 are
    // dropped. The second takes 100, 900, 300 in order as minimum, maximum and default.
    EXPECT_FLOAT_EQ(lp->GetParamMin(0), 2);
    EXPECT_FLOAT_EQ(lp->GetParamMax(0), 2);
    EXPECT_FLOAT_EQ(lp->GetParamMin(1), 100);
    EXPECT_FLOAT_EQ(lp->GetParamMax(1), 900);
    EXPECT_FLOAT_EQ(lp->GetParamDefault(1), 300);
}
