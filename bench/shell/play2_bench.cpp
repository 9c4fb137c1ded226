// Two decks playing through the window, as a DJ plays them: the default skin's window on a
// display server of the bench's own (Xvfb, 1280 x 800, so the window is mapped and painted
// as on a desktop: two scrolling waveforms, overviews, meters, text zones) and the engine on
// a JACK server of its own (dummy driver, four playback ports, 44.1 kHz, 256 frames), in one
// process with the real library. Two music tracks (MP3, four minutes) are dropped on the
// decks and scanned; then, for PLAY2_SECONDS (10) each, the program is measured with both
// decks paused, playing unstretched (key lock off, pitch 0) and playing key-locked at +6 %
// and -3 %, started and set from the skin's buttons and faders. Each figure is processor
// time as a share of one core:
//   play2_<phase>_pct          the whole program (every thread)
//   play2_render_<phase>_pct   the thread that renders the outputs' blocks
//   play2_gui_<phase>_pct      the GUI thread (the window's painting among it)
//   play2_device_<phase>_pct   the sound server's callback thread in the program
//   play2_engine_<phase>_pct   the engine thread
//   play2_other_<phase>_pct    every other thread
// with <phase> "paused", none (playing unstretched: play2_pct, play2_render_pct, ...) and
// "keylock" (play2_render_keylock_pct, ...); play2_waveform_fps_<phase> is how often a
// scrolling waveform painted (paints a second, the mean of the visible ones). play2_render_block_frames is the block the render thread renders. The busiest
// threads of each phase, by name, go to the standard error.
// PLAY2_SECONDS sets the measured span; PLAY2_SCREENSHOT=<file.png> saves the screen while
// both decks play key-locked.

#include "program_rig.h"
#include "skin_drive.h"

#include "audio/AudioOutputs.h"
#include "audio/BassControl.h"
#include "audio/deck/BassStream.h"
#include "dbase/VPlaylistDatabase.h"
#include "resources/resources.h"
#include "shell/LibraryPort.h"
#include "shell/MainController.h"
#include "shell/sound_hooks.h"
#include "shell/startup.h"
#include "sound/core/sound.h"
#include "testkit/audio_fixtures.h"
#include "testkit/display_server.h"
#include "testkit/jack_device.h"
#include "testkit/jack_server.h"
#include "testkit/paint_counter.h"
#include "testkit/testkit.h"
#include "view/button_view.h"
#include "view/rhythm_view.h"
#include "view/skin_view.h"
#include "view/slider_view.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QScreen>
#include <QThread>
#include <QtTest/QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>

#include <unistd.h>

