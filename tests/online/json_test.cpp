// The JSON reader and writer: the reader's lenient forms and failures, the writer's exact
// bytes (a device protocol relies on them), and hostile input.
#include "app/qtjson.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>
#include <QSize>

#include <limits>

namespace {

// `expected` fixes the type as well as the value. For a failure it tells how far the reader got:
// an invalid variant at the top level, an empty list or map once an array or object had been
// opened.
struct ReadCase {
    const char* json;
    bool success;
    QVariant expected;
};

// Wraps the values as one variant that holds a list, so that a nested array can be written inside
// the table.
QVariant list(std::initializer_list<QVariant> v) { return QVariantList(v); }

TEST(JsonReader, ReadsTheLenientFormsAndFailsAsDocumented)
{
    QVariantMap ab;
    ab[QStringLiteral("a")] = qulonglong(1);
    ab[QStringLiteral("b")] = qulonglong(2);
    // For {1ey":true} the character in the place of the opening quote is dropped without a check,
    // so the key is "ey". In {key":true} the k begins no token at all, and the object fails.
    QVariantMap lostFirst;
    lostFirst[QStringLiteral("ey")] = true;
    // A whole number is qulonglong without a sign, qlonglong with a minus, and a double once it
    // leaves 64 bits or has a point or an exponent. Number characters that form no number, such as
    // 1-2, read as 0 and not as a failure. Commas are optional and may repeat, the last of two
    // equal keys wins, and text after the first complete value is ignored, as in "true xyz".
    const ReadCase cases[] = {
        {"[1 2 3]", true, list({qulonglong(1), qulonglong(2), qulonglong(3)})},
        {"[,,1,,2,]", true, list({qulonglong(1), qulonglong(2)})},
        {"{\"a\":1 \"b\":2}", true, ab},
        {"{,\"a\":1,,\"b\":2,}", true, ab},
        {"{\"a\":3,\"a\":1,\"b\":2}", true, ab},
        {"7", true, qulonglong(7)},
        {"-7", true, qlonglong(-7)},
        {"7.0", true, 7.0},
        {"7e0", true, 7.0},
        {"1-2", true, qulonglong(0)},
        {"18446744073709551615", true, qulonglong(18446744073709551615ull)},
        {"18446744073709551616", true, 18446744073709551616.0},
        {"-9223372036854775808", true, qlonglong(std::numeric_limits<qlonglong>::min())},
        {"-9223372036854775809", true, -9223372036854775809.0},
        {"123456789012345678901234567890", true, 1.2345678901234568e29},
        {"[99999999999999999999, -99999999999999999999]", true, list({1e20, -1e20})},
        {"1-99999999999999999999", true, qulonglong(0)},
        {"-", true, qlonglong(0)},
        {"true xyz", true, true},
        {"truex", true, true},
        {"tru", false, QVariant()},
        {"{1ey\":true}", true, lostFirst},
        {"{key\":true}", false, QVariantMap()},
        {"\"a\\qb\"", true, QStringLiteral("ab")},
        {"\"\\u00e9\"", true, QString(QChar(0xe9))},
        {"\"\\uzzzz\"", true, QString(QChar(0))},
        {"\"\\ud83c\\udfb5\"", true, QString::fromUtf8("\xf0\x9f\x8e\xb5")},
        {"null", true, QVariant()},
        {"", false, QVariant()},
        {"   ", false, QVariant()},
        {"]", false, QVariant()},
        {":", false, QVariant()},
        {"\"open", false, QVariant()},
        {"\"\\u12", false, QVariant()},
        {"[1, \"open", false, QVariantList()},
        {"{\"a\": [1, 2", false, QVariantMap()},
        {"{\"a\" 1}", false, QVariantMap()},
        {"[{\"a\": \"x\\", false, QVariantList()},
    };
    for (const ReadCase& c : cases) {
        // Starts as the opposite of the expected result, so a reader that forgot to set the flag
        // would fail.
        bool ok = !c.success;
        const QVariant v = QtJson::parse(QString::fromUtf8(c.json), ok);
        EXPECT_EQ(ok, c.success) << c.json;
        // The type is compared on its own because QVariant's == converts between numbers: 7 as an
        // integer and 7.0 would pass as equal.
        EXPECT_EQ(v.typeId(), c.expected.typeId()) << c.json;
        EXPECT_EQ(v, c.expected) << c.json;
    }
}

TEST(JsonReader, NullTextEmptyStringAndNonLatinTokens)
{
    // A null QString succeeds with an invalid value, whereas the empty but non-null text in the
    // table above is a failure.
    bool ok = false;
    EXPECT_FALSE(QtJson::parse(QString(), ok).isValid());
    EXPECT_TRUE(ok) << "a null text is no failure";

    const QVariant empty = QtJson::parse(QStringLiteral("\"\""), ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(empty.typeId(), QMetaType::QString);
    // An empty JSON string is a QString that is null, not merely empty; the type still sets it
    // apart from JSON's null.
    EXPECT_TRUE(empty.toString().isNull());

    // A character beyond Latin-1 that happens to share a low byte with "[" is no token.
    EXPECT_FALSE(QtJson::parse(QString(QChar(0x015b)), ok).isValid());
    EXPECT_FALSE(ok);
}

TEST(JsonReader, RefusesNestingBeyondTheLimitWithoutExhaustingTheStack)
{
    // The deepest nesting allowed, one level more, and a depth at which a reader without a limit
    // would risk running out of stack.
    for (int depth : {QtJson::kMaxDepth, QtJson::kMaxDepth + 1, 100000}) {
        // The brackets are balanced, so depth is the only reason left for a failure.
        const QString arrays = QString(depth, QLatin1Char('[')) + QString(depth, QLatin1Char(']'));
        bool ok = false;
        const QVariant v = QtJson::parse(arrays, ok);
        EXPECT_EQ(ok, depth <= QtJson::kMaxDepth) << depth;
        // A refused text still yields a list, but an empty one: no half-read levels come back.
        EXPECT_EQ(v.typeId(), QMetaType::QVariantList);
        if (!ok)
            EXPECT_TRUE(v.toList().isEmpty());

        QString objects;
        // Opens `depth` objects, one inside the other, with 1 as the innermost value. Objects need
        // their own check, since a limit applied to arrays alone would let them through.
        for (int i = 0; i < depth; ++i)
            objects += QStringLiteral("{\"k\":");
        objects += QStringLiteral("1") + QString(depth, QLatin1Char('}'));
        QtJson::parse(objects, ok);
        EXPECT_EQ(ok, depth <= QtJson::kMaxDepth) << depth;
    }
}

// Hostile numbers: millions of digits, integers just inside and past a double's range, an
// exponent of more digits than any integer holds. Each reads as a finite double or 0.
TEST(JsonReader, HugeNumbersReadFiniteOrAsZero)
{
    const QString digits308 = QStringLiteral("1") + QString(308, QLatin1Char('0')); // 1e308
    const QString digits309 = QStringLiteral("1") + QString(309, QLatin1Char('0')); // past the largest double
    // A number too large for a double becomes 0 in the type its spelling calls for: qulonglong for
    // plain digits, qlonglong after a minus, double with an exponent. 4 << 20 is 4194304 digits.
    // The list shows that reading goes on normally after such a number.
    const struct {
        QString json;
        QVariant expected;
    } cases[] = {
        {digits308, 1e308},
        {QStringLiteral("-") + digits308, -1e308},
        {digits309, qulonglong(0)},
        {QStringLiteral("-") + digits309, qlonglong(0)},
        {QString(4 << 20, QLatin1Char('9')), qulonglong(0)},
        {QStringLiteral("0.") + QString(4 << 20, QLatin1Char('1')), 0.11111111111111111},
        {QStringLiteral("1e") + QString(40, QLatin1Char('9')), 0.0},
        {QStringLiteral("[") + QString(2000, QLatin1Char('7')) + QStringLiteral(", 1]"), list({qulonglong(0), qulonglong(1)})},
    };
    for (const auto& c : cases) {
        // Only the first 40 characters go into the trace; a failure message would otherwise carry
        // millions of digits.
        SCOPED_TRACE(c.json.left(40).toStdString());
        bool ok = false;
        const QVariant v = QtJson::parse(c.json, ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(v.typeId(), c.expected.typeId());
        EXPECT_EQ(v, c.expected);
        bool written = false;
        // Infinity and NaN have no JSON form and make the writer fail, so a result here also shows
        // that none came out of the reader.
        EXPECT_FALSE(QtJson::serialize(v, written).isNull()) << "every number read can be written";
    }
}

TEST(JsonReader, LargeFlatDocumentReadsWhole)
{
    // Every element is followed by a comma, so the text ends in ",]" and relies on the reader
    // skipping surplus commas.
    QString big = QStringLiteral("[");
    for (int i = 0; i < 200000; ++i)
        big += QStringLiteral("{\"n\":%1,\"s\":\"x\\ty\"},").arg(i);
    big += QStringLiteral("]");
    bool ok = false;
    const QVariantList v = QtJson::parse(big, ok).toList();
    ASSERT_TRUE(ok);
    ASSERT_EQ(v.size(), 200000);
    EXPECT_EQ(v.last().toMap().value(QStringLiteral("n")).toULongLong(), 199999u);
    // The C++ literal holds a backslash and a t, which the reader has to turn into one tab
    // character.
    EXPECT_EQ(v.first().toMap().value(QStringLiteral("s")).toString(), QStringLiteral("x\ty"));
}

struct WriteCase {
    QVariant value;
    QByteArray expected; // null: the writer fails
};

TEST(JsonWriter, WritesTheFixedLayoutByteForByte)
{
    QVariantMap x;
    x[QStringLiteral("x")] = 1;
    // QVariantMap sorts its keys by character code, capitals before small letters, so B, ID, a is
    // the order written, whatever the order of insertion.
    QVariantMap order;
    order[QStringLiteral("a")] = 1;
    order[QStringLiteral("ID")] = 2;
    order[QStringLiteral("B")] = 3;
    QVariantMap nested;
    nested[QStringLiteral("list")] = QVariantList{1, true, QVariant()};
    nested[QStringLiteral("map")] = QVariantMap();
    nested[QStringLiteral("s")] = QStringList{QStringLiteral("a")};
    // "z" sorts last, so three good members come before the NaN. The null result shows that one
    // bad value discards the whole text and leaves no partial object.
    QVariantMap broken = order;
    broken[QStringLiteral("z")] = std::numeric_limits<double>::quiet_NaN();
    // A double keeps a mark of its type: 3.0 is written as "3.0" and the integer 3 as "3". Doubles
    // get up to 20 significant digits, which is why 0.1 shows its binary remainder. A QChar is
    // written as its code, 65 for A. The bytes of a QByteArray are taken as Latin-1, so 0xE9
    // becomes é in UTF-8. Neither "/" nor 0x7F is escaped.
    const WriteCase cases[] = {
        {x, "{ \"x\" : 1 }"},
        {QVariantList{1, true, QVariant()}, "[ 1, true, null ]"},
        {QVariantList(), "[  ]"},
        {QVariantMap(), "{  }"},
        {order, "{ \"B\" : 3, \"ID\" : 2, \"a\" : 1 }"},
        {nested, "{ \"list\" : [ 1, true, null ], \"map\" : {  }, \"s\" : [ \"a\" ] }"},
        {3.0, "3.0"},
        {3, "3"},
        {0.5, "0.5"},
        {1e21, "1e+21"},
        {0.1, "0.10000000000000000555"},
        {-1.52587890625e-05, "-1.52587890625e-05"},
        {QVariant::fromValue(0.5f), "0.5"},
        {qulonglong(18446744073709551615ull), "18446744073709551615"},
        {qlonglong(-9), "-9"},
        {false, "false"},
        {QVariant(QChar(QLatin1Char('A'))), "65"},
        {QStringLiteral("a\\b\"c\b\f\n\r\t/"), "\"a\\\\b\\\"c\\b\\f\\n\\r\\t/\""},
        {QString(QChar(0x01)) + QChar(0x7f), QByteArray("\"\\u0001\x7f\"")},
        {QString(QChar(0)) + QChar(0x1f) + QChar(0x0b) + QChar(0x1b) + QLatin1Char('x'),
         "\"\\u0000\\u001f\\u000b\\u001bx\""},
        {QString(QChar(0xe9)) + QLatin1Char('\n'), "\"\xc3\xa9\\n\""},
        {QByteArray("\xe9"), "\"\xc3\xa9\""},
        {QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)), "\"2020-01-02T03:04:05.000\""},
        {std::numeric_limits<double>::infinity(), QByteArray()},
        {broken, QByteArray()},
        {QVariantList{1, QVariant::fromValue(QSize(1, 2))}, QByteArray()},
    };
    for (const WriteCase& c : cases) {
        bool ok = false;
        const QByteArray text = QtJson::serialize(c.value, ok);
        // The flag and a null result must agree: success gives a text that is not null, failure
        // gives none.
        EXPECT_EQ(ok, !c.expected.isNull()) << c.expected.constData();
        EXPECT_EQ(text.isNull(), c.expected.isNull()) << c.expected.constData();
        EXPECT_EQ(text, c.expected);
    }
}

TEST(JsonWriter, NumbersIgnoreTheUsersLocaleAndRoundTrip)
{
    // German writes a comma before the decimals and dots between thousands, so any use of the
    // default locale would change the text.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(QtJson::serialize(1234567.25), QByteArray("1234567.25"));
    // The default locale belongs to the whole process and is put back before anything else is
    // tested. The check above does not end the test on failure, so this line is reached either
    // way.
    QLocale::setDefault(saved);

    // The numbers have the types the reader produces, unsigned for 42 and signed for -1, so the
    // map can come back equal.
    QVariantMap m;
    m[QStringLiteral("name")] = QString::fromUtf8("Fête \"à\" l'été\n");
    m[QStringLiteral("n")] = qulonglong(42);
    m[QStringLiteral("list")] = QVariantList{qlonglong(-1), 2.5};
    bool ok = false;
    const QVariant back = QtJson::parse(QString::fromUtf8(QtJson::serialize(m)), ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(back, QVariant(m));
}

// What the reader accepts, the writer writes back so that it reads as the same value: an
// integer beyond 64 bits as the nearest double, a number beyond a double's range as 0, a
// control character and an unpaired surrogate as their escapes; a whole character outside the
// first plane stays raw UTF-8.
TEST(JsonRoundTrip, WhatTheReaderAcceptsTheWriterWritesBackAsItWasRead)
{
    // 20 significant digits explain the large numbers: 18446744073709551616 has just 20 digits and
    // is written out, while 1 with 21 zeros needs an exponent. -9223372036854775809 has no double
    // of its own and comes back as the nearest one, ending in 808. The escapes are written with
    // small hex letters, whatever the input used.
    const struct {
        const char* json;
        QByteArray written;   // empty: only the round trip is checked
    } cases[] = {
        {"1e999", "0.0"},
        {"-1e999", ""},
        {"[1e-999, 2e308, 1.5]", "[ 0.0, 0.0, 1.5 ]"},
        {"\"\\uD800\"", "\"\\ud800\""},
        {"[\"a\\uDC00b\", \"\\uDBFF\"]", "[ \"a\\udc00b\", \"\\udbff\" ]"},
        {"\"\\uD83D\\uDE00\"", "\"\xF0\x9F\x98\x80\""},
        {"\"\\uDE00\\uD83D\"", "\"\\ude00\\ud83d\""},
        {"{\"\\uD800 key\": [\"\\u0000\", 18446744073709551615, -9223372036854775808, 7e0]}", ""},
        {"[\"a\\u0000b\\u0001\\u001F\"]", "[ \"a\\u0000b\\u0001\\u001f\" ]"},
        {"18446744073709551616", "18446744073709551616.0"},
        {"[-9223372036854775809, 1e400, 1000000000000000000000]", "[ -9223372036854775808.0, 0.0, 1e+21 ]"},
        {"{\"x\": {\"y\": [true, null, \"\\/\\b\\f\\n\\r\\t\"]}}", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        bool read = false;
        const QVariant value = QtJson::parse(QString::fromUtf8(c.json), read);
        ASSERT_TRUE(read);
        bool written = false;
        const QByteArray text = QtJson::serialize(value, written);
        ASSERT_TRUE(written) << "the writer refuses nothing the reader took";
        if (!c.written.isEmpty())
            EXPECT_EQ(text, c.written);
        bool again = false;
        // Compares values, not texts, since spellings may change on the way: 7e0 is written as
        // "7.0", and "\/" loses its backslash.
        EXPECT_EQ(QtJson::parse(QString::fromUtf8(text), again), value);
        EXPECT_TRUE(again);
    }
}

} // namespace
