// Deck 1 playing while the machine is busy and the settings window opens and closes: the
// default skin's window on a display server of the bench's own (Xvfb, 1280 x 800) and the
// engine on a JACK server of its own (dummy driver, four playback ports, 44.1 kHz, 256
// frames), in one process. Deck 1 plays a groove (no frame of it is digital silence) from
// the skin's play button; then as many busy processes as the machine has cores (a shell's
// loop each, at normal priority; STALL_BUSY sets how many) run while the skin's settings
// button opens the settings window STALL_OPENINGS (100) times, each closed with Cancel. A
// JACK client of the bench's own records the Master ports all along. Figures:
//   stall_lines            the program's "... stalled..." log lines (the device stalled or
//                          came back) over the openings
//   stall_zero_runs        runs of two or more frames in which both Master channels are
//                          exactly 0
//   stall_zero_frames      the frames of those runs
//   stall_longest_zero_run the longest of them
//   stall_underruns        device blocks the render side had not filled in time
//   stall_server_xruns     cycles the JACK server saw a client not finish
//   stall_late_blocks      render calls that took longer than the audio they made
//   stall_seconds          the span measured
// The machine's load average before and after goes to the standard error.

#include "program_rig.h"
#include "skin_drive.h"

#include "app/settings_manager.h"
#include "audio/AudioOutputs.h"
#include "audio/BassControl.h"
#include "audio/deck/BassStream.h"
#include "audio/engine/OutputMixer.h"
#include "resources/resources.h"
#include "settings/settings_window.h"
#include "shell/LibraryPort.h"
#include "shell/MainController.h"
#include "shell/sound_hooks.h"
#include "shell/startup.h"
#include "sound/core/sound.h"
#include "testkit/audio_fixtures.h"
#include "testkit/audio_measure.h"
#include "testkit/display_server.h"
#include "testkit/jack_capture.h"
#include "testkit/jack_device.h"
#include "testkit/jack_server.h"
#include "testkit/testkit.h"
#include "view/button_view.h"
#include "view/skin_view.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace rig::drive;

constexpr int kRate = 44100;

int setting(const char* name, int fallback)
{
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariableIntValue(name) : fallback;
}

int fail(const char* why)
{
    std::fprintf(stderr, "stall_bench: %s\n", why);
    return 1;
}

std::atomic<int> g_stallLines{0};
QtMessageHandler g_previous = nullptr;

void countStalls(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.contains(QLatin1String("stalled...")))
        g_stallLines.fetch_add(1, std::memory_order_relaxed);
    // The program's debug lines are many; only its warnings and worse are shown.
    if (type != QtDebugMsg && type != QtInfoMsg && g_previous)
        g_previous(type, context, text);
}

// Runs the GUI event loop as the program's own does until `condition` holds or `ms` passed.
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

// Runs of exact zeros in both channels of a stereo capture taken in pieces.
struct ZeroRuns {
    int64_t runs = 0, frames = 0, longest = 0, current = 0;
    void end()
    {
        if (current >= 2) {
            ++runs;
            frames += current;
            longest = std::max(longest, current);
        }
        current = 0;
    }
    void add(const std::vector<float>& stereo)
    {
        for (size_t i = 0; i + 1 < stereo.size(); i += 2) {
            if (stereo[i] == 0.f && stereo[i + 1] == 0.f)
                ++current;
            else
                end();
        }
    }
};

// Busy processes at normal priority, each a shell's loop that ends once this process has
// gone. Spawned, not forked: a fork of this process would share its pages with the copy,
// and every page the program writes afterwards would be copied under its threads' feet.
struct Busy {
    std::vector<pid_t> pids;
    explicit Busy(int count)
    {
        char sh[] = "/bin/sh", c[] = "-c";
        char loop[] = "p=$PPID; while kill -0 $p 2>/dev/null; do i=0; while [ $i -lt 100000 ]; do i=$((i+1)); done; done";
        char* args[] = {sh, c, loop, nullptr};
        for (int i = 0; i < count; ++i) {
            pid_t pid = 0;
            if (::posix_spawn(&pid, sh, nullptr, nullptr, args, environ) == 0)
                pids.push_back(pid);
        }
    }
    ~Busy()
    {
        for (pid_t pid : pids)
            ::kill(pid, SIGKILL);
        for (pid_t pid : pids)
            ::waitpid(pid, nullptr, 0);
    }
};

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed() : QString();
}

} // namespace

