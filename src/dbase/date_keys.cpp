/*
 * Turns a track's text date into milliseconds since the epoch by splitting the text into words and
 * adding three numbers: the hour read as UTC, the minutes and seconds within it, and the local
 * offset of that hour. Text that does not match the expected form exactly falls back to Qt's own
 * parser, which defines the result. Offsets are cached per thread, so the cache needs no lock.
 */
#include "dbase/date_keys.h"

#include <QDateTime>
#include <QHash>
#include <QStringView>
#include <QTimeZone>

namespace dj {
namespace dbase {

namespace {

qint64 slowKey(const QString& text)
{
    return QDateTime::fromString(text, Qt::TextDate).toMSecsSinceEpoch();
}

// Reads one to four digits, so v stays at or below 9999 and cannot overflow; a sign fails. ok is
// cleared on failure but never set to true, so one flag that starts as true can cover a row of
// calls.
int number(QStringView s, bool& ok)
{
    int v = 0;
    if (s.isEmpty() || s.size() > 4) {
        ok = false;
        return 0;
    }
    for (QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            ok = false;
            return 0;
        }
        v = v * 10 + (c.unicode() - '0');
    }
    return v;
}

} // namespace

qint64 dateKey(const QString& text)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    // "Mon Jan 4 10:00:00 2021"
    QStringView parts[5];
    int n = 0;
    const QStringView all(text);
    qsizetype i = 0;
    while (i < all.size() && n <= 5) {
        while (i < all.size() && all[i] == QLatin1Char(' '))
            ++i;
        const qsizetype start = i;
        while (i < all.size() && all[i] != QLatin1Char(' '))
            ++i;
        if (i > start) {
            if (n == 5)
                return slowKey(text);
            parts[n++] = all.mid(start, i - start);
        }
    }
    if (n != 5 || parts[3].size() != 8 || parts[3][2] != QLatin1Char(':') || parts[3][5] != QLatin1Char(':'))
        return slowKey(text);
    int month = 0;
    for (int m = 0; m < 12; ++m)
        if (parts[1] == QLatin1String(months[m]))
            month = m + 1;
    bool ok = true;
    const int day = number(parts[2], ok);
    const int year = number(parts[4], ok);
    const int hour = number(parts[3].mid(0, 2), ok);
    const int minute = number(parts[3].mid(3, 2), ok);
    const int second = number(parts[3].mid(6, 2), ok);
    const QDate date(year, month, day);
    // The order of the tests matters: an invalid date has weekday 0, which would index days at -1,
    // so isValid() must come before the weekday lookup.
    if (!ok || month == 0 || !date.isValid() || parts[0] != QLatin1String(days[date.dayOfWeek() - 1]) || hour > 23
        || minute > 59 || second > 59)
        return slowKey(text);

    // The local offset of that hour, looked up once per thread and hour.
    thread_local QHash<qint64, qint64> offsets;
    const qint64 hourKey = date.toJulianDay() * 24 + hour;
    const qint64 utcHour = QDateTime(date, QTime(hour, 0), Qt::UTC).toMSecsSinceEpoch();
    auto it = offsets.constFind(hourKey);
    qint64 offset;
    if (it != offsets.constEnd()) {
        offset = *it;
    } else {
        // Hours that a clock change touches go the slow way every time.
        const qint64 atStart = QDateTime(date, QTime(hour, 0), Qt::LocalTime).toMSecsSinceEpoch() - utcHour;
        const qint64 atEnd = QDateTime(date, QTime(hour, 59, 59), Qt::LocalTime).toMSecsSinceEpoch()
            - (utcHour + 3599000);
        if (atStart != atEnd)
            return slowKey(text);
        // Bounds the cache of this thread; dropping it only costs fresh lookups.
        if (offsets.size() > 200000)
            offsets.clear();
        offsets.insert(hourKey, atStart);
        offset = atStart;
    }
    // With local time one hour ahead of UTC, 10:30:15 gives 10:00 UTC + 1815000 - 3600000.
    return utcHour + (minute * 60 + second) * 1000 + offset;
}

} // namespace dbase
} // namespace dj
