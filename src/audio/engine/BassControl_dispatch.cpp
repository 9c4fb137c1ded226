// The engine's UI action dispatcher: the actions held back while the library answers, the
// busy guard, channel resolution and the ready guard, then the table from each action to
// the handler of its group. Each group lists its actions beside its handler, in
// BassControl_<group>.cpp.

#include "audio/BassControl.h"

#include "audio/deck/BassStream.h"
#include "sound/core/sound.h"

#include <QDebug>

#include <cmath>

namespace dj::audio {

namespace {
bool fromController(QObject* sender)
{
    if (!sender)
        return false;
    for (const QMetaObject* m = sender->metaObject(); m; m = m->superClass())
        if (QByteArray(m->className()).contains("MidiController"))
            return true;
    return false;
}
} // namespace

BassStream* BassControl::resolveChannel(int channel, bool& dropped)
{
    dropped = false;
    BassStream* deck = nullptr;
    bool named = false;
    if (channel == 1 || channel == 2) {
        deck = deckOf(channel - 1);
        named = true;
    } else if (channel == 3) {
        deck = m_defaultDeck;
        named = true;
    } else if (channel == 4) {
        dropped = true;
        return nullptr;
    } else if (channel == 0) {
        BassStream* found = setInactiveDeck();
        deck = found ? found : m_deck1;
        named = true;
    } else if (channel == -1) {
        deck = deckOf(m_selectedDeck);
        named = true;
    } else if (channel >= 100000) {
        const int number = channel / 100000;
        if (number == 1 || number == 2)
            deck = deckOf(number - 1);
        else if (number == 3)
            deck = m_defaultDeck;
        if (deck && !deck->isReady())
            dropped = true;
        return dropped ? nullptr : deck;
    }
    if (named && (!deck || !deck->isReady())) {
        dropped = true;
        return nullptr;
    }
    return deck;
}

double BassControl::getNewLoopValue(control_value value, AudioProperty* property, double autoValue)
{
    double result = 0;
    switch (value.kind) {
    case VALUE_reset: result = property->centre; break;
    case VALUE_auto: result = autoValue == -1 ? property->value : autoValue; break;
    case VALUE_cut: result = property->min; break;
    case VALUE_boost: result = property->max; break;
    case VALUE_increment: result = std::min(property->max, property->value * 2); break;
    case VALUE_decrement: result = std::max(property->min, property->value / 2); break;
    case VALUE_set: result = double(float(value.number)); break;
    default:
        qDebug() << "Unknown value type received " << int(value.kind);
        result = 0;
    }
    if (value.temporary) {
        if (value.pressed) {
            if (property->saved == -1)
                property->saved = property->value;
        } else {
            if (property->saved != -1)
                result = property->saved;
            property->saved = -1;
        }
    }
    return result;
}

void BassControl::received_ui_action(UIActionEnum action, int channel, control_value value)
{
    m_lastAction.store(int(action));
    m_actions.fetch_add(1);
    if (dj::is_internal_only_action(action) && fromController(sender()))
        return;
    // An action that comes while the library's answer to an earlier one is outstanding
    // runs after it, as it would have had the engine waited.
    if (holdWhileLibraryAnswers([=] { dispatchAction(action, channel, value); }))
        return;
    dispatchAction(action, channel, value);
}

void BassControl::dispatchAction(UIActionEnum action, int channel, control_value value)
{
    if (m_busy)
        return;
    bool dropped = false;
    BassStream* deck = resolveChannel(channel, dropped);
    if (dropped)
        return;
    if (action <= UI_nothing || int(action) >= UIActionCount)
        return;
    // Whatever the action, the decks' notices run before it takes effect: a deck it
    // starts or moves is heard from at once.
    for (BassStream* d : {m_deck1, m_deck2})
        if (d)
            d->keepNoticing();
    runAction(action, deck, channel, value);
    // What the action changed that the decks' stream procedures read is rendered at once,
    // also on a null output at rest.
    snd::wakeResting();
}

const BassControl::ActionTable& BassControl::actionTable()
{
    static const ActionTable table = [] {
        ActionTable t{};
        // Where two groups take one action, the first listed here has it first.
        const ActionGroups all[] = {transportActions(), mixerActions(),   pitchActions(),
                                    loopActions(),      samplerActions(), effectActions(),
                                    panelActions(),     automixActions(), libraryActions(),
                                    systemActions()};
        for (const ActionGroups& groups : all)
            for (const ActionGroup& group : groups)
                for (UIActionEnum action : group.actions) {
                    ActionEntry& entry = t[size_t(action)];
                    Q_ASSERT(!entry.then);
                    (entry.first ? entry.then : entry.first) = group.handler;
                }
        return t;
    }();
    return table;
}

bool BassControl::runAction(UIActionEnum action, BassStream* deck, int channel, control_value& value)
{
    if (action <= UI_nothing || int(action) >= UIActionCount)
        return false;
    const ActionEntry& entry = actionTable()[size_t(action)];
    if (!entry.first)
        return false;
    if ((this->*entry.first)(action, deck, channel, value))
        return true;
    return entry.then && (this->*entry.then)(action, deck, channel, value);
}

} // namespace dj::audio
