// Loads on one deck never cost the other deck a block: on a real display server and a JACK
// server with four playback ports (44.1 kHz, 256 frames), deck 1 plays a groove from the
// skin's play button while twenty tracks, of every format the decoder reads, are dropped
// on deck 2 one after the other, each let to start its decoder, its waveform scan and its
// analysis. A JACK client of the test's own records the Master ports all along: the
// groove never breaks (its noise floor keeps every frame of it off digital silence), the
// server counts no cycle that a client did not finish, and no render call took longer
// than the audio it made. A loaded machine that takes the processor from a real-time
// thread for a few milliseconds costs a cycle now and then whatever the program does, so
// a run that lost one is made once more with twenty new tracks: a load that holds the
// render thread up loses cycles in both.

#include "e2e_support.h"
#include "program_rig.h"
#include "skin_drive.h"

#include "audio/BassControl.h"
#include "audio/deck/BassStream.h"
#include "audio/engine/OutputMixer.h"
#include "shell/MainController.h"
#include "sound/core/sound.h"
#include "testkit/audio_fixtures.h"
#include "testkit/audio_measure.h"
#include "testkit/jack_capture.h"
#include "testkit/testkit.h"
#include "view/button_view.h"
#include "view/skin_view.h"

#include <QDir>
#include <QFile>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace {

using namespace e2e;
using namespace rig::drive;
using namespace kt::measure;

constexpr int kRate = 44100;
constexpr int kLoads = 20;
constexpr int kAttempts = 2;

TEST(EndToEnd, TracksLoadedOnOneDeckCostThePlayingDeckNoBlock)
{
    if (!g_servers.display || !g_servers.sound)
        GTEST_SKIP() << g_servers.why.toStdString();
    if (!kt::haveAudioFixtureTools())
        GTEST_SKIP() << "the encoders the fixtures need are missing";
    kt::TempHome home;
    const QString notStarted = startProgramServices();
    if (!notStarted.isEmpty())
        GTEST_SKIP() << notStarted.toStdString();
    kt::JackCapture capture(4, 120);
    ASSERT_TRUE(capture.up());

    // Deck 1's groove, and twenty tracks of music for deck 2: every format in turn, each a
    // file of its own, so that each load is a track the library has not seen.
    const QString groove = QDir(home.path()).filePath(QStringLiteral("groove.wav"));
    ASSERT_TRUE(kt::writeTestWav(groove, grooveBars(60, kRate), kRate, 2, false));
    kt::AudioFixtureShape shape;
    shape.seconds = 40;
    shape.signal = kt::AudioSignal::Music;
    kt::AudioFixtures fixtures(shape);
    const std::vector<kt::AudioFormat> formats = kt::allAudioFormats();
    QStringList tracks;
    for (int i = 0; i < kLoads * kAttempts; ++i) {
        const kt::AudioFormat f = formats[size_t(i) % formats.size()];
        const QString made = fixtures.path(f);
        ASSERT_FALSE(made.isEmpty()) << kt::audioFormatName(f).toStdString();
        const QString track = QDir(home.path()).filePath(
            QStringLiteral("track %1 %2.%3").arg(i + 1).arg(kt::audioFormatName(f), kt::audioFormatExtension(f)));
        ASSERT_TRUE(QFile::copy(made, track));
        tracks << track;
    }

    auto* controller = new dj::main::MainController(nullptr, nullptr);
    dj::view::skin_view* window = showWindow(controller);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return capture.follow(); }, 5000)) << "the program's ports reach the server's";

    QList<QPair<int, int>> reports;
    QObject::connect(window, &dj::view::GUIView::send_audio_property_changed, window,
                     [&](dj::AUDIOEnum p, int c, QVariant) { reports.append({int(p), c}); });
    ASSERT_TRUE(rig::dropOnDeck(window, 1, groove));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.contains({int(dj::AUDIO_loaded_file), 1}); }, 20000));
    auto* play = findWidget<dj::view::button_view>(window, [](auto* b) {
        return b->getDefaultAction() == dj::UI_play_pause && b->channel() == 1 && b->isVisible();
    });
    ASSERT_NE(play, nullptr);
    QTest::mouseClick(play, Qt::LeftButton, Qt::NoModifier, play->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([] { return fromEngine<bool>([] { return deck(1)->isPlaying(); }); }, 10000));
    QTest::qWait(500); // the deck's start, before what is measured

    struct Run {
        std::vector<float> heard;
        int64_t late = 0, xruns = 0;
        bool lost() const { return late > 0 || xruns > 0 || longestSilence(heard) >= 8; }
    };
    auto loads = [&](int attempt) {
        Run run;
        const int64_t lateBefore = lateBlocks();
        EXPECT_GE(lateBefore, 0);
        const int64_t xrunsBefore = capture.serverXruns();
        capture.start();
        for (int i = attempt * kLoads; i < (attempt + 1) * kLoads; ++i) {
            SCOPED_TRACE(tracks[i].toStdString());
            reports.clear();
            EXPECT_TRUE(rig::dropOnDeck(window, 2, tracks[i]));
            EXPECT_TRUE(QTest::qWaitFor([&] { return reports.contains({int(dj::AUDIO_peak_scan_started), 2}); }, 20000))
                << "deck 2 did not load the track";
            QTest::qWait(400); // the decoder's first blocks, the scan and the analysis under way
        }
        run.heard = pairOf(capture.take(), 4, 0);
        run.late = lateBlocks() - lateBefore;
        run.xruns = capture.serverXruns() - xrunsBefore;
        return run;
    };
    auto say = [](const Run& r, int attempt) {
        std::printf("run %d of loads: %lld late render calls, %lld server xruns, longest silence %lld frames\n",
                    attempt + 1, (long long)r.late, (long long)r.xruns, (long long)longestSilence(r.heard));
    };
    Run run = loads(0);
    say(run, 0);
    if (run.lost()) {
        run = loads(1);
        say(run, 1);
    }

    EXPECT_TRUE(fromEngine<bool>([] { return deck(1)->isPlaying(); }));
    EXPECT_GT(run.heard.size() / 2, size_t(kLoads * 0.4 * kRate)) << "the capture holds the whole run";
    EXPECT_LT(longestSilence(run.heard), 8) << "a gap in the Master at frame " << longestSilenceAt(run.heard);
    EXPECT_EQ(run.xruns, 0) << "cycles the server saw unfinished";
    EXPECT_EQ(run.late, 0) << "render calls longer than their block";

    delete controller;
    stopProgramServices();
}

} // namespace
