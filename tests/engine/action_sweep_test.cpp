// Every action of the table, sent to the engine with every kind of value on both decks
// and on the automatic channel, while both decks hold a track: the engine keeps
// answering, the output stays finite and the decks still play afterwards.

#include "engine_support.h"

#include "app/bus/ui_actions.h"
#include "sound/core/sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace enginetest;

namespace {

dj::control_value value(dj::UIValueEnum kind, double number, bool temporary = false, bool pressed = false)
{
    dj::control_value v = valueOf(kind, number, pressed);
    v.temporary = temporary;
    v.recognised = true;
    return v;
}

// The values a mapping or a skin can send, including the far ends of the range.
std::vector<dj::control_value> sweepValues()
{
    return {
        value(dj::VALUE_set, 16383),
        value(dj::VALUE_set, 0),
        value(dj::VALUE_set, 32766),
        value(dj::VALUE_set, 1e9),
        value(dj::VALUE_set, -1e9),
        value(dj::VALUE_increment, 1),
        value(dj::VALUE_decrement, 1),
        value(dj::VALUE_increment, 100000),
        value(dj::VALUE_reset, 0),
        value(dj::VALUE_auto, 0),
        value(dj::VALUE_cut, 0),
        value(dj::VALUE_boost, 0),
        value(dj::VALUE_set, 1, true, true),
        value(dj::VALUE_set, 1, true, false),
    };
}

bool finite(const Levels& l)
{
    for (double c : l.ch)
        if (!std::isfinite(c))
            return false;
    return true;
}

class ActionSweep : public RigTest {};

} // namespace

TEST_F(ActionSweep, EveryActionWithEveryValueLeavesTheEngineWorking)
{
    ASSERT_TRUE(rig->loadWithGrid(1, 124, 0.1));
    ASSERT_TRUE(rig->loadWithGrid(2, 128, 0.2));
    rig->action(dj::UI_play, 1, value(dj::VALUE_set, 1));
    rig->action(dj::UI_play, 2, value(dj::VALUE_set, 1));

    const auto values = sweepValues();
    for (int a = 1; a < dj::UIActionCount; ++a) {
        const auto action = dj::UIActionEnum(a);
        for (int channel : {1, 2, 0}) {
            for (const auto& v : values)
                rig->action(action, channel, v);
        }
        // A little audio between actions, so that what they started runs.
        snd::renderNull(256);
        rig->pump(1);
        const Levels l = rig->measure(1024);
        ASSERT_TRUE(finite(l)) << "after " << dj::get_action_keyword(a).toStdString();
        for (int n = 1; n <= 2; ++n) {
            const double pos = fromEngine([&] { return rig->deck(n)->getSecPosition(); });
            ASSERT_TRUE(std::isfinite(pos)) << "deck " << n << " after " << dj::get_action_keyword(a).toStdString();
        }
    }

    // The engine still obeys: a fresh track on deck 1 plays and moves.
    ASSERT_TRUE(rig->load(1, rig->sineFile()));
    rig->action(dj::UI_play, 1, value(dj::VALUE_set, 1));
    const bool playing = fromEngine([&] { return rig->deck(1)->isPlaying(); });
    EXPECT_TRUE(playing);
    const double before = fromEngine([&] { return rig->deck(1)->getSecPosition(); });
    rig->measure(44100);
    const double after = fromEngine([&] { return rig->deck(1)->getSecPosition(); });
    EXPECT_GT(after, before);
}
