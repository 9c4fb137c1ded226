// A beat loop on a key-locked deck through the default skin, on a real display server and a
// JACK server (44.1 kHz, 256 frames), heard on the Master ports by a JACK client of the
// test's own: a 1 kHz tone (louder on the left) under a click on every beat of a 120 BPM
// grid, loaded anew for each run, the pitch fader at -5 %, -3 %, +3 % or +4 % with KEY on, PLAY,
// and the "4" loop button pressed as the deck passes 1.3 s. From the deck's start through
// three turns of the loop, the first one too, every 5 ms frame of the tone in either channel
// stays within 1 dB of its neighbours (by the tone's own level: a jump in its phase counts),
// and each click is heard where the stretched track and the loop's bounds (on the beat grid
// the program found) put it: within 3 ms of where the clicks before the first turn are (at a
// wrap the stretcher's hand-over may move what follows by up to 2.5 ms; it places a click
// within 0.5 ms). The grid the program finds for the track (about 120.1 BPM) makes the loop
// some 80 frames shorter than the 2 s the tone and clicks repeat in, so each wrap joins the
// tone to itself with a jump in phase: fed that join, the stretcher made a dip of 2..12 dB
// for up to 20 ms of it at some wraps. In two runs the grid is set to 120 BPM from the beat
// the program found (as an edited BPM sets it), so that the loop fits the tone: there the
// stretcher's second engine, heard from the loop's start as it made it, jumped the tone's
// phase at most wraps.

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

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

using namespace e2e;
using namespace rig::drive;
namespace m = kt::measure;

constexpr int kRate = 44100;
constexpr double kBpm = 120, kFirstBeat = 0.5;
struct LoopRun {
    double pitch; // percent
    bool fits;    // the grid set to 120 BPM: the loop fits the tone
};
constexpr LoopRun kRuns[] = {{-5, false}, {-3, false}, {-5, false}, {4, false}, {-5, true}, {3, true}};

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

    for (int run = 0; run < int(std::size(kRuns)); ++run) {
        const LoopRun& r = kRuns[run];
        SCOPED_TRACE(testing::Message() << "run " << run + 1 << " at " << r.pitch << " %"
                                        << (r.fits ? ", on a grid of 120 BPM" : ""));
        // A track of its own each run: this loop is its first.
        const QString file = QDir(home.path()).filePath(QStringLiteral("tone clicks %1.wav").arg(run + 1));
        ASSERT_TRUE(kt::writeTestWav(file, m::toneAndClicks(14, kRate, kBpm, kFirstBeat), kRate, 2, false));
        reports.clear();
        // (the drop zone refuses a playing deck until the skin has heard it stopped)
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig::dropOnDeck(window, 1, file); }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return reports.contains({int(dj::AUDIO_loaded_file), 1}); }, 20000));
        ASSERT_TRUE(key->isChecked()) << "key lock is on by default";
        ASSERT_TRUE(movePitch(window, 1, r.pitch, 0.02));
        const double tempo = 1.0 + pitchOf(1) / 100.0;

        capture.start();
        click(play);
        ASSERT_TRUE(QTest::qWaitFor([] { return fromEngine<bool>([] { return deck(1)->isPlaying(); }); }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([] { return position() >= 1.3; }, 10000));
        if (r.fits) { // (once the program's own grid has come)
            ASSERT_TRUE(fromEngine<bool>([] { return deck(1)->getOriginalBPM() > 0 && deck(1)->setEditBPM(120.0); }));
        }
        click(loop4);
        ASSERT_TRUE(QTest::qWaitFor([] { return fromEngine<bool>([] { return deck(1)->isLooping(); }); }, 3000));
        const double loopStart = fromEngine<double>([] { return deck(1)->GetLoopStart(); });
        const double loopEnd = fromEngine<double>([] { return deck(1)->GetLoopEnd(); });
        ASSERT_GT(loopEnd - loopStart, 1.9) << "four beats";
        ASSERT_EQ(std::fabs(loopEnd - loopStart - 2.0) * kRate < 1, r.fits) << "the loop fits the tone";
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
        // Where each click is due, in frames from the deck's start: the track runs at the
        // tempo and, at the loop's end, on from its start.
        std::vector<double> wraps;
        const std::vector<double> due =
            m::loopClicksHeard(0, tempo, kRate, kBpm, kFirstBeat, loopStart, loopEnd, double(left.size()), &wraps);
        ASSERT_GE(wraps.size(), 3u);
        // Each click against the nearest one due, and against where those before the first
        // turn are (the deck's delay): every click heard is on the grid, and on either side
        // of every wrap the click due is heard. (Elsewhere the stretcher now and then spreads
        // one so much that a detector misses it, with a single engine as well: the click at
        // 2.5 s at -5 %, in some runs.)
        std::vector<double> off, before;
        std::vector<size_t> heardClick;
        for (long long o : onsets) {
            size_t j = 0;
            for (size_t k = 1; k < due.size(); ++k)
                if (std::fabs(double(o) - due[k]) < std::fabs(double(o) - due[j]))
                    j = k;
            off.push_back(double(o) - due[j]);
            heardClick.push_back(j);
            if (due[j] < wraps[0])
                before.push_back(off.back());
        }
        ASSERT_FALSE(before.empty());
        std::nth_element(before.begin(), before.begin() + long(before.size() / 2), before.end());
        const double offset = before[before.size() / 2];
        for (size_t i = 0; i < onsets.size(); ++i)
            EXPECT_NEAR(off[i], offset, 0.003 * kRate)
                << "the click due " << due[heardClick[i]] / kRate << " s after the start, heard "
                << double(onsets[i]) / kRate << " s into " << double(played.size()) / kRate << " s (the loop "
                << loopStart << " .. " << loopEnd << " s)";
        for (double w : wraps) {
            if (w + offset + 0.6 * kRate > double(played.size()))
                continue;
            size_t after = 0;
            while (after < due.size() && due[after] < w)
                ++after;
            ASSERT_GT(after, 0u);
            for (size_t j : {after - 1, after})
                EXPECT_NE(std::find(heardClick.begin(), heardClick.end(), j), heardClick.end())
                    << "the click due " << due[j] / kRate << " s after the start, by the wrap at " << w / kRate << " s";
        }
        // Each 5 ms frame of the tone against those around it, the wraps' too.
        for (int c = 0; c < 2; ++c) {
            const std::vector<double> x = m::channelOf(heard, 2, c);
            const std::vector<double> channel(x.begin() + long(start + kRate * 3 / 100), x.end());
            const m::FrameLevels l = m::toneFrameLevels(channel, 1000, kRate);
            for (size_t f : m::dippedFrames(l)) {
                const double at = double(f) * kRate / 200;
                double fromWrap = 1e9;
                for (double w : wraps)
                    fromWrap = std::min(fromWrap, std::fabs(at - (w + offset)) / kRate);
                ADD_FAILURE() << "channel " << c << ": 5 ms frame " << f << " (" << double(f) / 200 << " s) dips to "
                              << l.db[f] << " dB, " << fromWrap * 1000 << " ms from a wrap";
            }
        }
    }

    delete controller;
    stopProgramServices();
}

} // namespace
