// The engine's pitch, key and BPM actions: the pitch range of both decks, the stepped
// pitch, the BPM magnet on an injected clock, pitch bends, key, BPM edits, the grid and
// tap tempo.

#include "engine_support.h"

#include "app/app_settings.h"
#include "app/settings_manager.h"
#include "audio/deck/Scratcher.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace enginetest;
using dj::audio::BassStream;

namespace {

double g_now = 100.0;
double testClock() { return g_now; }

dj::control_value kindValue(dj::UIValueEnum kind, double number = 0)
{
    return valueOf(kind, number, true);
}

// A slider position that asks for `percent` on a pitch range of +-r.
dj::control_value pitchSlider(double percent, double r)
{
    return kindValue(dj::VALUE_set, std::round((percent + r) / (2 * r) * 32766.0));
}

class PitchActions : public ::testing::Test {
protected:
    void SetUp() override
    {
        dj::settings_manager::instance()->set_property(dj::SETTINGS_AUDIO, "pitch-range", "");
        rig = std::make_unique<EngineRig>();
        g_now = 100.0;
        onEngine([&] {
            for (int n : {1, 2})
                rig->deck(n)->setClock(&testClock);
        });
    }
    void TearDown() override
    {
        rig.reset();
        dj::global_settings.update([](dj::app_settings_values& s) { s.jog_pitch_bend_sensitivity = 0; });
    }

    void loadWithGrid(int n, float bpm, double first = 0.1, bool analyzed = true, double offset = 0)
    {
        ASSERT_TRUE(rig->loadWithGrid(n, bpm, first, analyzed, offset));
    }
    template <typename T>
    T onDeck(int n, T (*f)(BassStream*))
    {
        T out{};
        onEngine([&] { out = f(rig->deck(n)); });
        return out;
    }
    double pitch(int n) { return onDeck<double>(n, [](BassStream* d) { return d->pitchProperty()->value; }); }
    double bpm(int n) { return onDeck<double>(n, [](BassStream* d) { return d->getOriginalBPM(); }); }
    void setPitch(int n, double percent)
    {
        onEngine([&] { rig->deck(n)->setPitch(float(percent), true); });
    }
    int lastRange()
    {
        int index = -1;
        for (const Report& r : rig->reports)
            if (r.property == dj::AUDIO_pitch_range)
                index = r.value.toInt();
        return index;
    }

    std::unique_ptr<EngineRig> rig;
};

} // namespace

// The range steps through the table (wrapping both ways), a set value is clamped and
// truncated, any other kind goes back to the first entry; a stored index the table does
// not hold counts as its nearest end, and one that is not a number as 0.
TEST_F(PitchActions, PitchRangeStepsThroughTheTable)
{
    struct Row {
        const char* stored;
        dj::UIValueEnum kind;
        double number;
        int index;
    };
    const Row rows[] = {
        {"9", dj::VALUE_increment, 1, 0}, {"0", dj::VALUE_decrement, 1, 9},
        {"3", dj::VALUE_increment, 1, 4}, {"5", dj::VALUE_decrement, 1, 4},
        {"", dj::VALUE_increment, 1, 1},  {"abc", dj::VALUE_decrement, 1, 9},
        {"42", dj::VALUE_increment, 1, 0}, {"-7", dj::VALUE_decrement, 1, 9},
        {"42", dj::VALUE_decrement, 1, 8}, {"2", dj::VALUE_set, 12, 9},
        {"2", dj::VALUE_set, -3, 0},      {"2", dj::VALUE_set, 4.7, 4},
        {"6", dj::VALUE_reset, 0, 0},
    };
    auto* store = dj::settings_manager::instance();
    for (const Row& r : rows) {
        store->set_property(dj::SETTINGS_AUDIO, "pitch-range", r.stored);
        rig->reports.clear();
        rig->action(dj::UI_pitch_range, 5, kindValue(r.kind, r.number));
        EXPECT_EQ(lastRange(), r.index) << r.stored << " kind " << int(r.kind) << " " << r.number;
        EXPECT_EQ(store->get_property(dj::SETTINGS_AUDIO, "pitch-range"), QString::number(r.index));
    }
}

