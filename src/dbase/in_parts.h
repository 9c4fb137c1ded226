#pragma once
// Runs a loop over [0, n) in a few parts on Qt's shared thread pool: body(from, to) once
// per part, the calling thread taking part too. Short loops run in one part on the calling
// thread. The body must be safe to run on several threads at once.

#include <QThread>
#include <QVector>
#include <QtConcurrent>

namespace dj {
namespace dbase {

inline int partsFor(qsizetype n, qsizetype minimum = 20000)
{
    return n < minimum ? 1 : qBound(1, QThread::idealThreadCount(), 8);
}

template <typename Body>
void inParts(qsizetype n, Body body, qsizetype minimum = 20000)
{
    const int parts = partsFor(n, minimum);
    if (parts == 1) {
        body(qsizetype(0), n);
        return;
    }
    QVector<int> ks(parts);
    for (int k = 0; k < parts; ++k)
        ks[k] = k;
    QtConcurrent::blockingMap(ks, [&](int k) { body(n * k / parts, n * (k + 1) / parts); });
}

} // namespace dbase
} // namespace dj
