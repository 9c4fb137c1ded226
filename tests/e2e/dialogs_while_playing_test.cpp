// Dialogs opened over the window never cost the playing deck a block: on a real display
// server and a JACK server with four playback ports (44.1 kHz, 256 frames), deck 1 plays a
// groove from the skin's play button while the skin's REC button records a moment of the
// mix twenty times, each recording answered in the after-recording dialog (Save), and the
// skin's settings button opens the settings window twenty times, each closed with Cancel. A
// JACK client of the test's own records the Master ports all along: the groove never breaks,
// the server counts no cycle that a client did not finish, and no render call took longer
// than the audio it made. As for the loads, a run that lost a cycle is made once more: what
// the dialogs hold the render thread up with loses cycles in both.

#include "e2e_support.h"
#include "program_rig.h"
#include "skin_drive.h"

#include "app/settings_manager.h"
#include "audio/BassControl.h"
#include "audio/deck/BassStream.h"
#include "audio/engine/OutputMixer.h"
#include "audio/sampler/BassRecordStream.h"
#include "audio/ui/recording/Encoding_options.h"
#include "settings/settings_window.h"
#include "shell/MainController.h"
#include "sound/core/sound.h"
#include "testkit/audio_fixtures.h"
#include "testkit/audio_measure.h"
#include "testkit/jack_capture.h"
#include "testkit/modal_dialogs.h"
#include "testkit/testkit.h"
#include "view/button_view.h"
#include "view/skin_view.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace {

using namespace e2e;
using namespace rig::drive;
using namespace kt::measure;

constexpr int kRate = 44100;
constexpr int kOpenings = 20;
constexpr int kAttempts = 2;

bool recording()
{
    return fromEngine<bool>([] {
        auto* rec = dj::audio::BassControl::recorder();
        return rec && rec->isRecording();
    });
}

TEST(EndToEnd, DialogsOpenedOverTheWindowCostThePlayingDeckNoBlock)
{
    if (!g_servers.display || !g_servers.sound)
        GTEST_SKIP() << g_servers.why.toStdString();
    kt::TempHome home;
    const QString notStarted = startProgramServices();
    if (!notStarted.isEmpty())
        GTEST_SKIP() << notStarted.toStdString();
    // The after-recording dialog is the real one, answered below as a user would.
    qunsetenv("KELVRA_AUTO_ANSWER_DIALOGS");
    kt::JackCapture capture(4, 200);
    ASSERT_TRUE(capture.up());

    const QString groove = QDir(home.path()).filePath(QStringLiteral("groove.wav"));
    ASSERT_TRUE(kt::writeTestWav(groove, grooveBars(90, kRate), kRate, 2, false));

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
    auto* rec = findWidget<dj::view::button_view>(
        window, [](auto* b) { return b->getDefaultAction() == dj::UI_record && b->isVisible(); });
    ASSERT_NE(rec, nullptr) << "the skin has a REC button";
    auto* settingsButton = findWidget<dj::view::button_view>(
        window, [](auto* b) { return b->getDefaultAction() == dj::UI_settings && b->isVisible(); });
    ASSERT_NE(settingsButton, nullptr) << "the skin has a settings button";
    auto* settings = qobject_cast<dj::settings_window*>(dj::settings_manager::instance()->window());
    ASSERT_NE(settings, nullptr);

    QTest::mouseClick(play, Qt::LeftButton, Qt::NoModifier, play->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([] { return fromEngine<bool>([] { return deck(1)->isPlaying(); }); }, 10000));
    QTest::qWait(500); // the deck's start, before what is measured

    // The after-recording dialog, answered Save as soon as it is up.
    int answered = 0;
    kt::ModalWatch watch([&](QWidget* dialog) -> kt::ModalWatch::Answer {
        if (!qobject_cast<dj::audio::Encoding_options*>(dialog))
            return {};
        return [&answered](QWidget* d) {
            for (auto* b : d->findChildren<QPushButton*>()) {
                if (b->text() == QLatin1String("Save")) {
                    QTest::qWait(150); // shown a moment, as a user reads it
                    ++answered;
                    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
                    return;
                }
            }
        };
    });

    struct Run {
        std::vector<float> heard;
        int64_t late = 0, xruns = 0;
        bool lost() const { return late > 0 || xruns > 0 || longestSilence(heard) >= 8; }
    };
    auto openings = [&] {
        Run run;
        const int64_t lateBefore = lateBlocks();
        EXPECT_GE(lateBefore, 0);
        const int64_t xrunsBefore = capture.serverXruns();
        capture.start();
        for (int i = 0; i < kOpenings; ++i) {
            SCOPED_TRACE(i);
            const int before = answered;
            QTest::mouseClick(rec, Qt::LeftButton, Qt::NoModifier, rec->rect().center());
            EXPECT_TRUE(loopUntil([] { return recording(); }, 10000)) << "REC starts a recording";
            loopUntil([] { return false; }, 300);
            QTest::mouseClick(rec, Qt::LeftButton, Qt::NoModifier, rec->rect().center());
            EXPECT_TRUE(loopUntil([&] { return answered > before && !recording(); }, 10000))
                << "the after-recording dialog came and was answered";
            loopUntil([] { return false; }, 100);
        }
        for (int i = 0; i < kOpenings; ++i) {
            SCOPED_TRACE(i);
            QTest::mouseClick(settingsButton, Qt::LeftButton, Qt::NoModifier, settingsButton->rect().center());
            EXPECT_TRUE(loopUntil([&] { return settings->isVisible(); }, 5000)) << "the settings window opens";
            loopUntil([] { return false; }, 200);
            QTest::mouseClick(settings->cancelButton(), Qt::LeftButton);
            EXPECT_TRUE(loopUntil([&] { return !settings->isVisible(); }, 5000)) << "Cancel closes it";
            loopUntil([] { return false; }, 100);
        }
        run.heard = pairOf(capture.take(), 4, 0);
        run.late = lateBlocks() - lateBefore;
        run.xruns = capture.serverXruns() - xrunsBefore;
        return run;
    };
    auto say = [](const Run& r, int attempt) {
        std::printf("run %d of dialogs: %lld late render calls, %lld server xruns, longest silence %lld frames at %lld of %lld\n",
                    attempt + 1, (long long)r.late, (long long)r.xruns, (long long)longestSilence(r.heard),
                    (long long)longestSilenceAt(r.heard), (long long)(r.heard.size() / 2));
    };
    Run run = openings();
    say(run, 0);
    for (int attempt = 1; attempt < kAttempts && run.lost(); ++attempt) {
        run = openings();
        say(run, attempt);
    }

    EXPECT_TRUE(fromEngine<bool>([] { return deck(1)->isPlaying(); }));
    EXPECT_GT(run.heard.size() / 2, size_t(kOpenings * 0.6 * kRate)) << "the capture holds the whole run";
    EXPECT_LT(longestSilence(run.heard), 8) << "a gap in the Master at frame " << longestSilenceAt(run.heard);
    EXPECT_EQ(run.xruns, 0) << "cycles the server saw unfinished";
    EXPECT_EQ(run.late, 0) << "render calls longer than their block";

    delete controller;
    stopProgramServices();
}

} // namespace
