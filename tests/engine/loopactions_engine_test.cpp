// The engine's loop actions on decks loaded with a 120 BPM track whose grid starts at
// 0.5 s (beat interval 0.5 s): beat loops, loop in and out, lengthening, shifting,
// halving and doubling, jumps by the loop length, the selection and the loop modes,
// each reaching the deck its channel names.

#include "engine_support.h"

#include "app/bus/AudioProperty.h"
#include "audio/deck/BassCircularBuffer.h"
#include "testkit/audio_fixtures.h"
#include "testkit/control_values.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace enginetest;
using namespace dj;
using dj::audio::BassStream;

namespace {

constexpr int kRate = 44100;
constexpr double kTrackSeconds = 20;

// What the tests compare of a deck.
struct DeckState {
    bool looping = false;
    double start = -1, end = -1, beats = 0, selection = 0, position = 0;
    bool easy = true, running = false;
    bool operator==(const DeckState&) const = default;
};

std::ostream& operator<<(std::ostream& o, const DeckState& s)
{
    return o << "{looping " << s.looping << ", " << s.start << " .. " << s.end << ", beats " << s.beats
             << ", selection " << s.selection << ", at " << s.position << ", easy " << s.easy
             << ", running " << s.running << "}";
}

class LoopActions : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig = std::make_unique<EngineRig>();
        path = dir.path() + "/tone.wav";
        std::vector<float> s(size_t(kTrackSeconds * kRate) * 2);
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = 0.2f * float(std::sin(double(i / 2) * 2 * M_PI * 441.0 / kRate));
        ASSERT_TRUE(kt::writeTestWav(path, s, kRate, 2, true));
        for (int n : {1, 2}) {
            bool ok = false;
            onEngine([&] {
                AUDIOTrackInfo info;
                info.path = path;
                info.maxValGain = -9999.0f;
                info.bpm = 120;
                for (double t = 0.5; t < kTrackSeconds; t += 0.5)
                    info.beats.append(t);
                ok = rig->deck(n)->OpenStream(path, info);
                rig->deck(n)->setLoopSelection(4);
            });
            ASSERT_TRUE(ok);
            ASSERT_TRUE(rig->deck(n)->playBuffer()->waitForData(8192, 5000));
        }
        takeReports();
    }
    void TearDown() override { rig.reset(); }

    BassStream* deck(int n = 1) { return rig->deck(n); }
    void act(UIActionEnum action, control_value value = {}, int channel = 1)
    {
        rig->action(action, channel, value);
    }
    // The deck is paused and nothing renders: a jump stays pending, so the play position
    // is exactly where it was put.
    void at(double seconds, int n = 1)
    {
        onEngine([&] { deck(n)->setSecPosition(seconds, 1); });
    }
    void makeLoop(double start, double end, int n = 1)
    {
        onEngine([&] {
            deck(n)->removeLoop();
            deck(n)->SetLoopStart(start, false);
            deck(n)->SetLoopEnd(end, false, true);
        });
    }
    DeckState state(int n = 1)
    {
        DeckState s;
        onEngine([&] {
            BassStream* d = deck(n);
            s.looping = d->isLooping();
            s.start = d->GetLoopStart();
            s.end = d->GetLoopEnd();
            s.beats = d->GetLoopLengthBeats();
            s.selection = d->getLoopSelection();
            s.position = d->getOriginalSecPosition();
            s.easy = d->getEasyLoopMode();
            s.running = d->getRunningLoopMode();
        });
        return s;
    }
    std::vector<Report> takeReports()
    {
        std::vector<Report> r;
        onEngine([&] {
            r.swap(rig->reports);
        });
        return r;
    }
    static int count(const std::vector<Report>& reports, AUDIOEnum property, int channel = 1)
    {
        int n = 0;
        for (const auto& r : reports)
            n += r.property == property && r.channel == channel;
        return n;
    }
    // Reports of loops, loop selections and loop steps (the waveform and beat reports of
    // the decks come and go on their own).
    static int loopReports(const std::vector<Report>& reports)
    {
        int n = 0;
        for (const auto& r : reports)
            n += r.property == AUDIO_loop || r.property == AUDIO_loop_selection
                 || r.property == AUDIO_loop_shift_step || r.property == AUDIO_loop_length_step;
        return n;
    }
    static std::optional<QVariant> last(const std::vector<Report>& reports, AUDIOEnum property)
    {
        std::optional<QVariant> v;
        for (const auto& r : reports)
            if (r.property == property)
                v = r.value;
        return v;
    }

    std::unique_ptr<EngineRig> rig;
    QTemporaryDir dir;
    QString path;
};

} // namespace

