// The headphone cue and the key lock through the default skin, on a real display server
// and a JACK server with four playback ports (the card's default outputs: Master on ports 1
// and 2, Headphones on 3 and 4), measured on the ports by a JACK client of the test's own.
// Two decks hold grooves with notes of their own (1000 Hz and 1500 Hz). With deck 1 alone
// playing at -3.2 %, the KEY button holds its note at 1000 Hz in the Headphones, off it
// follows the tempo, on again it stays there (a press never moves the key), and no toggle
// leaves a gap in what the Headphones play (each click also wakes the resting deck 2).
// Then with both playing, each deck's cue button takes it into and out of the Headphones
// while the Master carries both.

#include "e2e_support.h"
#include "program_rig.h"
#include "skin_drive.h"

#include "audio/BassControl.h"
#include "audio/deck/BassStream.h"
#include "audio/engine/OutputMixer.h"
#include "shell/MainController.h"
#include "testkit/audio_fixtures.h"
#include "testkit/audio_measure.h"
#include "testkit/jack_capture.h"
#include "testkit/testkit.h"
#include "view/button_view.h"
#include "view/skin_view.h"
#include "view/slider_view.h"

#include <QDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using namespace e2e;
using namespace rig::drive;
using namespace kt::measure;

constexpr int kRate = 44100;
constexpr double kNotes[2] = {1000.0, 1500.0};
constexpr double kHeard = -45.0; // dBFS: a deck's note is there (about -30 when it plays)
constexpr double kGone = -55.0;  // dBFS: it is not (the other groove's noise lies below)

struct Ports {
    std::vector<float> master, phones;
};

// What the four ports play over `seconds`, after a short settling.
Ports listen(kt::JackCapture& capture, double seconds)
{
    QTest::qWait(150);
    capture.start();
    EXPECT_TRUE(capture.waitFor(seconds));
    const std::vector<float> all = capture.take();
    return {pairOf(all, 4, 0), pairOf(all, 4, 2)};
}

TEST(EndToEnd, HeadphoneCueAndKeyLockFromTheSkinOnTheHeadphones)
{
    if (!g_servers.display || !g_servers.sound)
        GTEST_SKIP() << g_servers.why.toStdString();
    kt::TempHome home;
    const QString notStarted = startProgramServices();
    if (!notStarted.isEmpty())
        GTEST_SKIP() << notStarted.toStdString();
    kt::JackCapture capture(4);
    ASSERT_TRUE(capture.up());

    QString files[2];
    for (int d = 0; d < 2; ++d) {
        files[d] = QDir(home.path()).filePath(QStringLiteral("groove %1.wav").arg(d + 1));
        ASSERT_TRUE(kt::writeTestWav(files[d], grooveBars(45, kRate, kNotes[d]), kRate, 2, false));
    }

    auto* controller = new dj::main::MainController(nullptr, nullptr);
    dj::view::skin_view* window = showWindow(controller);
    ASSERT_NE(window, nullptr);
    QTest::qWait(200);

    const int outputs = fromEngine<int>([] { return dj::audio::BassControl::getInstance()->outputMixers().size(); });
    ASSERT_EQ(outputs, 2) << "Master and Headphones on the four ports";
    ASSERT_TRUE(QTest::qWaitFor([&] { return capture.follow(); }, 5000)) << "the program's ports reach the server's";

    QList<QPair<int, int>> reports;
    QObject::connect(window, &dj::view::GUIView::send_audio_property_changed, window,
                     [&](dj::AUDIOEnum p, int c, QVariant) { reports.append({int(p), c}); });
    auto play = [&](int d) {
        auto* b = button(window, dj::UI_play_pause, d);
        ASSERT_NE(b, nullptr);
        click(b);
        ASSERT_TRUE(QTest::qWaitFor([&] { return fromEngine<bool>([d] { return deck(d)->isPlaying(); }); }, 10000));
    };
    for (int d = 1; d <= 2; ++d) {
        ASSERT_TRUE(rig::dropOnDeck(window, d, files[d - 1]));
        ASSERT_TRUE(QTest::qWaitFor([&] { return reports.contains({int(dj::AUDIO_loaded_file), d}); }, 20000));
    }
    play(1);

    // Deck 1 alone at -3.2 % (deck 2 stands, and rests between the clicks): its note in
    // the Headphones with key lock on, then off and on again at the shift the rate gave.
    ASSERT_TRUE(movePitch(window, 1, -3.2, 0.02));
    const double tempo = 1.0 + pitchOf(1) / 100.0;
    auto* key = button(window, dj::UI_toggle_keylock, 1);
    ASSERT_NE(key, nullptr);
    ASSERT_TRUE(key->isChecked()) << "key lock is on by default";
    for (int toggle = 0; toggle < 4; ++toggle) {
        const bool on = key->isChecked();
        SCOPED_TRACE(testing::Message() << "key lock " << on);
        const Ports p = listen(capture, 2.0);
        const double expected = toggle == 0 ? kNotes[0] : kNotes[0] * tempo;
        EXPECT_NEAR(noteFrequency(p.phones, 0, kRate), expected, 3.0);
        EXPECT_NEAR(noteFrequency(p.phones, 1, kRate), expected, 3.0);
        // The toggle itself, heard without a break.
        capture.start();
        click(key);
        EXPECT_TRUE(QTest::qWaitFor([&] { return key->isChecked() != on; }, 3000));
        EXPECT_TRUE(capture.waitFor(0.5));
        const std::vector<float> across = pairOf(capture.take(), 4, 2);
        EXPECT_LT(longestSilence(across), 8) << "a gap at frame " << longestSilenceAt(across);
    }

    auto* cue1 = button(window, dj::UI_pfl_select, 1);
    auto* cue2 = button(window, dj::UI_pfl_select, 2);
    ASSERT_NE(cue1, nullptr);
    ASSERT_NE(cue2, nullptr);
    // Deck 1 plays its note where the rate put it: key lock on again kept that shift.
    const double deckNotes[2] = {kNotes[0] * tempo, kNotes[1]};
    auto note = [&](const std::vector<float>& pair, int d) { return toneLevelDb(pair, 0, kRate, deckNotes[d - 1]); };

    // Both decks playing, both start cued; a cue button takes its deck out of the
    // Headphones and in again, the Master carries both all along.
    play(2);
    struct Step {
        dj::view::button_view* clicked;
        bool cued[2];
    } steps[] = {{nullptr, {true, true}}, {cue2, {true, false}}, {cue1, {false, false}}, {cue2, {false, true}},
                 {cue2, {false, false}}, {cue1, {true, false}}};
    for (const Step& s : steps) {
        if (s.clicked)
            click(s.clicked);
        SCOPED_TRACE(testing::Message() << "cued " << s.cued[0] << " " << s.cued[1]);
        EXPECT_TRUE(QTest::qWaitFor([&] { return cue1->isChecked() == s.cued[0] && cue2->isChecked() == s.cued[1]; }, 3000));
        const Ports p = listen(capture, 0.5);
        for (int d = 1; d <= 2; ++d) {
            EXPECT_GT(note(p.master, d), kHeard) << "deck " << d << " on the Master";
            if (s.cued[d - 1])
                EXPECT_GT(note(p.phones, d), kHeard) << "deck " << d << " cued";
            else
                EXPECT_LT(note(p.phones, d), kGone) << "deck " << d << " not cued";
        }
    }

    delete controller;
    stopProgramServices();
}

} // namespace
