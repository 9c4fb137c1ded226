// Action strings: the writer's exact form and the reader's key search, old mask and failures.

#include "midi/action_string.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// The first two checks compare the whole string, so the two blanks after the channel, the quotes
// and the order of the keys are all pinned. The last one looks only at the start.
TEST(ActionString, WriterForm)
{
    dj::ConsoleAction pitch;
    pitch.action = dj::UI_pitch;
    pitch.channel = 1;
    EXPECT_EQ(dj::get_string_from_midi_action(pitch), QStringLiteral("chann=1  action=pitch value=\"auto\""));

    dj::ConsoleAction kill;
    kill.action = dj::UI_kill_bass;
    kill.channel = 2;
    kill.value.kind = dj::VALUE_cut;
    kill.value.temporary = true;
    // A negative slot writes no key, whether it is -1 or -5, while 0 is a real value and is
    // written. Keys count from 1, so index 0 becomes condition1 and index 2 becomes condition3.
    kill.conditions = {1, -1, 0, -5};
    kill.takeover = true;
    EXPECT_EQ(dj::get_string_from_midi_action(kill),
              QStringLiteral("chann=2  action=kill_bass value=\"cut temporary\" condition1=\"1\" condition3=\"0\" "
                             "takeover=\"1\""));

    dj::ConsoleAction active;
    active.action = dj::UI_play;
    // Channel -1 has a word of its own in the text and must come out as "active", not as a number.
    active.channel = -1;
    EXPECT_TRUE(dj::get_string_from_midi_action(active).startsWith(QStringLiteral("chann=active  action=play")));
}

// One input text with everything the reader must hand back. Rows with ok false state the outputs
// too, because the reader fills them even when it fails.
struct ReadCase {
    const char* text;
    dj::UIActionEnum action;
    int channel;
    dj::UIValueEnum kind;      // VALUE_temporary here: the value was left as passed
    std::array<int, 4> conditions;
    bool takeover;
    bool ok;
};

// Keys may come in another order than the writer's, and a missing key gives a default: channel 0,
// conditions -1, takeover off.
TEST(ActionString, ReaderCases)
{
    // The old mask sets one slot per bit: 5 is bits 0 and 2, so slots 1 and 3 become 1. Read as
    // hex, 80000002 has bit 1 and the top bit, and slot 2 becomes 0 instead of 1. Once a
    // "conditions" key is present, even the unreadable "zz", a single condition1 is not taken.
    // Action names are case-sensitive, yet "ACTIVE" is accepted as a channel. Channel 0 written
    // out fails, though a missing channel yields 0 and succeeds. Takeover needs a nonzero number:
    // 2 turns it on, "yes" does not.
    const ReadCase cases[] = {
        {"chann=1  action=pitch value=\"auto\"", dj::UI_pitch, 1, dj::VALUE_auto, {-1, -1, -1, -1}, false, true},
        {"chann=2  action=kill_bass value=\"cut temporary\" condition1=\"1\" condition3=\"0\" takeover=\"1\"",
         dj::UI_kill_bass, 2, dj::VALUE_cut, {1, -1, 0, -1}, true, true},
        {"action=play chann=active conditions=5", dj::UI_play, -1, dj::VALUE_temporary, {1, -1, 1, -1}, false, true},
        {"action=play chann=active conditions=80000002", dj::UI_play, -1, dj::VALUE_temporary, {-1, 0, -1, -1}, false,
         true},
        {"takeover=\"1\" value=\"cut\" action=play chann=2", dj::UI_play, 2, dj::VALUE_cut, {-1, -1, -1, -1}, true,
         true},
        {"", dj::UI_nothing, 0, dj::VALUE_temporary, {-1, -1, -1, -1}, false, true},
        {"action=nothing chann=default", dj::UI_nothing, 0, dj::VALUE_temporary, {-1, -1, -1, -1}, false, true},
        {"action=jump chann=1", dj::UI_nothing, 1, dj::VALUE_temporary, {-1, -1, -1, -1}, false, false},
        {"action=NOTHING chann=1", dj::UI_nothing, 1, dj::VALUE_temporary, {-1, -1, -1, -1}, false, false},
        {"action=play chann=ACTIVE", dj::UI_play, -1, dj::VALUE_temporary, {-1, -1, -1, -1}, false, true},
        {"action=play chann=0", dj::UI_play, 0, dj::VALUE_temporary, {-1, -1, -1, -1}, false, false},
        {"action=play chann=deck", dj::UI_play, 0, dj::VALUE_temporary, {-1, -1, -1, -1}, false, false},
        {"action=play conditions=zz condition1=1", dj::UI_play, 0, dj::VALUE_temporary, {-1, -1, -1, -1}, false, true},
        {"action=play condition2=-1 condition3=7", dj::UI_play, 0, dj::VALUE_temporary, {-1, -1, 7, -1}, false, true},
        {"action=play takeover=0", dj::UI_play, 0, dj::VALUE_temporary, {-1, -1, -1, -1}, false, true},
        {"action=play takeover=yes", dj::UI_play, 0, dj::VALUE_temporary, {-1, -1, -1, -1}, false, true},
        {"action=play takeover=2", dj::UI_play, 0, dj::VALUE_temporary, {-1, -1, -1, -1}, true, true},
        // The one keyword with blanks cannot be read back: its name ends at the first blank.
        {"chann=default  action=update all tracks tables value=\"auto\"", dj::UI_nothing, 0, dj::VALUE_auto,
         {-1, -1, -1, -1}, false, false},
    };
    for (const ReadCase& c : cases) {
        // The outputs start at values that no row expects (UI_close, 99, 9), so one the reader
        // forgets to set shows up as a mismatch. Takeover starts true for the rows that expect
        // false.
        dj::UIActionEnum action = dj::UI_close;
        dj::UIChannelIdEnum channel = dj::UIChannelIdEnum(99);
        dj::control_value value;
        value.kind = dj::VALUE_temporary;   // marks "left as passed"
        int conditions[4] = {9, 9, 9, 9};
        bool takeover = true;
        const bool ok = dj::get_midi_action_from_string(QString::fromLatin1(c.text), action, channel, value, conditions,
                                                        takeover);
        // These are EXPECT checks, so a bad row does not stop the ones after it, and the printed
        // text tells which row failed.
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(action, c.action) << c.text;
        EXPECT_EQ(int(channel), c.channel) << c.text;
        EXPECT_EQ(value.kind, c.kind) << c.text;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(conditions[k], c.conditions[size_t(k)]) << c.text << " condition " << k + 1;
        EXPECT_EQ(takeover, c.takeover) << c.text;
    }
}