// "loop" with a length starts a loop of that many beats from the fitted play position;
// the same length again (within 0.01 beat) leaves it, another length stretches it from
// the same start, 0 toggles a loop of the current length.
TEST_F(LoopActions, LoopButtonStartsStretchesAndLeaves)
{
    at(1.3);
    act(UI_loop, kt::setValue(4));
    DeckState s = state();
    EXPECT_TRUE(s.looping);
    EXPECT_DOUBLE_EQ(s.start, 1.5);
    EXPECT_DOUBLE_EQ(s.end, 3.5);
    EXPECT_EQ(s.beats, 4);
    EXPECT_EQ(s.selection, 4);
    auto reports = takeReports();
    ASSERT_TRUE(last(reports, AUDIO_loop));
    EXPECT_DOUBLE_EQ(last(reports, AUDIO_loop)->value<AUDIOLoop>().length, 2.0);

    act(UI_loop, kt::setValue(4));
    s = state();
    EXPECT_FALSE(s.looping);
    EXPECT_EQ(s.start, -1);
    reports = takeReports();
    EXPECT_EQ(count(reports, AUDIO_loop), 1);
    ASSERT_TRUE(last(reports, AUDIO_loop_selection));
    EXPECT_EQ(last(reports, AUDIO_loop_selection)->toDouble(), 4.0);

    at(1.3);
    act(UI_loop, kt::setValue(4));
    act(UI_loop, kt::setValue(8));
    s = state();
    EXPECT_TRUE(s.looping);
    EXPECT_DOUBLE_EQ(s.start, 1.5);
    EXPECT_DOUBLE_EQ(s.end, 5.5);
    EXPECT_EQ(s.selection, 8);

    act(UI_loop, kt::setValue(8.005));
    EXPECT_FALSE(state().looping) << "within 0.01 beat counts as the same length";

    at(1.3);
    act(UI_loop, kt::setValue(0));
    s = state();
    EXPECT_TRUE(s.looping) << "0 starts a loop of the current length";
    EXPECT_NEAR(s.end - s.start, 8.005 * 0.5, 1e-4);
    act(UI_loop, kt::setValue(0));
    EXPECT_FALSE(state().looping) << "and leaves a running one";
}

// A held loop button: the press loops the held length, the release gives the old
// length back and leaves the loop.
TEST_F(LoopActions, HeldLoopButtonLoopsWhileHeld)
{
    at(1.3);
    control_value held = kt::setValue(1);
    held.temporary = true;
    held.pressed = true;
    act(UI_loop, held);
    DeckState s = state();
    EXPECT_TRUE(s.looping);
    EXPECT_DOUBLE_EQ(s.end - s.start, 0.5);
    held.pressed = false;
    act(UI_loop, held);
    s = state();
    EXPECT_FALSE(s.looping);
    EXPECT_EQ(s.beats, 4);
}

// "+" and "-" double and halve the length within 1/32 and 64 beats; a running loop's end
// follows and the selection takes the length. At 64, "+" changes nothing.
TEST_F(LoopActions, LoopButtonSteps)
{
    at(1.3);
    act(UI_loop, kt::setValue(4));
    takeReports();
    act(UI_loop, valueOf(VALUE_increment));
    DeckState s = state();
    EXPECT_EQ(s.beats, 8);
    EXPECT_DOUBLE_EQ(s.end, 5.5);
    EXPECT_EQ(s.selection, 8);
    act(UI_loop, valueOf(VALUE_decrement));
    act(UI_loop, valueOf(VALUE_decrement));
    s = state();
    EXPECT_EQ(s.beats, 2);
    EXPECT_DOUBLE_EQ(s.end, 2.5);

    act(UI_loop, kt::setValue(2)); // leave
    act(UI_loop_select, kt::setValue(512)); // 64 beats
    takeReports();
    const DeckState before = state();
    act(UI_loop, valueOf(VALUE_increment));
    EXPECT_EQ(state(), before);
    EXPECT_EQ(loopReports(takeReports()), 0);
}

