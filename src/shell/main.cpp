// The program's entry: prepares the process, hands over to a running instance when there
// is one, shows the splash screen, lets the main controller build everything, and runs the
// GUI event loop. SIGTERM and SIGINT end it the same orderly way as the "close" action.

#include "app/FileUtils.h"
#include "app/bus/settings_categories.h"
#include "app/settings_manager.h"
#include "app/sysutils.h"
#include "shell/MainController.h"
#include "shell/QtGenericApplication.h"
#include "app/SplashScreen.h"
#include "shell/LibraryPort.h"
#include "shell/sound_hooks.h"
#include "shell/startup.h"
#include "shell/UnixSignalWatcher.h"
#include "app/version.h"
#include "resources/resources.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLocale>
#include <QPixmap>
#include <QTranslator>

#include <cstdlib>

int main(int argc, char** argv)
{
    dj::main::setUpHeap();
    pinLocalTimeZone();
    std::srand(unsigned(QDateTime::currentMSecsSinceEpoch() & 0xFFFF));

    // No graphics contexts are shared at start: the sign-in's web view (a module loaded when
    // a sign-in opens) sets up the one it needs then, so a program that never signs in
    // never holds the graphics driver.
    auto* app = new QtGenericApplication(argc, argv, true);
    kelvra::initResources();

    const QString appDir = dj::get_application_directory();
    // The settings document is read here, on its first use, and names the interface
    // language.
    QTranslator translator;
    const QString suffix =
        dj::settings_manager::instance()->get_property(dj::SETTINGS_GENERAL, QStringLiteral("lang-file-sufix"));
    if (dj::main::loadTranslation(translator, appDir, suffix))
        QCoreApplication::installTranslator(&translator);
    dj::settings_manager::instance()->translateSettingsWindow();

    // The program's own plug-in folder comes first; the toolkit's folders stay behind it,
    // or the database driver and image format plug-ins could not be found.
    const QStringList plugins = dj::main::pluginPaths(appDir, QCoreApplication::libraryPaths());
    QCoreApplication::setLibraryPaths(plugins);
    qDebug().noquote() << "kelvra: plug-in path" << plugins.first();

    // A second start creates no window, page or engine; it only wakes the first.
    if (app->isRunning()) {
        app->sendMessage(QString(), 5000);
        delete app;
        return 0;
    }

    dj::main::UnixSignalWatcher terminationWatcher;
    dj::main::MainController* controller = nullptr;
    bool terminationPending = false;
    QObject::connect(&terminationWatcher, &dj::main::UnixSignalWatcher::terminationRequested, app,
                     [&controller, &terminationPending](int signo) {
                         qDebug() << "kelvra: termination signal" << signo;
                         if (controller)
                             controller->requestClose();
                         else
                             terminationPending = true;
                     });

    QCoreApplication::setApplicationVersion(QString::fromLatin1(dj::kApplicationVersion));
    dj::main::addApplicationFonts(appDir + QStringLiteral("/font"));

    QPixmap picture(QStringLiteral(":/main/res/splashscreen.png"));
    auto* splash = new dj::common::SplashScreen(nullptr, picture, Qt::WindowFlags());
    splash->show();
    QCoreApplication::processEvents();

    dj::main::installSoundHooks();
    dj::main::setLibraryPort(dj::main::defaultLibraryPort());
    controller = new dj::main::MainController(splash, nullptr);
    if (terminationPending)
        controller->requestClose();
    int code = 0;
    if (controller->show()) {
        QApplication::setEffectEnabled(Qt::UI_FadeMenu);
        code = app->exec();
    }
    delete controller;
    controller = nullptr;
    dj::main::removeSoundHooks();
    delete splash;
    delete app;
    qDebug() << "kelvra: ended with code" << code;
    return code;
}
