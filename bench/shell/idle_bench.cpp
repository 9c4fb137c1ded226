// The program at rest: started as a user starts it (its own binary, a fresh profile in a
// temporary home, the null output device, offscreen), left alone after its window is
// shown and its start-up work is done, and measured over 10 s:
//   idle_cpu_pct  its processor time (user and system, every thread) as a share of one core
//   rss_rest_mb        its resident memory at the end of that span (an empty library, nothing loaded)
//   rss_rest_own_mb    of which its own pages (anonymous and file-backed)
//   rss_rest_shmem_mb  and the shared memory it has mapped (the X server's and the sound
//                      server's segments, sized by them rather than by the program)
//   idle_decks_cpu_pct the same share with two tracks loaded and paused (rest_decks: the
//                      whole program in one process, its tracks dropped on the decks)
// The threads' parts of each share go to the standard error (render: the device's
// thread, which pulls the decks on every block; engine; gui; other).
// IDLE_BENCH_ROUNDS measures each case that many times in turn and prints the median with
// the smallest and largest share (_min, _max); IDLE_BENCH_BASE=<build folder> measures
// that build's kelvra and rest_decks as well, alternately with this one, as
// idle_cpu_pct_base and idle_decks_cpu_pct_base. IDLE_BENCH_CALLGRIND=1 measures instead
// the instructions the render thread spends on a second of audio, under callgrind
// (idle_render_instr_per_audio_s, idle_decks_render_instr_per_audio_s, and _base): a figure
// other work on the machine does not move.
// IDLE_BENCH_SECONDS changes the measured span, IDLE_BENCH_PLATFORM the window system
// (offscreen), IDLE_BENCH_SETTLE the wait before it; IDLE_BENCH_PROGRAM measures another
// build's kelvra alone; IDLE_BENCH_ONLY=empty or decks one of the two cases.

#include "resident_memory.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

int setting(const char* name, int fallback)
{
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariableIntValue(name) : fallback;
}

// utime + stime of a process or one of its threads, in clock ticks; -1 when it cannot be
// read. The policy (1 for SCHED_FIFO, the device's thread) comes with it.
long long cpuTicks(const QString& statPath, int* policy = nullptr)
{
    QFile stat(statPath);
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The command name may hold spaces: the fields follow its closing parenthesis.
    const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (f.size() < 39)
        return -1;
    if (policy)
        *policy = f[38].toInt(); // field 41 of the whole line
    return f[11].toLongLong() + f[12].toLongLong(); // fields 14 and 15
}

struct ThreadTime {
    QString name;
    int policy = 0;
    double seconds = 0;
};

// Every thread's processor time: the scheduler's own count in nanoseconds where the
// kernel keeps it, else its clock ticks.
std::map<QString, ThreadTime> threadTimes(qint64 pid)
{
    std::map<QString, ThreadTime> out;
    const long long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    const QString task = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(task).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        ThreadTime t;
        const long long ticks = cpuTicks(task + QLatin1Char('/') + tid + QStringLiteral("/stat"), &t.policy);
        if (ticks < 0)
            continue;
        t.seconds = double(ticks) / double(ticksPerSecond);
        QFile sched(task + QLatin1Char('/') + tid + QStringLiteral("/schedstat"));
        bool ok = false;
        if (sched.open(QIODevice::ReadOnly)) {
            const double ns = sched.readAll().split(' ').value(0).toDouble(&ok);
            if (ok)
                t.seconds = ns * 1e-9;
        }
        QFile comm(task + QLatin1Char('/') + tid + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly))
            t.name = QString::fromUtf8(comm.readAll()).trimmed();
        out[tid] = t;
    }
    return out;
}

struct Program {
    QString binary;
    bool decks = false; // rest_decks: waits for "decks loaded" instead of the window
};

struct Reading {
    double cpuPct = -1;
    double renderPct = 0, enginePct = 0, guiPct = 0, otherPct = 0;
    bench::ResidentMemory resident;
    double instrPerAudioSecond = -1;
};

QProcessEnvironment restEnvironment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("KELVRA_AUDIO_DEVICE"), QStringLiteral("null"));
    env.insert(QStringLiteral("KELVRA_AUTO_ANSWER_DIALOGS"), QStringLiteral("1"));
    env.insert(QStringLiteral("KELVRA_NETWORK_LOOPBACK_ONLY"), QStringLiteral("1"));
    // IDLE_BENCH_PLATFORM=xcb measures on the display DISPLAY names.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), qEnvironmentVariableIsSet("IDLE_BENCH_PLATFORM")
                                                      ? qEnvironmentVariable("IDLE_BENCH_PLATFORM")
                                                      : QStringLiteral("offscreen"));
    return env;
}

