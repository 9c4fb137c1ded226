// A beat loop on a key-locked deck through the default skin, on a real display server and a
// JACK server (44.1 kHz, 256 frames), heard on the Master ports by a JACK client of the
// test's own: a 1 kHz tone (louder on the left) under a click on every beat of a 120 BPM
// grid, loaded anew for each run, the pitch fader at -3 % or -5 % with KEY on, PLAY, and the
// "4" loop button pressed as the deck passes 1.3 s. From the deck's start through three
// turns of the loop, the first one too, every 5 ms frame of the tone in either channel stays
// within 1 dB of its neighbours (but at the loop's splices, below), and each click is heard
// where the stretched track and the loop's bounds (on the beat grid the program found) put
// it.

#include "e2e_support.h"
#include "program_rig.h"
#include "skin_drive.h"

#include "audio/deck/BassStream.h"
#include "shell/MainController.h"
#include "testkit/audio_fixtures.h"
#include "testkit/audio_measure.h"
#include "testkit/jack_capture.h"
#include "testkit/testkit.h"
#include "view/button_view.h"
#include "view/skin_view.h"

#include <QDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

namespace {

using namespace e2e;
using namespace rig::drive;
namespace m = kt::measure;

constexpr int kRate = 44100;
constexpr double kBpm = 120, kFirstBeat = 0.5;
constexpr double kPitches[] = {-3, -5, -3, -5};

double position() { return fromEngine<double>([] { return deck(1)->getOriginalSecPosition(); }); }

TEST(EndToEnd, EveryTurnOfAKeyLockedLoopFromTheSkinKeepsTheTone)
{
    if (!g_servers.display || !g_servers.sound)
        GTEST_SKIP() << g_servers.why.toStdString();
    kt::TempHome home;
    const QString notStarted = startProgramServices();
    if (!notStarted.isEmpty())
        GTEST_SKIP() << notStarted.toStdString();
    kt::JackCapture capture(2, 30);
    ASSERT_TRUE(capture.up());

    auto* controller = new dj::main::MainController(nullptr, nullptr);
    dj::view::skin_view* window = showWindow(controller);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return capture.follow(); }, 5000)) << "the program's ports reach the server's";
    QList<QPair<int, int>> reports;
    QObject::connect(window, &dj::view::GUIView::send_audio_property_changed, window,
                     [&](dj::AUDIOEnum p, int c, QVariant) { reports.append({int(p), c}); });

    auto* play = button(window, dj::UI_play_pause, 1);
    auto* key = button(window, dj::UI_toggle_keylock, 1);
    auto* loop4 = findWidget<dj::view::button_view>(window, [](auto* b) {
        return b->getDefaultAction() == dj::UI_loop && b->channel() == 1 && b->isVisible() &&
               b->defaultValue().number == 4;
    });
    ASSERT_NE(play, nullptr);
    ASSERT_NE(key, nullptr);
    ASSERT_NE(loop4, nullptr);

    for (int run = 0; run < int(std::size(kPitches)); ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run + 1 << " at " << kPitches[run] << " %");
        // A track of its own each run: this loop is its first.
        const QString file = QDir(home.path()).filePath(QStringLiteral("tone clicks %1.wav").arg(run + 1));
        ASSERT_TRUE(kt::writeTestWav(file, m::toneAndClicks(14, kRate, kBpm, kFirstBeat), kRate, 2, false));
        reports.clear();
        // (the drop zone refuses a playing deck until the skin has heard it stopped)
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig::dropOnDeck(window, 1, file); }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return reports.contains({int(dj::AUDIO_loaded_file), 1}); }, 20000));
        ASSERT_TRUE(key->isChecked()) << "key lock is on by default";
        ASSERT_TRUE(movePitch(window, 1, kPitches[run], 0.02));
        const double tempo = 1.0 + pitchOf(1) / 100.0;

        capture.start();
        click(play);
        ASSERT_TRUE(QTest::qWaitFor([] { return fromEngine<bool>([] { return deck(1)->isPlaying(); }); }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([] { return position() >= 1.3; }, 10000));
        click(loop4);
        ASSERT_TRUE(QTest::qWaitFor([] { return fromEngine<bool>([] { return deck(1)->isLooping(); }); }, 3000));
        const double loopStart = fromEngine<double>([] { return deck(1)->GetLoopStart(); });
        const double loopEnd = fromEngine<double>([] { return deck(1)->GetLoopEnd(); });
        ASSERT_GT(loopEnd - loopStart, 1.9) << "four beats";
        // Three turns of the loop (1.5 .. 3.5 s, 2.1 s each at -5 %), counted on the position.
        int turns = 0;
        double was = position();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const double now = position();
                if (now < was - 1.0)
                    ++turns;
                was = now;
                return turns >= 3;
            },
            15000));
        QTest::qWait(300);
        const std::vector<float> heard = capture.take();
        click(play);
        ASSERT_TRUE(QTest::qWaitFor([] { return !fromEngine<bool>([] { return deck(1)->isPlaying(); }); }, 5000));

        // From the deck's start on, past its 23 ms fade-in.
        const std::vector<double> left = m::channelOf(heard, 2, 0);
        size_t start = 0;
        while (start < left.size() && std::fabs(left[start]) < 0.01)
            ++start;
        ASSERT_LT(start + size_t(kRate), left.size()) << "the deck was heard";
        const std::vector<double> played(left.begin() + long(start + kRate * 3 / 100), left.end());
        const std::vector<long long> onsets = m::clickOnsets(played);
        ASSERT_GE(onsets.size(), 10u);
        // Where each click is due, in frames from the first: the track runs at the tempo
        // and, at the loop's end, on from its start (a click counts where the whole of it
        // is played).
        std::vector<double> due, wraps;
        const double click = double(m::kClickFrames) / kRate;
        for (double t = 0, heardAt = 0; due.size() < onsets.size() + 4 && t < 12;) {
            const double next = std::max(kFirstBeat, kFirstBeat + std::ceil((t - kFirstBeat) / 0.5 - 1e-9) * 0.5);
            const double until = t < loopEnd ? loopEnd : 1e9;
            if (next + click <= until) {
                heardAt += (next - t) / tempo;
                t = next;
                due.push_back(heardAt * kRate);
                t += 1e-6;
            } else {
                heardAt += (until - t) / tempo;
                wraps.push_back(heardAt * kRate);
                t = loopStart;
            }
        }
        ASSERT_GE(due.size(), onsets.size());
        for (size_t i = 1; i < onsets.size(); ++i)
            EXPECT_NEAR(double(onsets[i] - onsets[0]), due[i] - due[0], 0.0005 * kRate)
                << "click " << i << ", " << double(onsets[i]) / kRate << " s into " << double(played.size()) / kRate
                << " s heard (the loop " << loopStart << " .. " << loopEnd << " s)";
        // Each 5 ms frame of the tone against those around it, but at the splices: the grid
        // the program found for the track (about 120.1 BPM) makes the loop some 80 frames
        // shorter than the 2 s the tone and clicks repeat in, so each wrap joins the tone
        // to itself with a jump in phase, and the stretcher makes a dip of that for up to
        // a window (46 ms) either side.
        const double offset = double(onsets[0]) - due[0];
        for (int c = 0; c < 2; ++c) {
            const std::vector<double> x = m::channelOf(heard, 2, c);
            const std::vector<double> channel(x.begin() + long(start + kRate * 3 / 100), x.end());
            const m::FrameLevels l = m::frameLevels(channel, m::clickOnsets(channel), kRate);
            for (size_t f : m::dippedFrames(l)) {
                const double at = double(f) * kRate / 200;
                bool splice = false;
                for (double w : wraps)
                    splice = splice || std::fabs(at - (w + offset)) < 0.06 * kRate;
                if (!splice)
                    ADD_FAILURE() << "channel " << c << ": 5 ms frame " << f << " (" << double(f) / 200 << " s) dips to "
                                  << l.db[f] << " dB";
            }
        }
    }

    delete controller;
    stopProgramServices();
}

} // namespace
