/*
 * Formats numbers for display and rewrites texts for file names, ASCII and attribute values. The
 * functions share nothing but constant tables, so calls do not affect one another. Both time
 * functions end in secToPrettyTime, and the two attribute functions walk one table in opposite
 * directions. vfatPath depends on the order of its steps, since later ones repair what earlier
 * ones leave.
 */
#include "dbase/display_text.h"

#include <QDir>
#include <QStringList>

#include <climits>
#include <iterator>

namespace dj {
namespace dbase {

namespace {

QString twoDigits(int n)
{
    return n < 10 ? QStringLiteral("0%1").arg(n) : QString::number(n);
}

// Compares just the first three characters, lower-cased, so names must be given in lower case; the
// caller checks what follows the stem.
bool isDeviceStem(const QString& text, std::initializer_list<const char*> names)
{
    const QString stem = text.left(3).toLower();
    for (const char* n : names)
        if (stem == QLatin1String(n))
            return true;
    return false;
}

} // namespace

QString secToPrettyTime(int seconds)
{
    if (seconds < 0) {
        // Widened before negating, because -INT_MIN does not fit an int; INT_MIN is then shown as
        // if it were -INT_MAX.
        const long long positive = -static_cast<long long>(seconds);
        return QLatin1Char('-') + secToPrettyTime(int(positive > INT_MAX ? INT_MAX : positive));
    }
    // 3725 gives s = 5, m = 62 % 60 = 2 and h = 1, shown as 1:02:05.
    const int s = seconds % 60;
    const int m = (seconds / 60) % 60;
    const int h = seconds / 3600;
    QString text = QLatin1Char(':') + twoDigits(s);
    if (seconds < 3600)
        return QString::number(m) + text;
    return QString::number(h) + QLatin1Char(':') + twoDigits(m) + text;
}

QString msToPrettyTime(long long milliseconds)
{
    // Division drops the fraction towards zero: 1999 is shown as 0:01, and -500 as 0:00 without a
    // sign. The clamp below keeps the cast to int in range.
    const long long s = milliseconds / 1000;
    return secToPrettyTime(int(qBound<long long>((long long)INT_MIN, s, (long long)INT_MAX)));
}

QString prettyFilesize(unsigned long long bytes)
{
    constexpr unsigned long long kb = 1024ULL;
    constexpr unsigned long long mb = kb * 1024ULL;
    constexpr unsigned long long gb = mb * 1024ULL;
    if (bytes > gb)
        return QString::asprintf("%.2fGB", double(bytes) / double(gb));
    if (bytes > mb)
        return QString::asprintf("%.2fMB", double(bytes) / double(mb));
    if (bytes > kb)
        return QString::asprintf("%.2fKB", double(bytes) / double(kb));
    return QString::number(bytes) + QStringLiteral(" bytes");
}

QString prettyBitrate(int rate)
{
    static const QStringList bitrateStore = {
        QStringLiteral("?"),   QStringLiteral("32"),  QStringLiteral("64"),  QStringLiteral("96"),  QStringLiteral("128"),
        QStringLiteral("160"), QStringLiteral("192"), QStringLiteral("224"), QStringLiteral("256"),
    };
    // rate / 32 is the index, 0 to 8, so the table must keep its nine entries in this order; 320
    // lies past its end and prints as a plain number.
    if (rate >= 0 && rate <= 256 && rate % 32 == 0)
        return bitrateStore.at(rate / 32);
    return QString::number(rate);
}

QString cleanPath(const QString& path)
{
    static const struct {
        char16_t from;
        const char* to;
    } table[] = {
        {u'\u00E4', "ae"}, {u'\u00C4', "Ae"}, {u'\u00F6', "oe"}, {u'\u00D6', "Oe"}, {u'\u00FC', "ue"}, {u'\u00DC', "Ue"},
        {u'\u00DF', "ss"}, {u'\u00C6', "AE"}, {u'\u00E6', "ae"}, {u'\u00D8', "OE"}, {u'\u00F8', "oe"},
    };
    QString text = path;
    // Must run before the decomposition below, which would split ä into a plain a and a combining
    // mark; the mark is then dropped, leaving a instead of ae.
    for (const auto& t : table)
        text.replace(QChar(t.from), QLatin1String(t.to));
    text = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (c.unicode() < 0x0300 || c.unicode() > 0x036F)
            out += c;
    return out;
}

QString asciiPath(const QString& path)
{
    QString out = path;
    // Subtracting 1 in 16 bits wraps 0 to 0xFFFF, so one comparison catches both NUL and
    // everything from 0x80 up.
    for (QChar& c : out)
        if (quint16(c.unicode() - 1) >= 0x7F)
            c = QLatin1Char('_');
    return out;
}

namespace {

// The characters escapeHTMLAttr escapes, in the order it escapes them ("%" first, so the
// escapes that follow are not escaped again); unescapeHTMLAttr undoes them backwards.
const struct {
    const char* character;
    const char* escape;
} kAttrEscapes[] = {{"%", "%25"}, {"'", "%27"}, {"\"", "%22"}, {"#", "%23"}, {"?", "%3F"}};

} // namespace

QString escapeHTMLAttr(const QString& text)
{
    QString s = text;
    for (const auto& e : kAttrEscapes)
        s.replace(QLatin1String(e.character), QLatin1String(e.escape));
    return s;
}

QString unescapeHTMLAttr(const QString& text)
{
    QString s = text;
    // With %25 undone after the other four, %2527 becomes %27 and is not decoded a second time to
    // a quote.
    for (auto it = std::rbegin(kAttrEscapes); it != std::rend(kAttrEscapes); ++it)
        s.replace(QLatin1String(it->escape), QLatin1String(it->character));
    s.replace(QLatin1String("%20"), QLatin1String(" "));
    return s;
}

QString vfatPath(const QString& path)
{
    const QChar separator = QDir::separator();
    QString s = path;
    if (separator == QLatin1Char('/'))
        s.replace(QLatin1Char('\\'), QLatin1Char('_'));
    else
        s.replace(QLatin1Char('/'), QLatin1Char('_'));

    for (QChar& c : s) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || u == u'*' || u == u'?' || u == u'<' || u == u'>' || u == u'|' || u == u':'
            || u == u'"')
            c = QLatin1Char('_');
        else if (u == u'[')
            c = QLatin1Char('(');
        else if (u == u']')
            c = QLatin1Char(')');
    }

