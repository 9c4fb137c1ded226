/*
 * Gives the end-to-end tests their surroundings: it starts an X server and a JACK server, brings
 * up the program's services without its main(), and offers helpers to show, wait for and look at
 * the window. The Servers object publishes the display and the sound server through environment
 * variables, so both must be set before anything connects to them. Sound is tried only once the
 * display is up, and the flags together with the reason text let a test skip itself. Tests start
 * the services first, then create the controller and show its window, and at the end delete the
 * controller before stopping the services.
 */
#include "e2e_support.h"

#include "audio/AudioOutputs.h"
#include "audio/BassControl.h"
#include "audio/engine/OutputMixer.h"
#include "resources/resources.h"
#include "shell/LibraryPort.h"
#include "shell/MainController.h"
#include "shell/sound_hooks.h"
#include "sound/core/sound.h"
#include "view/skin_view.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <functional>
#include <sys/prctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace e2e {

namespace {

// Waits, without an event loop, until the server is ready: true once ready() holds while
// it runs; false when it ended first or the time ran out.
bool serverReady(QProcess& server, const std::function<bool()>& ready, int timeoutMs)
{
    // waitForFinished doubles as the pause between polls, so ready() is asked about every 50 ms
    // and the time limit can be overrun by roughly one poll.
    QElapsedTimer t;
    t.start();
    while (!ready()) {
        // Also the only way the process object learns that the server ended.
        if (server.waitForFinished(50) || server.state() == QProcess::NotRunning)
            return false;
        if (t.elapsed() > timeoutMs)
            return false;
    }
    return server.state() == QProcess::Running;
}

// Must be called before start(): the modifier runs in the child between fork and exec, and the
// death signal set there survives the exec. A test run that crashes therefore leaves no server
// behind. Output goes to the null device, so there is no pipe to drain and the test log stays
// readable.
void endWithParent(QProcess& p)
{
    p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
}

// Asks with SIGTERM first so that the server can remove its lock files and sockets, and kills it
// after 3 s. A process that was never started is left alone, so the destructor can call this
// whatever came up.
void stop(QProcess& p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(3000);
    }
}

} // namespace

Servers::Servers()
{
    startDisplay();
    if (display)
        startSound();
}

Servers::~Servers()
{
    stop(jackd);
    stop(xvfb);
}

void Servers::startDisplay()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) {
        why = QStringLiteral("Xvfb is not installed");
        return;
    }
    // A free display number: no lock file and no socket of another server.
    const int base = 40 + int(::getpid() % 400);
    // The process id spreads parallel runs over different numbers: pid 1234 gives base 40 + 34 =
    // 74 and tries 74 to 93.
    for (int n = base; n < base + 20; ++n) {
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
        if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) || QFile::exists(socket))
            continue;
        endWithParent(xvfb);
        xvfb.start(program, {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                             QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp"), QStringLiteral("-noreset")});
        if (!xvfb.waitForStarted(5000))
            continue;
        if (serverReady(xvfb, [&] { return QFile::exists(socket); }, 10000)) {
            // Set only once the socket is there. The Qt application object reads both variables
            // when it is created, so this has to happen before then.
            qputenv("DISPLAY", QStringLiteral(":%1").arg(n).toLatin1());
            qputenv("QT_QPA_PLATFORM", "xcb");
            display = true;
            return;
        }
        stop(xvfb); // lost the race for that number: try the next one
    }
    why = QStringLiteral("Xvfb did not start");
}

void Servers::startSound()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("jackd"));
    if (program.isEmpty()) {
        why = QStringLiteral("jackd is not installed");
        return;
    }
    // The process id keeps servers of parallel runs apart. The variables are set in this process,
    // so JACK clients opened here without a server name join this server, and fail rather than
    // start another one.
    const QByteArray name = "kelvra-e2e-" + QByteArray::number(qint64(::getpid()));
    qputenv("JACK_DEFAULT_SERVER", name);
    qputenv("JACK_NO_START_SERVER", "1");
    qputenv("JACK_NO_AUDIO_RESERVATION", "1");
    qunsetenv("KELVRA_AUDIO_DEVICE");
    endWithParent(jackd);
    // A test that plays on more than a stereo pair (Master and Headphones) asks for more
    // playback ports in its environment.
    bool portsOk = false;
    // Unset or not a number gives 2 ports; a number is clamped, so 4 stays 4, 0 becomes 1 and 40
    // becomes 16.
    const int ports = qEnvironmentVariableIntValue("KELVRA_E2E_PLAYBACK_PORTS", &portsOk);
    jackd.start(program, {QStringLiteral("-n"), QString::fromLatin1(name), QStringLiteral("-d"),
                          QStringLiteral("dummy"), QStringLiteral("-r"), QStringLiteral("44100"),
                          QStringLiteral("-p"), QStringLiteral("256"), QStringLiteral("-P"),
                          QString::number(portsOk ? std::clamp(ports, 1, 16) : 2)});
    if (!jackd.waitForStarted(5000)) {
        why = QStringLiteral("jackd did not start");
        return;
    }
    // Up once its driver's client is registered. A machine that already runs as many
    // JACK servers as JACK allows refuses a new one.
    const QString marker = QStringLiteral("_") + QString::fromLatin1(name) + QStringLiteral("_system");
    const bool up = serverReady(
        jackd,
        [&] {
            // QDir::System is needed to list sockets and FIFOs along with regular files. With pid
            // 1234 the entry looked for ends in "_kelvra-e2e-1234_system", whatever stands before
            // it.
            const QStringList shm = QDir(QStringLiteral("/dev/shm")).entryList(QDir::System | QDir::Files);
            for (const QString& e : shm)
                if (e.endsWith(marker))
                    return true;
            return false;
        },
        8000);
    if (!up) {
        stop(jackd);
        why = QStringLiteral("jackd did not come up (too many JACK servers running?)");
        return;
    }
    // Reached only when the server is up; each earlier return leaves the flag false and the reason
    // in `why`.
    sound = true;
}

