#pragma once
// Waiting helpers of the spine's tests: they run the event loop while they wait.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

namespace spine_test {

// Runs the event loop until the predicate holds or the time is up; true when it held.
inline bool waitFor(const std::function<bool()>& pred, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// Runs the event loop for the given time.
inline void spin(int ms)
{
    waitFor([] { return false; }, ms);
}

} // namespace spine_test
