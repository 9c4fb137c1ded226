// The whole program on a real display server and a real sound server: the main controller
// builds everything with the default skin on an X display (Xvfb) and plays through a JACK
// server with its dummy driver. A file dropped on deck 1 and a click on deck 1's play
// button make the deck play: its position advances, its output level moves and the
// button lights. Screenshots of the window, taken from the display server, show the skin
// drawn whole at its own size and scaled down; they are kept under the build folder.
//
// Both servers are private to this program: started on a free display and under a name of
// its own before the application object exists, and stopped when the program ends (the
// kernel ends them too should the program die first).

#include "e2e_support.h"
#include "program_rig.h"

#include "app/bus/AudioProperty.h"
#include "shell/MainController.h"
#include "shell/LibraryPort.h"
#include "shell/sound_hooks.h"
#include "audio/BassControl.h"
#include "audio/AudioOutputs.h"
#include "app/bus/engine_reports.h"
#include "audio/engine/OutputMixer.h"
#include "resources/resources.h"
#include "sound/core/sound.h"
#include "testkit/audio_fixtures.h"
#include "testkit/testkit.h"
#include "view/button_view.h"
#include "view/rhythm_view.h"
#include "view/skin_view.h"
#include "view/slider_view.h"
#include "view/songpos_view.h"
#include "view/textzone_view.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <QWindow>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <functional>
#include <sys/prctl.h>
#include <unistd.h>

using namespace dj;
using namespace e2e;

