// Controller sound-card detection against a folder laid out like /proc/asound: a listed
// card counts together with any MIDI device that answers as one of the maker's
// controllers.

#include "audio/device/ConsoleDetect.h"
#include "testkit/testkit.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using dj::audio::ConsoleDetect;
using dj::audio::MidiIdentity;

namespace {

// A reply of family 0x0102, member 0x0304 from manufacturer 00 20 30; any device id.
const QString kPattern = QStringLiteral("F07E??06020020300201040300000000F7");
// The fixed part ends in the high digit of the first family byte, so family takes three hex
// digits: "201" gives the bytes 02 01 that kPattern wants, "209" gives 02 09 and differs in one
// digit.
QString reply(const char* deviceId, const char* family) // 17 bytes as hex
{
    return QStringLiteral("F07E") + QLatin1String(deviceId) + QStringLiteral("06020020300") + QLatin1String(family)
           + QStringLiteral("040300000000F7");
}

// ConsoleDetect is set up through static calls, so the folder, patterns and MIDI source given here
// outlast a test. TearDown puts back each of the three, or the next test in the process would read
// a deleted folder.
class ConsoleCards : public ::testing::Test {
protected:
    void SetUp() override
    {
        ConsoleDetect::setSystemRoot(root.path());
        ConsoleDetect::setIdentityPatterns({kPattern});
        addCard(0, "8086:1234"); // the computer's own card
        addCard(1, "1a2b:00c1"); // the controller's card
    }
    void TearDown() override
    {
        ConsoleDetect::setSystemRoot(QString());
        ConsoleDetect::setIdentityPatterns({});
        ConsoleDetect::setMidiSource(nullptr);
    }
    void addCard(int n, const char* usbid)
    {
        const QString dir = root.path() + QStringLiteral("/proc/asound/card%1").arg(n);
        // A failed assertion leaves only addCard; the calling test runs on with the failure
        // recorded.
        ASSERT_TRUE(QDir().mkpath(dir));
        QFile f(dir + QStringLiteral("/usbid"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(usbid);
        f.write("\n");
    }
    void midi(const QVector<MidiIdentity>& devices)
    {
        // The lambda holds its own copy of the list, so the source stays valid after the caller's
        // temporary is gone. A second call replaces the first list.
        ConsoleDetect::setMidiSource([devices] { return devices; });
    }
    QTemporaryDir root;
};

TEST_F(ConsoleCards, PresentWithAListedCardAndAMakersAnswer)
{
    EXPECT_TRUE(ConsoleDetect::identityMatches(reply("7F", "201"), {kPattern}));
    EXPECT_FALSE(ConsoleDetect::identityMatches(reply("7F", "209"), {kPattern}));

    struct Case {
        const char* what;
        QString usbIds;
        QVector<MidiIdentity> midi;
        bool present;
    };
    // Each row that expects false breaks one condition: the reply, the card's id, the form of the
    // list entry, or the presence of anything to ask. The first row also puts an id with no card
    // before the right one, so the search must go on past the semicolon.
    const Case cases[] = {
        {"card and an answering port", QStringLiteral("ffff:0001;1a2b:00c1"), {{QStringLiteral("Ctl"), reply("10", "201")}}, true},
        {"answer among other devices", QStringLiteral("1a2b:00c1"),
         {{QStringLiteral("Keys"), reply("10", "209")}, {QStringLiteral("Other"), reply("7F", "201")}}, true},
        {"card without an answer", QStringLiteral("1a2b:00c1"), {{QStringLiteral("Ctl"), reply("10", "209")}}, false},
        {"answer without a listed card", QStringLiteral("1a2b:00c2"), {{QStringLiteral("Ctl"), reply("10", "201")}}, false},
        {"entry without a colon", QStringLiteral("1a2b00c1"), {{QStringLiteral("Ctl"), reply("10", "201")}}, false},
        {"empty list", QString(), {{QStringLiteral("Ctl"), reply("10", "201")}}, false},
        {"no MIDI devices", QStringLiteral("1a2b:00c1"), {}, false},
    };
    for (const Case& c : cases) {
        midi(c.midi);
        EXPECT_EQ(ConsoleDetect::isConsolePresent(c.usbIds), c.present) << c.what;
    }
}

TEST_F(ConsoleCards, DamagedCardEntriesAreReadWithinBounds)
{
    // A card whose identity file is a megabyte of noise, one with an identity that
    // overflows, and a card folder named past any number.
    const QString base = root.path() + QStringLiteral("/proc/asound/");
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("card2")));
    QFile noise(base + QStringLiteral("card2/usbid"));
    ASSERT_TRUE(noise.open(QIODevice::WriteOnly));
    noise.write(QByteArray(1 << 20, '\xff'));
    // Closed by hand because the scan below runs while this object is still in scope; unflushed
    // bytes would be missing from the file it reads.
    noise.close();
    // Thirteen hex digits need 52 bits, so the first half does not fit a 32-bit number.
    addCard(3, "fffffffffffff:1a2b00c1");
    // The folder's number is past 64 bits, while its file holds the very pair searched for, so the
    // contents give no reason to pass it over.
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("card99999999999999999999")));
    QFile big(base + QStringLiteral("card99999999999999999999/usbid"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write("1a2b:00c1\n");
    big.close();
    const QVector<int> cards = ConsoleDetect::cardsWithUsbId(0x1a2b, 0x00c1);
    EXPECT_TRUE(cards.contains(1));
    EXPECT_FALSE(cards.contains(2));
    EXPECT_FALSE(cards.contains(3));
    midi({{QStringLiteral("Ctl"), reply("10", "201")}, {QStringLiteral("Noise"), QString(4096, QLatin1Char('?'))}});
    EXPECT_TRUE(ConsoleDetect::isConsolePresent(QStringLiteral("1a2b:00c1")));
    // The entry is the same text as card 3's file, so comparing strings would find it; an id out
    // of range must match nothing.
    EXPECT_FALSE(ConsoleDetect::isConsolePresent(QStringLiteral("fffffffffffff:1a2b00c1")));
}

TEST_F(ConsoleCards, NothingIsFoundWithoutKnownReplies)
{
    ConsoleDetect::setIdentityPatterns({});
    midi({{QStringLiteral("Ctl"), reply("10", "201")}});
    EXPECT_FALSE(ConsoleDetect::isConsolePresent(QStringLiteral("1a2b:00c1")));
    // The card is still found without patterns, so the false above comes from the missing replies
    // and not from the card search.
    EXPECT_EQ(ConsoleDetect::cardsWithUsbId(0x1a2b, 0x00c1), QVector<int>{1});
    EXPECT_TRUE(ConsoleDetect::cardsWithUsbId(0, 0).isEmpty());
}

} // namespace
