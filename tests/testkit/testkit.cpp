/*
 * Helpers that let tests wait on the event loop, run external programs and change the process
 * environment. waitFor() holds the polling loop and spin() reuses it with a condition that stays
 * false, so both deliver events on the calling thread. runTool() blocks on its child process
 * instead. TempHome alters variables of the whole process, so nested objects must end in reverse
 * order.
 */
#include "testkit/testkit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <cstdlib>

namespace kt {

QString sourceDir() { return QString::fromLocal8Bit(qgetenv("KELVRA_SOURCE_DIR")); }
QString binaryDir() { return QString::fromLocal8Bit(qgetenv("KELVRA_BINARY_DIR")); }

bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        // The condition is tested before the clock, so one that already holds succeeds even with a
        // time-out of 0.
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

void spin(int ms)
{
    waitFor([] { return false; }, ms);
}

bool haveTool(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

int runTool(const QString& program, const QStringList& args, int timeoutMs, QByteArray* stdoutData)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setProcessChannelMode(stdoutData ? QProcess::SeparateChannels : QProcess::MergedChannels);
    p.start();
    if (!p.waitForStarted(10000))
        return -1;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(2000);
        return -1;
    }
    if (stdoutData)
        *stdoutData = p.readAllStandardOutput();
    if (p.exitStatus() != QProcess::NormalExit)
        return -1;
    return p.exitCode();
}

TempHome::TempHome()
    : oldHome_(qgetenv("HOME")), oldConfig_(qgetenv("XDG_CONFIG_HOME")), oldData_(qgetenv("XDG_DATA_HOME"))
{
    qputenv("HOME", dir_.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (dir_.path() + "/.config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (dir_.path() + "/.local/share").toLocal8Bit());
}

TempHome::~TempHome()
{
    qputenv("HOME", oldHome_);
    // qgetenv() gives an empty array for an unset variable, so an empty saved value is restored by
    // unsetting.
    if (oldConfig_.isEmpty()) qunsetenv("XDG_CONFIG_HOME"); else qputenv("XDG_CONFIG_HOME", oldConfig_);
    if (oldData_.isEmpty()) qunsetenv("XDG_DATA_HOME"); else qputenv("XDG_DATA_HOME", oldData_);
}

} // namespace kt
