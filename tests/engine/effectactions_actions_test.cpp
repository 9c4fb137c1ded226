// The engine's effect actions on both decks' banks: knob assignment and browsing,
// switching, parameters within knob limits, wetness within its limits, reset of every
// effect, bank routing and macro mode.

#include "engine_support.h"

#include "audio/deck/EffectBank.h"

#include <gtest/gtest.h>

using namespace enginetest;
using dj::audio::BassStream;

namespace {

dj::control_value cv(dj::UIValueEnum kind, double number, QVariant extra = {})
{
    dj::control_value v = valueOf(kind, number);
    v.extra = extra;
    return v;
}

class EffectActions : public RigTest {
protected:
    void act(dj::UIActionEnum action, int channel, dj::control_value value)
    {
        rig->action(action, channel, value);
    }
    bool on(int deck, int effect, int bank)
    {
        return fromEngine([&] { return rig->deck(deck)->effectEntry(effect, bank)->info.on; });
    }
    double param(int deck, int effect, int p, int bank)
    {
        return fromEngine([&] { return rig->deck(deck)->effectEntry(effect, bank)->params[p].value; });
    }
    int slot(int deck, int s, int bank)
    {
        return fromEngine([&] { return rig->deck(deck)->effectAtSlot(s, bank); });
    }
    float wetness(int deck, int bank)
    {
        return fromEngine([&] { return rig->deck(deck)->effectBankWetness(bank); });
    }
    size_t count(dj::AUDIOEnum property)
    {
        size_t n = 0;
        onEngine([&] {
            for (const auto& r : rig->reports)
                n += r.property == property;
        });
        return n;
    }
    std::vector<dj::AUDIOEffectLimitInfo> limits(dj::AUDIOEnum property)
    {
        std::vector<dj::AUDIOEffectLimitInfo> out;
        onEngine([&] {
            for (const auto& r : rig->reports)
                if (r.property == property)
                    out.push_back(r.value.value<dj::AUDIOEffectLimitInfo>());
        });
        return out;
    }
    void clear()
    {
        onEngine([&] { rig->reports.clear(); });
    }
};

} // namespace

TEST_F(EffectActions, StartState)
{
    for (int b = 0; b < 2; ++b) {
        // Both wetness limits leave the whole range open.
        EXPECT_EQ(fromEngine([&] { return rig->engine->wetnessLowerLimit(b).value; }), 0.0);
        EXPECT_EQ(fromEngine([&] { return rig->engine->wetnessUpperLimit(b).value; }), 32766.0);
        for (int d = 1; d <= 2; ++d) {
            EXPECT_EQ(wetness(d, b), 1.0f);
            for (int s = 1; s <= 9; ++s)
                EXPECT_EQ(slot(d, s, b), s - 1);
        }
    }
    // The wetness knob goes down to dry.
    act(dj::UI_bank_wetness, 1, cv(dj::VALUE_set, 0));
    EXPECT_EQ(wetness(1, 0), 0.0f);
    EXPECT_EQ(wetness(2, 0), 0.0f);
}

