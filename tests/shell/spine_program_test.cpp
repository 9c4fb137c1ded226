// Starts the built program as a user would (a temporary home, no display, no sound card)
// and checks the single-instance hand-over, the orderly end on SIGTERM and SIGINT, and a
// start with an unreadable settings document.
#include <gtest/gtest.h>

#include "testkit/testkit.h"

#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <csignal>
#include <sys/types.h>

namespace {

QString programPath()
{
    return kt::binaryDir() + QStringLiteral("/bin/kelvra");
}

// Runs one instance of the program as a child process and collects what it prints. Objects given
// the same home share its settings and runtime folders, which is how a second start can meet the
// first.
class Program {
public:
    explicit Program(const QString& home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KELVRA_AUDIO_DEVICE"), QStringLiteral("null"));
        env.insert(QStringLiteral("KELVRA_AUTO_ANSWER_DIALOGS"), QStringLiteral("1"));
        // The XDG Base Directory specification asks for a runtime directory that only its owner
        // can use, mode 0700, which these three owner permissions give.
        QDir().mkpath(home + QStringLiteral("/run"));
        QFile::setPermissions(home + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_process.setProcessEnvironment(env);
        // With standard error merged into standard output, output() sees log lines from either
        // stream.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setProgram(programPath());
    }
    // A failed ASSERT leaves the test body early with the program still running; killing it here
    // keeps it from outliving the test.
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool start()
    {
        m_process.start();
        return m_process.waitForStarted(10000);
    }

    // Waits until the program's log holds the text.
    bool waitFor(const QString& text, int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        // The whole log is searched on each pass, so a text printed before the call counts as
        // well.
        while (!output().contains(text)) {
            // The log is read once more before giving up, because the text may have arrived just
            // before the time ran out or the process ended.
            if (t.elapsed() > timeoutMs || m_process.state() == QProcess::NotRunning)
                return output().contains(text);
            m_process.waitForReadyRead(100);
        }
        return true;
    }

    QString output()
    {
        // readAll() empties the process buffer, so the bytes are gathered in m_log and decoded
        // from the start each time. A UTF-8 character split between two reads still comes out
        // whole.
        m_log += m_process.readAll();
        return QString::fromUtf8(m_log);
    }

    // Call this only while the program runs: processId() is 0 otherwise, and kill() with 0 signals
    // the whole process group of the test.
    void signal(int signo) { ::kill(pid_t(m_process.processId()), signo); }

    // The exit code, or -1 when the program did not end normally within the time.
    int waitForEnd(int timeoutMs)
    {
        if (!m_process.waitForFinished(timeoutMs))
            return -1;
        output();
        // A process killed by a signal's default action is reported as CrashExit and gives -1. An
        // exit code of 0 after SIGTERM or SIGINT therefore shows that the program handled the
        // signal and ended by itself.
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

private:
    QProcess m_process;
    QByteArray m_log;
};

QString userFolder(const QString& home)
{
    return home + QStringLiteral("/Documents/KELVRA 18");
}

// Checks what a written settings document must be; returns the text of general
// "resolution".
QString checkConfig(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray bytes = f.readAll();
    // A decoder object is used because it remembers invalid bytes. The decoding happens in the
    // conversion to QString on the next line, so hasError() is meaningful only after it.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    EXPECT_FALSE(utf8.hasError());
    QDomDocument doc;
    EXPECT_TRUE(bool(doc.setContent(text)));
    EXPECT_EQ(doc.documentElement().tagName(), QStringLiteral("config"));
    // A missing element yields a null element with empty text, so a document without a resolution
    // returns an empty string, which the callers reject.
    return doc.documentElement().firstChildElement(QStringLiteral("general"))
        .firstChildElement(QStringLiteral("resolution")).text();
}

// Log text that the tests take as the end of start-up; they send signals only after seeing it.
const char* const kShown = "kelvra: main window shown";

} // namespace

class SpineProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFileInfo(programPath()).isExecutable())
            GTEST_SKIP() << "the program was not built";
        ASSERT_TRUE(home.isValid());
    }
    // Fresh for each test. The Program objects are locals of the test body, so their processes are
    // gone before this folder is removed.
    QTemporaryDir home;
};

