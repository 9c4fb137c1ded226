// The UI action table, its categories and the name and channel lookups.
#include "app/bus/ui_actions.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

// Each row's value has to equal its index, because the table is read by position: KnownRows picks
// rows with an action id as the subscript. A row inserted in the middle without renumbering the
// rest fails here first.
TEST(UIActionTable, RowsAreConsistent)
{
    QSet<QString> seen;
    for (int i = 0; i < dj::UIActionCount; ++i) {
        const dj::UIActionRow& row = dj::UIActions[size_t(i)];
        EXPECT_EQ(int(row.value), i);
        EXPECT_GE(row.category, 0) << row.keyword;
        EXPECT_LT(row.category, dj::UIActionCategoryCount) << row.keyword;
        // A null keyword ends the test at this point, since the steps below turn it into a string.
        ASSERT_NE(row.keyword, nullptr);
        EXPECT_FALSE(QString::fromLatin1(row.help).isEmpty()) << row.keyword;
        // Lookups ignore letter case, so two keywords differing only in case would hide
        // one of them.
        const QString key = QString::fromLatin1(row.keyword).toLower();
        EXPECT_FALSE(seen.contains(key)) << row.keyword;
        seen.insert(key);
    }
}

// Spot checks pin single ids to their keyword and category, spelling included, so a renamed or
// shifted row shows up even when the table is still consistent in itself.
TEST(UIActionTable, KnownRows)
{
    struct Case { int value; const char* keyword; int category; };
    const Case cases[] = {
        {0, "nothing", 0},          {1, "close", 1},
        {9, "play", 3},             {14, "play_pause", 3},
        {15, "cue_stop", 5},        {47, "settings", 1},
        {85, "automix", 12},        {107, "arranger_volume", 11},
        {147, "browser_folder/files", 2},
        {154, "track_beat", 13},    {177, "update all tracks tables", 0},
        {184, "set_wetness_lmits", 0},
        {199, "BPM_tap_listen_toggle", 4},
        {209, "magic_fade", 6},     {212, "load_best_song", 2},
    };
    for (const Case& c : cases) {
        const dj::UIActionRow& row = dj::UIActions[size_t(c.value)];
        EXPECT_STREQ(row.keyword, c.keyword);
        EXPECT_EQ(row.category, c.category) << c.keyword;
    }
    EXPECT_STREQ(dj::UIActions[9].help, "<b>PLAY</b><br>Play the song on desk");
    // Category 13 still has a name and 14 gives an empty string. Comparing with QString() tests
    // emptiness only, as Qt treats a null and an empty string as equal.
    EXPECT_EQ(dj::get_category_name(13), QStringLiteral("Output LED"));
    EXPECT_EQ(dj::get_category_name(14), QString());
    // Row 212 is checked above, while 213 and -1 give an empty keyword, so the lookup has to test
    // the id before it indexes the table.
    EXPECT_EQ(dj::get_action_keyword(213), QString());
    EXPECT_EQ(dj::get_action_keyword(-1), QString());
}

// The name is stripped of blanks and double quotes and then compared whole, ignoring case: "pl ay"
// finds 9, and "bpm_tap" finds 200, not the longer keyword of row 199. A failed lookup gives 0,
// which is also the id of "nothing", so a caller can't tell the two apart.
TEST(UIActionLookup, ByName)
{
    struct Case { const char* name; int expected; };
    const Case cases[] = {
        {"play", 9},
        {"PLAY", 9},
        {"  play  ", 9},
        {"pl ay", 9},
        {"\"play\"", 9},
        {"PLAY_PAUSE", 14},
        {"browser_folder/files", 147},
        {"bpm_tap", 200},
        {"update all tracks tables", 0},  // blanks are removed before comparing
        {"no_such_action", 0},
        {"", 0},
        {"Play ", 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(int(dj::get_action_id_by_name(QString::fromLatin1(c.name))), c.expected)
            << c.name;
}

TEST(UIActionLookup, EveryKeywordWithoutBlanksFindsItsRow)
{
    for (const dj::UIActionRow& row : dj::UIActions) {
        const QString keyword = QString::fromLatin1(row.keyword);
        // A keyword with a blank can't match, because the blanks are removed from the searched
        // name but not from the keyword.
        if (keyword.contains(QLatin1Char(' ')))
            continue;
        EXPECT_EQ(dj::get_action_id_by_name(keyword.toUpper()), row.value) << row.keyword;
    }
}

// Only -1 and 0 have words for names; other numbers are written in decimal. Text that is neither a
// known word nor a whole number, such as "deck1" or "2.5", reads as 0, the same as "default".
TEST(UIChannel, NamesAndNumbers)
{
    EXPECT_EQ(dj::get_channel_name(-1), QStringLiteral("active"));
    EXPECT_EQ(dj::get_channel_name(0), QStringLiteral("default"));
    EXPECT_EQ(dj::get_channel_name(2), QStringLiteral("2"));
    EXPECT_EQ(dj::get_channel_name(-5), QStringLiteral("-5"));

    struct Case { const char* name; int expected; };
    const Case cases[] = {
        {"active", -1}, {"ACTIVE", -1}, {" AcTiVe ", -1}, {"\"active\"", -1},
        {"default", 0}, {"DeFault", 0},
        {"2", 2},       {"1001", 1001}, {"-5", -5},
        {"deck1", 0},   {"", 0},        {"2.5", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(int(dj::get_channel_id_by_name(QString::fromLatin1(c.name))), c.expected)
            << c.name;

    // Turning a number into its name and back must return the same number, also for negative ones
    // other than -1.
    for (int ch : {-1, 0, 1, 2, 1001, 200000, -7})
        EXPECT_EQ(int(dj::get_channel_id_by_name(dj::get_channel_name(ch))), ch);
}

} // namespace