TEST_F(EffectActions, EffectSelectPutsAnEffectOnAKnob)
{
    clear();
    act(dj::UI_effect_select, 1, cv(dj::VALUE_set, 2, 7));
    for (int d = 1; d <= 2; ++d) {
        EXPECT_EQ(slot(d, 2, 0), 7);
        EXPECT_EQ(fromEngine([&] { return rig->deck(d)->currentEffect(); }), 7);
        EXPECT_EQ(fromEngine([&] { return rig->deck(d)->selectedEffectSlot(); }), 1);
        EXPECT_EQ(slot(d, 2, 1), 1); // the other unit keeps its knobs
    }
    const auto l = limits(dj::AUDIO_effect_param_limit);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_TRUE(l[0].lower);
    EXPECT_EQ(l[0].limit, 0);
    EXPECT_EQ(l[0].knob, 2);
    EXPECT_FALSE(l[1].lower);
    EXPECT_EQ(l[1].limit, 32766);
    EXPECT_EQ(count(dj::AUDIO_effects), 1u);

    // The same effect on the same knob: nothing happens.
    clear();
    act(dj::UI_effect_select, 1, cv(dj::VALUE_set, 2, 7));
    EXPECT_EQ(count(dj::AUDIO_effects) + count(dj::AUDIO_effect_param_limit), 0u);

    // Replacing an effect that is on: off, unless another knob shows it too.
    act(dj::UI_enable_effect, 1, cv(dj::VALUE_set, 2));
    ASSERT_TRUE(on(1, 7, 0));
    act(dj::UI_effect_select, 1, cv(dj::VALUE_set, 3, 7));
    act(dj::UI_effect_select, 1, cv(dj::VALUE_set, 2, 5));
    EXPECT_TRUE(on(1, 7, 0));
    act(dj::UI_effect_select, 1, cv(dj::VALUE_set, 3, 6));
    EXPECT_FALSE(on(1, 7, 0));
    EXPECT_FALSE(on(2, 7, 0));

    // Knob 0 only makes the effect current; an index past the list goes onto the knob as
    // it is, and the knob then drives no effect.
    clear();
    act(dj::UI_effect_select, 2, cv(dj::VALUE_set, 0, 4));
    EXPECT_EQ(fromEngine([&] { return rig->deck(2)->currentEffect(); }), 4);
    EXPECT_EQ(count(dj::AUDIO_effect_param_limit), 0u);
    EXPECT_EQ(count(dj::AUDIO_effects), 1u);
    act(dj::UI_effect_select, 1, cv(dj::VALUE_set, 1, 42));
    EXPECT_EQ(slot(1, 1, 0), 42);
    act(dj::UI_toggle_effect, 1, cv(dj::VALUE_set, 1));
    act(dj::UI_set_effect_param1, 1, cv(dj::VALUE_set, 20000));

    // Stepping moves the current effect and keeps the knobs.
    act(dj::UI_effect_select, 1, cv(dj::VALUE_increment, 1, 4));
    EXPECT_EQ(fromEngine([&] { return rig->deck(1)->currentEffect(); }), 5);
    EXPECT_EQ(slot(1, 1, 0), 42);
}

TEST_F(EffectActions, SwitchingReachesBothDecks)
{
    struct Step { dj::UIActionEnum action; int channel; dj::control_value value; int effect; bool on; };
    dj::control_value held = cv(dj::VALUE_set, 3);
    held.temporary = true;
    held.pressed = true;
    dj::control_value released = held;
    released.pressed = false;
    const Step steps[] = {
        {dj::UI_enable_effect, 1, cv(dj::VALUE_set, 2), 1, true},
        {dj::UI_disable_effect, 1, cv(dj::VALUE_set, 2), 1, false},
        {dj::UI_toggle_effect, 1, cv(dj::VALUE_set, 4), 3, true},
        {dj::UI_toggle_effect, 1, cv(dj::VALUE_set, 4), 3, false},
        {dj::UI_toggle_effect, 2, held, 2, true},
        {dj::UI_toggle_effect, 2, released, 2, false},
    };
    for (const Step& s : steps) {
        act(s.action, s.channel, s.value);
        for (int d = 1; d <= 2; ++d)
            EXPECT_EQ(on(d, s.effect, s.channel - 1), s.on) << int(s.action) << " deck " << d;
    }

    // Routing a deck through a unit touches that deck only.
    const bool before = fromEngine([&] { return rig->deck(1)->effectBankOn(1); });
    act(dj::UI_toggle_effect_bank, 1, cv(dj::VALUE_set, 2));
    EXPECT_NE(fromEngine([&] { return rig->deck(1)->effectBankOn(1); }), before);
    EXPECT_TRUE(fromEngine([&] { return rig->deck(2)->effectBankOn(1); }));
    act(dj::UI_toggle_effect_bank, 1, cv(dj::VALUE_set, 3));
    EXPECT_NE(fromEngine([&] { return rig->deck(1)->effectBankOn(1); }), before);
}

