// The update check against a local service: the version table, the version file's forms,
// and the setup download: missing, stalled, badly signed (deleted, told) and well signed
// (opened as soon as it is there); over ftp too when a local ftp server can be started.
#include "online/updateChecker.h"
#include "online_support.h"

#include "app/settings_manager.h"
#include "online/online_messages.h"
#include "settings/settings_about.h"
#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressBar>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

using dj::common::updateChecker;

namespace {

// The local text is a version and a build number around the word "build", and it compares as four
// parts: 1.0.104.4739 is up to date and 1.0.104.4740 is newer. Parts are weighed from the left and
// the first difference decides.
TEST(UpdateVersions, ComparesPartByPart)
{
    const char* local = "1.0.104 build 4739";
    const std::pair<const char*, updateChecker::Comparison> table[] = {
        {"1.0.104.4739", updateChecker::UpToDate}, {"1.0.104.4740", updateChecker::Newer},
        {"1.0.105", updateChecker::Newer},         {"1.0.104", updateChecker::UpToDate},
        {"1.0.104.4739.1", updateChecker::Newer},  {"2", updateChecker::Newer},
        {"1..0.105", updateChecker::Newer},        {"1.x", updateChecker::Malformed},
        {"2.x", updateChecker::Newer},             {"0.9.999", updateChecker::UpToDate},
        {"1.0.104.4738", updateChecker::UpToDate}, {"1.0.-1", updateChecker::UpToDate},
    };
    for (const auto& [remote, outcome] : table)
        EXPECT_EQ(updateChecker::compareVersions(QString::fromLatin1(local), QString::fromLatin1(remote)), outcome) << remote;
}

// The first word can be anything, the second is the version, and the rest, joined by single
// spaces, is the setup name. A line break separates words just as a space does, so the first row
// gives "KELVRA 18 setup.dmg". The text must end with a line break: "KELVRA 1.0.105" is refused
// without one, which catches a file that was cut short. A version of 120 digits is refused too.
TEST(UpdateVersions, ReadsTheVersionFilesWords)
{
    struct Case {
        QByteArray text;
        bool ok;
        const char* version;
        const char* setup;
    } cases[] = {
        {"KELVRA 1.0.105 KELVRA  18\n setup.dmg\n", true, "1.0.105", "KELVRA 18 setup.dmg"},
        {"KELVRA 1.0.105\n", true, "1.0.105", ""},
        {"KELVRA 1.0.105", false, "", ""},
        {"KELVRA", false, "", ""},
        {"", false, "", ""},
        {"KELVRA " + QByteArray(120, '1') + "\n", false, "", ""},
        {"a 2 dir/setup.pkg\n", true, "2", "dir/setup.pkg"},
    };
    for (const Case& c : cases) {
        QString version, setup;
        EXPECT_EQ(updateChecker::parseVersionFile(c.text, &version, &setup), c.ok) << c.text.constData();
        // The outputs are compared only on success, so their content after a refusal is left open.
        if (c.ok) {
            EXPECT_EQ(version, QLatin1String(c.version));
            EXPECT_EQ(setup, QLatin1String(c.setup));
        }
    }
}

// Fixture that points the checker at the shared service and gives it a fresh key pair, a setup and
// a valid signature for it. The opener, the time-out and the key are static in updateChecker, so
// they outlast a single checker and have to be put in place for each test.
class Update : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(service().port(), 0);
        // The service is shared between tests. Without an empty log, the look at the first request
        // in the version test could see a request of an earlier test.
        service().clearLog();
        // The test's own signing key.
        key = keys.filePath("key.pem");
        ASSERT_EQ(kt::runTool("openssl", {"ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", key}), 0);
        ASSERT_EQ(kt::runTool("openssl", {"ec", "-in", key, "-pubout", "-out", keys.filePath("pub.pem")}), 0);
        QFile pub(keys.filePath("pub.pem"));
        ASSERT_TRUE(pub.open(QIODevice::ReadOnly));
        // Only the public half goes to the checker; the private key file stays in the temporary
        // folder to sign the setup below.
        updateChecker::setTrustedKeyForTesting(pub.readAll());
        // A long time-out by default, so that it expires only in tests that shorten it.
        updateChecker::setTimeoutForTesting(60000);
        store()->set_property(dj::SETTINGS_ABOUT, "update-version-url", service().url("/pub/kelvra_mac.txt"));
        // This is a folder address and needs its final slash: the setup name from the version file
        // is added to it, so "bad.dmg" is requested as /pub/bad.dmg.
        store()->set_property(dj::SETTINGS_ABOUT, "update-setup-url", service().url("/pub/"));
        // 300012 bytes in all, far more than the 1000 after which the stalling route stops, so a
        // stalled download is certain to be incomplete.
        setup = QByteArray("setup bytes ") + QByteArray(300000, 'S');
        QFile f(keys.filePath("setup"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(setup);
        // The file has to be closed before openssl reads it, or buffered bytes could be absent
        // from what gets signed.
        f.close();
        ASSERT_EQ(kt::runTool("openssl", {"dgst", "-sha256", "-sign", key, "-out", keys.filePath("setup.sig"),
                                          keys.filePath("setup")}),
                  0);
        QFile sig(keys.filePath("setup.sig"));
        ASSERT_TRUE(sig.open(QIODevice::ReadOnly));
        signature = sig.readAll();
    }
    void TearDown() override
    {
        // The opener set by a test captures that test's local list by reference, so it must not
        // stay set after the test body ends.
        updateChecker::setOpener({});
        updateChecker::setTimeoutForTesting(60000);
        dj::settings_manager::instance()->release();
    }
    static ot::FakeService& service() { return ot::sharedService(); }
    static dj::settings_manager* store() { return dj::settings_manager::instance(); }
    // Some tests expect this folder to be empty and one deletes the files in it, so it must never
    // be the user's real download folder.
    static QString downloads()
    {
        return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    }
    // The extra routes are taken by value, so adding the version file's route in front leaves the
    // caller's array as it was.
    void serve(const QByteArray& versionFile, QJsonArray more = {})
    {
        more.prepend(ot::route("GET", "/pub/kelvra_mac.txt", 200, versionFile));
        service().setRoutes(more);
    }
    // Runs the version check and waits until it is over.
    void check(updateChecker& checker)
    {
        checker.get_new_version();
        ASSERT_TRUE(ot::waitFor([&] { return checker.get_status() != updateChecker::FetchingVersion; }));
    }

    kt::TempHome home;
    QTemporaryDir keys;
    QString key;
    QByteArray setup, signature;
};

TEST_F(Update, UpToDateNewerAndMalformedVersionFiles)
{
    // Both an equal and a newer version end as Checked; only the new_version_found signal tells
    // them apart. The two failures differ as well: a malformed version sends an error, while a
    // file without its final line break fails silently.
    struct Case {
        QByteArray file;
        int status;
        bool offered;
        bool error;
    } cases[] = {
        {"KELVRA 1.0.104.4739\n", updateChecker::Checked, false, false},
        {"KELVRA 1.0.105 KELVRA 18 setup.dmg\n", updateChecker::Checked, true, false},
        {"KELVRA 1.x\n", updateChecker::Failed, false, true},
        {"KELVRA 1.0.105", updateChecker::Failed, false, false},
    };
    for (const Case& c : cases) {
        serve(c.file);
        // A new checker for each row, so that the signal counts start from zero.
        updateChecker checker;
        QSignalSpy offered(&checker, &updateChecker::new_version_found);
        QSignalSpy errors(&checker, &updateChecker::send_error);
        check(checker);
        EXPECT_EQ(checker.get_status(), c.status) << c.file.constData();
        EXPECT_EQ(offered.size(), c.offered ? 1 : 0) << c.file.constData();
        EXPECT_EQ(errors.size(), c.error ? 1 : 0) << c.file.constData();
        if (c.offered) {
            EXPECT_EQ(offered[0][0].toString(), QStringLiteral("1.0.105"));
            EXPECT_EQ(checker.get_setup_name(), QStringLiteral("KELVRA 18 setup.dmg"));
        }
        if (c.error) {
            // The malformed version is signalled with an empty text, so a receiver can't count on
            // having words to show.
            EXPECT_TRUE(errors[0][0].toString().isEmpty());
        }
        EXPECT_TRUE(checker.version_file_path().startsWith(QDir::tempPath()));
        EXPECT_FALSE(QFile::exists(checker.version_file_path())) << "the private version file is gone";
    }
    EXPECT_EQ(service().requests().value(0).path, QStringLiteral("/pub/kelvra_mac.txt"));

    // A silent server: the start-up check gives up without a word.
    QJsonObject stall = ot::route("GET", "/pub/kelvra_mac.txt", 200, "");
    stall["stall"] = true;
    service().setRoutes({stall});
    updateChecker::setTimeoutForTesting(400);
    updateChecker checker;
    QSignalSpy errors(&checker, &updateChecker::send_error);
    checker.get_new_version();
    // The condition is never true, so this is a plain wait of 1500, well past the time-out of 400.
    // The status still reads FetchingVersion afterwards, which is why check(), which waits for it
    // to change, can't be used here.
    ot::waitFor([] { return false; }, 1500);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(checker.get_status(), updateChecker::FetchingVersion);
}

TEST_F(Update, FailedSetupsAreDeletedAndTold)
{
    QJsonObject stall = ot::route("GET", "/pub/stall.dmg", 200, setup);
    // The service sends 1000 bytes of the setup and then goes quiet, leaving a partial file
    // behind.
    stall["stall_after"] = 1000;
    QByteArray wrong = signature;
    // One flipped bit in the middle keeps the signature's length and changes only its value. The
    // write detaches the copy, so the fixture's signature stays valid for the later blocks.
    wrong[wrong.size() / 2] = char(wrong[wrong.size() / 2] ^ 0x01);
    struct Case {
        const char* versionFile;
        const char* message;
        int status;
    } cases[] = {
        // A setup missing on the server is told when the time-out expires.
        {"KELVRA 2.0 missing.dmg\n", "Connection to host timeout!", updateChecker::TimedOut},
        {"KELVRA 2.0 bad.dmg\n", "failed verification", updateChecker::Failed},
        {"KELVRA 2.0 unsigned.dmg\n", "failed verification", updateChecker::Failed},
        {"KELVRA 2.0 stall.dmg\n", "Connection to host timeout!", updateChecker::TimedOut},
    };
    for (const Case& c : cases) {
        // There is no route for unsigned.dmg.sig or missing.dmg. An absent signature must
        // therefore fail just like a wrong one.
        QJsonArray routes = {ot::route("GET", "/pub/bad.dmg", 200, setup), ot::route("GET", "/pub/bad.dmg.sig", 200, wrong),
                             ot::route("GET", "/pub/unsigned.dmg", 200, setup), stall};
        serve(c.versionFile, routes);
        // Only the stalled and the failed download wait for the short time-out.
        updateChecker::setTimeoutForTesting(c.status == updateChecker::TimedOut ? 1000 : 60000);
        updateChecker checker;
        QSignalSpy errors(&checker, &updateChecker::send_error);
        QSignalSpy ready(&checker, &updateChecker::setup_downloaded);
        check(checker);
        // True means only that the download has started; its failure arrives later through
        // send_error.
        ASSERT_TRUE(checker.get_setup()) << c.versionFile;
        ASSERT_TRUE(ot::waitFor([&] { return !errors.isEmpty(); })) << c.versionFile;
        EXPECT_TRUE(errors[0][0].toString().contains(QLatin1String(c.message))) << errors[0][0].toString().toStdString();
        EXPECT_EQ(checker.get_status(), c.status) << c.versionFile;
        EXPECT_TRUE(ready.isEmpty());
        // Holds for the partial file of the stalled row and for the complete but badly signed
        // ones. Each row relies on the one before having left the folder empty.
        EXPECT_TRUE(QDir(downloads()).entryList(QDir::Files).isEmpty()) << c.versionFile;
    }

    // Cancelling after a failed setup download stops the time-out: nothing is told.
    serve("KELVRA 2.0 missing.dmg\n");
    // The count of two below stands for the version file and the missing setup, so earlier
    // requests must be gone from the log.
    service().clearLog();
    updateChecker::setTimeoutForTesting(500);
    {
        updateChecker quiet;
        QSignalSpy quietErrors(&quiet, &updateChecker::send_error);
        check(quiet);
        ASSERT_TRUE(quiet.get_setup());
        ASSERT_TRUE(service().waitForRequests(2));
        // Leaves 200 for the failed reply to be handled, still short of the time-out of 500. The
        // wait of 1000 after the cancel then goes past the moment when it would have expired.
        ot::waitFor([] { return false; }, 200);
        quiet.cancel_commands();
        ot::waitFor([] { return false; }, 1000);
        EXPECT_TRUE(quietErrors.isEmpty());
        EXPECT_EQ(quiet.get_status(), updateChecker::FetchingSetup);
    }
    // The next block needs its stalled download to be still running when it is cancelled, so the
    // short time-out must not apply.
    updateChecker::setTimeoutForTesting(60000);

    // Cancelling a running setup download is only logged; its partial file stays until the
    // next download of that setup empties it and writes the whole setup there.
    for (const QString& name : QDir(downloads()).entryList(QDir::Files))
        QFile::remove(downloads() + QLatin1Char('/') + name);
    serve("KELVRA 2.0 stall.dmg\n", {stall});
    {
        updateChecker cancelled;
        QSignalSpy cancelledErrors(&cancelled, &updateChecker::send_error);
        QSignalSpy ready(&cancelled, &updateChecker::setup_downloaded);
        check(cancelled);
        ASSERT_TRUE(cancelled.get_setup());
        const QString partial = downloads() + QStringLiteral("/stall.dmg");
        // 1000 bytes is all the service sends before it stalls, so from here on the size can't
        // grow and the exact comparison below holds.
        ASSERT_TRUE(ot::waitFor([&] { return QFileInfo(partial).size() >= 1000; }));
        ot::LogCapture log;
        cancelled.cancel_commands();
        ot::waitFor([] { return false; }, 300);
        EXPECT_TRUE(log.lines().contains(QStringLiteral("***Error")));
        EXPECT_TRUE(cancelledErrors.isEmpty());
        EXPECT_EQ(cancelled.get_status(), updateChecker::FetchingSetup);
        EXPECT_EQ(QFileInfo(partial).size(), 1000) << "the partial file stays";
        serve("KELVRA 2.0 stall.dmg\n", {ot::route("GET", "/pub/stall.dmg", 200, setup),
                                            ot::route("GET", "/pub/stall.dmg.sig", 200, signature)});
        // The same checker starts again while its status is still FetchingSetup. It writes to its
        // own partial file instead of choosing a numbered name, and the size goes from 1000 to the
        // full 300012.
        ASSERT_TRUE(cancelled.get_setup());
        ASSERT_TRUE(ot::waitFor([&] { return !ready.isEmpty(); }));
        EXPECT_EQ(ready[0][0].toString(), partial);
        EXPECT_EQ(QDir(downloads()).entryList(QDir::Files), QStringList{QStringLiteral("stall.dmg")});
        EXPECT_EQ(QFileInfo(partial).size(), setup.size());
    }

    // A name with folders is fetched under its whole name and stored under its last
    // component; one whose last component names a folder gives no file.
    serve("KELVRA 2.0 sub/../deep/set.dmg\n", {ot::route("GET", "/pub/deep/set.dmg", 200, setup),
                                                 ot::route("GET", "/pub/deep/set.dmg.sig", 200, signature)});
    {
        updateChecker checker;
        QSignalSpy ready(&checker, &updateChecker::setup_downloaded);
        check(checker);
        ASSERT_TRUE(checker.get_setup());
        ASSERT_TRUE(ot::waitFor([&] { return !ready.isEmpty(); }));
        EXPECT_EQ(ready[0][0].toString(), downloads() + QStringLiteral("/set.dmg"));
    }
    // The last components are ".." and an empty name. Neither can name a file, so get_setup
    // refuses at once.
    for (const char* name : {"KELVRA 2.0 a/..\n", "KELVRA 2.0 a/\n"}) {
        serve(name);
        updateChecker checker;
        check(checker);
        EXPECT_FALSE(checker.get_setup()) << name;
    }
}

TEST_F(Update, ASignedSetupIsDownloadedBesideTheUsersFileAndOpened)
{
    serve("KELVRA 2.0 dir/KELVRA setup.dmg\n",
          {ot::route("GET", "/pub/dir/KELVRA%20setup.dmg", 200, setup),
           ot::route("GET", "/pub/dir/KELVRA%20setup.dmg.sig", 200, signature)});
    QDir().mkpath(downloads());
    // A file of the same name that this checker did not write must survive, so the download takes
    // "KELVRA setup (2).dmg", with the number before the extension.
    QFile earlier(downloads() + "/KELVRA setup.dmg");
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier file");
    earlier.close();

    QStringList opened;
    updateChecker::setOpener([&](const QString& path) {
        opened << path;
        return true;
    });
    updateChecker checker;
    QSignalSpy ready(&checker, &updateChecker::setup_downloaded);
    QSignalSpy progress(&checker, &updateChecker::transfer_progress);
    check(checker);
    ASSERT_TRUE(checker.get_setup());
    EXPECT_EQ(checker.get_status(), updateChecker::FetchingSetup);
    ASSERT_TRUE(ot::waitFor([&] { return !ready.isEmpty(); }));
    EXPECT_EQ(checker.get_status(), updateChecker::SetupReady);
    const QString path = ready[0][0].toString();
    EXPECT_EQ(path, downloads() + "/KELVRA setup (2).dmg");
    QFile got(path);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), setup);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), QByteArray("an earlier file"));
    ASSERT_FALSE(progress.isEmpty());
    // The first argument of the last progress signal is the full byte count, 300012 here.
    EXPECT_EQ(progress.last()[0].toLongLong(), setup.size());
    EXPECT_TRUE(opened.isEmpty()) << "nothing opened by the download itself";

    EXPECT_TRUE(updateChecker::installSetup(path));
    EXPECT_EQ(opened, QStringList{path});
}