// "loop_in" sets the start (fitted), or jumps to it while looping; "loop_out" closes the
// loop at the play position (fitted), takes its length in beats and, for a defined
// length, the selection; while looping it leaves the loop. Without a start it does
// nothing.
TEST_F(LoopActions, LoopInAndOut)
{
    act(UI_loop_out);
    EXPECT_EQ(loopReports(takeReports()), 0);
    EXPECT_FALSE(state().looping);

    at(1.3);
    act(UI_loop_in);
    EXPECT_DOUBLE_EQ(state().start, 1.5);
    EXPECT_EQ(count(takeReports(), AUDIO_loop), 1);
    at(2.8);
    act(UI_loop_out);
    DeckState s = state();
    EXPECT_TRUE(s.looping);
    EXPECT_DOUBLE_EQ(s.end, 3.0);
    EXPECT_DOUBLE_EQ(s.beats, 3.0);
    EXPECT_EQ(s.selection, 4) << "3 beats is no defined length";

    at(2.0, 1);
    act(UI_loop_in);
    EXPECT_TRUE(state().looping);
    EXPECT_DOUBLE_EQ(state().position, 1.5);

    takeReports();
    act(UI_loop_out);
    EXPECT_FALSE(state().looping);
    auto reports = takeReports();
    EXPECT_EQ(count(reports, AUDIO_loop_selection), 0);
    EXPECT_EQ(count(reports, AUDIO_loop), 1);

    at(1.5);
    act(UI_loop_in);
    at(2.4);
    act(UI_loop_out); // fitted to 2.5: two beats
    s = state();
    EXPECT_DOUBLE_EQ(s.beats, 2);
    EXPECT_EQ(s.selection, 2);
    takeReports();
    act(UI_loop_out);
    reports = takeReports();
    ASSERT_TRUE(last(reports, AUDIO_loop_selection));
    EXPECT_EQ(last(reports, AUDIO_loop_selection)->toDouble(), 2.0);
}

// "loop_length" lengthens or shortens a running loop by a beat in easy-loop mode (never
// past the track's end), by number / 32766 beat otherwise (never below 1/8 beat), and
// reports the step with the number negated for "+".
TEST_F(LoopActions, LoopLength)
{
    act(UI_loop_length, valueOf(VALUE_increment, 100));
    EXPECT_EQ(loopReports(takeReports()), 0) << "not looping";

    makeLoop(1.5, 3.5);
    act(UI_loop_length, valueOf(VALUE_increment, 100));
    DeckState s = state();
    EXPECT_DOUBLE_EQ(s.end, 4.0);
    EXPECT_DOUBLE_EQ(s.beats, 5);
    auto reports = takeReports();
    ASSERT_TRUE(last(reports, AUDIO_loop_length_step));
    EXPECT_EQ(last(reports, AUDIO_loop_length_step)->value<AudioProp>().ui_value, -100);
    act(UI_loop_length, valueOf(VALUE_decrement, 7.9));
    s = state();
    EXPECT_DOUBLE_EQ(s.end, 3.5);
    EXPECT_EQ(s.selection, 4);
    EXPECT_EQ(last(takeReports(), AUDIO_loop_length_step)->value<AudioProp>().ui_value, 7);

    // A one-beat loop shortened by a beat has no end after its start: the loop is gone,
    // and the deck says so.
    makeLoop(1.5, 2.0);
    takeReports();
    act(UI_loop_length, valueOf(VALUE_decrement, 1));
    EXPECT_FALSE(state().looping);
    reports = takeReports();
    ASSERT_TRUE(last(reports, AUDIO_loop));
    EXPECT_EQ(last(reports, AUDIO_loop)->value<AUDIOLoop>().length, 0.0);
    EXPECT_EQ(count(reports, AUDIO_loop_length_step), 0);

    makeLoop(18.0, 19.8);
    const DeckState nearEnd = state();
    act(UI_loop_length, valueOf(VALUE_increment, 1));
    EXPECT_EQ(state(), nearEnd) << "past the track's end";

    act(UI_toggle_easy_loop_mode);
    makeLoop(1.5, 3.5);
    act(UI_loop_length, valueOf(VALUE_increment, 32766));
    EXPECT_NEAR(state().end, 4.0, 1e-4);
    act(UI_loop_length, valueOf(VALUE_decrement, 32766 * 20));
    s = state();
    EXPECT_TRUE(s.looping);
    EXPECT_NEAR(s.end - s.start, 0.5 / 8, 1e-4);
    EXPECT_DOUBLE_EQ(s.beats, 0.125);
    EXPECT_EQ(s.selection, 0.125);
}

