// The program at rest: started as a user starts it (its own binary, a fresh profile in a
// temporary home, the null output device, offscreen), left alone after its window is
// shown and its start-up work is done, and measured over 10 s:
//   idle_cpu_pct  its processor time (user and system, every thread) as a share of one core
//   rss_rest_mb        its resident memory at the end of that span (an empty library, nothing loaded)
//   rss_rest_own_mb    of which its own pages (anonymous and file-backed)
//   rss_rest_shmem_mb  and the shared memory it has mapped (the X server's and the sound
//                      server's segments, sized by them rather than by the program)
// IDLE_BENCH_SECONDS changes the measured span, IDLE_BENCH_PLATFORM the window system (offscreen), IDLE_BENCH_SETTLE the wait before it; IDLE_BENCH_PROGRAM measures another build.

#include "resident_memory.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// utime + stime of a process, in clock ticks; -1 when it cannot be read.
long long cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The command name may hold spaces: the fields follow its closing parenthesis.
    const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (f.size() < 13)
        return -1;
    return f[11].toLongLong() + f[12].toLongLong(); // fields 14 and 15 of the whole line
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = qEnvironmentVariableIsSet("IDLE_BENCH_SECONDS") ? qEnvironmentVariableIntValue("IDLE_BENCH_SECONDS") : 10;
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("KELVRA_AUDIO_DEVICE"), QStringLiteral("null"));
    env.insert(QStringLiteral("KELVRA_AUTO_ANSWER_DIALOGS"), QStringLiteral("1"));
    env.insert(QStringLiteral("KELVRA_NETWORK_LOOPBACK_ONLY"), QStringLiteral("1"));
    // IDLE_BENCH_PLATFORM=xcb measures on the display DISPLAY names.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), qEnvironmentVariableIsSet("IDLE_BENCH_PLATFORM")
                                                      ? qEnvironmentVariable("IDLE_BENCH_PLATFORM")
                                                      : QStringLiteral("offscreen"));

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    const QString binary = qEnvironmentVariableIsSet("IDLE_BENCH_PROGRAM") ? qEnvironmentVariable("IDLE_BENCH_PROGRAM")
                                                                           : QStringLiteral(KELVRA_PROGRAM);
    program.start(binary, {});
    if (!program.waitForStarted(10000)) {
        std::fprintf(stderr, "idle_bench: %s did not start\n", qPrintable(binary));
        return 1;
    }
    QByteArray log;
    QElapsedTimer t;
    t.start();
    while (!log.contains("main window shown") && t.elapsed() < 60000 && program.state() == QProcess::Running) {
        program.waitForReadyRead(200);
        log += program.readAll();
    }
    if (!log.contains("main window shown")) {
        std::fprintf(stderr, "idle_bench: the window was not shown:\n%s\n", log.constData());
        program.kill();
        program.waitForFinished(5000);
        return 1;
    }
    // The start-up's own work (skin, library, devices, first paints) settles first.
    const int settle = qEnvironmentVariableIsSet("IDLE_BENCH_SETTLE") ? qEnvironmentVariableIntValue("IDLE_BENCH_SETTLE") : 10;
    QThread::sleep(settle);
    const long long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    const long long before = cpuTicks(program.processId());
    QElapsedTimer span;
    span.start();
    while (span.elapsed() < seconds * 1000) {
        program.waitForReadyRead(500);
        program.readAll();
    }
    const long long after = cpuTicks(program.processId());
    const bench::ResidentMemory resident = bench::residentMemory(program.processId());
    const double wall = span.elapsed() / 1000.0;
    program.terminate(); // an orderly close, as for SIGTERM
    if (!program.waitForFinished(30000))
        program.kill();
    if (before < 0 || after < 0)
        return 1;
    std::printf("idle_cpu_pct %.3g %%\n", 100.0 * double(after - before) / double(ticksPerSecond) / wall);
    std::printf("rss_rest_mb %.1f MB\n", resident.total);
    std::printf("rss_rest_own_mb %.1f MB\n", resident.own());
    std::printf("rss_rest_shmem_mb %.1f MB\n", resident.shmem);
    return 0;
}
