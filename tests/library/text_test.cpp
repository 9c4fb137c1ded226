// The display and path texts of the track tables: durations, sizes, bit rates and the
// name-cleaning helpers, each over the boundaries that matter.

#include "dbase/display_text.h"

#include <gtest/gtest.h>

#include <functional>

using namespace dj::dbase;

namespace {

// One row ties a call to the exact text it must return. The call is stored as a closure, so
// functions taking int, a large unsigned size or QString fit in one table, and nothing runs until
// the loop at the end of the test invokes it. The function name is a label for the failure message
// and selects nothing, which lets "round trip" rows chain two calls.
struct TextCase {
    const char* function;
    std::function<QString()> call;
    // Compared character by character, so "1.50KB" and "1.5KB" differ. A null QString equals an
    // empty one in Qt, so a row expecting "" accepts either.
    QString expected;
};

} // namespace

// Pairs of rows sit on both sides of a limit. A size changes unit just above a power of 1024: 1024
// is still "1024 bytes", 1025 becomes "1.00KB". Durations drop fractions and hours do not roll
// over into days: 90061 s is 25 * 3600 + 61, so "25:01:01".
TEST(LibraryText, EveryFunctionOverItsBoundaries)
{
    // 255 characters is the longest name vfatPath has to return unchanged.
    const QString name255 = QString(255, QLatin1Char('n'));
    // Also 255 characters, but with a reserved stem. The "_" put in front would make 256, so the
    // last character has to go: "_" plus the first 254 is 255 again.
    const QString aux255 = QStringLiteral("aux.") + QString(251, QLatin1Char('x'));
    // asciiPath replaces each UTF-16 unit, not each visible character, so the emoji's surrogate
    // pair gives two underscores: "a__z".
    const QString cases_surrogate = QString::fromUtf8("a\xF0\x9F\x8E\xB5z"); // a, one emoji (two units), z
    // Some literals are split, as in "\xC3\xBC" "ber", because a hex escape takes every hex digit
    // that follows and would swallow the "be". In the vfatPath rows a reserved name counts without
    // regard to case or extension and must match as a whole: "com1" gets a prefix, "com10" and
    // "lpt.txt" do not. It is looked for at the start of the text, so "x/aux.mp3" stays. Escaping
    // is not reversible for text that already holds "%20": "a%20b" comes back as "a b".
    const TextCase cases[] = {
        {"secToPrettyTime", [] { return secToPrettyTime(0); }, "0:00"},
        {"secToPrettyTime", [] { return secToPrettyTime(5); }, "0:05"},
        {"secToPrettyTime", [] { return secToPrettyTime(59); }, "0:59"},
        {"secToPrettyTime", [] { return secToPrettyTime(60); }, "1:00"},
        {"secToPrettyTime", [] { return secToPrettyTime(61); }, "1:01"},
        {"secToPrettyTime", [] { return secToPrettyTime(600); }, "10:00"},
        {"secToPrettyTime", [] { return secToPrettyTime(3599); }, "59:59"},
        {"secToPrettyTime", [] { return secToPrettyTime(3600); }, "1:00:00"},
        {"secToPrettyTime", [] { return secToPrettyTime(3661); }, "1:01:01"},
        {"secToPrettyTime", [] { return secToPrettyTime(90061); }, "25:01:01"},
        {"secToPrettyTime", [] { return secToPrettyTime(int(QStringLiteral("245.9").toDouble())); }, "4:05"},
        {"secToPrettyTime", [] { return secToPrettyTime(-61); }, "-1:01"},
        {"msToPrettyTime", [] { return msToPrettyTime(999); }, "0:00"},
        {"msToPrettyTime", [] { return msToPrettyTime(61500); }, "1:01"},
        {"msToPrettyTime", [] { return msToPrettyTime(3600000); }, "1:00:00"},
        {"prettyFilesize", [] { return prettyFilesize(0); }, "0 bytes"},
        {"prettyFilesize", [] { return prettyFilesize(1024); }, "1024 bytes"},
        {"prettyFilesize", [] { return prettyFilesize(1025); }, "1.00KB"},
        {"prettyFilesize", [] { return prettyFilesize(1536); }, "1.50KB"},
        {"prettyFilesize", [] { return prettyFilesize(1048576); }, "1024.00KB"},
        {"prettyFilesize", [] { return prettyFilesize(1048577); }, "1.00MB"},
        {"prettyFilesize", [] { return prettyFilesize(1073741824); }, "1024.00MB"},
        {"prettyFilesize", [] { return prettyFilesize(1073741825); }, "1.00GB"},
        {"prettyFilesize", [] { return prettyFilesize(3758096384ULL); }, "3.50GB"},
        {"prettyFilesize", [] { return prettyFilesize(5000000000000ULL); }, "4656.61GB"},
        {"prettyBitrate", [] { return prettyBitrate(0); }, "?"},
        {"prettyBitrate", [] { return prettyBitrate(128); }, "128"},
        {"prettyBitrate", [] { return prettyBitrate(256); }, "256"},
        {"prettyBitrate", [] { return prettyBitrate(100); }, "100"},
        {"prettyBitrate", [] { return prettyBitrate(288); }, "288"},
        {"prettyBitrate", [] { return prettyBitrate(320); }, "320"},
        {"prettyBitrate", [] { return prettyBitrate(-32); }, "-32"},
        {"cleanPath", [] { return cleanPath(QString::fromUtf8("\xC3\x84rger \xC3\xBC" "ber \xC3\x96l")); }, "Aerger ueber Oel"},
        {"cleanPath", [] { return cleanPath(QString::fromUtf8("Stra\xC3\x9F" "e")); }, "Strasse"},
        {"cleanPath", [] { return cleanPath(QString::fromUtf8("Caf\xC3\xA9 No\xC3\xABl")); }, "Cafe Noel"},
        {"cleanPath", [] { return cleanPath(QString::fromUtf8("\xC3\x85ngstr\xC3\xB6m")); }, "Angstroem"},
        {"cleanPath", [] { return cleanPath(QString::fromUtf8("\xC3\x86 \xC3\xA6 \xC3\x98 \xC3\xB8")); }, "AE ae OE oe"},
        {"cleanPath", [] { return cleanPath(QString::fromUtf8("a\xCC\x88/x")); }, "a/x"}, // a + combining diaeresis
        {"asciiPath", [] { return asciiPath(QString::fromUtf8("Caf\xC3\xA9/\xC3\x9Cmlaut")); }, "Caf_/_mlaut"},
        {"asciiPath", [=] { return asciiPath(cases_surrogate); }, "a__z"},
        {"asciiPath", [] { return asciiPath(QString()); }, ""},
        {"asciiPath", [] { return asciiPath(QString(QChar(0)) + "\x7F"); }, "_\x7F"},
        {"escapeHTMLAttr", [] { return escapeHTMLAttr("100% it's #1?"); }, "100%25 it%27s %231%3F"},
        {"escapeHTMLAttr", [] { return escapeHTMLAttr("say \"hi\""); }, "say %22hi%22"},
        {"unescapeHTMLAttr", [] { return unescapeHTMLAttr("100%25 it%27s %231%3F"); }, "100% it's #1?"},
        {"unescapeHTMLAttr", [] { return unescapeHTMLAttr("a%20b%3f%2F"); }, "a b%3f%2F"},
        {"round trip", [] { return unescapeHTMLAttr(escapeHTMLAttr("50% \"off\" #sale? it's")); }, "50% \"off\" #sale? it's"},
        {"round trip", [] { return unescapeHTMLAttr(escapeHTMLAttr("a%20b")); }, "a b"},
        {"vfatPath", [] { return vfatPath("aux"); }, "_aux"},
        {"vfatPath", [] { return vfatPath("AUX.txt"); }, "_AUX.txt"},
        {"vfatPath", [] { return vfatPath("con.mp3"); }, "_con.mp3"},
        {"vfatPath", [] { return vfatPath("conx"); }, "conx"},
        {"vfatPath", [] { return vfatPath("com1"); }, "_com1"},
        {"vfatPath", [] { return vfatPath("LPT9.doc"); }, "_LPT9.doc"},
        {"vfatPath", [] { return vfatPath("com10"); }, "com10"},
        {"vfatPath", [] { return vfatPath("lpt.txt"); }, "lpt.txt"},
        {"vfatPath", [] { return vfatPath("CLOCK$"); }, "_CLOCK$"},
        {"vfatPath", [] { return vfatPath("a:b*c?.mp3"); }, "a_b_c_.mp3"},
        {"vfatPath", [] { return vfatPath("[live] set .mp3"); }, "(live) set_.mp3"},
        {"vfatPath", [] { return vfatPath("dir /file.mp3"); }, "dir_/file.mp3"},
        {"vfatPath", [] { return vfatPath("name "); }, "name_"},
        {"vfatPath", [] { return vfatPath("nul "); }, "nul_"},
        {"vfatPath", [] { return vfatPath("a\\b<c>|\"\x01"); }, "a_b_c____"},
        {"vfatPath", [] { return vfatPath("x/aux.mp3"); }, "x/aux.mp3"},
        {"vfatPath", [] { return vfatPath("trail..."); }, "trail..."},
        {"vfatPath", [] { return vfatPath(QString()); }, ""},
        {"vfatPath", [=] { return vfatPath(name255); }, name255},
        {"vfatPath", [=] { return vfatPath(aux255); }, QStringLiteral("_") + aux255.left(254)},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, so one run shows
    // every wrong row.
    for (const TextCase& c : cases)
        EXPECT_EQ(c.call(), c.expected) << c.function << " -> " << c.expected.toStdString();
}