// "loop_shift" moves a running loop by its own length in easy-loop mode (refused before
// the track's start), by number / 32766 beat otherwise, and reports the step.
TEST_F(LoopActions, LoopShift)
{
    makeLoop(1.5, 3.5);
    act(UI_loop_shift, valueOf(VALUE_increment, 1));
    DeckState s = state();
    EXPECT_TRUE(s.looping);
    EXPECT_DOUBLE_EQ(s.start, 3.5);
    EXPECT_DOUBLE_EQ(s.end, 5.5);
    EXPECT_EQ(count(takeReports(), AUDIO_loop_shift_step), 1);
    act(UI_loop_shift, valueOf(VALUE_decrement, 1));
    EXPECT_DOUBLE_EQ(state().start, 1.5);

    makeLoop(1.0, 3.0);
    takeReports();
    act(UI_loop_shift, valueOf(VALUE_decrement, 1));
    EXPECT_DOUBLE_EQ(state().start, 1.0) << "would start before the track";
    EXPECT_EQ(loopReports(takeReports()), 0);

    act(UI_toggle_easy_loop_mode);
    makeLoop(1.0, 3.0);
    act(UI_loop_shift, valueOf(VALUE_increment, 16383));
    s = state();
    EXPECT_NEAR(s.start, 1.25, 1e-4);
    EXPECT_NEAR(s.end, 3.25, 1e-4);
    act(UI_loop_shift, valueOf(VALUE_decrement, 32766 * 3));
    EXPECT_NEAR(state().start, 1.25, 1e-4) << "would start before the track";
}

// Halving and doubling: while looping the end follows and a defined length becomes the
// selection; otherwise the selection steps. "loop_half_double" keeps the selection and
// takes only "+" and "-".
TEST_F(LoopActions, HalfAndDouble)
{
    act(UI_loop_half);
    DeckState s = state();
    EXPECT_EQ(s.beats, 2);
    EXPECT_EQ(s.selection, 2);
    EXPECT_EQ(last(takeReports(), AUDIO_loop_selection)->toDouble(), 2.0);

    makeLoop(1.5, 2.5);
    act(UI_loop_double);
    s = state();
    EXPECT_EQ(s.beats, 4);
    EXPECT_DOUBLE_EQ(s.end, 3.5);
    EXPECT_EQ(s.selection, 4);

    act(UI_loop_half_double, valueOf(VALUE_increment));
    s = state();
    EXPECT_EQ(s.beats, 8);
    EXPECT_DOUBLE_EQ(s.end, 5.5);
    EXPECT_EQ(s.selection, 4);
    act(UI_loop_half_double, kt::setValue(2));
    EXPECT_EQ(state(), s);
}

// "seek_loop" moves a running loop by its length, or jumps the play position by it
// (within the track); nothing for a length that is not a defined one.
TEST_F(LoopActions, SeekByTheLoopLength)
{
    at(5.0);
    act(UI_seek_loop, valueOf(VALUE_increment));
    EXPECT_DOUBLE_EQ(state().position, 7.0);
    for (int i = 0; i < 4; ++i)
        act(UI_seek_loop, valueOf(VALUE_decrement));
    EXPECT_DOUBLE_EQ(state().position, 0.0) << "7 - 4 x 2 stops at the track's start";

    makeLoop(1.5, 3.5);
    act(UI_seek_loop, valueOf(VALUE_increment));
    DeckState s = state();
    EXPECT_TRUE(s.looping);
    EXPECT_DOUBLE_EQ(s.start, 3.5);
    EXPECT_DOUBLE_EQ(s.end, 5.5);
    EXPECT_EQ(count(takeReports(), AUDIO_loop_shift_step), 1);

    onEngine([&] { deck()->SetLoopLength(3); });
    s = state();
    act(UI_seek_loop, valueOf(VALUE_increment));
    EXPECT_EQ(state(), s);
}

// "loop_select" sets the length in eighths of a beat and moves a running loop's end.
TEST_F(LoopActions, LoopSelect)
{
    makeLoop(1.5, 3.5);
    act(UI_loop_select, kt::setValue(4));
    DeckState s = state();
    EXPECT_EQ(s.beats, 0.5);
    EXPECT_DOUBLE_EQ(s.end, 1.75);
    EXPECT_EQ(count(takeReports(), AUDIO_loop), 1);
}