// Instructions counted by callgrind in the render function, from a dump, per second of
// the span between the counts' reset and the dump: the paced null device renders as much
// audio as the clock runs (in periods, or at rest in long blocks), so that span is the
// audio it rendered.
double instructionsPerAudioSecond(const QString& dumpFile, double audioSeconds)
{
    QFile f(dumpFile);
    if (!f.open(QIODevice::ReadOnly) || audioSeconds <= 0)
        return -1;
    long long total = -1;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(QLatin1String("totals:")) || line.startsWith(QLatin1String("summary:")))
            total = line.section(QLatin1Char(' '), 1, 1).toLongLong();
    }
    if (total < 0)
        return -1;
    return double(total) / audioSeconds;
}

// One start of a program at rest, measured over `seconds` after it settled.
Reading measure(const Program& p, int seconds, int settle, bool callgrind)
{
    Reading r;
    QTemporaryDir home;
    QTemporaryDir dumps;
    QProcess program;
    QProcessEnvironment env = restEnvironment(home.path());
    if (callgrind)
        env.insert(QStringLiteral("REST_DECKS_SECONDS"), QStringLiteral("30")); // the analysis under the tool
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    const QString dump = dumps.filePath(QStringLiteral("callgrind.out"));
    if (callgrind)
        program.start(QStringLiteral("valgrind"),
                      {QStringLiteral("--tool=callgrind"), QStringLiteral("--callgrind-out-file=") + dump,
                       QStringLiteral("--collect-atstart=no"),
                       QStringLiteral("--toggle-collect=snd::detail::*OutputDevice::render*"), p.binary});
    else
        program.start(p.binary, {});
    if (!program.waitForStarted(10000)) {
        std::fprintf(stderr, "idle_bench: %s did not start\n", qPrintable(p.binary));
        return r;
    }
    const QByteArray ready = p.decks ? QByteArray("decks loaded") : QByteArray("main window shown");
    QByteArray log;
    QElapsedTimer t;
    t.start();
    const qint64 limit = (callgrind ? 40 : 1) * (p.decks ? 300000 : 60000);
    while (!log.contains(ready) && t.elapsed() < limit && program.state() == QProcess::Running) {
        program.waitForReadyRead(200);
        log += program.readAll();
    }
    if (!log.contains(ready)) {
        std::fprintf(stderr, "idle_bench: %s was not ready:\n%s\n", qPrintable(p.binary), log.right(4000).constData());
        program.kill();
        program.waitForFinished(5000);
        return r;
    }
    // The start-up's own work (skin, library, devices, first paints) settles first.
    QThread::sleep(unsigned(settle * (callgrind ? 4 : 1)));
    const qint64 pid = program.processId();
    // The tool's own control, its talk kept off this program's output.
    const auto control = [pid](const char* what) {
        QProcess c;
        c.setStandardOutputFile(QProcess::nullDevice());
        c.setStandardErrorFile(QProcess::nullDevice());
        c.start(QStringLiteral("callgrind_control"), {QString::fromLatin1(what), QString::number(pid)});
        c.waitForFinished(60000);
    };
    if (callgrind)
        control("-z");
    const long long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    const long long before = cpuTicks(QStringLiteral("/proc/%1/stat").arg(pid));
    const auto threadsBefore = threadTimes(pid);
    QElapsedTimer span;
    span.start();
    while (span.elapsed() < seconds * 1000) {
        program.waitForReadyRead(500);
        program.readAll();
    }
    const long long after = cpuTicks(QStringLiteral("/proc/%1/stat").arg(pid));
    const auto threadsAfter = threadTimes(pid);
    r.resident = bench::residentMemory(pid);
    const double wall = span.elapsed() / 1000.0;
    if (callgrind) {
        control("-d");
        QStringList files = QDir(dumps.path()).entryList({QStringLiteral("callgrind.out*")}, QDir::Files, QDir::Name);
        files.removeAll(QStringLiteral("callgrind.out"));
        if (!files.isEmpty())
            r.instrPerAudioSecond = instructionsPerAudioSecond(dumps.filePath(files.last()), wall);
        if (r.instrPerAudioSecond < 0)
            std::fprintf(stderr, "idle_bench: no reading in the tool's dump (%s)\n", qPrintable(files.join(QLatin1Char(' '))));
    }
    program.terminate(); // an orderly close, as for SIGTERM
    if (!program.waitForFinished(callgrind ? 120000 : 30000))
        program.kill();
    if (before < 0 || after < 0)
        return r;
    r.cpuPct = 100.0 * double(after - before) / double(ticksPerSecond) / wall;
    for (const auto& [tid, a] : threadsAfter) {
        const auto b = threadsBefore.find(tid);
        const double pct = 100.0 * (a.seconds - (b == threadsBefore.end() ? 0 : b->second.seconds)) / wall;
        if (a.policy == 1)
            r.renderPct += pct;
        else if (a.name == QLatin1String("Main audio cont"))
            r.enginePct += pct;
        else if (tid == QString::number(pid))
            r.guiPct += pct;
        else
            r.otherPct += pct;
    }
    return r;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

void printShares(const std::string& name, const std::vector<double>& v, const char* unit)
{
    if (v.empty())
        return;
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    std::printf("%s %.4g %s\n", name.c_str(), median(v), unit);
    if (v.size() > 1) {
        std::printf("%s_min %.4g %s\n", name.c_str(), *lo, unit);
        std::printf("%s_max %.4g %s\n", name.c_str(), *hi, unit);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = setting("IDLE_BENCH_SECONDS", 10);
    const int settle = setting("IDLE_BENCH_SETTLE", 10);
    const int rounds = std::max(1, setting("IDLE_BENCH_ROUNDS", 1));
    const bool callgrind = qEnvironmentVariableIntValue("IDLE_BENCH_CALLGRIND") == 1;
    const QString self = qEnvironmentVariableIsSet("IDLE_BENCH_PROGRAM") ? qEnvironmentVariable("IDLE_BENCH_PROGRAM")
                                                                         : QStringLiteral(KELVRA_PROGRAM);
    const QString base = qEnvironmentVariable("IDLE_BENCH_BASE");
    const bool withDecks = !qEnvironmentVariableIsSet("IDLE_BENCH_PROGRAM") || !base.isEmpty();

    // The cases, each build alternating with the other in every round.
    struct Case {
        const char* name;
        Program program;
    };
    std::vector<Case> cases;
    // IDLE_BENCH_ONLY=empty or =decks measures one of the two cases.
    const QString only = qEnvironmentVariable("IDLE_BENCH_ONLY");
    if (only != QLatin1String("decks")) {
        if (!base.isEmpty())
            cases.push_back({"idle_cpu_pct_base", {base + QStringLiteral("/bin/kelvra"), false}});
        cases.push_back({"idle_cpu_pct", {self, false}});
    }
    if (withDecks && only != QLatin1String("empty") && QStringLiteral(KELVRA_REST_DECKS).size() > 0) {
        if (!base.isEmpty())
            cases.push_back({"idle_decks_cpu_pct_base", {base + QStringLiteral("/bin/rest_decks"), true}});
        cases.push_back({"idle_decks_cpu_pct", {QStringLiteral(KELVRA_REST_DECKS), true}});
    }
    std::map<std::string, std::vector<double>> shares, instructions;
    bench::ResidentMemory resident;
    bool failed = false;
    for (int round = 0; round < rounds; ++round)
        for (const Case& c : cases) {
            const Reading r = measure(c.program, seconds, settle, callgrind);
            if (r.cpuPct < 0) {
                failed = true;
                continue;
            }
            shares[c.name].push_back(r.cpuPct);
            if (r.instrPerAudioSecond > 0)
                instructions[c.name].push_back(r.instrPerAudioSecond);
            if (std::string(c.name) == "idle_cpu_pct")
                resident = r.resident;
            std::fprintf(stderr, "idle_bench: %s round %d: %.2f %% (render %.2f, engine %.2f, gui %.2f, other %.2f)\n",
                         c.name, round + 1, r.cpuPct, r.renderPct, r.enginePct, r.guiPct, r.otherPct);
        }
    for (const Case& c : cases) {
        if (callgrind) {
            std::string name = c.name;
            name.replace(name.find("cpu_pct"), 7, "render_instr_per_audio_s");
            printShares(name, instructions[c.name], "instructions");
        } else {
            printShares(c.name, shares[c.name], "%");
        }
    }
    if (!callgrind && resident.total >= 0) {
        std::printf("rss_rest_mb %.1f MB\n", resident.total);
        std::printf("rss_rest_own_mb %.1f MB\n", resident.own());
        std::printf("rss_rest_shmem_mb %.1f MB\n", resident.shmem);
    }
    return failed ? 1 : 0;
}
