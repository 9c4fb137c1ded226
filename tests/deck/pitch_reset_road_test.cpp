// The pitch reset through the engine's dispatcher, as the skin and controllers send it: a
// playing deck moved off 0 % glides back on the engine's own 100 ms ticks and ends at
// exactly 0 % with its speed exactly the track's own, so that a key-locked deck no longer
// stretches (the stretcher takes the unity road), and the sound that follows is the track
// itself, frame for frame.

#include "program_rig.h"
#include "testkit/audio_measure.h"

#include "app/bus/AudioProperty.h"
#include "audio/BassControl.h"
#include "audio/deck/BassStream.h"
#include "audio/deck/Scratcher.h"
#include "testkit/audio_fixtures.h"
#include "testkit/testkit.h"
#include "view/button_view.h"

#include <QDir>
#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int kRate = 44100;

struct Speed {
    double pitchValue = NAN; // the pitch property
    float pitch = NAN;       // what the deck reads back
    double tempo = NAN;      // the scratcher's tempo ratio (the stretch)
    double rate = NAN;       // its rate factor
    double key = NAN;        // its key ratio
    bool resetting = true;
};

Speed speedOf(rig::Program& p)
{
    Speed s;
    rig::onEngine([&] {
        dj::audio::BassStream* d = p.deck(1);
        s.pitchValue = d->pitchProperty()->value;
        s.pitch = d->getPitch();
        s.resetting = d->isPitchReseting();
        if (dj::audio::Scratcher* sc = d->proxy().getScratcher()) {
            s.tempo = sc->tempo();
            s.rate = sc->pitch();
            s.key = sc->key();
        }
    });
    return s;
}

void send(rig::Program& p, dj::UIActionEnum action, dj::control_value value)
{
    dj::audio::BassControl* engine = p.engine();
    rig::onEngine([&] { engine->received_ui_action(action, 1, value); });
}

// The pitch fader's value for `percent` on the deck's current range.
void setPitch(rig::Program& p, double percent)
{
    dj::control_value v;
    v.kind = dj::VALUE_set;
    rig::onEngine([&] {
        const AudioProperty* pitch = p.deck(1)->pitchProperty();
        v.number = std::round(AudioValue2UIValue(percent, pitch->min, pitch->max));
    });
    send(p, dj::UI_pitch, v);
}

void press(rig::Program& p, dj::UIActionEnum action)
{
    dj::control_value v;
    v.kind = dj::VALUE_set;
    v.number = 32766;
    v.pressed = true;
    send(p, action, v);
}

class PitchResetRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        track = QDir(home.path()).filePath(QStringLiteral("groove.wav"));
        ASSERT_TRUE(kt::writeTestWav(track, kt::measure::grooveBars(24, kRate), kRate, 2, true));
        program = std::make_unique<rig::Program>();
        ASSERT_TRUE(program->started());
        ASSERT_TRUE(program->drop(1, track));
        ASSERT_TRUE(program->waitLoaded(1));
        const QList<dj::view::button_view*> play = program->buttons(dj::UI_play_pause, 1);
        ASSERT_FALSE(play.isEmpty());
        program->click(play.first());
        ASSERT_TRUE(rig::waitFor([&] {
            bool on = false;
            rig::onEngine([&] { on = program->deck(1)->isPlaying(); });
            return on;
        }, 5000));
    }
    void TearDown() override { program.reset(); }

    // Sends the reset and waits for its glide to end on the engine's timer.
    Speed reset()
    {
        press(*program, dj::UI_pitch_reset);
        EXPECT_TRUE(rig::waitFor([&] { return !speedOf(*program).resetting; }, 6000));
        return speedOf(*program);
    }

    kt::TempHome home;
    QString track;
    std::unique_ptr<rig::Program> program;
};

} // namespace