namespace {

// Fifty seconds of the test kit's music (kicks, a quiet break, a loud wide part, left and
// right apart): long enough that the song-end alert stays off while the test looks.
QString writeMusic(const QString& folder)
{
    kt::AudioFixtureShape shape;
    shape.seconds = 50;
    shape.signal = kt::AudioSignal::Music;
    const QString path = QDir(folder).filePath(QStringLiteral("music for deck one.wav"));
    return kt::writeTestWav(path, kt::musicSignal(shape), shape.rate, shape.channels, false) ? path : QString();
}

TEST(EndToEnd, DroppedTrackPlaysFromTheSkinAndTheWindowIsDrawnWhole)
{
    if (!g_servers.display || !g_servers.sound)
        GTEST_SKIP() << g_servers.why.toStdString();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QString shots = kt::binaryDir() + QStringLiteral("/tests/e2e-shots");
    QDir().mkpath(shots);

    kt::TempHome home;
    qputenv("KELVRA_AUTO_ANSWER_DIALOGS", "1");
    kelvra::initResources();
    dj::main::registerBusTypes();
    dj::main::installSoundHooks();
    dj::main::setLibraryPort(dj::main::defaultLibraryPort());

    // The sound layer (started by the hooks, as in the program) sees the JACK server;
    // the engine is told to play there.
    ASSERT_TRUE(snd::isInitialised() || snd::init());
    const QString device = jackOutputDevice();
    if (device.isEmpty()) {
        snd::shutdown();
        GTEST_SKIP() << "the sound layer lists no JACK device";
    }
    dj::audio::AudioOutputs::setPreferredDevice(device);

    const QString track = writeMusic(home.path());
    ASSERT_FALSE(track.isEmpty());

    auto* controller = new dj::main::MainController(nullptr, nullptr);
    ASSERT_TRUE(controller->show());
    dj::view::skin_view* window = controller->skinWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 10000));

    // What the engine says, as the skin receives it.
    QList<QPair<int, int>> properties; // property, channel
    QList<double> volumes; // deck 1's volume as the engine reports it
    QObject::connect(window, &dj::view::GUIView::send_audio_property_changed, window,
                     [&](AUDIOEnum p, int c, QVariant v) {
                         properties.append({int(p), c});
                         if (p == AUDIO_deck_volume && c == 1 && v.canConvert<AudioProp>())
                             volumes.append(v.value<AudioProp>().ui_value);
                     });
    QList<double> positions;
    float peak = 0;
    auto* engine = dj::audio::BassControl::getInstance();
    QObject::connect(engine, &dj::audio::BassControl::send_audio_position_changed, window,
                     [&](AUDIOEnum p, int, QVariant v) {
                         if (p == AUDIO_song_position && v.canConvert<dj::AudioSongPos>())
                             positions.append(v.value<dj::AudioSongPos>().v[0]);
                     });
    QObject::connect(engine, &dj::audio::BassControl::send_audio_visuals_changed, window,
                     [&](AUDIOEnum p, int, QVariant v) {
                         if (p == AUDIO_visuals && v.canConvert<dj::VisualsSource>()) {
                             const auto m = v.value<dj::VisualsSource>();
                             peak = std::max({peak, m.v[3], m.v[5]});
                         }
                     });
    auto reported = [&](AUDIOEnum p, int channel) { return properties.contains({int(p), channel}); };

    // The skin drawn whole at its own size and scaled to 1024 x 640.
    for (QSize size : {QSize(1280, 800), QSize(1024, 640)}) {
        window->resize(size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == size; }, 5000)) << "window size stays "
            << window->width() << "x" << window->height();
        QTest::qWait(300); // the display server draws what the window painted
        const QImage shot = screenshot(window);
        const QString file = QStringLiteral("%1/skin_%2x%3.png").arg(shots).arg(size.width()).arg(size.height());
        shot.save(file);
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(shot.size(), size);
        EXPECT_GT(distinctColours(shot), 50) << "the picture is blank";
        EXPECT_LT(blackShare(shot), 0.5) << "parts of the window were not drawn";
    }
    window->resize(1280, 800);
    QTest::qWait(100);

    // Deck 1's overview and scrolling waveform, empty before the track.
    auto* overview = findWidget<dj::view::songpos_view>(window, [](auto* o) { return o->channel() == 1; });
    auto* scroller = findWidget<dj::view::rhythm_view>(window, [](auto* r) { return r->channel() == 1; });
    ASSERT_NE(overview, nullptr);
    ASSERT_NE(scroller, nullptr);
    const QImage emptyOverview = overview->grab().toImage();
    auto changedColumns = [&](const QImage& now) {
        int changed = 0;
        for (int x = 0; x < now.width() && x < emptyOverview.width(); ++x)
            for (int y = 0; y < now.height(); ++y)
                if (now.pixel(x, y) != emptyOverview.pixel(x, y)) {
                    ++changed;
                    break;
                }
        return changed;
    };

    // Drop the file on deck 1's zone, as a drag ending over the window there arrives.
    EXPECT_TRUE(rig::dropOnDeck(window, 1, track));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reported(AUDIO_loaded_file, 1); }, 20000)) << "deck 1 did not load the file";

    // Click deck 1's play button.
    auto* play = findWidget<dj::view::button_view>(window, [](auto* b) {
        return b->channel() == 1 && (b->getDefaultAction() == UI_play || b->getDefaultAction() == UI_play_pause);
    });
    ASSERT_NE(play, nullptr);
    ASSERT_TRUE(play->isVisible());
    QTest::mouseClick(play, Qt::LeftButton, Qt::NoModifier, play->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return reported(AUDIO_play, 1); }, 10000)) << "deck 1 did not start";
    EXPECT_TRUE(QTest::qWaitFor([&] { return play->isChecked(); }, 2000)) << "the play button does not light";

    // It plays: the position moves on and the level meter's source rises.
    positions.clear();
    peak = 0;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QList<double> valid;
            for (double p : positions)
                if (p >= 0)
                    valid << p;
            return valid.size() >= 2 && valid.last() - valid.first() > 0.5 && peak > 0.05f;
        },
        15000))
        << "positions seen: " << positions.size() << ", last " << (positions.isEmpty() ? -1 : positions.last())
        << ", level peak " << peak;

    // ... and it plays on the JACK server.
    QString playingOn;
    QMetaObject::invokeMethod(
        engine,
        [&] {
            if (!engine->outputMixers().isEmpty() && engine->outputMixers()[0]->element().device)
                playingOn = engine->outputMixers()[0]->element().device->id;
        },
        Qt::BlockingQueuedConnection);
    EXPECT_EQ(playingOn, device);

    // Deck 1's volume fader drags on the display server's window; the drag is measured from
    // the pointer's own movement, which nothing moves back.
    auto* volume = findWidget<dj::view::slider_view>(window, [](auto* f) {
        return f->getDefaultAction() == UI_level && f->channel() == 1;
    });
    ASSERT_NE(volume, nullptr);
    const int before = volume->value();
    volumes.clear();
    const QPoint grip = volume->thumbRect().center();
    QTest::mousePress(volume, Qt::LeftButton, Qt::NoModifier, grip);
    for (int dy = 4; dy <= 40; dy += 4)
        QTest::mouseMove(volume, grip + QPoint(0, dy), 10);
    QTest::mouseRelease(volume, Qt::LeftButton, Qt::NoModifier, grip + QPoint(0, 40));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !volumes.isEmpty() && volumes.last() < before - 1000; }, 5000))
        << "volume before " << before << ", reports " << volumes.size() << ", last "
        << (volumes.isEmpty() ? -1 : volumes.last());
    EXPECT_LT(volume->value(), before - 1000);

    // The overview shows the whole track once the scan has read it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return changedColumns(overview->grab().toImage()) > overview->width() * 3 / 4; },
                                20000))
        << "the overview drew " << changedColumns(overview->grab().toImage()) << " of " << overview->width()
        << " columns";
    // Both waveforms move with the deck.
    const int column = scroller->lastColumnIndex(1);
    const QImage overviewBefore = overview->grab().toImage();
    EXPECT_TRUE(loopUntil([&] { return scroller->lastColumnIndex(1) > column + 50; }, 10000))
        << "the scrolling waveform stays at column " << scroller->lastColumnIndex(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return overview->grab().toImage() != overviewBefore; }, 10000))
        << "the overview's play position does not move";
    const QImage wave = scroller->grab().toImage();
    EXPECT_GT(distinctColours(wave), 4) << "the scrolling waveform is blank";

    // The deck's text zones: title, times, tempo and key.
    auto zoneText = [&](const QString& format) {
        auto* zone = findWidget<dj::view::textzone_view>(
            window, [&](auto* z) { return z->channel() == 1 && z->currentFormat() == format; });
        return zone ? zone->lastText() : QStringLiteral("<no zone for %1>").arg(format);
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return zoneText(QStringLiteral("%title")) == QStringLiteral("music for deck one"); },
                                5000))
        << zoneText(QStringLiteral("%title")).toStdString();
    // The length comes with the deck's own report of the loaded track, which may follow the
    // title's.
    EXPECT_TRUE(QTest::qWaitFor([&] { return zoneText(QStringLiteral("%time")) == QStringLiteral(" 0:00:50"); }, 5000))
        << zoneText(QStringLiteral("%time")).toStdString();
    const QRegularExpression remaining(QStringLiteral("^- 0:00:4[0-9]$"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return remaining.match(zoneText(QStringLiteral("-%left"))).hasMatch(); }, 5000))
        << zoneText(QStringLiteral("-%left")).toStdString();
    const QString left = zoneText(QStringLiteral("-%left"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return zoneText(QStringLiteral("-%left")) != left; }, 5000))
        << "the remaining time counts down";
    // The header shows the tempo alone (the pitch has its own zone under the fader).
    const QRegularExpression tempo(QStringLiteral("^(\\d+\\.\\d\\d|--\\.--|-)$"));
    EXPECT_TRUE(tempo.match(zoneText(QStringLiteral("%Pbpm___"))).hasMatch())
        << zoneText(QStringLiteral("%Pbpm___")).toStdString();
    EXPECT_FALSE(zoneText(QStringLiteral("%key")).isEmpty());
    EXPECT_FALSE(zoneText(QStringLiteral("%key")).startsWith(QLatin1String("<no zone")));

    const QImage playing = screenshot(window);
    playing.save(shots + QStringLiteral("/skin_playing.png"));
    EXPECT_EQ(playing.size(), QSize(1280, 800));
    window->resize(1024, 640);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == QSize(1024, 640); }, 5000));
    QTest::qWait(300);
    const QImage scaled = screenshot(window);
    scaled.save(shots + QStringLiteral("/skin_playing_1024x640.png"));
    EXPECT_EQ(scaled.size(), QSize(1024, 640));
    EXPECT_GT(distinctColours(scaled), 50);
    EXPECT_TRUE(loopUntil([&] { return scroller->lastColumnIndex(1) > column + 100; }, 10000))
        << "the waveform moves on in the scaled window";

    delete controller;
    dj::main::removeSoundHooks();
    dj::main::setLibraryPort({});
    snd::shutdown();
}

} // namespace