TEST_F(EffectActions, ParametersStayInsideTheirKnobLimits)
{
    // Knob 2 shows the flanger: ratio (parameter 1) 0..1, speed (parameter 0) 0.003..0.004.
    act(dj::UI_set_effect_param2, 1, cv(dj::VALUE_set, 32766, 2));
    EXPECT_NEAR(param(1, 1, 1, 0), 1.0, 1e-6);
    EXPECT_NEAR(param(2, 1, 1, 0), 1.0, 1e-6);

    // An upper limit of half the scale pulls the parameter in and holds it there.
    clear();
    act(dj::UI_set_limits_param2, 1, cv(dj::VALUE_set, 16383, 2));
    EXPECT_NEAR(fromEngine([&] { return rig->engine->knobUpperLimit(0, 2).value; }), 16383, 1e-9);
    EXPECT_NEAR(param(1, 1, 1, 0), 0.5, 1e-3);
    const auto l = limits(dj::AUDIO_effect_param_limit);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_FALSE(l[0].lower);
    EXPECT_EQ(l[0].limit, 16383);
    EXPECT_EQ(l[0].knob, 2);
    EXPECT_EQ(count(dj::AUDIO_effects), 1u);
    act(dj::UI_set_effect_param2, 1, cv(dj::VALUE_set, 32766, 2));
    EXPECT_NEAR(param(2, 1, 1, 0), 0.5, 1e-3);
    // Both parameters of the knob share its limits.
    act(dj::UI_set_effect_param1, 1, cv(dj::VALUE_set, 32766, 2));
    EXPECT_NEAR(param(1, 1, 0, 0), 0.0035, 1e-6);

    // A lower limit above the upper one is held at the upper one.
    act(dj::UI_set_limits_param1, 1, cv(dj::VALUE_set, 30000, -2));
    EXPECT_NEAR(fromEngine([&] { return rig->engine->knobLowerLimit(0, 2).value; }), 16383, 1e-9);

    // Reset goes to the parameter's minimum, clamped into the limits (here both 16383).
    act(dj::UI_set_effect_param2, 1, cv(dj::VALUE_reset, 0, 2));
    EXPECT_NEAR(param(1, 1, 1, 0), 0.5, 1e-3);
    // Other knobs have no limits.
    act(dj::UI_set_effect_param2, 1, cv(dj::VALUE_reset, 0, 6));
    EXPECT_NEAR(param(1, 5, 1, 0), 1.0, 1e-6); // compressor ratio minimum
}

TEST_F(EffectActions, WetnessFollowsItsLimits)
{
    act(dj::UI_bank_wetness, 2, cv(dj::VALUE_set, 8191.5));
    EXPECT_NEAR(wetness(1, 1), 0.25, 1e-3);
    EXPECT_NEAR(wetness(2, 1), 0.25, 1e-3);

    clear();
    act(dj::UI_set_wetness_lmits, 2, cv(dj::VALUE_set, 4000, 1));  // upper
    act(dj::UI_set_wetness_lmits, 2, cv(dj::VALUE_set, 4000, 1));  // unchanged: silent
    act(dj::UI_set_wetness_lmits, 2, cv(dj::VALUE_set, 2000, -1)); // lower
    const auto l = limits(dj::AUDIO_effect_wetness_limit);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_FALSE(l[0].lower);
    EXPECT_NEAR(l[0].limit, 4000, 1);
    EXPECT_EQ(l[0].knob, 0);
    EXPECT_TRUE(l[1].lower);
    EXPECT_EQ(l[1].bank, 1);
    // The wetness moved into the new range on both decks.
    EXPECT_NEAR(wetness(1, 1), 4000 / 32766.0, 1e-6);
    EXPECT_NEAR(wetness(2, 1), 4000 / 32766.0, 1e-6);

    struct Row { dj::control_value value; double expected; };
    const Row rows[] = {
        {cv(dj::VALUE_set, 0), 2000}, {cv(dj::VALUE_set, 32766), 4000},
        {cv(dj::VALUE_reset, 0), 4000}, {cv(dj::VALUE_set, 3000), 3000},
    };
    for (const Row& r : rows) {
        act(dj::UI_bank_wetness, 2, r.value);
        EXPECT_NEAR(wetness(1, 1) * 32766, r.expected, 0.5) << int(r.value.kind) << " " << r.value.number;
    }
    EXPECT_NEAR(wetness(1, 0), 1.0, 1e-6); // the other unit stays
}

