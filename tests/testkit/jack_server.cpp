#include "jack_server.h"

#include "testkit.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <thread>

#include <signal.h>
#include <sys/prctl.h>

using namespace std::chrono_literals;

namespace kt {

JackServer::JackServer(int playbackPorts) : playback_(std::clamp(playbackPorts, 1, 64))
{
    name_ = QString("kelvra-test-%1").arg(QCoreApplication::applicationPid());
    start();
}

void JackServer::start()
{
    const QString jackd = QStandardPaths::findExecutable("jackd");
    if (jackd.isEmpty())
        return;
    qputenv("JACK_DEFAULT_SERVER", name_.toUtf8());
    qputenv("JACK_NO_START_SERVER", "1");
    qputenv("JACK_NO_AUDIO_RESERVATION", "1");
    // The server goes with this process even when the test is killed.
    proc_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    proc_.setProcessChannelMode(QProcess::MergedChannels);
    // Real-time scheduling where allowed: a server starved by a loaded machine drops
    // its clients.
    for (bool realtime : {true, false}) {
        QStringList args;
        if (!realtime)
            args << "--no-realtime";
        args << "-n" << name_ << "-d" << "dummy" << "-r" << "44100" << "-p" << "256" << "-P"
             << QString::number(playback_);
        proc_.start(jackd, args);
        if (!proc_.waitForStarted(5000))
            return;
        std::this_thread::sleep_for(300ms);
        if (proc_.state() == QProcess::Running) {
            realtime_ = realtime;
            break;
        }
        proc_.waitForFinished(1000);
    }
    // Ready once jack_lsp (or a short wait) shows the server.
    const QString lsp = QStandardPaths::findExecutable("jack_lsp");
    for (int i = 0; i < 50 && !up_; ++i) {
        std::this_thread::sleep_for(100ms);
        if (proc_.state() != QProcess::Running)
            return;
        if (!lsp.isEmpty())
            up_ = runTool(lsp, {"-s", name_}, 3000) == 0;
        else
            up_ = i > 10;
    }
}

void JackServer::stop()
{
    if (proc_.state() == QProcess::Running) {
        setStopped(false);
        proc_.terminate();
        if (!proc_.waitForFinished(3000))
            proc_.kill();
        proc_.waitForFinished(3000);
    }
}

JackServer::~JackServer()
{
    stop();
    // A killed server leaves its entry in the machine's JACK registry (which holds a few
    // servers only) until a server of the same name starts: one starts and stops cleanly.
    if (killed_) {
        up_ = false;
        start();
        stop();
    }
    qunsetenv("JACK_DEFAULT_SERVER");
}

QStringList JackServer::ports() const
{
    const QString lsp = QStandardPaths::findExecutable("jack_lsp");
    QByteArray out;
    if (lsp.isEmpty() || runTool(lsp, {"-s", name_}, 5000, &out) != 0)
        return {};
    return QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
}

void JackServer::setStopped(bool stopped)
{
    if (proc_.state() == QProcess::Running)
        ::kill(pid_t(proc_.processId()), stopped ? SIGSTOP : SIGCONT);
}

void JackServer::end(int signal)
{
    if (proc_.state() != QProcess::Running)
        return;
    killed_ = killed_ || signal == SIGKILL;
    ::kill(pid_t(proc_.processId()), signal);
    if (!proc_.waitForFinished(5000)) {
        proc_.kill();
        proc_.waitForFinished(3000);
    }
}

} // namespace kt