Servers g_servers;

// Failures are recorded without ending the test, so the caller must check for null before using
// the window. The resize comes last and is not waited for.
dj::view::skin_view* showWindow(dj::main::MainController* controller)
{
    if (!controller->show()) {
        ADD_FAILURE() << "the program's window did not show";
        return nullptr;
    }
    dj::view::skin_view* window = controller->skinWindow();
    if (!window) {
        ADD_FAILURE() << "the program has no skin window";
        return nullptr;
    }
    if (!QTest::qWaitForWindowExposed(window, 10000)) {
        ADD_FAILURE() << "the window was never exposed";
        return nullptr;
    }
    window->resize(1280, 800);
    return window;
}

// The condition is checked before the first wait and once more at the end, so it may be called
// again after it held and should bear that. The 20 ms timer wakes the loop when no events come,
// which bounds how late a change is noticed.
bool loopUntil(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return condition();
}

// Reads the pixels back from the screen instead of asking the widget to paint itself again.
// Without a screen the image is null, which distinctColours counts as 0 and blackShare as 1.0.
QImage screenshot(QWidget* window)
{
    QScreen* screen = window->screen();
    return screen ? screen->grabWindow(window->winId()).toImage() : QImage();
}

// Looks at every fifth pixel in both directions: 1280 x 800 gives 256 x 160 = 40960 samples.
// Details thinner than 5 pixels can be missed.
int distinctColours(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 5)
        for (int x = 0; x < image.width(); x += 5)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

double blackShare(const QImage& image)
{
    int black = 0, all = 0;
    // The mask drops the alpha byte, so opaque and transparent black count alike.
    for (int y = 0; y < image.height(); y += 5)
        for (int x = 0; x < image.width(); x += 5, ++all)
            black += (image.pixel(x, y) & 0xFFFFFF) == 0;
    return all ? double(black) / all : 1.0;
}

QString jackOutputDevice()
{
    const int count = snd::outputDeviceCount();
    // Device numbers run from 1 to count inclusive. The first device with "jack" in its id or name
    // wins, and its id is returned even when only the name matched.
    for (int i = 1; i <= count; ++i) {
        snd::DeviceInfo info;
        if (!snd::outputDeviceInfo(i, info) || info.isNull)
            continue;
        const QString id = QString::fromStdString(info.id);
        const QString name = QString::fromStdString(info.name);
        if (id.contains(QStringLiteral("jack"), Qt::CaseInsensitive)
            || name.contains(QStringLiteral("jack"), Qt::CaseInsensitive))
            return id;
    }
    return QString();
}

QString startProgramServices()
{
    qputenv("KELVRA_AUTO_ANSWER_DIALOGS", "1");
    kelvra::initResources();
    dj::main::registerBusTypes();
    dj::main::installSoundHooks();
    dj::main::setLibraryPort(dj::main::defaultLibraryPort());
    // The sound layer (started by the hooks, as in the program) sees the JACK server;
    // the engine is told to play there.
    if (!snd::isInitialised() && !snd::init())
        return QStringLiteral("the sound layer did not start");
    const QString device = jackOutputDevice();
    if (device.isEmpty()) {
        snd::shutdown();
        return QStringLiteral("the sound layer lists no JACK device");
    }
    // Chosen before the tests create their controller.
    dj::audio::AudioOutputs::setPreferredDevice(device);
    return QString();
}

// Call it after the controller is deleted. The hooks and the library port go first, the sound
// layer last.
void stopProgramServices()
{
    dj::main::removeSoundHooks();
    dj::main::setLibraryPort({});
    snd::shutdown();
}

// Also -1 when the device's status cannot be read. To measure a stretch of playing, take the
// difference of two readings and check that the first is not negative.
int64_t lateBlocks()
{
    return rig::drive::fromEngine<int64_t>([] {
        const auto mixers = dj::audio::BassControl::getInstance()->outputMixers();
        snd::DeviceStatus st;
        if (mixers.isEmpty() || !snd::outputDeviceStatus(mixers.first()->deviceIndex(), st))
            return int64_t(-1);
        return st.lateBlocks;
    });
}

} // namespace e2e