// Effects 0 to 8 back to their defaults, and off: the current effect and the effects of
// slots 1 to 8, each switched off as a knob does (it becomes the current effect), so the
// effect of slot 9 goes off only when it is the current one. Each deck reports the bank.
// Channel 0 resets both units, in turn, and other channels none.
TEST_F(EffectActions, ResetAllEffectsResetsEffectsZeroToEightAndSlotsOneToEight)
{
    for (int b = 0; b < 2; ++b) {
        act(dj::UI_enable_effect, b + 1, cv(dj::VALUE_set, 9)); // the low-pass, slot 9
        act(dj::UI_enable_effect, b + 1, cv(dj::VALUE_set, 3)); // now the current effect
        act(dj::UI_set_effect_param2, b + 1, cv(dj::VALUE_set, 32766, 9));
    }
    ASSERT_TRUE(on(1, 8, 0));
    ASSERT_TRUE(on(2, 2, 0));
    ASSERT_NEAR(param(1, 8, 1, 0), 7000, 1e-3);
    auto current = [&](int d) { return fromEngine([&] { return rig->deck(d)->currentEffect(); }); };

    clear();
    act(dj::UI_reset_all_effects, 3, cv(dj::VALUE_set, 0));
    EXPECT_TRUE(on(1, 8, 0));
    EXPECT_TRUE(on(1, 2, 0));
    EXPECT_EQ(count(dj::AUDIO_effects), 0u) << "nothing changed, nothing reported";

    act(dj::UI_reset_all_effects, 1, cv(dj::VALUE_set, 0));
    for (int d = 1; d <= 2; ++d) {
        SCOPED_TRACE(testing::Message() << "deck " << d);
        for (int e = 0; e < 8; ++e)
            EXPECT_FALSE(on(d, e, 0)) << "effect " << e;
        EXPECT_TRUE(on(d, 8, 0)) << "slot 9 is left as it is";
        EXPECT_NEAR(param(d, 8, 1, 0), 200, 1e-3) << "but effect 8 is back to its defaults";
        EXPECT_EQ(current(d), 7) << "slot 8's effect, switched off last";
        EXPECT_TRUE(on(d, 8, 1)) << "the other unit stays";
        EXPECT_TRUE(on(d, 2, 1));
        EXPECT_NEAR(param(d, 8, 1, 1), 7000, 1e-3);
    }
    EXPECT_EQ(count(dj::AUDIO_effects), 2u) << "one report from each deck";

    // Slot 9's effect made the current one again: unit 1 switches it off first; unit 2 is
    // reset after unit 1 has made slot 8's effect the current one, and keeps its own on.
    act(dj::UI_enable_effect, 1, cv(dj::VALUE_set, 9));
    ASSERT_EQ(current(1), 8);
    clear();
    act(dj::UI_reset_all_effects, 0, cv(dj::VALUE_set, 0));
    for (int d = 1; d <= 2; ++d) {
        SCOPED_TRACE(testing::Message() << "deck " << d);
        EXPECT_FALSE(on(d, 8, 0));
        EXPECT_FALSE(on(d, 2, 1));
        EXPECT_TRUE(on(d, 8, 1));
        EXPECT_NEAR(param(d, 8, 1, 1), 200, 1e-3);
    }
    EXPECT_EQ(count(dj::AUDIO_effects), 4u) << "each deck reports each unit";
}

TEST_F(EffectActions, BrowsingSkipsEffectsOnOtherKnobs)
{
    // Knobs 1 to 4 show effects 0 to 3; knob 2 browses up from the current effect 0.
    act(dj::UI_browse_effect_2, 1, cv(dj::VALUE_increment, 1));
    for (int d = 1; d <= 2; ++d) {
        EXPECT_EQ(slot(d, 2, 0), 4);
        EXPECT_EQ(fromEngine([&] { return rig->deck(d)->currentEffect(); }), 4);
        EXPECT_EQ(fromEngine([&] { return rig->deck(d)->selectedEffectSlot(); }), 1);
    }
    // Down again from 4: 3 and 2 are on knobs, 1 is free now.
    act(dj::UI_browse_effect, 1, cv(dj::VALUE_decrement, 1));
    EXPECT_EQ(slot(1, 2, 0), 1);
    EXPECT_EQ(slot(2, 2, 0), 1);
    // The effect browsed away from is switched off when no other knob shows it; the new
    // one stays off.
    act(dj::UI_enable_effect, 1, cv(dj::VALUE_set, 2));
    ASSERT_TRUE(on(1, 1, 0));
    act(dj::UI_browse_effect, 1, cv(dj::VALUE_increment, 1));
    EXPECT_FALSE(on(1, 1, 0));
    EXPECT_FALSE(on(2, 1, 0));
    EXPECT_EQ(slot(1, 2, 0), 4);
    EXPECT_FALSE(on(1, 4, 0));
}

