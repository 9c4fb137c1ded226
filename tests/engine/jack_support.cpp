/*
 * Runs jackd as a child process and points JACK clients in this process at it through the
 * environment. The constructor must therefore run before the sound layer lists devices;
 * jackDevice() then searches that list.
 */
#include "jack_support.h"

#include "sound/core/sound.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QString>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace enginetest {

JackServer::JackServer()
{
    const QString jackd = QStandardPaths::findExecutable(QStringLiteral("jackd"));
    // Without jackd the environment stays untouched and started stays false.
    if (jackd.isEmpty())
        return;
    // The process id keeps test programs running side by side on separate servers.
    const QByteArray name = "kelvra-engine-test-" + QByteArray::number(QCoreApplication::applicationPid());
    qputenv("JACK_DEFAULT_SERVER", name);
    qputenv("JACK_NO_AUDIO_RESERVATION", "1");
    qputenv("KELVRA_ENGINE_TEST_DEVICES", "1");
    // The server ends with this program, however it ends.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process.start(jackd, {QStringLiteral("-n"), QString::fromLatin1(name), QStringLiteral("-d"),
                          QStringLiteral("dummy"), QStringLiteral("-r"), QStringLiteral("44100"),
                          QStringLiteral("-p"), QStringLiteral("256")});
    // True means only that the process launched, not that the server accepts clients yet, hence
    // the pause below.
    started = process.waitForStarted(3000);
    if (started)
        QThread::msleep(1500); // the server registers itself
}

JackServer::~JackServer()
{
    if (started && process.state() == QProcess::Running) {
        process.terminate();
        if (!process.waitForFinished(3000))
            process.kill();
    }
}

void JackServer::end(int signal)
{
    if (process.state() != QProcess::Running)
        return;
    ::kill(pid_t(process.processId()), signal);
    // Blocks until the server is gone, so callers can test the loss straight away; a signal
    // without effect turns into a kill after five seconds.
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

int jackDevice()
{
    const int count = snd::outputDeviceCount();
    // Indices run from 1 to count inclusive; the first match wins.
    for (int i = 1; i <= count; ++i) {
        snd::DeviceInfo info;
        if (snd::outputDeviceInfo(i, info)
            && (QString::fromStdString(info.id).contains(QStringLiteral("jack"), Qt::CaseInsensitive)
                || QString::fromStdString(info.name).contains(QStringLiteral("jack"), Qt::CaseInsensitive)))
            return i;
    }
    return -1;
}

} // namespace enginetest
