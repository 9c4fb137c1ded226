// Display widget figures, offscreen, as the time the GUI thread works on them (its own
// processor time, so that other programs on a busy machine do not count):
//   rhythm_frame_ms     one paint of the colour scrolling waveform of both decks (6-minute
//                       tracks with beats and cues) at 1280 x 200, 99th percentile over
//                       frames at zoom 1 and at zoom 10 (the worse of the two, then each)
//   songpos_rebuild_ms  rebuilding the colour overview of a 6-minute track at 1280 px
//   window_frame_ms     one repaint of the whole default skin with both decks playing, as
//                       at 60 frames a second, 99th percentile
//   textzone_parse_us   one substitution pass over a format of ten placeholders

#include "display_support.h"

#include "app/app_settings.h"
#include "model/rhythm.h"
#include "model/skin.h"
#include "model/songpos.h"
#include "model/textzone.h"
#include "view/engine_feed.h"
#include "view/rhythm_view.h"
#include "view/skin_view.h"
#include "view/songpos_view.h"
#include "view/textzone_view.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <vector>

using namespace dj;

namespace {

// Four significant digits, so 0.0123456 prints as 0.01235. The flush puts each figure out at once,
// so it is not lost in the buffer if a later benchmark ends the process.
void figure(const char* name, double value, const char* unit)
{
    std::printf("%s %.4g %s\n", name, value, unit);
    std::fflush(stdout);
}

// The calling thread's processor time in milliseconds; with VIEW_BENCH_WALL set, the
// time on the wall clock instead.
struct Clock {
    using time_point = double;
    // The environment variable is looked up once, at the first call, and the choice then holds for
    // the whole run. Both ends of a measurement have to be taken on the same thread, because the
    // default clock counts only the caller's work. Two seconds and 500000 ns give 2000.5.
    static double now()
    {
        static const bool wall = qEnvironmentVariableIsSet("VIEW_BENCH_WALL");
        timespec ts{};
        clock_gettime(wall ? CLOCK_MONOTONIC : CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
    }
};

double msSince(double t0)
{
    return Clock::now() - t0;
}

// Takes its own copy because it sorts; callers keep their frame order. The index is q times the
// count, cut to a whole number and capped at the last entry: 600 frames at 0.99 give index 594,
// the sixth largest time, and 30 runs at 0.5 give index 15. An empty list gives 0.
double percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

// An even grid at 124 beats a minute, one beat every 0.484 s from 0.1 s on; a track of 360 s gets
// 744 beats.
AUDIOBPMResults beatsOf(double seconds)
{
    AUDIOBPMResults r;
    r.bpm = 124;
    r.timeSignature = 4;
    r.downbeatIndex = 0;
    for (double t = 0.1; t < seconds; t += 60.0 / 124)
        r.beats.append(BeatInfo{t, 124.0f, 0.0f});
    return r;
}

// Puts one deck into a playing state with beats, eight cues and a loop. The slot is found by name
// at run time, which lets one helper serve both the waveform and the whole window; a renamed slot
// or changed argument type must be followed in the callers' strings and here. Direct calls mean
// that every value has been handled before the first timed frame.
void feedDeck(QObject* w, const char* slot, int deck, const AUDIOLength& track)
{
    auto send = [&](AUDIOEnum p, QVariant v) {
        QMetaObject::invokeMethod(w, slot, Qt::DirectConnection, Q_ARG(AUDIOEnum, p), Q_ARG(int, deck), Q_ARG(QVariant, v));
    };
    send(AUDIO_track_length, QVariant::fromValue(track));
    send(AUDIO_bpm_results, QVariant::fromValue(beatsOf(track.length)));
    // The deck number shifts the cues, so the two decks do not show them at the same seconds: cue
    // 8 is at 321 s on deck 1 and 322 s on deck 2, inside the 360 s tracks used here.
    for (int c = 1; c <= 8; ++c)
        send(AUDIO_cue_set, QVariant::fromValue(AudioCue{QString(), c, c * 40.0 + deck, 0, QStringLiteral("Cue %1").arg(c)}));
    send(AUDIO_loop, QVariant::fromValue(AUDIOLoop{120.0 + deck, 8.0, 16.0}));
    send(AUDIO_play, 0);
}

void rhythmFrames()
{
    QImage texture(1280, 400, QImage::Format_ARGB32_Premultiplied);
    texture.fill(QColor(20, 22, 26));
    model::rhythm m;
    m.size = QSize(1280, 200);
    m.chann = 0;
    m.type = 0;
    m.normal = QPoint(0, 0);
    for (int d = 0; d < 2; ++d)
        m.cue_font_color[d] = Qt::yellow;
    QWidget host;
    host.resize(1280, 200);
    // The view is a child of host but lives on the stack. It must be declared after host, so that
    // it is destroyed first and host does not try to delete it; the model and texture it points to
    // outlive it for the same reason.
    view::rhythm_view w(&host, &m, &texture);
    w.resize_received(1.0f, 1.0f);
    const AUDIOLength a = display_test::musicTrack(360), b = display_test::musicTrack(360);
    feedDeck(&w, "received_audio_property_changed", 1, a);
    feedDeck(&w, "received_audio_property_changed", 2, b);
    display_test::FakeEngine engine;
    QImage frame(1280, 200, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> worst;
    for (double zoom : {1.0, 10.0}) {
        control_value v;
        v.kind = VALUE_set;
        // Zoom travels as a control value, with 0 standing for zoom 1 and 32766 for zoom 10.
        v.number = zoom == 1.0 ? 0 : 32766;
        w.received_private_ui_action(UI_zoom, 0, v);
        std::vector<double> times;
        for (int i = 0; i < 600; ++i) {
            // Each frame moves both decks by 1/60 s, so 600 frames cover ten seconds of play. The
            // position notice is sent before the clock starts; only the painting is timed.
            engine.deckSeconds = {100.0 + i / 60.0, 200.0 + i / 60.0};
            w.received_anim_position_changed();
            const auto t0 = Clock::now();
            w.render(&frame);
            times.push_back(msSince(t0));
        }
        const double p99 = percentile(times, 0.99);
        worst.push_back(p99);
        figure(zoom == 1.0 ? "rhythm_frame_ms_zoom1" : "rhythm_frame_ms_zoom10", p99, "ms");
    }
    figure("rhythm_frame_ms", *std::max_element(worst.begin(), worst.end()), "ms");
}

void songposRebuild()
{
    QImage texture(1280, 100, QImage::Format_ARGB32_Premultiplied);
    texture.fill(QColor(20, 22, 26));
    model::songpos m;
    m.size = QSize(1280, 40);
    m.chann = 1;
    m.type = 2;
    QWidget host;
    view::songpos_view w(&host, &m, &texture);
    w.resize_received(1.0f, 1.0f);
    const AUDIOLength track = display_test::musicTrack(360);
    std::vector<double> times;
    // The file is announced again before every run, outside the clock, and the timed part is the
    // delivery of the track length alone. The track is built once, above, so its cost stays out
    // too. The figure is the median, which a single slow run hardly moves.
    for (int i = 0; i < 30; ++i) {
        w.received_audio_property_changed(AUDIO_loaded_file, 1, QStringLiteral("/m/track.mp3"));
        const auto t0 = Clock::now();
        w.received_audio_property_changed(AUDIO_track_length, 1, QVariant::fromValue(track));
        times.push_back(msSince(t0));
    }
    figure("songpos_rebuild_ms", percentile(times, 0.5), "ms");
}

// Without a readable skin this prints a message to stderr and returns with no figure; the other
// benchmarks still run and the exit code stays 0.
void windowFrames()
{
    const QString path = QStringLiteral(KELVRA_BINARY_DIR "/skin/KELVRA_mac_1280X800.xml");
    if (!QFile::exists(path)) {
        std::fprintf(stderr, "view_bench: the default skin is not drawn in this build (%s)\n", qPrintable(path));
        return;
    }
    model::skin doc;
    QString error;
    int line = 0, column = 0;
    if (!doc.load_xml(path, false, &error, &line, &column, false)) {
        std::fprintf(stderr, "view_bench: %s\n", qPrintable(error));
        return;
    }
    view::skin_view window(&doc, nullptr);
    window.resize(1280, 800);
    // Showing the window queues events; they are handled here so that the first timed frame does
    // not pay for them.
    window.show();
    QCoreApplication::processEvents();
    display_test::FakeEngine engine;
    for (int deck : {1, 2}) {
        const AUDIOLength track = display_test::musicTrack(360, true, QStringLiteral("/m/deck%1.mp3").arg(deck));
        window.received_audio_property_changed(AUDIO_loaded_file, deck, track.file);
        AudioMediaInfo info;
        info.path = track.file;
        info.title = QStringLiteral("A track of deck %1").arg(deck);
        info.artist = QStringLiteral("An artist");
        info.length = track.length;
        window.received_audio_property_changed(AUDIO_media_info, deck, QVariant::fromValue(info));
        feedDeck(&window, "received_audio_property_changed", deck, track);
    }
    QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> times;
    for (int i = 0; i < 600; ++i) {
        const double t = i / 60.0;
        // The engine's own seconds and the positions sent out must be computed from the same t, or
        // the parts of the window would show different times.
        engine.deckSeconds = {60.0 + t, 150.0 + t};
        engine.sendPositions(display_test::positions(60.0 + t, 150.0 + t));
        VisualsSource meters;
        // The levels swing between 0.1 and 0.9 and differ from frame to frame, so the meters have
        // something new to paint.
        meters.v[3] = meters.v[5] = float(0.5 + 0.4 * std::sin(t * 7));
        meters.v[4] = meters.v[6] = float(0.5 + 0.4 * std::cos(t * 5));
        engine.sendMeters(meters);
        // Unlike the waveform benchmark, the position notice is timed here together with the
        // painting, and so is the search for the waveform views.
        const auto t0 = Clock::now();
        for (auto* r : window.findChildren<view::rhythm_view*>())
            r->received_anim_position_changed();
        window.render(&frame);
        times.push_back(msSince(t0));
    }
    figure("window_frame_ms", percentile(times, 0.99), "ms");
    if (qEnvironmentVariableIsSet("VIEW_BENCH_PROFILE")) {
        figure("window_frame_median_ms", percentile(times, 0.5), "ms");
        // Splits the cost by widget class. Each visible descendant is rendered without the flag
        // that draws children, so a container is not charged for what it holds; times of widgets
        // of one class are added up.
        QHash<QString, double> byClass;
        for (QWidget* c : window.findChildren<QWidget*>()) {
            if (!c->isVisible())
                continue;
            // A widget of size zero would give a null image, so each side is at least one pixel.
            QImage img(c->size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
            const auto t0 = Clock::now();
            for (int k = 0; k < 20; ++k)
                c->render(&img, QPoint(), QRegion(), QWidget::DrawWindowBackground);
            byClass[QString::fromLatin1(c->metaObject()->className())] += msSince(t0) / 20;
        }
        for (auto it = byClass.begin(); it != byClass.end(); ++it)
            std::printf("  %s %.3f ms\n", qPrintable(it.key()), it.value());
        // findChildren returns descendants only, so the window's own painting is measured
        // separately, again without its children.
        QImage img(window.size(), QImage::Format_ARGB32_Premultiplied);
        const auto t0 = Clock::now();
        for (int k = 0; k < 20; ++k)
            window.render(&img, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        std::printf("  window alone %.3f ms\n", msSince(t0) / 20);
    }
}

// Only parse_text is timed; the media details are delivered once beforehand. A total of 100 ms
// over 20000 runs would give 5 us.
void textzoneParse()
{
    QWidget host;
    model::textzone m;
    m.size = QSize(300, 40);
    m.chan = 1;
    text_info s;
    s.text = QStringLiteral("%title - %author [%album] %bpm %key %time %spent %left %loop %pitchrange");
    m.texts = {s};
    view::textzone_view zone(&host, &m, nullptr);
    AudioMediaInfo info;
    info.title = QStringLiteral("Long Title Of The Track");
    info.artist = QStringLiteral("Artist");
    info.album = QStringLiteral("Album");
    info.length = 360;
    zone.received_audio_property_changed(AUDIO_media_info, 1, QVariant::fromValue(info));
    const int runs = 20000;
    QString out;
    const auto t0 = Clock::now();
    for (int i = 0; i < runs; ++i)
        out = zone.parse_text(s.text);
    figure("textzone_parse_us", msSince(t0) * 1000.0 / runs, "us");
}

} // namespace

// The platform has to be chosen before QApplication is built, since that is when it is loaded. The
// home directory is redirected before any model or widget is created.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    registerAudioValueTypes();
    rhythmFrames();
    songposRebuild();
    windowFrames();
    textzoneParse();
    return 0;
}
