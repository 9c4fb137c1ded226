// The engine's panel and deck-mode actions: the engine's copy of the skin's panel state,
// deck modes named by the action's channel, and the panel menu that toggles a deck
// between playing tracks and an external source.

#include "engine_support.h"

#include "app/panels.h"

#include <gtest/gtest.h>

using namespace enginetest;
using dj::audio::BassStream;

namespace {

class PanelActions : public RigTest {
protected:
    void panel(dj::UIActionEnum action, int channel, const QString& text, const QStringList& visible = {})
    {
        dj::Panel_info info;
        info.visible = visible;
        dj::control_value v;
        v.text = text;
        v.extra = QVariant::fromValue(info);
        onEngine([&] { rig->reports.clear(); });
        rig->action(action, channel, v);
    }
    // The panel reports of the last action: (channel, name, panel list).
    std::vector<std::tuple<int, QString, QStringList>> reported()
    {
        std::vector<std::tuple<int, QString, QStringList>> out;
        onEngine([&] {
            for (const Report& r : rig->reports)
                if (r.property == dj::AUDIO_panel_info) {
                    const auto info = r.value.value<dj::Panel_info>();
                    out.emplace_back(r.channel, info.operation, info.visible);
                }
        });
        return out;
    }
    int mode(int n)
    {
        int m = -1;
        onEngine([&] { m = int(rig->deck(n)->getDeckMode()); });
        return m;
    }
    int modeReports()
    {
        int count = 0;
        onEngine([&] {
            for (const Report& r : rig->reports)
                count += r.property == dj::AUDIO_deck_mode;
        });
        return count;
    }
};

} // namespace

// The skin's full state replaces the engine's; a request with an empty list works on the
// stored state and leaves it as it was (no panel widgets: nothing is added).
TEST_F(PanelActions, KeepsTheSkinsPanelState)
{
    panel(dj::UI_show_panel, 0, "mixer", {"browser", "mixer"});
    auto r = reported();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(std::get<0>(r[0]), 0);
    EXPECT_EQ(std::get<1>(r[0]), QString("mixer"));
    EXPECT_EQ(std::get<2>(r[0]), (QStringList{"browser", "mixer"}));
    EXPECT_EQ(modeReports(), 0);

    panel(dj::UI_show_panel, 0, "fx");
    r = reported();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(std::get<2>(r[0]), (QStringList{"browser", "mixer"}));
    onEngine([&] { EXPECT_EQ(rig->engine->panelList(), (QStringList{"browser", "mixer"})); });
}

// The channel names a deck mode: hundreds play tracks, thousands the sampler, ten
// thousands the sequencer, hundred thousands an external source; others none.
TEST_F(PanelActions, DeckModeByChannelRange)
{
    struct Row {
        int channel;
        int deck; // 0: no deck changes mode
        int mode;
    };
    const Row rows[] = {
        {1000, 1, dj::DECK_MODE_SAMPLER},     {2999, 2, dj::DECK_MODE_SAMPLER},
        {200, 2, dj::DECK_MODE_PLAYER},       {10000, 1, dj::DECK_MODE_SEQUENCER},
        {29999, 2, dj::DECK_MODE_SEQUENCER},  {100, 1, dj::DECK_MODE_PLAYER},
        {200000, 2, dj::DECK_MODE_EXTERNAL},  {299, 2, dj::DECK_MODE_PLAYER},
        {350, 0, 0},                          {99, 0, 0},
        {3000, 0, 0},                         {30000, 0, 0},
        {0, 0, 0},                            {2, 0, 0},
    };
    for (const Row& r : rows) {
        const int before1 = mode(1), before2 = mode(2);
        panel(dj::UI_show_panel, r.channel, "p");
        SCOPED_TRACE(testing::Message() << "channel " << r.channel);
        const auto reports = reported();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(std::get<0>(reports[0]), r.channel);
        if (r.deck == 0) {
            EXPECT_EQ(mode(1), before1);
            EXPECT_EQ(mode(2), before2);
            EXPECT_EQ(modeReports(), 0);
        } else {
            EXPECT_EQ(mode(r.deck), r.mode);
            EXPECT_EQ(mode(3 - r.deck), r.deck == 1 ? before2 : before1);
        }
    }
}

// The panel menu toggles a deck between its normal panel (first part) and the external
// source panel (fourth part), and reports the panel on the encoded channel.
TEST_F(PanelActions, MenuTogglesExternalSource)
{
    panel(dj::UI_panel_select_menu, 1, "deck1|s1|q1|ext1");
    auto r = reported();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(std::get<0>(r[0]), 100000);
    EXPECT_EQ(std::get<1>(r[0]), QString("ext1"));
    EXPECT_EQ(mode(1), int(dj::DECK_MODE_EXTERNAL));

    panel(dj::UI_panel_select_menu, 1, "deck1|s1|q1|ext1");
    r = reported();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(std::get<0>(r[0]), 100);
    EXPECT_EQ(std::get<1>(r[0]), QString("deck1"));
    EXPECT_EQ(mode(1), int(dj::DECK_MODE_PLAYER));

    // A short menu still switches to the external source, keeping the text; a "*" in the
    // external panel's name chooses by the direct-recording setting (on by default).
    panel(dj::UI_panel_select_menu, 2, "only");
    r = reported();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(std::get<0>(r[0]), 200000);
    EXPECT_EQ(std::get<1>(r[0]), QString("only"));
    EXPECT_EQ(mode(2), int(dj::DECK_MODE_EXTERNAL));
    panel(dj::UI_panel_select_menu, 2, "d2|||ext*direct");
    EXPECT_EQ(mode(2), int(dj::DECK_MODE_PLAYER));
    panel(dj::UI_panel_select_menu, 2, "d2|||ext*direct");
    r = reported();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(std::get<1>(r[0]), QString("direct"));
}
