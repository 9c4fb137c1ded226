#include "dbase/track_values.h"

#include <QThread>
#include <QtConcurrent>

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
    return v >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(v);
}

namespace {

qint64 sumRange(const TrackPtr* tracks, qsizetype from, qsizetype to)
{
    qint64 sum = 0;
    for (qsizetype i = from; i < to; ++i) {
        const TrackPtr& t = tracks[i];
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
    const qsizetype n = tracks.size();
    const TrackPtr* data = tracks.constData();
    if (n < 20000)
        return sumRange(data, 0, n);
    const int parts = qBound(1, QThread::idealThreadCount(), 8);
    QVector<int> ks(parts);
    for (int k = 0; k < parts; ++k)
        ks[k] = k;
    QVector<qint64> sums(parts, 0);
    QtConcurrent::blockingMap(ks, [&](int k) {
        sums[k] = sumRange(data, n * k / parts, n * (k + 1) / parts);
    });
    qint64 total = 0;
    for (qint64 s : sums)
        total += s;
    return total;
}

int wholeSecondsInt(const TrackList& tracks)
{
    const qint64 total = wholeSeconds(tracks);
    return total > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(total);
}

} // namespace dbase
} // namespace dj
