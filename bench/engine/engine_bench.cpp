// Engine figures on the null output device driven by the manual clock:
//   engine_rt           the whole engine (two playing decks, one with key lock at +6 % and a
//                       raised low band, both outputs with the master volume stage and
//                       limiter): seconds of audio per second of work
//   engine_rt_keylock2  the same with both decks key-locked, one at +6 %, one at -3 %, on a
//                       music-like track (drums, bass, chords, stereo differences)
//   render_worst_ms     the slowest render call of that minute (wall clock), and
//   render_worst_cpu_ms its processor time (the work itself, whatever else the machine does)
//   engine_keylock2_pct the key-locked pair's render as a share of one core (its
//                       processor time for the audio's duration), rendered back to back
//   engine_keylock2_paced_pct  the same pair's share of a core rendered as a render-ahead
//                       device's thread renders it: a run of ENGINE_BENCH_RUN blocks (1, what
//                       the device's each block frees, topped up at every block)
//                       at each run's time, the thread asleep in between (20 s)
//   monitor_ms          the cost of one 33 ms monitor tick, run in the engine thread
// ENGINE_BENCH_BLOCK sets the frames of a render call (512), as a device's period would.

#include "app/app_settings.h"
#include "audio/BassControl.h"
#include "audio/deck/BassStream.h"
#include "audio/deck/BassCircularBuffer.h"
#include "sound/core/sound.h"
#include "testkit/audio_fixtures.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

constexpr int kRate = 44100;

void figure(const char* name, double value, const char* unit)
{
    std::printf("%s %.4g %s\n", name, value, unit);
    std::fflush(stdout);
}

double secondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

