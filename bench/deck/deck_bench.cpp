// Deck figures on the null output device driven by the manual clock:
//   load_ms_<format>  from the load call to the first rendered audio, 6-minute file
//   open_ms_<format>  of that, the decoder's open of the file (with its exact length)
//   deck_rt           one deck, key lock on at +6 %, through its mixer and two outputs
//                     (Master and Headphones): seconds of audio per second of work
//   deck_mb           resident memory a loaded deck adds (6-minute file)
// Run: deck_bench [load|rt|mem]

#include "bench.h"
#include "deck_render.h"
#include "resident_memory.h"

#include "app/app_settings.h"
#include "audio/deck/BassStream.h"
#include "audio/deck/BassCircularBuffer.h"
#include "testkit/audio_fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstring>
#include <memory>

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
    snd::shutdown();
    return 0;
}