// The selection and the modes: "loop_toggle" starts a loop of the selected length and
// leaves it, "loop_move_selection" steps the selection, the two mode toggles flip their
// mode and report it.
TEST_F(LoopActions, ToggleSelectionAndModes)
{
    act(UI_loop_move_selection, valueOf(VALUE_decrement));
    EXPECT_EQ(state().selection, 2);
    at(1.3);
    act(UI_loop_toggle, kt::setValue(0));
    DeckState s = state();
    EXPECT_TRUE(s.looping);
    EXPECT_DOUBLE_EQ(s.end - s.start, 1.0);
    takeReports();
    act(UI_loop_toggle, kt::setValue(0));
    EXPECT_FALSE(state().looping);
    auto reports = takeReports();
    EXPECT_EQ(last(reports, AUDIO_loop_selection)->toDouble(), 2.0);

    // Reports go out on the deck's own number, whatever channel named the deck.
    act(UI_loop_move_selection, valueOf(VALUE_increment), -1);
    reports = takeReports();
    EXPECT_EQ(count(reports, AUDIO_loop_selection, 1), 1);
    EXPECT_EQ(last(reports, AUDIO_loop_selection)->toDouble(), 4.0);

    onEngine([&] { deck()->setLoopSelection(0); });
    act(UI_loop_toggle, kt::setValue(0));
    EXPECT_FALSE(state().looping) << "nothing selected";

    act(UI_toggle_easy_loop_mode);
    act(UI_running_loop_mode);
    s = state();
    EXPECT_FALSE(s.easy);
    EXPECT_TRUE(s.running);
    reports = takeReports();
    EXPECT_EQ(last(reports, AUDIO_easy_loop_mode)->toBool(), false);
    EXPECT_EQ(last(reports, AUDIO_running_loop_mode)->toBool(), true);
}

// Every loop action reaches the deck its channel names, and only that deck.
TEST_F(LoopActions, EveryActionReachesItsDeck)
{
    struct Case {
        UIActionEnum action;
        control_value value;
        bool looping; // the deck loops from 1.5 to 3.5 s before the action
    };
    const Case cases[] = {
        {UI_loop, kt::setValue(4), false},
        {UI_loop_in, {}, false},
        {UI_loop_out, {}, true},
        {UI_loop_length, valueOf(VALUE_increment, 1), true},
        {UI_loop_select, kt::setValue(16), false},
        {UI_loop_shift, valueOf(VALUE_increment, 1), true},
        {UI_loop_half, {}, false},
        {UI_loop_double, {}, false},
        {UI_loop_half_double, valueOf(VALUE_increment), false},
        {UI_seek_loop, valueOf(VALUE_increment), false},
        {UI_toggle_easy_loop_mode, {}, false},
        {UI_loop_toggle, kt::setValue(0), false},
        {UI_loop_move_selection, valueOf(VALUE_increment), false},
        {UI_running_loop_mode, {}, false},
    };
    for (const Case& c : cases) {
        for (int n : {1, 2}) {
            onEngine([&] {
                BassStream* d = deck(n);
                d->removeLoop();
                d->setRunningLoopMode(false);
                d->setEasyLoopMode(true);
                d->SetLoopLength(4);
                d->setLoopSelection(4);
            });
            if (c.looping)
                makeLoop(1.5, 3.5, n);
            at(1.3, n);
        }
        const DeckState one = state(1), two = state(2);
        act(c.action, c.value, 2);
        EXPECT_EQ(state(1), one) << "action " << int(c.action);
        EXPECT_NE(state(2), two) << "action " << int(c.action);
    }
}

// The engine's own loop reports (selection, length and shift steps) go out on the channel
// the action came with; the deck's loop report on the deck's number.
TEST_F(LoopActions, EngineReportsGoOutOnTheActionsChannel)
{
    struct Case {
        UIActionEnum action;
        control_value value;
        AUDIOEnum report;
    };
    const Case cases[] = {
        {UI_loop_out, {}, AUDIO_loop_selection},
        {UI_loop_length, valueOf(VALUE_increment, 1), AUDIO_loop_length_step},
        {UI_loop_shift, valueOf(VALUE_increment, 1), AUDIO_loop_shift_step},
    };
    act(dj::UI_select, {}, 2);
    for (int channel : {-1, 2, 200000}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "action " << int(c.action) << " on channel " << channel);
            onEngine([&] {
                deck(2)->SetLoopLength(4);
                deck(2)->setLoopSelection(4);
            });
            makeLoop(1.5, 3.5, 2);
            takeReports();
            act(c.action, c.value, channel);
            const auto reports = takeReports();
            EXPECT_EQ(count(reports, c.report, channel), 1);
            if (channel != 2)
                EXPECT_EQ(count(reports, c.report, 2), 0);
            EXPECT_GE(count(reports, AUDIO_loop, 2), 1);
        }
    }
}