// Both decks take the range and re-apply their pitch, deck 1 first; the pitch itself is
// kept even where the new range no longer holds it.
TEST_F(PitchActions, RangeReachesBothDecks)
{
    loadWithGrid(1, 120);
    setPitch(1, 8);
    rig->reports.clear();
    rig->action(dj::UI_pitch_range, 1, kindValue(dj::VALUE_set, 3));
    std::vector<int> order;
    for (const Report& r : rig->reports) {
        if (r.property == dj::AUDIO_pitch_range) {
            EXPECT_EQ(r.channel, 0);
        }
        if (r.property == dj::AUDIO_pitch)
            order.push_back(r.channel);
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    for (int n : {1, 2}) {
        const auto range = onDeck<std::pair<double, double>>(n, [](BassStream* d) {
            return std::make_pair(d->pitchProperty()->min, d->pitchProperty()->max);
        });
        EXPECT_EQ(range, std::make_pair(-12.0, 12.0));
    }
    EXPECT_DOUBLE_EQ(pitch(1), 8.0);
    EXPECT_NEAR(onDeck<double>(1, [](BassStream* d) { return d->getBPM(); }), 129.6, 1e-3);
    EXPECT_EQ(dj::settings_manager::instance()->get_property(dj::SETTINGS_AUDIO, "pitch-range"), "3");
}

// "range:" values step the deck's BPM to the next multiple of the step: 120 BPM at +2.4 %
// (122.88) goes to 124 with "+" and to 122 with "-". A running pitch reset stops first.
TEST_F(PitchActions, SteppedPitchMovesByWholeBpm)
{
    loadWithGrid(1, 120);
    struct Row {
        dj::UIValueEnum kind;
        double bpm;
    };
    for (const Row& r : {Row{dj::VALUE_increment, 124}, Row{dj::VALUE_decrement, 122}}) {
        setPitch(1, 2.4);
        onEngine([&] { rig->deck(1)->pitchReset_start(); });
        dj::control_value v = kindValue(r.kind, 0);
        v.range_low = 1;
        v.range_high = 1;
        rig->action(dj::UI_pitch, 1, v);
        EXPECT_NEAR(pitch(1), (r.bpm - 120) * 100 / 120, 1e-4) << r.bpm;
        EXPECT_FALSE(onDeck<bool>(1, [](BassStream* d) { return d->isPitchReseting(); }));
    }
}

// The magnet catches the slider at the other deck's BPM, holds it there for 0.4 s of
// small moves, then lets it go; it catches again only after the slider moved more than
// 4.5 x range / 100 points away. The other deck is not caught meanwhile.
TEST_F(PitchActions, MagnetSnapsToTheOtherDecksBpm)
{
    loadWithGrid(1, 120);
    loadWithGrid(2, 125);
    rig->action(dj::UI_pitch_range, 5, kindValue(dj::VALUE_set, 1)); // +-8 %: window 0.16 BPM
    const double snapped = 5.0 / 120.0 * 100.0; // 125 BPM on deck 1
    const auto move = [&](double at, double percent) {
        g_now = at;
        rig->action(dj::UI_pitch, 1, pitchSlider(percent, 8));
        return pitch(1);
    };
    EXPECT_NEAR(move(100.0, 3.0), 3.0, 1e-3) << "far away";
    EXPECT_NEAR(move(100.1, 4.1), snapped, 1e-6) << "caught";
    EXPECT_FALSE(onDeck<bool>(2, [](BassStream* d) { return d->m_snapArmed; }));
    EXPECT_NEAR(move(100.3, 4.2), snapped, 1e-6) << "held";
    EXPECT_NEAR(move(100.6, 4.1), 4.1, 1e-3) << "free after 0.4 s";
    EXPECT_NEAR(move(100.7, 4.12), 4.12, 1e-3) << "not caught again yet";
    EXPECT_NEAR(move(100.8, 3.5), 3.5, 1e-3) << "far enough to re-arm";
    EXPECT_TRUE(onDeck<bool>(2, [](BassStream* d) { return d->m_snapArmed; }));
    EXPECT_NEAR(move(100.9, 4.1), snapped, 1e-6) << "caught again";
}

// "pitch_bend" held as a temporary value bends by its number in percent until the
// release; from a jog each tick adds sensitivity / 100 x 4 / 512 to the timed bend.
TEST_F(PitchActions, ButtonAndJogBends)
{
    loadWithGrid(1, 120);
    onEngine([&] { rig->deck(1)->play(); });
    dj::control_value held = kindValue(dj::VALUE_decrement, 2);
    held.temporary = true;
    rig->action(dj::UI_pitch_bend, 1, held);
    EXPECT_NEAR(onDeck<double>(1, [](BassStream* d) { return d->instantBendAmount(); }), -0.02, 1e-6);
    held.pressed = false;
    rig->action(dj::UI_pitch_bend, 1, held);
    EXPECT_DOUBLE_EQ(onDeck<double>(1, [](BassStream* d) { return d->instantBendAmount(); }), 0.0);

    dj::global_settings.update([](dj::app_settings_values& s) { s.jog_pitch_bend_sensitivity = 100; });
    // The timer's 40 ms ticks may run between the calls; the amount only grows while
    // the bend runs, so two quick ticks give one or two steps.
    rig->action(dj::UI_pitch_bend, 1, kindValue(dj::VALUE_increment, 77));
    const double first = onDeck<double>(1, [](BassStream* d) { return d->timedBendAmount(); });
    EXPECT_DOUBLE_EQ(first, 0.0078125);
    rig->action(dj::UI_pitch_bend, 1, kindValue(dj::VALUE_decrement, 3));
    const double second = onDeck<double>(1, [](BassStream* d) { return d->timedBendAmount(); });
    EXPECT_TRUE(second == 0.0 || second == -0.0078125) << second;
}

// "key" maps the slider onto -6 .. 6 semitones and "auto" takes the other deck's key;
// "toggle_key" holds the knob on while a temporary value is pressed, else switches it.
TEST_F(PitchActions, KeyAndKeyKnob)
{
    loadWithGrid(1, 120);
    loadWithGrid(2, 120);
    const auto key = [&](int n) { return onDeck<double>(n, [](BassStream* d) { return d->keyProperty()->value; }); };
    const auto knob = [&](int n) { return onDeck<bool>(n, [](BassStream* d) { return d->isKeyKnobOn(); }); };
    rig->action(dj::UI_key, 2, kindValue(dj::VALUE_set, 8192));
    EXPECT_NEAR(key(2), -3.0, 1e-3);
    rig->action(dj::UI_key, 2, kindValue(dj::VALUE_set, 32766));
    EXPECT_DOUBLE_EQ(key(2), 6.0);
    rig->action(dj::UI_key, 1, kindValue(dj::VALUE_auto));
    EXPECT_DOUBLE_EQ(key(1), 0.0) << "the other deck's knob is off: no key applied";
    rig->action(dj::UI_toggle_key, 2, kindValue(dj::VALUE_auto));
    EXPECT_TRUE(knob(2));
    rig->action(dj::UI_key, 1, kindValue(dj::VALUE_auto));
    EXPECT_DOUBLE_EQ(key(1), 6.0) << "the other deck's key";

    dj::control_value held = kindValue(dj::VALUE_auto);
    held.temporary = true;
    rig->action(dj::UI_toggle_key, 1, held);
    EXPECT_TRUE(knob(1));
    held.pressed = false;
    rig->action(dj::UI_toggle_key, 1, held);
    EXPECT_FALSE(knob(1));
}

// The BPM edits and their inclusive limits of 40 and 300 BPM.
TEST_F(PitchActions, BpmEditsKeepWithinTheirLimits)
{
    loadWithGrid(1, 120);
    struct Row {
        dj::UIActionEnum action;
        dj::UIValueEnum kind;
        double own;
        QVariant payload;
        double result;
    };
    const Row rows[] = {
        {dj::UI_edit_bpm, dj::VALUE_auto, 120, 300.0f, 300},
        {dj::UI_edit_bpm, dj::VALUE_auto, 120, 300.1f, 120},
        {dj::UI_edit_bpm, dj::VALUE_auto, 120, 39.9f, 120},
        {dj::UI_edit_bpm, dj::VALUE_auto, 120, 40.0f, 40},
        {dj::UI_edit_bpm, dj::VALUE_auto, 120, QVariant(), 120},
        {dj::UI_double_bpm, dj::VALUE_set, 150, {}, 300},
        {dj::UI_double_bpm, dj::VALUE_set, 150.5, {}, 150.5},
        {dj::UI_double_bpm, dj::VALUE_increment, 100, {}, 100},
        {dj::UI_divide_bpm, dj::VALUE_set, 80, {}, 40},
        {dj::UI_divide_bpm, dj::VALUE_set, 79, {}, 79},
        {dj::UI_divide_bpm, dj::VALUE_auto, 100, {}, 100},
        {dj::UI_modify_bpm, dj::VALUE_increment, 299, {}, 300},
        {dj::UI_modify_bpm, dj::VALUE_increment, 300, {}, 300},
        {dj::UI_modify_bpm, dj::VALUE_decrement, 41, {}, 40},
        {dj::UI_modify_bpm, dj::VALUE_decrement, 40, {}, 40},
        {dj::UI_modify_bpm, dj::VALUE_set, 120, {}, 120},
    };
    for (const Row& r : rows) {
        onEngine([&] { rig->deck(1)->setEditBPM(r.own); });
        dj::control_value v = kindValue(r.kind, 1);
        v.extra = r.payload;
        rig->action(r.action, 1, v);
        EXPECT_NEAR(bpm(1), r.result, 1e-4) << dj::get_action_keyword(r.action).toStdString() << " from "
                                            << r.own << " " << r.payload.toString().toStdString();
    }
}

// "moveGrid" shifts the grid by milliseconds; "resetBPM" clears the grid offset;
// "reset_first_beat_notPlaying" starts the grid at the play position of an analysed
// track and reports it, and leaves a track that is not analysed alone.
TEST_F(PitchActions, GridMovesAndFirstBeat)
{
    loadWithGrid(1, 120, 0.1, true, 0.1);
    const auto first = [&](int n) {
        return onDeck<double>(n, [](BassStream* d) { return d->bpmResults().beats.first().position; });
    };
    rig->action(dj::UI_moveGrid, 1, kindValue(dj::VALUE_increment, 20));
    EXPECT_NEAR(first(1), 0.12, 1e-9);
    rig->action(dj::UI_moveGrid, 1, kindValue(dj::VALUE_decrement, 30));
    EXPECT_NEAR(first(1), 0.09, 1e-9);
    rig->action(dj::UI_moveGrid, 1, kindValue(dj::VALUE_set, 500));
    EXPECT_NEAR(first(1), 0.09, 1e-9);
    rig->action(dj::UI_resetBPM, 1, kindValue(dj::VALUE_string));
    EXPECT_DOUBLE_EQ(onDeck<double>(1, [](BassStream* d) { return d->bpmResults().bpmOffset; }), 0.0);

    onEngine([&] { rig->deck(1)->setSecPosition(2.3, 0); });
    rig->reports.clear();
    rig->action(dj::UI_reset_first_beat_notPlaying, 1, kindValue(dj::VALUE_auto));
    EXPECT_NEAR(first(1), 2.3, 1e-3);
    const auto beats = onDeck<int>(1, [](BassStream* d) { return int(d->bpmResults().beats.size()); });
    EXPECT_EQ(beats, 36) << "2.3 s to 20 s every 0.5 s";
    bool reported = false;
    for (const Report& r : rig->reports)
        reported |= r.property == dj::AUDIO_bpm_results && r.channel == 1
                    && std::fabs(r.value.value<dj::AUDIOBPMResults>().beats.first().position - 2.3) < 1e-3;
    EXPECT_TRUE(reported);

    loadWithGrid(2, 120, 0.1, false);
    onEngine([&] { rig->deck(2)->setSecPosition(2.3, 0); });
    rig->action(dj::UI_reset_first_beat_notPlaying, 2, kindValue(dj::VALUE_auto));
    EXPECT_NEAR(first(2), 0.1, 1e-9);
}

// A tap on any channel reaches both decks; each listening deck counts it.
TEST_F(PitchActions, TapsReachBothDecks)
{
    loadWithGrid(1, 120);
    rig->action(dj::UI_BPM_tap_listen_toggle, 1, kindValue(dj::VALUE_auto));
    rig->action(dj::UI_BPM_tap_listen_toggle, 2, kindValue(dj::VALUE_auto));
    for (int i = 0; i < 4; ++i) {
        g_now += 0.6;
        rig->action(dj::UI_BPM_tap, 1234, kindValue(dj::VALUE_auto));
    }
    for (int n : {1, 2})
        EXPECT_NEAR(onDeck<double>(n, [](BassStream* d) { return d->tappedBpm(); }), 100.0, 1e-9) << n;
}

// A jog bend on a deck that is not playing scratches it, by the movement as it comes:
// outside scratch mode a jog scratch of its own would move ten times as far.
TEST_F(PitchActions, JogBendOnAStoppedDeckScratches)
{
    loadWithGrid(1, 120);
    dj::global_settings.update([](dj::app_settings_values& s) { s.scratch_sensitivity = 50; });
    rig->action(dj::UI_scratch_mode, 1, kindValue(dj::VALUE_auto)); // scratch mode off
    double target = -1;
    bool scratching = false;
    onEngine([&] {
        // Both movements in one go, well within the touch wheel's time-out.
        for (int i = 0; i < 2; ++i)
            rig->engine->received_ui_action(dj::UI_pitch_bend, 1, kindValue(dj::VALUE_increment, 5000));
        auto* s = rig->deck(1)->proxy().getScratcher();
        scratching = s->isScratching();
        target = s->jogTarget();
    });
    dj::global_settings.update([](dj::app_settings_values& s) { s.scratch_sensitivity = 0; });
    EXPECT_TRUE(scratching);
    EXPECT_NEAR(target / 44100.0, 5000.0 / 32766.0 * 1.8181818181818181, 1e-6) << "frames";
}

// Key lock switched on through its action keeps the key the rate factor gave: at +6 %
// with key lock off the rate factor stays 1.06 and the tempo ratio becomes 1; the pitch
// fader then moved to +10 % stretches by about 1.10 in all, the key still 1.06 up.
TEST_F(PitchActions, KeyLockSwitchedOnKeepsTheShiftTheRateGave)
{
    loadWithGrid(1, 120);
    rig->action(dj::UI_pitch_range, 1, kindValue(dj::VALUE_set, 3)); // +-12 %
    struct Factors {
        bool keyLock;
        double rate, tempo, stretch;
    };
    const auto factors = [&] {
        Factors f{};
        onEngine([&] {
            BassStream* d = rig->deck(1);
            f.keyLock = d->getKeylock();
            f.rate = d->proxy().getScratcher()->pitch();
            f.tempo = d->proxy().getScratcher()->tempo();
            f.stretch = d->proxy().getStrechRatio();
        });
        return f;
    };
    dj::control_value press;
    press.pressed = true;
    ASSERT_TRUE(factors().keyLock) << "decks start with key lock on";
    rig->action(dj::UI_toggle_keylock, 1, press);
    ASSERT_FALSE(factors().keyLock);
    rig->action(dj::UI_pitch, 1, pitchSlider(6, 12));
    EXPECT_NEAR(factors().rate, 1.06, 1e-3);

    rig->reports.clear();
    rig->action(dj::UI_toggle_keylock, 1, press);
    Factors f = factors();
    EXPECT_TRUE(f.keyLock);
    EXPECT_NEAR(f.rate, 1.06, 1e-3) << "the key does not move at the press";
    EXPECT_NEAR(f.tempo, 1.0, 1e-3);
    bool reported = false;
    for (const Report& r : rig->reports)
        reported = reported || (r.property == dj::AUDIO_key_lock && r.channel == 1 && r.value.toBool());
    EXPECT_TRUE(reported);

    rig->action(dj::UI_pitch, 1, pitchSlider(10, 12));
    f = factors();
    EXPECT_NEAR(f.stretch, 1.10, 1e-3);
    EXPECT_NEAR(f.rate, 1.06, 1e-3) << "later pitch moves change the tempo alone";
    EXPECT_NEAR(f.tempo, 1.10 / 1.06, 1e-3);
}