TEST_F(SpineProgram, StartsOnceHandsASecondStartOverAndEndsInOrderOnSigterm)
{
    Program first(home.path());
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(first.waitFor(QString::fromLatin1(kShown), 30000)) << first.output().toStdString();

    // Every start-up step was announced, in order.
    const QStringList steps = {"Loading settings...", "Loading skin configuration...", "Creating audio engine...",
                               "Loading audio database...", "Loading UI...", "Initializing audio engine...",
                               "Loading MIDI controllers...", "Checking for updates..."};
    qsizetype at = 0;
    const QString log = first.output();
    for (const QString& step : steps) {
        const qsizetype found = log.indexOf(QStringLiteral("kelvra: start-up: ") + step, at);
        EXPECT_GE(found, 0) << step.toStdString();
        // A missing step gives -1, which indexOf() would take as the last character. Keeping the
        // larger value leaves the search position alone, so the later steps are still checked
        // properly.
        at = std::max(at, found);
    }

    // The same home means the same runtime folder, where the second start should find the first.
    // It must then end with 0 and log no start-up step, while the first reports raising its
    // window.
    Program second(home.path());
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(second.start());
    EXPECT_EQ(second.waitForEnd(5000), 0);
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_FALSE(second.output().contains(QStringLiteral("start-up:"))) << "the second start built something";
    EXPECT_TRUE(first.waitFor(QStringLiteral("kelvra: main window raised"), 5000));

    // The toolkit's own plug-ins (the library's database driver) are still found.
    EXPECT_FALSE(log.contains(QStringLiteral("driver not loaded"), Qt::CaseInsensitive)) << log.toStdString();

    first.signal(SIGTERM);
    EXPECT_EQ(first.waitForEnd(30000), 0) << first.output().toStdString();
    EXPECT_TRUE(first.output().contains(QStringLiteral("closing application")));
    const QString resolution = checkConfig(userFolder(home.path()) + QStringLiteral("/config.xml"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\*\\d+$")).match(resolution).hasMatch())
        << resolution.toStdString();
}

TEST_F(SpineProgram, SigintEndsTheSameOrderlyWay)
{
    Program p(home.path());
    ASSERT_TRUE(p.start());
    ASSERT_TRUE(p.waitFor(QString::fromLatin1(kShown), 30000)) << p.output().toStdString();
    p.signal(SIGINT);
    EXPECT_EQ(p.waitForEnd(30000), 0);
    EXPECT_FALSE(checkConfig(userFolder(home.path()) + QStringLiteral("/config.xml")).isEmpty());

    // The next start finds no running instance, although the last one's socket is gone
    // or left behind.
    Program again(home.path());
    ASSERT_TRUE(again.start());
    ASSERT_TRUE(again.waitFor(QString::fromLatin1(kShown), 30000)) << again.output().toStdString();
    again.signal(SIGTERM);
    EXPECT_EQ(again.waitForEnd(30000), 0);
}

TEST_F(SpineProgram, AnUnreadableSettingsDocumentIsKeptAsideAndDefaultsAreUsed)
{
    const QString folder = userFolder(home.path());
    ASSERT_TRUE(QDir().mkpath(folder));
    // Well formed up to the \x01 byte, which XML 1.0 forbids, and the config element is never
    // closed. The parser thus meets the error after a resolution that looks valid.
    const QByteArray garbage("<config><general><resolution>800*600</general>\x01 not xml");
    {
        QFile f(folder + QStringLiteral("/config.xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(garbage);
    }
    Program p(home.path());
    ASSERT_TRUE(p.start());
    ASSERT_TRUE(p.waitFor(QString::fromLatin1(kShown), 30000)) << p.output().toStdString();
    // Told at load, long before the main window.
    const QString output = p.output();
    const qsizetype told = output.indexOf(QStringLiteral("settings: defaults in use: The config xml contains errors."));
    EXPECT_GE(told, 0) << output.toStdString();
    // This also fails when the start-up line is absent, since told is then compared with -1.
    EXPECT_LT(told, output.indexOf(QStringLiteral("kelvra: start-up: Loading settings...")));

    // The broken file is kept, byte for byte, beside the new one.
    const QStringList kept = QDir(folder).entryList({QStringLiteral("config.xml.*")}, QDir::Files);
    // The pattern needs a further suffix after config.xml, so the newly written document is not
    // counted as a kept copy.
    ASSERT_EQ(kept.size(), 1) << kept.join(QLatin1Char(' ')).toStdString();
    QFile keptFile(folder + QLatin1Char('/') + kept.first());
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), garbage);

    p.signal(SIGTERM);
    EXPECT_EQ(p.waitForEnd(30000), 0);
    EXPECT_FALSE(checkConfig(folder + QStringLiteral("/config.xml")).isEmpty());
}