// Key-locked from the start (the default), and with key lock switched off: from +6 % and
// from -4.5 % the deck comes back to exactly 0 % at the track's own speed. Key lock
// switched on at +6 % holds the key the rate gave, and the reset keeps it.
TEST_F(PitchResetRoad, EndsAtExactlyZeroAndTheTracksOwnSpeed)
{
    struct Row {
        bool keyLock;
        double from;
        bool lockAfterMove; // key lock switched on at the pitch reached
    };
    for (const Row row : {Row{true, 6.0, false}, Row{true, -4.5, false}, Row{false, 6.0, false}, Row{false, 6.0, true}}) {
        bool locked = true;
        rig::onEngine([&] { locked = program->deck(1)->getKeylock(); });
        if (locked != row.keyLock)
            press(*program, dj::UI_toggle_keylock);
        setPitch(*program, row.from);
        const Speed moved = speedOf(*program);
        ASSERT_NEAR(moved.pitch, row.from, 0.5) << row.from;
        if (row.lockAfterMove)
            press(*program, dj::UI_toggle_keylock);
        const Speed s = reset();
        EXPECT_EQ(s.pitchValue, 0.0) << row.from << " key lock " << row.keyLock;
        EXPECT_EQ(s.key, 1.0) << row.from;
        if (row.lockAfterMove) {
            // Key lock switched on keeps the key the rate gave: the reset brings the speed
            // back to the track's own through the stretch alone, and the key stays.
            EXPECT_NEAR(s.rate, 1.06, 1e-6);
            EXPECT_NEAR(s.tempo * s.rate, 1.0, 1e-6);
            EXPECT_NEAR(s.pitch, 0.0f, 1e-5);
            press(*program, dj::UI_toggle_keylock); // off: the whole pitch, 0 %, to the rate
            const Speed off = speedOf(*program);
            EXPECT_EQ(off.rate, 1.0);
            EXPECT_EQ(off.tempo, 1.0);
            EXPECT_EQ(off.pitch, 0.0f);
            continue;
        }
        EXPECT_EQ(s.pitch, 0.0f) << row.from << " key lock " << row.keyLock;
        EXPECT_EQ(s.tempo, 1.0) << "no stretch left, " << row.from;
        EXPECT_EQ(s.rate, 1.0) << row.from;
    }
}

// After a reset from a key-locked +6 % the Master output plays the track as it is: the
// groove's bars, in both channels, at the level of the file, with no stretcher's colour.
TEST_F(PitchResetRoad, TheSoundAfterwardsIsTheTrackItself)
{
    setPitch(*program, 6.0);
    program->renderAhead(kRate);
    const Speed s = reset();
    ASSERT_EQ(s.tempo, 1.0);
    program->renderAhead(kRate / 2); // the stretcher's hand-over to the unity road
    const std::vector<float> all = program->renderAhead(kRate * 2);
    const std::vector<float> master = kt::measure::pairOf(all, 4, 0);
    // The deck's position now, to line the file up with what was heard.
    qulonglong at = 0;
    rig::onEngine([&] { at = program->deck(1)->getMixerBytesPosition(false); });
    const std::vector<float> groove = kt::measure::grooveBars(24, kRate);
    const long long frames = (long long)master.size() / 2;
    // The output trails the deck's position by the outputs' buffering: the file is lined
    // up where it matches best within 100 ms of it.
    const auto mismatch = [&](long long from) {
        double dot = 0, energy = 0, heard = 0;
        for (long long i = 0; i < 4096; ++i) {
            dot += double(master[size_t(i)]) * groove[size_t(from * 2 + i)];
            energy += double(groove[size_t(from * 2 + i)]) * groove[size_t(from * 2 + i)];
            heard += double(master[size_t(i)]) * master[size_t(i)];
        }
        return energy > 0 && heard > 0 ? 1.0 - dot / std::sqrt(energy * heard) : 2.0;
    };
    long long first = (long long)at - frames;
    double best = 3.0;
    for (long long from = (long long)at - frames - 4410; from <= (long long)at - frames + 4410; ++from)
        if (from >= 0 && mismatch(from) < best)
            best = mismatch(from), first = from;
    ASSERT_GE(first, 0);
    ASSERT_LE(size_t((first + frames) * 2), groove.size());
    // The deck's gain and fader scale the track: one factor for the whole stretch.
    double dot = 0, energy = 0;
    for (long long i = 0; i < frames * 2; ++i) {
        dot += double(master[size_t(i)]) * groove[size_t(first * 2 + i)];
        energy += double(groove[size_t(first * 2 + i)]) * groove[size_t(first * 2 + i)];
    }
    ASSERT_GT(energy, 0.0);
    const double gain = dot / energy;
    ASSERT_GT(gain, 0.05);
    double residual = 0;
    for (long long i = 0; i < frames * 2; ++i) {
        const double d = master[size_t(i)] - gain * groove[size_t(first * 2 + i)];
        residual += d * d;
    }
    EXPECT_LT(residual / (gain * gain * energy), 1e-6) << "what is heard is the track, scaled";
}