namespace {

using namespace rig::drive;

int setting(const char* name, int fallback)
{
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariableIntValue(name) : fallback;
}

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// One thread of this process: its name, scheduling policy and processor time so far.
struct ThreadTime {
    QString name;
    int policy = 0; // SCHED_OTHER 0, SCHED_FIFO 1, SCHED_RR 2
    int priority = 0;
    double seconds = 0;
};

std::map<int, ThreadTime> threadTimes()
{
    std::map<int, ThreadTime> out;
    const long ticks = sysconf(_SC_CLK_TCK);
    for (const QString& tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const int open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> f = line.mid(close + 2).split(' ');
        if (f.size() < 39)
            continue;
        ThreadTime t;
        t.name = QString::fromUtf8(line.mid(open + 1, close - open - 1));
        t.priority = f[37].toInt(); // fields 40 and 41 of the whole line
        t.policy = f[38].toInt();
        // The scheduler's own count, in nanoseconds, where the kernel keeps it.
        QFile sched(QStringLiteral("/proc/self/task/%1/schedstat").arg(tid));
        bool ok = false;
        if (sched.open(QIODevice::ReadOnly))
            t.seconds = sched.readAll().split(' ').value(0).toDouble(&ok) * 1e-9;
        if (!ok)
            t.seconds = double(f[11].toLongLong() + f[12].toLongLong()) / double(ticks);
        out[tid.toInt()] = t;
    }
    return out;
}

// The key lock of deck n from its KEY button, to `on`.
bool setKeylock(QWidget* window, int n, bool on)
{
    auto* key = button(window, dj::UI_toggle_keylock, n);
    if (!key)
        return false;
    if (fromEngine<bool>([n] { return deck(n)->getKeylock(); }) != on)
        click(key);
    return QTest::qWaitFor([&] { return fromEngine<bool>([n] { return deck(n)->getKeylock(); }) == on; }, 3000);
}

struct Shares {
    double all = 0, render = 0, gui = 0, device = 0, engine = 0, other = 0;
    double waveformFps = 0; // paints a second of a scrolling waveform (their mean)
};

QWidget* g_window = nullptr;

// The program's processor time over `seconds` with the GUI thread serving its events, as
// shares of one core; the busiest threads go to the standard error under `phase`.
Shares measure(const char* phase, int seconds)
{
    const int gui = int(::getpid());
    const int engineThread = fromEngine<int>([] { return int(::gettid()); });
    std::vector<std::unique_ptr<kt::PaintCounter>> paints;
    for (auto* r : g_window->findChildren<dj::view::rhythm_view*>())
        if (r->isVisible())
            paints.push_back(std::make_unique<kt::PaintCounter>(r));
    const auto before = threadTimes();
    const double cpu0 = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    // The GUI thread's own event loop, as the program's runs (waiting whenever it has
    // nothing to do).
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double span = double(wall.nsecsElapsed()) * 1e-9;
    const double all = processCpuSeconds() - cpu0;
    const auto after = threadTimes();
    Shares s;
    s.all = 100.0 * all / span;
    for (const auto& p : paints)
        s.waveformFps += double(p->paints) / span / double(paints.size());
    std::vector<std::pair<double, QString>> busiest;
    double counted = 0;
    for (const auto& [tid, t] : after) {
        const auto b = before.find(tid);
        const double used = t.seconds - (b != before.end() ? b->second.seconds : 0.0);
        const double pct = 100.0 * used / span;
        counted += used;
        busiest.push_back({pct, QStringLiteral("%1 [%4] (%2%3)").arg(t.name).arg(t.policy == 0 ? "other" : t.policy == 1 ? "fifo " : "rr ").arg(t.policy ? QString::number(t.priority) : QString()).arg(tid)});
        // The render thread is the sound layer's "sound render" (in builds that do not name
        // it, its highest real-time thread); the device's callback thread is the sound
        // server's client thread (real-time, in this process).
        if (tid == gui)
            s.gui += pct;
        else if (tid == engineThread)
            s.engine += pct;
        else if (t.name == QLatin1String("sound render") || (t.policy == 1 && t.priority >= 50))
            s.render += pct;
        else if (t.policy == 1 || t.policy == 2)
            s.device += pct;
        else
            s.other += pct;
    }
    // Threads that ended within the span count as other.
    s.other += std::max(0.0, 100.0 * (all - counted) / span);
    std::sort(busiest.rbegin(), busiest.rend());
    std::fprintf(stderr, "play2_bench: %s: %.1f %% of a core;", phase, s.all);
    for (size_t i = 0; i < busiest.size() && i < 8 && busiest[i].first >= 0.1; ++i)
        std::fprintf(stderr, " %s %.1f %%;", qPrintable(busiest[i].second), busiest[i].first);
    std::fprintf(stderr, "\n");
    return s;
}

void print(const char* phase, const Shares& s)
{
    const auto line = [&](const char* what, double value) {
        std::printf("play2%s%s%s%s_pct %.1f %%\n", *what ? "_" : "", what, *phase ? "_" : "", phase, value);
    };
    line("", s.all);
    line("render", s.render);
    line("gui", s.gui);
    line("device", s.device);
    line("engine", s.engine);
    line("other", s.other);
    std::printf("play2_waveform_fps%s%s %.1f fps\n", *phase ? "_" : "", phase, s.waveformFps);
    std::fflush(stdout);
}

int fail(const char* why)
{
    std::fprintf(stderr, "play2_bench: %s\n", why);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    dj::main::setUpHeap(); // as the program's own start does first
    // The display server and the sound server come before the application object and the
    // sound layer, which connect to them.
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
    QApplication app(argc, argv);
    const int seconds = std::clamp(setting("PLAY2_SECONDS", 10), 2, 600);
    if (!jack.realtime())
        std::fprintf(stderr, "play2_bench: the JACK server runs without real-time scheduling\n");

    kt::TempHome home;
    // Two tracks of music (hits, breaks, level changes, left and right apart) as MP3 files.
    QString tracks[2];
    {
        kt::AudioFixtureShape shape;
        shape.seconds = 240;
        shape.signal = kt::AudioSignal::Music;
        const QString made = QDir(home.path()).filePath(QStringLiteral("session.mp3"));
        if (!kt::makeAudioFixture(kt::AudioFormat::Mp3Cbr, made, shape))
            return fail("cannot encode the tracks (lame)");
        for (int d = 0; d < 2; ++d) {
            tracks[d] = QDir(home.path()).filePath(QStringLiteral("deck %1 track.mp3").arg(d + 1));
            if (!QFile::copy(made, tracks[d]))
                return fail("cannot copy a track");
        }
    }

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

    auto* controller = new dj::main::MainController(nullptr, nullptr);
    if (!controller->show() || !controller->skinWindow())
        return fail("the program's window did not show");
    dj::view::skin_view* window = controller->skinWindow();
    g_window = window;
    if (!QTest::qWaitForWindowExposed(window, 10000))
        return fail("the window was never exposed");
    window->resize(1280, 800);
    if (!QTest::qWaitFor([] { return dj::audio::BassControl::getInstance()->outputsOpen(); }, 10000))
        return fail("the outputs did not open");

    // The waveform scans and the analysis are done before anything is measured.
    const QString failed = rig::loadTwoDecks(window, tracks, 20000, "play2_bench");
    if (!failed.isEmpty())
        return fail(qPrintable(failed));
    QTest::qWait(2000);

    snd::DeviceStatus status;
    const int deviceIndex = kt::jackOutputDevice();
    const int block = snd::outputDeviceStatus(deviceIndex, status) ? status.periodFrames : 0;

    const Shares paused = measure("paused", seconds);

    for (int d = 1; d <= 2; ++d)
        if (!setKeylock(window, d, false))
            return fail("a deck's key lock did not go off");
    for (int d = 1; d <= 2; ++d) {
        auto* play = button(window, dj::UI_play_pause, d);
        if (!play)
            return fail("the skin has no play button");
        click(play);
        if (!QTest::qWaitFor([d] { return fromEngine<bool>([d] { return deck(d)->isPlaying(); }); }, 10000))
            return fail("a deck did not play");
    }
    QTest::qWait(1000);
    const Shares playing = measure("playing", seconds);

    for (int d = 1; d <= 2; ++d)
        if (!setKeylock(window, d, true))
            return fail("a deck's key lock did not go on");
    if (!movePitch(window, 1, 6.0, 0.05) || !movePitch(window, 2, -3.0, 0.05))
        return fail("a pitch fader did not reach its pitch");
    QTest::qWait(1000);
    const Shares keylock = measure("keylock", seconds);
    if (qEnvironmentVariableIsSet("PLAY2_SCREENSHOT"))
        QGuiApplication::primaryScreen()->grabWindow(0).save(qEnvironmentVariable("PLAY2_SCREENSHOT"));

    std::printf("play2_render_block_frames %d frames\n", block);
    print("paused", paused);
    print("", playing);
    print("keylock", keylock);

    delete controller;
    dj::main::removeSoundHooks();
    dj::main::setLibraryPort({});
    snd::shutdown();
    return 0;
}
