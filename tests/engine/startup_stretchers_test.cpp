// The built program started twenty times in a row as a user would (a temporary home, no
// display, the null sound device, nothing loaded): no start feeds a time stretcher
// anything but audio. The stretchers are made and warmed while the engine opens its
// mixers; a stretcher that ever reads memory that was never written meets NaN now and
// then, and then floods the log with the library's warning.

#include "testkit/testkit.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

namespace {

QString programPath()
{
    return kt::binaryDir() + QStringLiteral("/bin/kelvra");
}

// Starts the program in `home`, waits until its window is shown and its engine has
// rendered its first blocks, ends it with SIGTERM and answers what it wrote.
QByteArray oneStart(const QString& home, bool& shown)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KELVRA_AUDIO_DEVICE"), QStringLiteral("null"));
    env.insert(QStringLiteral("KELVRA_AUTO_ANSWER_DIALOGS"), QStringLiteral("1"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programPath(), {});
    QByteArray log;
    shown = false;
    if (!p.waitForStarted(10000))
        return log;
    // The window comes after the mixers (and every stretcher) were made; the engine then
    // renders on the null device's own clock while the rest of the start goes on.
    QElapsedTimer t;
    t.start();
    while (p.state() == QProcess::Running && t.elapsed() < 60000) {
        p.waitForReadyRead(100);
        log += p.readAll();
        if (log.contains("kelvra: main window shown")) {
            shown = true;
            break;
        }
    }
    ::kill(pid_t(p.processId()), SIGTERM);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    log += p.readAll();
    return log;
}

} // namespace

TEST(StartupStretchers, TwentyStartsFeedNoStretcherANaN)
{
    if (!QFileInfo(programPath()).isExecutable())
        GTEST_SKIP() << "the program was not built";
    for (int start = 0; start < 20; ++start) {
        SCOPED_TRACE(testing::Message() << "start " << start + 1);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        bool shown = false;
        const QByteArray log = oneStart(home.path(), shown);
        ASSERT_TRUE(shown) << log.right(4000).toStdString();
        EXPECT_TRUE(log.contains("OpenMixers 44100 Hz"));
        EXPECT_EQ(log.count("MovingMedian"), 0) << "the stretcher library met NaN";
    }
}
