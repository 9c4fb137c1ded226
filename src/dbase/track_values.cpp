/*
 * Turns the Length texts of tracks into whole seconds and adds them up over a list. The list is
 * cut into index ranges by inParts; each range is summed on its own and added once to a shared
 * atomic total, so the ranges may finish in any order.
 */
#include "dbase/track_values.h"

#include "dbase/in_parts.h"

#include <QThread>
#include <QtConcurrent>

#include <atomic>
#include <cmath>
#include <limits>

namespace dj {
namespace dbase {

int lengthSeconds(const QString& text)
{
    // Plain decimal texts ("245", "245.25") are read directly; anything else goes
    // through the number parser.
    const qsizetype n = text.size();
    if (n == 0)
        return 0;
    const QChar* c = text.constData();
    qint64 whole = 0;
    qsizetype i = 0;
    // The bound keeps the sum within qint64: "4000000000" stops at ten digits, fails the plain
    // test below, and is clamped by the parser branch.
    while (i < n && c[i] >= QLatin1Char('0') && c[i] <= QLatin1Char('9') && whole < 1000000000) {
        whole = whole * 10 + (c[i].unicode() - '0');
        ++i;
    }
    bool plain = i > 0 && whole < 1000000000;
    if (plain && i < n && c[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && c[i] >= QLatin1Char('0') && c[i] <= QLatin1Char('9'))
            ++i;
    }
    if (plain && i == n)
        return int(whole);
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v <= 0)
        return 0;
    // Converting a double beyond int's range is undefined, so the clamp comes before the cast.
    return v >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(v);
}

namespace {

qint64 sumRange(const TrackPtr* tracks, qsizetype from, qsizetype to)
{
    qint64 sum = 0;
    for (qsizetype i = from; i < to; ++i) {
        const TrackPtr& t = tracks[i];
        // Null entries count as no time.
        if (!t)
            continue;
        QMutexLocker lock(&t->mutex);
        sum += lengthSeconds(t->columns[Length]);
    }
    return sum;
}

} // namespace

qint64 wholeSeconds(const TrackList& tracks)
{
    const TrackPtr* data = tracks.constData();
    std::atomic<qint64> total{0};
    inParts(tracks.size(), [&](qsizetype from, qsizetype to) { total += sumRange(data, from, to); });
    return total;
}

int wholeSecondsInt(const TrackList& tracks)
{
    const qint64 total = wholeSeconds(tracks);
    return total > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(total);
}

} // namespace dbase
} // namespace dj
