// The engine's panel and deck-mode actions: the engine keeps a copy of the skin's panel
// state, applies panel requests from any source to it, switches a deck's mode when the
// action's channel names one, and reports the result back to the skin.

#include "audio/BassControl.h"

#include "app/app_settings.h"
#include "app/panels.h"
#include "audio/deck/BassStream.h"
#include "app/bus/engine_reports.h"

namespace dj::audio {

namespace {

struct ModeRange {
    int low, high, divisor;
    UIPanelDeckMode mode;
    bool inputsOn;
};

// The action's channel doubles as a deck-mode command.
constexpr ModeRange kModeRanges[] = {
    {100, 299, 100, DECK_MODE_PLAYER, false},
    {1000, 2999, 1000, DECK_MODE_SAMPLER, false},
    {10000, 29999, 10000, DECK_MODE_SEQUENCER, false},
    {100000, 299999, 100000, DECK_MODE_EXTERNAL, true},
};

} // namespace

BassControl::ActionGroups BassControl::panelActions()
{
    return {{&BassControl::panelAction,
             {UI_show_panel, UI_panel_select_menu, UI_enable_macro_fx_panel, UI_disable_macro_fx_panel,
              UI_toggle_macro_fx_panel}}};
}

bool BassControl::panelAction(UIActionEnum action, BassStream* deck, int channel, control_value& value)
{
    QString text = value.text;
    if (action == UI_panel_select_menu && deck && (channel == 1 || channel == 2)) {
        // The menu lists the normal panel first and the external-source panel fourth;
        // each use toggles the deck between the two modes.
        const QStringList parts = text.split(QLatin1Char('|'), Qt::KeepEmptyParts);
        if (deck->getDeckMode() == DECK_MODE_EXTERNAL) {
            if (!parts.isEmpty())
                text = parts.first();
            channel *= 100;
        } else {
            if (parts.size() >= 4)
                text = parts[3];
            channel *= 100000;
        }
    }

    for (const ModeRange& range : kModeRanges) {
        if (channel < range.low || channel > range.high)
            continue;
        const int number = channel / range.divisor;
        BassStream* target = deckOf(number - 1);
        target->setDeckMode(range.mode);
        enableInputForDeck(number - 1, range.inputsOn);
        if (range.mode == DECK_MODE_EXTERNAL && text.contains(QLatin1Char('*'))) {
            const QStringList parts = text.split(QLatin1Char('*'));
            text = global_settings.snapshot().record_direct_mode ? parts.value(1) : parts.value(0);
        }
        break;
    }

    Panel_info info;
    if (value.extra.metaType() == QMetaType::fromType<Panel_info>())
        info = value.extra.value<Panel_info>();
    info.operation = text;
    if (!info.visible.isEmpty()) {
        // The skin sends its full state this way (for example when it restores the
        // visible panels at start).
        m_visiblePanels = info.visible;
        m_panelWidgets = info.widgets;
        m_panelGroups = info.groups;
    }
    info.visible = operate_panels(m_visiblePanels, text, m_panelWidgets, m_panelGroups, false);
    emit send_audio_property_changed(AUDIO_panel_info, channel, QVariant::fromValue(info));
    return true;
}

} // namespace dj::audio
