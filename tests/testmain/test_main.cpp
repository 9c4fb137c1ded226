// Every test program starts here: a home of its own, then a QApplication (offscreen in
// CTest) so that widgets, timers and queued signals work, then GoogleTest.
//
// HOME and the XDG folders point at a temporary folder for the whole program before Qt
// reads them, so that nothing a test does (a file dialog's history, a settings document,
// the Trash, the documents folder the program keeps its user folder in) reaches the
// user's own. A home that is already a temporary one (a test's child process, a wrapper
// that made one) is kept. Tests that want a fresh home for one case make one of their own
// (kt::TempHome), which gives this one back when it ends.
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString tmp = QDir::cleanPath(QDir::tempPath()) + QLatin1Char('/');
    const QString given = QDir::cleanPath(qEnvironmentVariable("HOME"));
    const bool temporaryHome = given.startsWith(tmp) && given.size() > tmp.size();
    std::optional<QTemporaryDir> home;
    if (!temporaryHome) {
        home.emplace();
        if (!home->isValid()) {
            std::fprintf(stderr, "no temporary folder for the test's home\n");
            return 1;
        }
        const QByteArray path = home->path().toLocal8Bit();
        qputenv("HOME", path);
        qputenv("XDG_CONFIG_HOME", path + "/.config");
        qputenv("XDG_DATA_HOME", path + "/.local/share");
        qputenv("XDG_CACHE_HOME", path + "/.cache");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