template <typename F>
void onEngine(dj::audio::BassControl* engine, F f)
{
    QMetaObject::invokeMethod(engine, f, Qt::BlockingQueuedConnection);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());

    snd::InitOptions options;
    options.nullOnly = true;
    options.nullPaced = false;
    options.nullChannels = 4;
    if (!snd::init(options))
        return 1;

    // Two minutes of a sine pair: enough for a minute of playing at +6 %.
    const QString path = home.path() + QStringLiteral("/tone.wav");
    {
        std::vector<float> frames(size_t(120 * kRate) * 2);
        for (size_t i = 0; i < frames.size() / 2; ++i) {
            frames[2 * i] = float(0.3 * std::sin(2 * M_PI * 440.0 * double(i) / kRate));
            frames[2 * i + 1] = float(0.3 * std::sin(2 * M_PI * 660.0 * double(i) / kRate));
        }
        if (!kt::writeTestWav(path, frames, kRate, 2, false))
            return 1;
    }
    const QString music = home.path() + QStringLiteral("/music.wav");
    {
        kt::AudioFixtureShape shape;
        shape.seconds = 120;
        shape.signal = kt::AudioSignal::Music;
        if (!kt::writeTestWav(music, kt::musicSignal(shape), kRate, 2, false))
            return 1;
    }

    auto* engine = dj::audio::BassControl::getInstance();
    bool ok = true;
    // Loads `file` on both decks (engine thread).
    auto loadBoth = [&](const QString& file) {
        for (auto* deck : {engine->deck1(), engine->deck2()}) {
            deck->stop();
            dj::AUDIOTrackInfo info;
            info.path = file;
            info.maxValGain = -9999.0f;
            ok = ok && deck->OpenStream(file, info);
        }
    };
    // Starts both decks once their readers have decoded their start.
    auto playBoth = [&] {
        engine->deck1()->playBuffer()->waitForData(65536, 5000);
        engine->deck2()->playBuffer()->waitForData(65536, 5000);
        onEngine(engine, [&] {
            engine->deck1()->play();
            engine->deck2()->play();
        });
    };
    onEngine(engine, [&] {
        engine->setCurves({{0, 100}, {33, 100}, {67, 0}, {100, 0}}, {{0, 0}, {33, 0}, {67, 100}, {100, 100}});
        engine->receivePerformRealInit();
        loadBoth(path);
        engine->deck1()->setKeylock(true);
        engine->deck1()->setPitch(6, true);
        engine->deck1()->setBass(700);
        engine->deck2()->setKeylock(false); // decks start with key lock on
        engine->setCrossfader(50);
    });
    if (!ok)
        return 1;
    playBoth();

    const int kBlock = std::clamp(qEnvironmentVariableIsSet("ENGINE_BENCH_BLOCK")
                                      ? qEnvironmentVariableIntValue("ENGINE_BENCH_BLOCK")
                                      : 512,
                                  16, 4096);
    const int blocks = 60 * kRate / kBlock;
    auto feed = [&] {
        engine->deck1()->playBuffer()->waitForData(8192, 1000);
        engine->deck2()->playBuffer()->waitForData(8192, 1000);
        QCoreApplication::processEvents();
    };
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < blocks; ++i) {
        snd::renderNull(kBlock);
        if ((i & 63) == 0)
            feed();
    }
    figure("engine_rt", double(blocks) * kBlock / kRate / secondsSince(t0), "x");

    // Both decks key-locked on a music-like track. The minute starts with the decks'
    // first stretched steps (each stretcher starts at the load's position).
    onEngine(engine, [&] {
        loadBoth(music);
        engine->deck1()->setKeylock(true);
        engine->deck2()->setKeylock(true);
        engine->deck1()->setPitch(6, true);
        engine->deck2()->setPitch(-3, true);
    });
    if (!ok)
        return 1;
    playBoth();
    double worst = 0, worstCpu = 0, work = 0, workCpu = 0;
    for (int i = 0; i < blocks; ++i) {
        const double c0 = threadCpuSeconds();
        const auto w0 = std::chrono::steady_clock::now();
        snd::renderNull(kBlock);
        const double w = secondsSince(w0);
        worst = std::max(worst, w);
        const double cpu = threadCpuSeconds() - c0;
        worstCpu = std::max(worstCpu, cpu);
        workCpu += cpu;
        work += w;
        if ((i & 63) == 0)
            feed();
    }
    figure("engine_rt_keylock2", double(blocks) * kBlock / kRate / work, "x");
    figure("engine_keylock2_pct", 100.0 * workCpu / (double(blocks) * kBlock / kRate), "%");
    figure("render_worst_ms", worst * 1000.0, "ms");
    figure("render_worst_cpu_ms", worstCpu * 1000.0, "ms");

    // The same pair in real time: what sleeping between runs costs the work (its caches have
    // gone to the rest of the machine meanwhile), which back-to-back rendering never pays.
    {
        const int run = std::clamp(qEnvironmentVariableIsSet("ENGINE_BENCH_RUN")
                                       ? qEnvironmentVariableIntValue("ENGINE_BENCH_RUN")
                                       : 1,
                                   1, 64);
        const int pacedBlocks = 20 * kRate / kBlock / run * run;
        const int64_t runNs = int64_t(run) * kBlock * 1000000000LL / kRate;
        timespec next{};
        clock_gettime(CLOCK_MONOTONIC, &next);
        double pacedCpu = 0;
        for (int i = 0; i < pacedBlocks; ++i) {
            if (i % run == 0) {
                int64_t ns = next.tv_nsec + runNs;
                next.tv_sec += time_t(ns / 1000000000LL);
                next.tv_nsec = long(ns % 1000000000LL);
                clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
            }
            const double c0 = threadCpuSeconds();
            snd::renderNull(kBlock);
            pacedCpu += threadCpuSeconds() - c0;
            if ((i & 63) == 0)
                feed();
        }
        figure("engine_keylock2_paced_pct", 100.0 * pacedCpu / (double(pacedBlocks) * kBlock / kRate), "%");
    }

    // One monitor tick in the engine thread, averaged over many ticks while both decks play.
    constexpr int kTicks = 300;
    double total = 0;
    onEngine(engine, [&] {
        const auto t1 = std::chrono::steady_clock::now();
        for (int i = 0; i < kTicks; ++i)
            engine->onMonitorTimer();
        total = secondsSince(t1);
    });
    figure("monitor_ms", total * 1000.0 / kTicks, "ms");

    dj::audio::BassControl::release();
    snd::shutdown();
    return 0;
}
