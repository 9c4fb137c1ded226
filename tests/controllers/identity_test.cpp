// Controller identities (matching rule, text form, the small map) and MIDI message templates.

#include "app/controller_types.h"

#include <gtest/gtest.h>

using dj::console_id;
using dj::MidiMessageParser;

namespace {

console_id make(QStringList names, quint16 vid, quint16 pid, QString sysex, bool hid)
{
    console_id id;
    id.names = names;
    id.vid = vid;
    id.pid = pid;
    id.sysex = sysex;
    id.hid = hid;
    return id;
}

struct MatchCase {
    const char* what;
    console_id a;
    console_id b;
    bool match;
};

TEST(ControllerIdentity, MatchingRule)
{
    const QString s = QStringLiteral("F07E050602");
    // The cases fix the order of the rule. Two SysEx texts of equal length decide alone. Otherwise
    // the ids decide as soon as one side has them, and shared names count when neither has. The
    // HID flag matters for ids and names, but not for a SysEx match.
    const MatchCase cases[] = {
        {"wildcards decide over everything else", make({"A"}, 1, 2, "F07E??0602", false), make({"B"}, 3, 4, s, true), true},
        {"a differing SysEx byte is final", make({"A"}, 1, 2, "F07E060602", false), make({"A"}, 1, 2, s, false), false},
        {"letter case counts", make({"A"}, 0, 0, "F07E", false), make({"A"}, 0, 0, "f07e", false), false},
        {"different lengths fall to the names", make({"A"}, 0, 0, "F07E", false), make({"A"}, 0, 0, s, false), true},
        {"an empty reply falls to the ids", make({}, 0x0ABC, 0xDE01, "", false), make({}, 0x0ABC, 0xDE01, s, false), true},
        {"ids with another HID flag", make({}, 0x0ABC, 0xDE01, "", true), make({}, 0x0ABC, 0xDE01, "", false), false},
        {"ids against a shared name only", make({"A"}, 0x0ABC, 0xDE01, "", false), make({"A"}, 0, 0, "", false), false},
        {"a shared name", make({"A", "B"}, 0, 0, "", false), make({"B", "C"}, 0, 0, "", false), true},
        {"a shared name, other HID flag", make({"A", "B"}, 0, 0, "", true), make({"B", "C"}, 0, 0, "", false), false},
        {"names compare exactly", make({"Pad"}, 0, 0, "", false), make({"pad"}, 0, 0, "", false), false},
        {"the empty identity matches nothing", console_id(), console_id(), false},
    };
    for (const MatchCase& c : cases) {
        EXPECT_EQ(c.a == c.b, c.match) << c.what;
        // The wildcard or the missing part may be on either side, so the rule has to give the same
        // answer both ways round.
        EXPECT_EQ(c.b == c.a, c.match) << c.what << " (reversed)";
    }
}

TEST(ControllerIdentity, TextFormWritesAndReads)
{
    const console_id id = make({"Deck Pad", "Deck Pad MIDI 2"}, 0x0ABC, 0xDE01, "F07E??0602", true);
    // Names are joined by @ and the five parts by &. The ids are lower-case hex without leading
    // zeros, so 0x0ABC becomes abc, and the HID flag is 1 or 0.
    EXPECT_EQ(id.toString(), QStringLiteral("Deck Pad@Deck Pad MIDI 2&abc&de01&F07E??0602&1"));
    // An empty identity still writes its four separators, so the reader finds each part in its
    // place.
    EXPECT_EQ(console_id().toString(), QStringLiteral("&0&0&&0"));

    console_id back;
    ASSERT_TRUE(back.loadFromString(id.toString()));
    EXPECT_EQ(back.names, id.names);
    EXPECT_EQ(back.vid, id.vid);
    EXPECT_EQ(back.pid, id.pid);
    EXPECT_EQ(back.sysex, id.sysex);
    EXPECT_TRUE(back.hid);

    struct Parse {
        const char* text;
        bool ok;
        QStringList names;
        bool hid;
    };
    // The first three are refused: zz is no hex number, 10000 in hex is one more than 16 bits
    // hold, and three parts are too few. In the others an empty name between two @ is dropped, and
    // the flag is set by exactly 1, so 2 reads as false.
    const Parse parses[] = {
        {"A&zz&1&&1", false, {"Old"}, false},
        {"A&10000&1&&1", false, {"Old"}, false},
        {"A&1&1", false, {"Old"}, false},
        {"A@@B&0&0&F07E&0", true, {"A", "B"}, false},
        {"A&0&0&F07E", true, {"A"}, false},          // four parts: the HID flag is not read
        {"A&0&0&F07E&2", true, {"A"}, false},
        {"A&0&0&F07E&1&x", true, {"A"}, false},      // six parts: the fifth is not read
        {"A&0&0&&1", true, {"A"}, true},
    };
    for (const Parse& p : parses) {
        // Starts from known old values, so a refused text that had overwritten part of the
        // identity would show up below.
        console_id target = make({"Old"}, 7, 7, "S", false);
        EXPECT_EQ(target.loadFromString(QString::fromLatin1(p.text)), p.ok) << p.text;
        EXPECT_EQ(target.names, p.names) << p.text;
        EXPECT_EQ(target.hid, p.hid) << p.text;
        if (!p.ok) {
            EXPECT_EQ(target.vid, 7) << p.text;
            EXPECT_EQ(target.sysex, QStringLiteral("S")) << p.text;
        }
    }
}

TEST(ControllerIdentity, SlowMapFindsByTheMatchingRule)
{
    dj::SlowMap<console_id, int> map;
    map[make({"A"}, 0, 0, "", false)] = 1;
    map[make({"B"}, 0, 0, "", false)] = 2;
    // Neither key equals the other, but they share the name B, so the lookup returns the existing
    // element and the size stays at 2.
    EXPECT_EQ(map[make({"X", "B"}, 0, 0, "", false)], 2);
    EXPECT_EQ(map.elements.size(), 2);

    // A lookup that misses appends; the empty identity never matches, so it appends each time.
    map[console_id()] = 5;
    map[console_id()] = 6;
    EXPECT_EQ(map.elements.size(), 4);
    // Removal uses the same rule, so an element stored under the empty identity cannot be removed
    // by its key.
    EXPECT_EQ(map.remove(console_id()), 0);
    EXPECT_EQ(map.find(make({"Z"}, 0, 0, "", false)), nullptr);
    EXPECT_EQ(map.elements.size(), 4) << "find never inserts";

    map[make({"C", "A"}, 0, 0, "", false)] = 3;  // matches the "A" element, no new one
    // Appended to the list directly, because a lookup with this key would find the "A" element and
    // change that one instead.
    map.elements.append({make({"A", "D"}, 0, 0, "", false), 9});
    // Removal takes out each matching element, not just the first, and returns how many went. What
    // is left starts with "B" and its 2.
    EXPECT_EQ(map.remove(make({"A"}, 0, 0, "", false)), 2);
    EXPECT_EQ(map.elements.first().value, 2);
}

// ---- templates

struct MatchProbe {
    // The status byte is lowest, then the two data bytes: 0x4007B0 is B0 07 40, whose value is
    // 0x40, or 64.
    quint32 message;
    int offset;
    // The expected value byte, or -1 when the message does not match.
    int value;
};

struct TemplateCase {
    const char* text;
    bool valid;
    quint32 pattern;
    // The value byte is left out of the comparison, giving 0xFF00FFFF. A channel placeholder also
    // leaves out the low four bits of the status, giving 0xFF00FFF0.
    quint32 compareMask;
    // The placeholder's number less one, so {channel1} gives 0. It is -1 when there is no number.
    int channelBase;
    // The channel written into the template itself, or -1 when a placeholder takes its place. With
    // a fixed channel the offset has no effect.
    int fixedChannel;
    std::vector<MatchProbe> probes;
};

TEST(MidiTemplates, ParseAndMatch)
{
    // In the second case the base 0 and the offset 3 give channel 3, so 0x257FB3 matches and
    // yields 0x25, or 37. With the offset 2 the channels differ. The offsets 127 and -1 lift the
    // channel test.
    const TemplateCase cases[] = {
        {"B0 07 {value}", true, 0x0007B0, 0xFF00FFFF, -1, 0,
         {{0x4007B0, 0, 64}, {0x4007B0, 5, 64}, {0x4007B1, 0, -1}, {0x4007B1, 1, -1}}},
        {"B{channel1}7F{value}", true, 0x007FB0, 0xFF00FFF0, 0, -1,
         {{0x257FB3, 3, 37}, {0x257FB3, 2, -1}, {0x257FB3, 127, 37}, {0x257FB3, -1, 37}}},
        {"9{channel2}3C{value}", true, 0x003C90, 0xFF00FFF0, 1, -1, {{0x7F3C91, 0, 127}, {0x003C81, 0, -1}}},
        {"B0 07 7F", true, 0x7F07B0, 0xFF00FFFF, -1, 0, {{0x0007B0, 0, 0}, {0x7F07B0, 0, 127}}},
        {"b{CHANNEL1}07{VALUE}", true, 0x0007B0, 0xFF00FFF0, 0, -1, {{0x1207B2, 2, 18}}},
        {"B{channel}07{value}", true, 0x0007B0, 0xFF00FFF0, -1, -1, {{0x1207B2, 0, -1}, {0x1207B2, -1, 18}}},
        {"B0 07", false, 0, 0, -1, 0, {{0x0007B0, 0, -1}}},
        {"B0 07 ZZ", false, 0, 0, -1, 0, {}},
        {"B{channelX}07{value}", false, 0, 0, -1, -1, {}},
        {"B{channel1}07{value}{value}", false, 0, 0, 0, -1, {}},
        {"B{channel107{value}", false, 0, 0, -1, -1, {}},
        {"B{channel16}07{value}", true, 0x0007B0, 0xFF00FFF0, 15, -1, {{0x1207BF, 0, 18}, {0x1207BE, 0, -1}}},
        {"B{channel0}07{value}", true, 0x0007B0, 0xFF00FFF0, -1, -1, {{0x1207B2, 0, -1}}},
        // Any decimal number parses; one beyond the channels matches only the offset 127 (any
        // channel), or a channel it reaches with the offset.
        {"B{channel17}07{value}", true, 0x0007B0, 0xFF00FFF0, 16, -1,
         {{0x1207B0, 0, -1}, {0x1207B0, 127, 18}}},
        {"B{channel-1}07{value}", true, 0x0007B0, 0xFF00FFF0, -2, -1, {{0x1207B0, 2, 18}, {0x1207B0, 0, -1}}},
        // Numbers at the ends of an int are held, so that adding an offset cannot overflow.
        {"B{channel-2147483648}07{value}", true, 0x0007B0, 0xFF00FFF0, -(1 << 20) - 1, -1,
         {{0x1207B0, 127, 18}, {0x1207B0, 0, -1}}},
        {"B{channel2147483647}07{value}", true, 0x0007B0, 0xFF00FFF0, (1 << 20) - 1, -1,
         {{0x1207B0, 126, -1}, {0x1207B0, 127, 18}}},
        {"B{channel2147483648}07{value}", false, 0, 0, -1, -1, {}},
        // A channel placeholder behind the value would need a mask shifted by a negative count.
        {"{value}B{channel1}7F", false, 0, 0, -1, -1, {{0x7FB000, 0, -1}, {0x7FB012, -1, -1}}},
        {"{value} {channel1}07F", false, 0, 0, -1, -1, {}},
    };
    for (const TemplateCase& c : cases) {
        MidiMessageParser t;
        t = QString::fromLatin1(c.text);
        EXPECT_EQ(t.isValid(), c.valid) << c.text;
        EXPECT_EQ(t.text, QString::fromLatin1(c.text)) << "the text is kept as given";
        // For a refused template the numbers in the table are placeholders, so they are not
        // compared. Its probes still run and have to give -1.
        if (c.valid) {
            EXPECT_EQ(t.pattern, c.pattern) << c.text;
            EXPECT_EQ(t.compare_mask, c.compareMask) << c.text;
            EXPECT_EQ(t.channel_base, c.channelBase) << c.text;
            EXPECT_EQ(t.fixed_channel, c.fixedChannel) << c.text;
        }
        for (const MatchProbe& p : c.probes)
            EXPECT_EQ(t.match(p.message, p.offset), p.value) << c.text << " message " << std::hex << p.message;
    }
}

TEST(MidiTemplates, LearnedFromAMessage)
{
    // A learned message comes with its status byte first, the reverse of the order match() takes,
    // so 0xB00740 becomes the pattern 0x4007B0.
    MidiMessageParser learned(0xB00740u);
    EXPECT_EQ(learned.text, QStringLiteral("b0 07 40"));
    EXPECT_EQ(learned.pattern, 0x4007B0u);
    EXPECT_EQ(learned.fixed_channel, 0);
    // The value the message was learned with is not part of the match: learned at 0x40, it also
    // takes 0x7F.
    EXPECT_EQ(learned.match(0x7F07B0, 0), 127);
    EXPECT_EQ(learned.match(0x7F07B1, 0), -1);
    EXPECT_EQ(MidiMessageParser(0x000100u).text, QStringLiteral("00 01 00"));
    // The first and third of the lower three bytes change places and the top byte stays. Doing it
    // twice gives the number back.
    EXPECT_EQ(dj::midi_endian_reverse(0x12B07F40u), 0x12407FB0u);
    EXPECT_EQ(dj::midi_endian_reverse(dj::midi_endian_reverse(0xB07F40u)), 0xB07F40u);
}

} // namespace
