// The stored outputs: which stored records are read back, the default set when none is
// usable, and writing fewer records than were stored.

#include "engine_support.h"

#include "app/app_settings.h"
#include "app/settings_manager.h"
#include "audio/AudioOutputs.h"
#include "sound/core/sound.h"

#include <gtest/gtest.h>

using dj::audio::AudioElement;
using dj::audio::AudioOutputs;

namespace {

// Writes audio settings into the settings store, lets AudioOutputs read them back and compares the
// elements it returns. The helpers split the work: one builds a record's attributes, one stores
// the records with their count and card, one reads, and one recognises the fallback set. The tests
// share a single settings manager, so values written by one remain for the next. Each test
// therefore stores the count, card and records it depends on before it reads.
kt::TempHome g_home;
// Name, id and kind of the card, joined by semicolons. The same three values appear in the
// attributes that onNull adds, which is how a record is matched to this card.
const QString kCard = QStringLiteral("Null output;null;0");

dj::settings_manager* store() { return dj::settings_manager::instance(); }

using Attributes = QMap<QString, QString>;

// Works on its own copy of the map, and insert replaces an existing key, so device attributes
// given by a caller are overwritten.
Attributes onNull(Attributes a)
{
    a.insert(QStringLiteral("device-name"), QStringLiteral("Null output"));
    a.insert(QStringLiteral("device-id"), QStringLiteral("null"));
    a.insert(QStringLiteral("device-type"), QStringLiteral("0"));
    return a;
}

// The count is a text of its own and need not agree with the records, which lets a test store "x"
// or a number that is too high. Records are numbered from 1, so records[0] becomes
// "audioelement1". Records with higher numbers from earlier calls are not removed.
void storeRecords(const QString& count, const std::vector<Attributes>& records, const QString& card = kCard)
{
    store()->set_property(dj::SETTINGS_AUDIO, QStringLiteral("default-output"), card);
    store()->set_property(dj::SETTINGS_AUDIO, QStringLiteral("audio-elements-num"), count);
    for (size_t i = 0; i < records.size(); ++i)
        store()->set_advanced_property(dj::SETTINGS_AUDIO, QStringLiteral("audioelement%1").arg(i + 1), records[i],
                                       false, QString(), QString());
}

std::vector<AudioElement> read(bool defaultsOnly = false)
{
    std::vector<AudioElement> elements;
    AudioOutputs::readAudioElements(elements, defaultsOnly);
    return elements;
}

// The fallback is stereo Master on channel 0 and stereo Headphones on channel 2. The devices are
// not compared.
bool isDefaultSet(const std::vector<AudioElement>& e)
{
    return e.size() == 2 && e[0].type == dj::audio::Master && e[0].channel == 0 && e[1].type == dj::audio::Headphones
           && e[1].channel == 2 && !e[0].mono && !e[1].mono;
}

TEST(StoredOutputs, WhichStoredRecordsAreRead)
{
    // One Deck A element on channel 2 cannot be confused with the fallback, which has two elements
    // and starts with Master.
    const Attributes deckA = onNull({{QStringLiteral("type"), QStringLiteral("2")}, {QStringLiteral("channel"), QStringLiteral("2")}});
    struct Case {
        const char* what;
        QString count;
        std::vector<Attributes> records;
        size_t read; // 0: the default set
        // The rows are filled by position, so a row that names a card has to give the type as
        // well.
        int type = dj::audio::DeckA;
        QString card = kCard; // "default-output"
    };
    const Case cases[] = {
        {"one record", QStringLiteral("1"), {deckA}, 1},
        {"count 0", QStringLiteral("0"), {deckA}, 0},
        {"negative count", QStringLiteral("-2"), {deckA}, 0},
        {"count not a number", QStringLiteral("x"), {deckA}, 0},
        {"no device attributes", QStringLiteral("1"), {{{QStringLiteral("type"), QStringLiteral("2")}, {QStringLiteral("channel"), QStringLiteral("2")}}}, 0},
        {"another card", QStringLiteral("1"), {{{QStringLiteral("type"), QStringLiteral("2")}, {QStringLiteral("device-name"), QStringLiteral("USB")}, {QStringLiteral("device-id"), QStringLiteral("alsa:USB:0")}}}, 0},
        {"an input", QStringLiteral("1"), {onNull({{QStringLiteral("type"), QStringLiteral("2")}, {QStringLiteral("input"), QStringLiteral("Yes")}})}, 0},
        {"count past the records", QStringLiteral("2"), {deckA}, 1},
        {"a type past the table", QStringLiteral("1"),
         {onNull({{QStringLiteral("type"), QStringLiteral("9")}, {QStringLiteral("channel"), QStringLiteral("2")}})}, 1, 9},
        // Without a stored card (none, or a text of fewer than three parts) the card is the
        // system's default one, and the stored records on it are read.
        {"no stored card", QStringLiteral("1"), {deckA}, 1, dj::audio::DeckA, QString()},
        {"a card of one part", QStringLiteral("1"), {deckA}, 1, dj::audio::DeckA, QStringLiteral("null")},
        {"a card of two parts", QStringLiteral("1"), {deckA}, 1, dj::audio::DeckA, QStringLiteral("Null output;null")},
    };
    for (const Case& c : cases) {
        // The store outlives each case. The case with count 2 and a single record holds only while
        // "audioelement2" is absent, and 2 is the highest count used here.
        store()->delete_advanced_property(dj::SETTINGS_AUDIO, QStringLiteral("audioelement1"));
        store()->delete_advanced_property(dj::SETTINGS_AUDIO, QStringLiteral("audioelement2"));
        storeRecords(c.count, c.records, c.card);
        const std::vector<AudioElement> e = read();
        if (c.read == 0) {
            EXPECT_TRUE(isDefaultSet(e)) << c.what;
        } else {
            // Has to stop the test on a wrong size, since the checks after it index e[0].
            ASSERT_EQ(e.size(), c.read) << c.what;
            // A type outside the known ones is handed through unchanged: 9 comes back as 9.
            EXPECT_EQ(int(e[0].type), c.type) << c.what;
            EXPECT_EQ(e[0].channel, 2) << c.what;
            EXPECT_EQ(e[0].device->id, QStringLiteral("null")) << c.what;
        }
    }
}

TEST(StoredOutputs, AHostileDocumentIsReadWithinBounds)
{
    // A count far past what any card carries, more records than the reader takes, and
    // values that are no numbers or overflow.
    std::vector<Attributes> records;
    // Every third record, starting with the first, has a channel too large for an int, and the
    // others have -1. That is why e[0] and e[1] are checked separately below.
    for (int i = 0; i < 300; ++i)
        records.push_back(onNull({{QStringLiteral("type"), QStringLiteral("2")},
                                  {QStringLiteral("channel"), i % 3 == 0 ? QStringLiteral("99999999999") : QStringLiteral("-1")},
                                  {QStringLiteral("mono"), QStringLiteral("0x1")},
                                  {QStringLiteral("mono-type"), QStringLiteral("2147483647")}}));
    // This count is the largest 32-bit int, so it parses as a valid number and the limit has to
    // come from the reader: 300 records are stored, 256 come back.
    storeRecords(QStringLiteral("2147483647"), records);
    const std::vector<AudioElement> e = read();
    ASSERT_EQ(e.size(), 256u);
    EXPECT_EQ(e[0].channel, 0);  // does not read: 0
    EXPECT_EQ(e[1].channel, -1); // read as it stands
    EXPECT_FALSE(e[0].mono);
    EXPECT_EQ(e[0].mono_type, 2147483647);
    // Goes to 300, past the 256 that were read, so that no record is left for a later test to pick
    // up.
    for (int i = 1; i <= 300; ++i)
        store()->delete_advanced_property(dj::SETTINGS_AUDIO, QStringLiteral("audioelement%1").arg(i));
}

TEST(StoredOutputs, MonoFlagReadsAsANumber)
{
    for (const auto& [text, mono] : std::vector<std::pair<QString, bool>>{
             {QStringLiteral("1"), true}, {QStringLiteral("2"), true}, {QStringLiteral("yes"), false}, {QStringLiteral("0"), false}}) {
        storeRecords(QStringLiteral("1"), {onNull({{QStringLiteral("type"), QStringLiteral("0")}, {QStringLiteral("mono"), text}})});
        const auto e = read();
        // An unreadable flag does not discard the record. The size of 1 also rules out the
        // fallback set, whose Master would be stereo too.
        ASSERT_EQ(e.size(), 1u) << text.toStdString();
        EXPECT_EQ(e[0].mono, mono) << text.toStdString();
    }
}

TEST(StoredOutputs, DefaultsOnlyIgnoresTheRecordsAndSavingFewerLeavesTheRest)
{
    // A Deck B record is stored so that a reader using it would return one element instead of the
    // default pair.
    storeRecords(QStringLiteral("1"), {onNull({{QStringLiteral("type"), QStringLiteral("3")}})});
    // Has to follow storeRecords, which writes the full card into the same property.
    store()->set_property(dj::SETTINGS_AUDIO, QStringLiteral("default-output"), QStringLiteral("Null output;;0"));
    EXPECT_TRUE(isDefaultSet(read(true)));
    // The card in use (found by its name and kind) is written back in full.
    EXPECT_EQ(store()->get_property(dj::SETTINGS_AUDIO, QStringLiteral("default-output")), kCard);

    // The record passed over by the defaults-only read is still stored, and a normal read finds
    // it.
    std::vector<AudioElement> five = read();
    ASSERT_EQ(five.size(), 1u);
    while (five.size() < 5) {
        five.push_back(five[0]);
        // The size already includes the new element, so the copies get channels 1 to 4. five[0]
        // stays as it was read.
        five.back().channel = int(five.size()) - 1;
        five.back().mono = true;
    }
    AudioOutputs::saveAudioElements(five);
    EXPECT_EQ(read().size(), 5u);
    // Saving three lowers the stored count, so three are read, while the records numbered 4 and 5
    // remain in the store.
    AudioOutputs::saveAudioElements({five[0], five[1], five[2]});
    EXPECT_EQ(read().size(), 3u);
    // "audioelement5" was written from five[4], hence channel 4 and the mono flag stored as "1".
    const Attributes left = store()->get_advanced_property(dj::SETTINGS_AUDIO, QStringLiteral("audioelement5"), false,
                                                           QString(), QString());
    EXPECT_EQ(left.value(QStringLiteral("channel")), QStringLiteral("4"));
    EXPECT_EQ(left.value(QStringLiteral("mono")), QStringLiteral("1"));
}

TEST(StoredOutputs, TheStoredRateIsGivenToTheCardBeforeItOpens)
{
    // With a count of 0 there are no records to read, so the rate is shown to be applied
    // independently of them.
    storeRecords(QStringLiteral("0"), {});
    store()->set_property(dj::SETTINGS_AUDIO, QStringLiteral("outputs-samplerate"), QStringLiteral("48000"));
    read();
    EXPECT_EQ(snd::deviceRate(snd::nullOutputIndex()), 48000);
    EXPECT_EQ(dj::global_settings.snapshot().sound_params.sample_rate, 48000);
    // A second, different rate shows that the shared settings follow each read, not just the
    // first.
    store()->set_property(dj::SETTINGS_AUDIO, QStringLiteral("outputs-samplerate"), QStringLiteral("44100"));
    read();
    EXPECT_EQ(dj::global_settings.snapshot().sound_params.sample_rate, 44100);
}

} // namespace