int main(int argc, char** argv)
{
    dj::main::setUpHeap(); // as the program's own start does first
    kt::DisplayServer display(1280, 800);
    if (!display.up())
        return fail("no display server (Xvfb)");
    kt::JackServer jack(4);
    if (!jack.up())
        return fail("no JACK server (jackd)");
    if (qEnvironmentVariableIsEmpty("KELVRA_BINARY_DIR"))
        qputenv("KELVRA_BINARY_DIR", KELVRA_BINARY_DIR);
    qputenv("KELVRA_NETWORK_LOOPBACK_ONLY", "1");
    qputenv("KELVRA_AUTO_ANSWER_DIALOGS", "1");
    qunsetenv("KELVRA_AUDIO_DEVICE");
    g_previous = qInstallMessageHandler(countStalls);
    QApplication app(argc, argv);
    const int openings = std::clamp(setting("STALL_OPENINGS", 100), 1, 10000);
    const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    const int busyCount = std::clamp(setting("STALL_BUSY", int(cores > 0 ? cores : 1)), 0, 256);
    if (!jack.realtime())
        std::fprintf(stderr, "stall_bench: the JACK server runs without real-time scheduling\n");

    kt::TempHome home;
    const QString groove = QDir(home.path()).filePath(QStringLiteral("groove.wav"));
    // Five minutes: longer than the openings take on a busy machine.
    if (!kt::writeTestWav(groove, kt::measure::grooveBars(150, kRate), kRate, 2, false))
        return fail("cannot write the groove");

    kelvra::initResources();
    dj::main::registerBusTypes();
    dj::main::installSoundHooks();
    dj::main::setLibraryPort(dj::main::defaultLibraryPort());
    if (!snd::isInitialised() && !snd::init())
        return fail("the sound layer did not start");
    const QString device = kt::jackOutputDeviceId();
    if (device.isEmpty())
        return fail("the sound layer lists no JACK device");
    dj::audio::AudioOutputs::setPreferredDevice(device);
    kt::JackCapture capture(2, 30);
    if (!capture.up())
        return fail("the capture client did not join the server");

    auto* controller = new dj::main::MainController(nullptr, nullptr);
    if (!controller->show() || !controller->skinWindow())
        return fail("the program's window did not show");
    dj::view::skin_view* window = controller->skinWindow();
    if (!QTest::qWaitForWindowExposed(window, 10000))
        return fail("the window was never exposed");
    window->resize(1280, 800);
    if (!QTest::qWaitFor([] { return dj::audio::BassControl::getInstance()->outputsOpen(); }, 10000))
        return fail("the outputs did not open");
    if (!QTest::qWaitFor([&] { return capture.follow(); }, 5000))
        return fail("the program's ports do not reach the server's");

    QList<QPair<int, int>> reports;
    QObject::connect(window, &dj::view::GUIView::send_audio_property_changed, window,
                     [&](dj::AUDIOEnum p, int c, QVariant) { reports.append({int(p), c}); });
    if (!rig::dropOnDeck(window, 1, groove))
        return fail("deck 1 refused the groove");
    if (!QTest::qWaitFor([&] { return reports.contains({int(dj::AUDIO_loaded_file), 1}); }, 20000))
        return fail("the groove did not load");
    auto* play = button(window, dj::UI_play_pause, 1);
    auto* settingsButton = findWidget<dj::view::button_view>(
        window, [](auto* b) { return b->getDefaultAction() == dj::UI_settings && b->isVisible(); });
    auto* settings = qobject_cast<dj::settings_window*>(dj::settings_manager::instance()->window());
    if (!play || !settingsButton || !settings)
        return fail("the skin has no play or settings button, or there is no settings window");
    click(play);
    if (!QTest::qWaitFor([] { return fromEngine<bool>([] { return deck(1)->isPlaying(); }); }, 10000))
        return fail("deck 1 did not play");
    QTest::qWait(1000);

    const int deviceIndex = kt::jackOutputDevice();
    snd::DeviceStatus before{}, after{};
    std::fprintf(stderr, "stall_bench: load average before: %s\n", qPrintable(loadAverage()));
    ZeroRuns zeros;
    int64_t xruns0 = 0;
    double seconds = 0;
    int opened = 0;
    {
        Busy busy(busyCount);
        QTest::qWait(500);
        snd::outputDeviceStatus(deviceIndex, before);
        g_stallLines.store(0);
        xruns0 = capture.serverXruns();
        capture.start();
        QElapsedTimer wall;
        wall.start();
        for (int i = 0; i < openings; ++i) {
            click(settingsButton);
            opened += loopUntil([&] { return settings->isVisible(); }, 10000) ? 1 : 0;
            loopUntil([] { return false; }, 200);
            QTest::mouseClick(settings->cancelButton(), Qt::LeftButton);
            loopUntil([&] { return !settings->isVisible(); }, 10000);
            loopUntil([] { return false; }, 100);
            zeros.add(capture.take());
        }
        zeros.add(capture.take());
        zeros.end();
        seconds = double(wall.elapsed()) / 1000.0;
        snd::outputDeviceStatus(deviceIndex, after);
        std::fprintf(stderr, "stall_bench: load average with %d busy processes: %s\n", busyCount,
                     qPrintable(loadAverage()));
    }
    const int stallLines = g_stallLines.load();
    const int64_t xruns = capture.serverXruns() - xruns0;
    if (opened < openings)
        std::fprintf(stderr, "stall_bench: the settings window opened %d times of %d\n", opened, openings);
    if (!fromEngine<bool>([] { return deck(1)->isPlaying(); }))
        std::fprintf(stderr, "stall_bench: deck 1 stopped before the end\n");

    std::printf("stall_lines %d lines\n", stallLines);
    std::printf("stall_zero_runs %lld runs\n", (long long)zeros.runs);
    std::printf("stall_zero_frames %lld frames\n", (long long)zeros.frames);
    std::printf("stall_longest_zero_run %lld frames\n", (long long)zeros.longest);
    std::printf("stall_underruns %lld blocks\n", (long long)(after.underruns - before.underruns));
    std::printf("stall_server_xruns %lld cycles\n", (long long)xruns);
    std::printf("stall_late_blocks %lld calls\n", (long long)(after.lateBlocks - before.lateBlocks));
    std::printf("stall_seconds %.1f s\n", seconds);
    std::fflush(stdout);

    delete controller;
    dj::main::removeSoundHooks();
    dj::main::setLibraryPort({});
    snd::shutdown();
    return 0;
}
