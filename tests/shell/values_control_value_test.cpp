// The text form of control values: reading, writing and round trips.
#include "app/bus/control_value.h"

#include <gtest/gtest.h>

namespace {

using dj::control_value;

// A leading sign picks increment or decrement and is removed from the text, and the word
// "temporary" is taken out together with the blank or underscore that joins it. What remains goes
// into the text field, and its content decides the kind.
TEST(ControlValueRead, Forms)
{
    struct Case {
        const char* text;
        dj::UIValueEnum kind;
        double number;
        bool temporary;
        const char* rest;  // the text field afterwards
    };
    // Fixed words match in exact case, so "Reset" is plain text. A number after the colon is kept,
    // as in "reset:5", and an unreadable one counts as 0. "+abc" falls back to text but has lost
    // its sign by then, and "inf" and "nan" are not taken as numbers.
    const Case cases[] = {
        {"", dj::VALUE_set, 0, false, ""},
        {"temporary", dj::VALUE_set, 0, true, ""},
        {"reset", dj::VALUE_reset, 0, false, "reset"},
        {"reset:5", dj::VALUE_reset, 5, false, "reset:5"},
        {"boost:x", dj::VALUE_boost, 0, false, "boost:x"},
        {"auto", dj::VALUE_auto, 0, false, "auto"},
        {"cut", dj::VALUE_cut, 0, false, "cut"},
        {"Reset", dj::VALUE_string, 0, false, "Reset"},
        {"+10", dj::VALUE_increment, 10, false, "10"},
        {"-10", dj::VALUE_decrement, 10, false, "10"},
        {"4096", dj::VALUE_set, 4096, false, "4096"},
        {"2.5", dj::VALUE_set, 2.5, false, "2.5"},
        {"+5 temporary", dj::VALUE_increment, 5, true, "5"},
        {"temporary +5", dj::VALUE_increment, 5, true, "5"},
        {"+5_temporary", dj::VALUE_increment, 5, true, "5"},
        {"temporary_+5", dj::VALUE_increment, 5, true, "5"},
        {"hello", dj::VALUE_string, 0, false, "hello"},
        {"+abc", dj::VALUE_string, 0, false, "abc"},
        {"Deck A;Browser", dj::VALUE_string, 0, false, "Deck A;Browser"},
        {"inf", dj::VALUE_string, 0, false, "inf"},
        {"nan", dj::VALUE_string, 0, false, "nan"},
    };
    for (const Case& c : cases) {
        const control_value v = dj::get_value_by_string_value(QString::fromLatin1(c.text));
        EXPECT_EQ(v.kind, c.kind) << c.text;
        EXPECT_DOUBLE_EQ(v.number, c.number) << c.text;
        EXPECT_EQ(v.temporary, c.temporary) << c.text;
        // Falling back to plain text still counts as recognised, so this flag does not tell a
        // number from a string.
        EXPECT_TRUE(v.recognised) << c.text;
        EXPECT_EQ(v.text, QString::fromLatin1(c.rest)) << c.text;
        // The text form says nothing about press or release, so pressed stays false after reading.
        EXPECT_FALSE(v.pressed) << c.text;
    }
}

// The part after the colon is split at the minus signs and must give exactly two numbers, as
// "0-4096" does.
TEST(ControlValueRead, Ranges)
{
    const control_value r = dj::get_value_by_string_value(QStringLiteral("range:0-4096"));
    EXPECT_EQ(r.kind, dj::VALUE_range);
    EXPECT_FLOAT_EQ(r.range_low, 0.f);
    EXPECT_FLOAT_EQ(r.range_high, 4096.f);

    // A minus sign in a bound, or a negative exponent, splits into more than two parts.
    for (const char* text : {"range:-1-5", "range:1e-05-2"}) {
        // "-1-5" splits into an empty part, "1" and "5", and "1e-05-2" into "1e", "05" and "2".
        // With three parts neither is a range, and both become plain text.
        const control_value v = dj::get_value_by_string_value(QString::fromLatin1(text));
        EXPECT_EQ(v.kind, dj::VALUE_string) << text;
    }
    // Two parts are not enough by themselves: both have to read as numbers.
    const control_value bad = dj::get_value_by_string_value(QStringLiteral("range:a-b"));
    EXPECT_EQ(bad.kind, dj::VALUE_string);
}

// Set and step numbers are written with six significant digits, so 1234567 becomes "1.23457e+06".
// Range bounds get only three, which is why 1000 comes out as "1e+03". Larger or finer numbers
// therefore lose digits on the way through text.
TEST(ControlValueWrite, Forms)
{
    auto make = [](dj::UIValueEnum kind, double number, bool temporary = false) {
        control_value v;
        v.kind = kind;
        v.number = number;
        v.temporary = temporary;
        return v;
    };
    control_value text = make(dj::VALUE_string, 0);
    text.text = QStringLiteral("Deck A");
    control_value range = make(dj::VALUE_range, 0);
    range.range_low = 0.125f;
    range.range_high = 1000.f;
    // A kind without a text form of its own gives an empty string.
    control_value odd = make(dj::UIValueEnum(42), 3);

    struct Case { control_value value; const char* expected; };
    // The fixed words drop their number, so a reset with 5 is just "reset". The temporary mark is
    // added as a suffix with a leading blank, and that suffix is all that the temporary kind
    // writes.
    const Case cases[] = {
        {make(dj::VALUE_reset, 5), "reset"},
        {make(dj::VALUE_auto, 1), "auto"},
        {make(dj::VALUE_cut, 0), "cut"},
        {make(dj::VALUE_boost, 0), "boost"},
        {make(dj::VALUE_increment, 5), "+5"},
        {make(dj::VALUE_increment, 5, true), "+5 temporary"},
        {make(dj::VALUE_decrement, 0.5), "-0.5"},
        {make(dj::VALUE_set, 4096), "4096"},
        {make(dj::VALUE_set, 1234567), "1.23457e+06"},
        {make(dj::VALUE_set, -5), "-5"},
        {make(dj::VALUE_temporary, 3), ""},
        {make(dj::VALUE_temporary, 3, true), " temporary"},
        {text, "Deck A"},
        {range, "range:0.125-1e+03"},
        {odd, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dj::get_string_value_by_value(c.value), QString::fromLatin1(c.expected))
            << c.expected;
}

// Writing and reading again must keep the kind and the temporary mark. The number survives only
// for kinds that write it; reset and boost come back with 0, which keepsNumber set to false stands
// for.
TEST(ControlValue, RoundTrip)
{
    struct Case { dj::UIValueEnum kind; double number; bool keepsNumber; };
    const Case cases[] = {
        {dj::VALUE_increment, 12, true}, {dj::VALUE_decrement, 3.25, true},
        {dj::VALUE_set, 16383, true},    {dj::VALUE_set, 0, true},
        {dj::VALUE_reset, 7, false},     {dj::VALUE_boost, 7, false},
    };
    for (const Case& c : cases) {
        for (bool temporary : {false, true}) {
            control_value v;
            v.kind = c.kind;
            v.number = c.number;
            v.temporary = temporary;
            const control_value back =
                dj::get_value_by_string_value(dj::get_string_value_by_value(v));
            EXPECT_EQ(back.kind, c.kind) << c.number;
            EXPECT_EQ(back.temporary, temporary) << c.number;
            EXPECT_DOUBLE_EQ(back.number, c.keepsNumber ? c.number : 0) << c.number;
        }
    }

    // A negative set is written with a minus sign and so reads back as a decrement.
    control_value negative;
    // The sign is the only mark of a decrement in the text, so "-5" can't tell a set to -5 from a
    // step of 5 down.
    negative.kind = dj::VALUE_set;
    negative.number = -5;
    const control_value back =
        dj::get_value_by_string_value(dj::get_string_value_by_value(negative));
    EXPECT_EQ(back.kind, dj::VALUE_decrement);
    EXPECT_DOUBLE_EQ(back.number, 5);

    control_value range;
    range.kind = dj::VALUE_range;
    // Both bounds fit into three digits and are written without a minus sign or an exponent, so
    // the text splits into two parts again.
    range.range_low = 0.5f;
    range.range_high = 64.f;
    const control_value r = dj::get_value_by_string_value(dj::get_string_value_by_value(range));
    EXPECT_EQ(r.kind, dj::VALUE_range);
    EXPECT_FLOAT_EQ(r.range_low, 0.5f);
    EXPECT_FLOAT_EQ(r.range_high, 64.f);
}

TEST(ControlValue, TravelsInsideAVariant)
{
    control_value v;
    v.kind = dj::VALUE_increment;
    v.number = 3;
    v.text = QStringLiteral("x");
    const QVariant carried = QVariant::fromValue(v);
    // This check comes first because value() on a variant that can't be converted returns a
    // default-built object, and the comparisons below would then fail for a less obvious reason.
    ASSERT_TRUE(carried.canConvert<control_value>());
    const control_value back = carried.value<control_value>();
    EXPECT_EQ(back.kind, dj::VALUE_increment);
    EXPECT_EQ(back.text, QStringLiteral("x"));
}

} // namespace