// The about page's bar shows where an earlier download left it until the new download's
// first progress arrives.
TEST_F(Update, TheAboutPagesBarKeepsItsValueUntilTheFirstProgress)
{
    QJsonObject stall = ot::route("GET", "/pub/stall.dmg", 200, setup);
    // The service sends nothing of this setup, so no progress can arrive and move the bar while
    // the page is checked.
    stall["stall"] = true;
    serve("KELVRA 2.0 stall.dmg\n", {stall});
    updateChecker checker;
    check(checker);
    // Answers the message boxes in place of a user. It finds the button by its text, so it depends
    // on the label being exactly "Yes".
    dj::online::setBoxRunner([](QMessageBox& box) {
        for (QAbstractButton* b : box.buttons())
            if (b->text() == QLatin1String("Yes"))
                b->click();
        return 0;
    });
    {
        dj::settings_about page(&checker);
        page.show();
        page.progress()->setValue(40); // where a cancelled download left it
        page.get_update();
        EXPECT_FALSE(page.progress()->isHidden());
        EXPECT_EQ(page.progress()->value(), 40);
        checker.cancel_commands();
    }
    dj::online::setBoxRunner({});
}

TEST_F(Update, SpeaksFtpWithTheConfiguredLogin)
{
    QProcess probe;
    probe.start("/usr/bin/python3", {"-c", "import pyftpdlib"});
    // A missing interpreter makes waitForFinished return false and a missing module gives a
    // non-zero exit code; both skip the test.
    if (!probe.waitForFinished(20000) || probe.exitCode() != 0)
        GTEST_SKIP() << "python3-pyftpdlib is missing";
    QTemporaryDir root;
    QDir().mkpath(root.filePath("pub/webupdate/KELVRA18"));
    QFile v(root.filePath("pub/webupdate/KELVRA18/kelvra_mac.txt"));
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("KELVRA 1.0.200 setup.dmg\n");
    v.close();
    // Listening without a port number lets the system pick a free one. The socket has to be closed
    // again before the ftp server can bind to that port.
    QTcpServer free;
    ASSERT_TRUE(free.listen(QHostAddress::LocalHost));
    const quint16 port = free.serverPort();
    free.close();
    // With "-c", sys.argv[1] is the port and sys.argv[2] the root folder. The one account may
    // change folder, list and read, but not write, and no anonymous login exists. Passive ports
    // run from 40000 to 40099.
    const QString script = QStringLiteral(
        "import sys\nfrom pyftpdlib.authorizers import DummyAuthorizer\nfrom pyftpdlib.handlers import FTPHandler\n"
        "from pyftpdlib.servers import FTPServer\na = DummyAuthorizer()\na.add_user('dj', 'pw', sys.argv[2], perm='elr')\n"
        "h = FTPHandler\nh.authorizer = a\nh.passive_ports = range(40000, 40100)\n"
        "s = FTPServer(('127.0.0.1', int(sys.argv[1])), h)\ns.serve_forever(timeout=0.2, blocking=True)\n");
    QProcess ftp;
    ftp.start("/usr/bin/python3", {"-c", script, QString::number(port), root.path()});
    ASSERT_TRUE(ftp.waitForStarted());
    // waitForStarted tells only that the interpreter runs, not that the server listens, so
    // connections are tried until one succeeds.
    ot::waitFor([&] {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        return s.waitForConnected(200);
    });
    const QString url = QStringLiteral("ftp://127.0.0.1:%1/pub/webupdate/KELVRA18/kelvra_mac.txt").arg(port);
    store()->set_property(dj::SETTINGS_ABOUT, "update-version-url", url);
    store()->set_property(dj::SETTINGS_ABOUT, "update-login-user", "dj");
    store()->set_property(dj::SETTINGS_ABOUT, "update-login-password", "wrong");
    {
        updateChecker checker;
        QSignalSpy offered(&checker, &updateChecker::new_version_found);
        // Called directly with a fixed wait instead of through check(), so that the test claims
        // only that nothing is offered and nothing about the status after a refused login.
        checker.get_new_version();
        ot::waitFor([] { return false; }, 1500);
        EXPECT_TRUE(offered.isEmpty()) << "a refused login offers nothing";
    }
    store()->set_property(dj::SETTINGS_ABOUT, "update-login-password", "pw");
    updateChecker checker;
    QSignalSpy offered(&checker, &updateChecker::new_version_found);
    check(checker);
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered[0][0].toString(), QStringLiteral("1.0.200"));
    // The script serves without end, so it has to be killed, and then awaited so that the process
    // is gone before its object is destroyed.
    ftp.kill();
    ftp.waitForFinished();
}

} // namespace