    const int n = int(s.size());
    // The size is tested before at(3) is read. con.txt becomes _con.txt, while console is left
    // alone.
    if (n == 3 || (n >= 4 && s.at(3) == QLatin1Char('.'))) {
        if (isDeviceStem(s, {"aux", "con", "nul", "prn"}))
            s.prepend(QLatin1Char('_'));
    } else if (n == 4 || (n >= 5 && s.at(4) == QLatin1Char('.'))) {
        if (isDeviceStem(s, {"com", "lpt"}) && s.at(3).unicode() >= u'0' && s.at(3).unicode() <= u'9')
            s.prepend(QLatin1Char('_'));
    }
    if (s.compare(QLatin1String("clock$"), Qt::CaseInsensitive) == 0)
        s.prepend(QLatin1Char('_'));

    // Cut after the prefixes, so that they count towards the 255, and before the blank checks,
    // since the cut can leave a new blank at the end.
    s.truncate(255);
    if (!s.isEmpty() && s.back() == QLatin1Char(' '))
        s.back() = QLatin1Char('_');
    if (s.size() >= 2) {
        const qsizetype dot = s.lastIndexOf(QLatin1Char('.'));
        if (dot > 0 && s.at(dot - 1) == QLatin1Char(' '))
            s[dot - 1] = QLatin1Char('_');
    }
    for (qsizetype i = 1; i < s.size(); ++i)
        if (s.at(i) == separator && s.at(i - 1) == QLatin1Char(' '))
            s[i - 1] = QLatin1Char('_');
    return s;
}

} // namespace dbase
} // namespace dj
