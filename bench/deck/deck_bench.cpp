// Deck figures on the null output device driven by the manual clock:
//   load_ms_<format>  from the load call to the first rendered audio, 6-minute file
//   open_ms_<format>  of that, the decoder's open of the file (with its exact length)
//   deck_rt           one deck, key lock on at +6 %, through its mixer and two outputs
//                     (Master and Headphones): seconds of audio per second of work
//   deck_mb           resident memory a loaded deck adds (6-minute file)
//   wrap_*            a key-locked deck at -5 % looping four beats that do not fit the
//                     music (88120 frames of a 120 BPM groove), rendered in blocks of 256
//                     frames as a JACK period asks: the work of the render calls over the
//                     400 ms before and 100 ms after each wrap heard, and the slowest of
//                     them, against the same of 500 ms of play away from the wraps
//                     (steady_*), and the two as ratios (the machine's pace changes from
//                     run to run more than the wraps do)
// Run: deck_bench [load|rt|mem|wrap]

#include "bench.h"
#include "deck_render.h"
#include "resident_memory.h"

#include "app/app_settings.h"
#include "audio/deck/BassStream.h"
#include "audio/deck/BassCircularBuffer.h"
#include "testkit/audio_fixtures.h"
#include "testkit/audio_measure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

dj::AUDIOTrackInfo infoFor(const QString& path)
{
    dj::AUDIOTrackInfo info;
    info.path = path;
    info.maxValGain = -9999.0f;
    return info;
}

bool audible(int frames)
{
    snd::setNullCapture(frames);
    snd::renderNull(frames);
    const auto data = snd::takeNullCapture();
    snd::setNullCapture(0);
    for (float v : data)
        if (v != 0.0f)
            return true;
    return false;
}

void loadTimes(kt::AudioFixtures& fixtures)
{
    const std::pair<kt::AudioFormat, const char*> formats[] = {
        {kt::AudioFormat::Mp3Cbr, "mp3"},
        {kt::AudioFormat::Ogg, "ogg"},
        {kt::AudioFormat::M4a, "m4a"},
        {kt::AudioFormat::Wav16, "wav"},
    };
    for (const auto& [format, name] : formats) {
        const QString path = fixtures.path(format);
        if (path.isEmpty()) {
            std::fprintf(stderr, "no %s fixture\n", name);
            continue;
        }
        // Of that, opening the file in the decoder (exact length included).
        double open = 1e9;
        for (int run = 0; run < 3; ++run) {
            const auto t0 = std::chrono::steady_clock::now();
            const snd::Handle h = snd::openFile(path.toStdString(), true);
            open = std::min(open, bench::secondsSince(t0) * 1000.0);
            snd::freeChannel(h);
        }
        bench::figure(std::string("open_ms_") + name, open, "ms");
        benchdeck::DeckOutputs out;
        auto deck = benchdeck::makeDeck(out);
        double best = 1e9;
        for (int run = 0; run < 3; ++run) {
            // The engine thread's event loop runs between loads.
            QCoreApplication::processEvents();
            const auto t0 = std::chrono::steady_clock::now();
            if (!deck->OpenStream(path, infoFor(path)))
                break;
            deck->play();
            // Blocks of 5 ms, as a device would ask for them, until the track is heard.
            while (!audible(220) && bench::secondsSince(t0) < 5.0) {
            }
            best = std::min(best, bench::secondsSince(t0) * 1000.0);
            deck->close();
        }
        bench::figure(std::string("load_ms_") + name, best, "ms");
    }
}

void realTime(kt::AudioFixtures& fixtures)
{
    const benchdeck::DeckRender r = benchdeck::measureKeyLockDeck(fixtures.path(kt::AudioFormat::Wav16));
    if (!r.ok)
        return;
    bench::figure("deck_rt", r.realTime, "x");
    bench::figure("deck_position_s", r.position, "s");
}

void memory(kt::AudioFixtures& fixtures)
{
    const QString path = fixtures.path(kt::AudioFormat::Mp3Cbr);
    fixtures.path(kt::AudioFormat::Ogg); // every fixture is made before the figure is taken
    fixtures.path(kt::AudioFormat::M4a);
    fixtures.path(kt::AudioFormat::Wav16);
    benchdeck::DeckOutputs out;
    const double before = bench::residentMb();
    auto deck = benchdeck::makeDeck(out);
    deck->OpenStream(path, infoFor(path));
    deck->playBuffer()->waitForData(65536, 5000);
    deck->play();
    for (int i = 0; i < 200; ++i)
        snd::renderNull(512);
    QCoreApplication::processEvents();
    bench::figure("deck_mb", bench::residentMb() - before, "MB");
}

