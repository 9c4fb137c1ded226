// A hot cue set from the skin while the deck plays at a pitch is kept in the track's own
// time: set at +8 % with key lock on and with it off, the library stores it at the frame
// the deck was playing, and after a restart the pad jumps to that frame.

#include "program_rig.h"

#include "app/bus/audiotypes.h"
#include "audio/BassControl.h"
#include "audio/deck/BassStream.h"
#include "testkit/testkit.h"
#include "view/button_view.h"
#include "view/slider_view.h"

#include <QDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// The track's own rate differs from the device's (44.1 kHz), as a 48 kHz file on most cards.
constexpr int kTrackRate = 48000;
constexpr int kDeviceRate = 44100;

bool playing(rig::Program& p, int n)
{
    bool on = false;
    rig::onEngine([&] { on = p.deck(n)->isPlaying(); });
    return on;
}

long long trackFrame(rig::Program& p, int n)
{
    double seconds = 0;
    rig::onEngine([&] { seconds = p.deck(n)->getOriginalSecPosition(); });
    return std::llround(seconds * kTrackRate);
}

// Deck 1's pitch put at +8 % from the skin: the range button stepped to the 8 % range
// and the pitch fader pushed to its + end.
void pitchPlusEight(rig::Program& p)
{
    const QList<dj::view::button_view*> range = p.buttons(dj::UI_pitch_range, 1);
    ASSERT_FALSE(range.isEmpty());
    for (int i = 0; i < 10; ++i) {
        double max = 0;
        rig::onEngine([&] { max = p.deck(1)->pitchProperty()->max; });
        if (max == 8)
            break;
        p.click(range.first());
    }
    dj::view::slider_view* pitch = p.slider(dj::UI_pitch, 1);
    ASSERT_NE(pitch, nullptr);
    for (int end : {pitch->maximum(), pitch->minimum()}) {
        pitch->setValue(end);
        double value = 0;
        rig::onEngine([&] { value = p.deck(1)->getPitch(); });
        if (std::fabs(value - 8.0) < 1e-3)
            return;
    }
    FAIL() << "the pitch fader does not reach +8 %";
}

void setKeyLock(rig::Program& p, bool on)
{
    const QList<dj::view::button_view*> key = p.buttons(dj::UI_toggle_keylock, 1);
    ASSERT_FALSE(key.isEmpty());
    for (int i = 0; i < 2; ++i) {
        bool now = false;
        rig::onEngine([&] { now = p.deck(1)->getKeylock(); });
        if (now == on)
            return;
        p.click(key.first());
    }
    FAIL() << "the key lock button does not switch";
}

TEST(CueRoad, AHotCueSetAtAPitchIsStoredInTrackTimeAndComesBackThereAfterARestart)
{
    kt::TempHome home;
    const QString track = QDir(home.path()).filePath(QStringLiteral("cue me.wav"));
    ASSERT_TRUE(rig::writeMusicWav(track, 60, kTrackRate));

    struct Case {
        bool keyLock;
        int pad;         // 1-based, in reading order
        double playFor;  // seconds of output before the pad is pressed
    };
    // Pads whose cue is free (the first may hold the first beat's cue).
    const Case cases[] = {{true, 5, 9.3}, {false, 6, 17.1}};
    long long setAt[2] = {-1, -1};
    {
        rig::Program program;
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(program.drop(1, track));
        ASSERT_TRUE(program.waitLoaded(1));
        pitchPlusEight(program);
        const QList<dj::view::button_view*> play = program.buttons(dj::UI_play_pause, 1);
        const QList<dj::view::button_view*> pads = program.buttons(dj::UI_hot_cue, 1);
        ASSERT_FALSE(play.isEmpty());
        ASSERT_GE(pads.size(), 6);
        program.click(play.first());
        ASSERT_TRUE(rig::waitFor([&] { return playing(program, 1); }, 5000));
        double rendered = 0;
        for (int i = 0; i < 2; ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(testing::Message() << "key lock " << c.keyLock);
            setKeyLock(program, c.keyLock);
            program.renderMaster(int((c.playFor - rendered) * kDeviceRate));
            rendered = c.playFor;
            // The deck has played about 8 % more of the track than the output's time.
            setAt[i] = trackFrame(program, 1);
            EXPECT_NEAR(double(setAt[i]) / kTrackRate, c.playFor * 1.08, 0.5);
            ASSERT_TRUE(playing(program, 1));
            program.reports.clear();
            program.payloads.clear();
            program.click(pads[c.pad - 1]);
            // The pad's report (the first beat's cue may be reported meanwhile).
            dj::AudioCue cue;
            ASSERT_TRUE(rig::waitFor([&] {
                for (int r = 0; r < program.reports.size(); ++r)
                    if (program.reports[r] == qMakePair(dj::AUDIO_cue_set, 1)
                        && program.payloads[r].value<dj::AudioCue>().number == c.pad) {
                        cue = program.payloads[r].value<dj::AudioCue>();
                        return true;
                    }
                return false;
            }, 5000));
            EXPECT_EQ((long long)cue.frames, setAt[i]);
            EXPECT_NEAR(cue.seconds, double(setAt[i]) / kTrackRate, 1.0 / kTrackRate);
        }
    }

    // The program starts again over the same home: the track's cues come from the library.
    rig::Program program;
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.drop(1, track));
    ASSERT_TRUE(program.waitLoaded(1));
    const QList<dj::view::button_view*> pads = program.buttons(dj::UI_hot_cue, 1);
    ASSERT_GE(pads.size(), 6);
    for (int i = 0; i < 2; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "key lock " << c.keyLock);
        QMap<int, dj::AudioCue> cues;
        rig::onEngine([&] { cues = program.deck(1)->cues(); });
        ASSERT_TRUE(cues.contains(c.pad));
        EXPECT_NEAR(double(cues[c.pad].frames), double(setAt[i]), 1.0);
        // The pad jumps there (and plays from there while it is held).
        QTest::mousePress(pads[c.pad - 1], Qt::LeftButton, Qt::NoModifier, pads[c.pad - 1]->rect().center());
        rig::onEngine([] {});
        EXPECT_NEAR(double(trackFrame(program, 1)), double(setAt[i]), 1.0);
        QTest::mouseRelease(pads[c.pad - 1], Qt::LeftButton, Qt::NoModifier, pads[c.pad - 1]->rect().center());
        rig::onEngine([] {});
    }
}

} // namespace