TEST_F(EffectActions, MacroModeSweepsTheFirstThreeKnobs)
{
    // Nothing while macro mode is off.
    clear();
    act(dj::UI_set_macro_fx_amount, 1, cv(dj::VALUE_set, 20000));
    EXPECT_EQ(count(dj::AUDIO_macro_fx_amount), 0u);

    act(dj::UI_bank_wetness, 1, cv(dj::VALUE_set, 10000));
    const double echoBefore = param(1, 0, 0, 0);
    act(dj::UI_toggle_macro_fx_panel, 1, cv(dj::VALUE_set, 0));
    EXPECT_TRUE(fromEngine([&] { return rig->engine->macroMode(0); }));
    for (int d = 1; d <= 2; ++d)
        for (int e = 0; e < 3; ++e)
            EXPECT_TRUE(on(d, e, 0)) << d << "/" << e;
    EXPECT_FALSE(on(1, 3, 0));

    clear();
    act(dj::UI_set_macro_fx_amount, 1, cv(dj::VALUE_set, 32766));
    EXPECT_EQ(count(dj::AUDIO_macro_fx_amount), 1u);
    for (int d = 1; d <= 2; ++d) {
        EXPECT_NEAR(param(d, 0, 0, 0), 10000, 1e-3); // echo delay at its maximum
        EXPECT_NEAR(param(d, 2, 0, 0), 8000, 1e-3);  // reverb delay at its maximum
        EXPECT_NEAR(wetness(d, 0), 1.0, 1e-6);
    }
    act(dj::UI_set_macro_fx_amount, 1, cv(dj::VALUE_set, 32766)); // unchanged: silent
    EXPECT_EQ(count(dj::AUDIO_macro_fx_amount), 1u);

    act(dj::UI_disable_macro_fx_panel, 1, cv(dj::VALUE_set, 0));
    EXPECT_FALSE(fromEngine([&] { return rig->engine->macroMode(0); }));
    for (int d = 1; d <= 2; ++d) {
        EXPECT_FALSE(on(d, 0, 0));
        EXPECT_NEAR(param(d, 0, 0, 0), echoBefore, 1e-3);
        EXPECT_NEAR(wetness(d, 0), 10000 / 32766.0, 1e-4);
    }
}

// Parameters 1 to 5 of the chorus on knob 4, and the current effect's knob when the
// value names none.
TEST_F(EffectActions, EachParameterActionReachesItsParameter)
{
    struct Row { dj::UIActionEnum action; int param; double max; };
    const Row rows[] = {
        {dj::UI_set_effect_param1, 0, 1.0},    {dj::UI_set_effect_param2, 1, 0.48},
        {dj::UI_set_effect_param3, 2, 500},    {dj::UI_set_effect_param4, 3, 8000},
        {dj::UI_set_effect_param5, 4, 8000},
    };
    for (const Row& r : rows) {
        act(r.action, 2, cv(dj::VALUE_set, 32766, 4));
        for (int d = 1; d <= 2; ++d) {
            EXPECT_NEAR(param(d, 3, r.param, 1), r.max, 1e-3) << "param " << r.param << " deck " << d;
            EXPECT_NEAR(param(d, 3, r.param, 0), fromEngine([&] {
                            return rig->deck(d)->effectEntry(3, 0)->params[r.param].centre;
                        }),
                        1e-6); // the other unit is untouched
        }
    }
    // No knob named: the knob that shows the current effect (knob 3 after this select).
    act(dj::UI_effect_select, 2, cv(dj::VALUE_set, 0, 2));
    act(dj::UI_set_effect_param2, 2, cv(dj::VALUE_set, 0));
    EXPECT_NEAR(param(1, 2, 1, 1), 0.0, 1e-6); // reverb volume at its minimum
}