// Each window's figures: the least of every window's total and of every window's slowest
// call (the windows least disturbed by the machine's other work), and their medians.
void windowFigures(const std::string& name, std::vector<double> total, std::vector<double> slowest)
{
    if (total.empty())
        return;
    std::sort(total.begin(), total.end());
    std::sort(slowest.begin(), slowest.end());
    bench::figure(name + "_work_ms", total.front() * 1e3, "ms");
    bench::figure(name + "_work_median_ms", total[total.size() / 2] * 1e3, "ms");
    bench::figure(name + "_slowest_call_us", slowest.front() * 1e6, "us");
    bench::figure(name + "_slowest_call_median_us", slowest[slowest.size() / 2] * 1e6, "us");
    bench::count(name + "_windows", total.size(), "");
}

void wrapCost(const QString& dir)
{
    namespace m = kt::measure;
    const QString path = dir + "/groove.wav";
    if (!kt::writeTestWav(path, m::grooveBars(10, benchdeck::kDeckRate), benchdeck::kDeckRate, 2, false))
        return;
    benchdeck::DeckOutputs out;
    auto deck = benchdeck::makeDeck(out);
    deck->setKeylock(true);
    if (!deck->OpenStream(path, infoFor(path)))
        return;
    deck->playBuffer()->waitForData(65536, 5000);
    deck->setPitch(-5, true);
    deck->setSecPosition(1.3, 1);
    deck->play();
    constexpr int kBlock = 256;
    const int rate = benchdeck::kDeckRate;
    // The loop: a beat from 1.5 s on, 80 frames short of four beats.
    const quint64 start = quint64(1.502971 * rate), end = start + 88120;
    deck->setLoop(start, end);
    std::vector<double> call, pos;
    const int blocks = 80 * rate / kBlock;
    for (int i = 0; i < blocks; ++i) {
        if ((i & 31) == 0) {
            deck->playBuffer()->waitForData(8192, 1000);
            QCoreApplication::processEvents();
        }
        const auto t0 = std::chrono::steady_clock::now();
        snd::renderNull(kBlock);
        call.push_back(bench::secondsSince(t0));
        pos.push_back(deck->getOriginalSecPosition());
    }
    // The calls where the position went back to the loop's start (past the first second).
    std::vector<size_t> wraps;
    for (size_t i = size_t(rate / kBlock); i < pos.size(); ++i)
        if (pos[i] < pos[i - 1] - 1.0)
            wraps.push_back(i);
    const size_t before = size_t(0.4 * rate / kBlock), after = size_t(0.1 * rate / kBlock);
    std::vector<double> wrapTotal, wrapSlowest, steadyTotal, steadySlowest;
    for (size_t w : wraps) {
        if (w < before || w + after > call.size())
            continue;
        double sum = 0, slowest = 0;
        for (size_t i = w - before; i < w + after; ++i)
            sum += call[i], slowest = std::max(slowest, call[i]);
        wrapTotal.push_back(sum);
        wrapSlowest.push_back(slowest);
        // half a turn later, 500 ms of play far from either wrap
        const size_t mid = w + size_t(0.8 * rate / kBlock);
        if (mid + before + after <= call.size()) {
            sum = 0, slowest = 0;
            for (size_t i = mid; i < mid + before + after; ++i)
                sum += call[i], slowest = std::max(slowest, call[i]);
            steadyTotal.push_back(sum);
            steadySlowest.push_back(slowest);
        }
    }
    windowFigures("wrap", wrapTotal, wrapSlowest);
    windowFigures("steady", steadyTotal, steadySlowest);
    if (wrapTotal.empty() || steadyTotal.empty())
        return;
    const auto least = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    bench::figure("wrap_over_steady_work", least(wrapTotal) / least(steadyTotal), "x");
    bench::figure("wrap_over_steady_slowest_call", least(wrapSlowest) / least(steadySlowest), "x");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());

    benchdeck::initDeckRenderDevice();

    kt::AudioFixtureShape shape;
    shape.seconds = 360;
    kt::AudioFixtures fixtures(shape);
    const std::string which = argc > 1 ? argv[1] : "";
    // Memory first, before other decks have grown the heap.
    if (which.empty() || which == "mem")
        memory(fixtures);
    if (which.empty() || which == "load")
        loadTimes(fixtures);
    if (which.empty() || which == "rt")
        realTime(fixtures);
    if (which.empty() || which == "wrap")
        wrapCost(home.path());
    snd::shutdown();
    return 0;
}