// A blank ends a quoted value unless the last word is "temporary", in which case all the words
// before it are kept.
TEST(ActionString, ValueTextsWithBlanks)
{
    dj::UIActionEnum action;
    dj::UIChannelIdEnum channel;
    int conditions[4];
    bool takeover;
    dj::control_value v;
    dj::get_midi_action_from_string(QStringLiteral("action=play value=\"my text\""), action, channel, v, conditions,
                                    takeover);
    EXPECT_EQ(dj::get_string_value_by_value(v), QStringLiteral("my"));
    // The same v is passed again, so this call must replace the text "my" left by the one before.
    dj::get_midi_action_from_string(QStringLiteral("action=play value=\"my text temporary\" chann=1"), action, channel,
                                    v, conditions, takeover);
    // The trailing word turns into the flag and is cut from the text, leaving "my text".
    EXPECT_TRUE(v.temporary);
    EXPECT_EQ(v.text, QStringLiteral("my text"));

    // Written and read back: every field survives.
    dj::ConsoleAction e;
    e.action = dj::UI_hot_cue;
    e.channel = 100001;
    e.value.kind = dj::VALUE_range;
    // Both bounds are exact binary fractions, so a difference after the round trip would come from
    // the text form and not from rounding of the literals.
    e.value.range_low = 0.25f;
    e.value.range_high = 0.5f;
    // Values above 1 and a gap at index 2 go through the numbered keys, which the old
    // one-bit-per-slot mask could not express.
    e.conditions = {0, 2, -1, 3};
    e.takeover = true;
    dj::control_value back;
    // The writer's output goes straight into the reader, so both must agree on the format. ASSERT
    // stops here on failure, since the checks below would then say nothing about the round trip.
    ASSERT_TRUE(dj::get_midi_action_from_string(dj::get_string_from_midi_action(e), action, channel, back, conditions,
                                                takeover));
    EXPECT_EQ(action, dj::UI_hot_cue);
    EXPECT_EQ(int(channel), 100001);
    EXPECT_EQ(back.kind, dj::VALUE_range);
    EXPECT_FLOAT_EQ(back.range_high, 0.5f);
    EXPECT_EQ(conditions[0], 0);
    EXPECT_EQ(conditions[3], 3);
    EXPECT_TRUE(takeover);
}

} // namespace
