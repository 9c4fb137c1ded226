// The engine's effect actions. The mixer's two effect units are the decks' banks 0 and
// 1: every change goes to the bank in deck 1 and then in deck 2, so that the two copies
// stay alike; the engine keeps what belongs to the unit (knob and wetness limits, macro
// mode and amount) and reports the bank through the deck the action's channel names.

#include "audio/BassControl.h"

#include "app/app_settings.h"
#include "app/settings_manager.h"
#include "audio/deck/BassStream.h"
#include "app/bus/engine_reports.h"
#include "app/bus/velocity_data.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace dj::audio {

namespace {

constexpr double kScale = 32766.0;

// The audio settings keep each bank's effect slots (with knob 1 to 3 limits) as
// "FX-effect-<bank>" with one "effect<slot>" attribute per slot.
QString slotsKey(int bank)
{
    return QStringLiteral("FX-effect-%1").arg(bank + 1);
}

QString slotAttribute(int slot)
{
    return QStringLiteral("effect%1").arg(slot);
}

// The value of `property` at UI position `position` (the shared rule for a set).
double valueAtPosition(double position, const AudioProperty& property)
{
    AudioProperty scratch = property;
    control_value cv;
    cv.kind = VALUE_set;
    cv.number = position;
    return getNewAudioPropertyValue(cv, &scratch, 0, false);
}

int payloadInt(const control_value& value, bool* ok = nullptr)
{
    return value.extra.toInt(ok);
}

// Whether effect `index` is shown on one of the slots 1 to 4 other than `slot`.
bool onOtherKnob(const BassStream* deck, int bank, int index, int slot)
{
    for (int s = 1; s <= 4; ++s)
        if (s != slot && deck->effectAtSlot(s, bank) == index)
            return true;
    return false;
}

bool onAnyKnob(const BassStream* deck, int bank, int index)
{
    return onOtherKnob(deck, bank, index, 0);
}

// The bank reported through the deck the action named.
void reportBank(BassStream* deck, int bank)
{
    if (deck)
        deck->sendEffects(bank);
}

} // namespace

void BassControl::resetEffectActionState()
{
    for (int b = 0; b < 2; ++b) {
        for (int k = 0; k < 4; ++k) {
            m_fxKnobLower[b][k] = AudioProperty(0, kScale, 0);
            m_fxKnobLower[b][k].value = 0;
            m_fxKnobUpper[b][k] = AudioProperty(0, kScale, kScale);
            m_fxKnobUpper[b][k].value = kScale;
        }
        // The lower wetness limit starts at the bottom of the scale, so that the wetness
        // knob moves over its whole range.
        m_fxWetLower[b] = AudioProperty(0, kScale, kScale);
        m_fxWetLower[b].value = 0;
        m_fxWetUpper[b] = AudioProperty(0, kScale, kScale);
        m_fxWetUpper[b].value = kScale;
        m_fxMacroAmount[b] = AudioProperty(0, kScale, 0);
        m_fxMacroOn[b] = false;
    }
}

void BassControl::restoreEffectSlots()
{
    bool fxReset = false;
    QMap<QString, QString> maps[2];
    if (settings_manager::exists()) {
        auto* store = settings_manager::instance();
        fxReset = store->get_property(SETTINGS_GENERAL, QStringLiteral("FX-reset")).toInt() != 0;
        for (int b = 0; b < 2; ++b)
            maps[b] = store->get_advanced_property(SETTINGS_AUDIO, slotsKey(b), false, QString(), QString());
    }
    for (BassStream* deck : {m_deck1, m_deck2}) {
        for (int b = 0; b < 2; ++b) {
            QVector<int>& slotList = deck->effectSlots(b);
            slotList.clear();
            const int n = deck->effectCount(b);
            if (fxReset || maps[b].isEmpty()) {
                for (int i = 0; i < n; ++i)
                    slotList.append(i);
                continue;
            }
            int replaced = 0;
            for (int i = 0; i < n; ++i) {
                const auto it = maps[b].constFind(slotAttribute(i));
                if (it == maps[b].constEnd())
                    continue;
                const QStringList parts = it.value().split(QLatin1Char(' '), Qt::SkipEmptyParts);
                int idx = parts.value(0).toInt(nullptr, 10);
                if (idx >= n) {
                    ++replaced;
                    idx = n - replaced;
                }
                // A hand-edited document may hold any number: a slot shows an effect of
                // the list or the first one.
                if (idx < 0 || idx >= n)
                    idx = 0;
                slotList.append(idx);
                if (i <= 2 && parts.size() == 3) {
                    const double lower = parts[1].toDouble();
                    const double upper = parts[2].toDouble();
                    // Not a number (nan, inf) keeps the limit's default.
                    if (std::isfinite(lower))
                        m_fxKnobLower[b][i].value = std::clamp(lower, 0.0, kScale);
                    if (std::isfinite(upper))
                        m_fxKnobUpper[b][i].value = std::clamp(upper, 0.0, kScale);
                }
            }
        }
    }
}

void BassControl::storeEffectSlots()
{
    // Deck 1's slots stand for both decks.
    if (!settings_manager::exists())
        return;
    auto* store = settings_manager::instance();
    for (int b = 0; b < 2; ++b) {
        const QVector<int>& slotList = m_deck1->effectSlots(b);
        if (slotList.isEmpty())
            continue;
        QMap<QString, QString> attributes;
        for (int i = 0; i < slotList.size(); ++i) {
            const double lower = i <= 2 ? knobLowerLimit(b, i + 1).value : 0.0;
            const double upper = i <= 2 ? knobUpperLimit(b, i + 1).value : kScale;
            attributes.insert(slotAttribute(i), QStringLiteral("%1 %2 %3")
                                                    .arg(slotList[i])
                                                    .arg(QString::number(lower, 'g', 6), QString::number(upper, 'g', 6)));
        }
        store->set_advanced_property(SETTINGS_AUDIO, slotsKey(b), attributes, false, QString(), QString());
    }
}

void BassControl::announceEffectSlots()
{
    // The restored knob limits reach parameter 1 of each knob's effect on both decks,
    // as a limit change would; the slots themselves are in the decks' slot lists.
    for (int b = 0; b < 2; ++b)
        for (int k = 1; k <= 4; ++k)
            for (BassStream* d : {m_deck1, m_deck2}) {
                const int e = d->effectAtSlot(k, b);
                if (e >= 0)
                    d->ModifyEffectParamLimits(e, 0, m_fxKnobLower[b][k - 1].value,
                                               m_fxKnobUpper[b][k - 1].value, b);
            }
}

void BassControl::toggleMacroMode(bool on, int bank)
{
    if (bank != 0 && bank != 1)
        return;
    bool any = false;
    for (BassStream* d : {m_deck1, m_deck2}) {
        d->StoreRestoreNonMacroVal(on, bank);
        for (int slot = 1; slot <= 3; ++slot)
            any = d->ActivateEffect(slot, on ? 1 : 0, bank) || any;
    }
    if (any)
        deckOf(bank)->sendEffects(bank);
}

void BassControl::clampToKnob(double& x, int bank, int knob, AudioProperty& param)
{
    const double lowerPos = knob >= 1 && knob <= 4 ? m_fxKnobLower[bank][knob - 1].value : 0;
    const double upperPos = knob >= 1 && knob <= 4 ? m_fxKnobUpper[bank][knob - 1].value : kScale;
    x = clampBetween(x, valueAtPosition(lowerPos, param), valueAtPosition(upperPos, param));
}

BassControl::ActionGroups BassControl::effectActions()
{
    return {
        {&BassControl::effectAction,
         {UI_effect_select, UI_enable_effect, UI_disable_effect, UI_toggle_effect, UI_toggle_effect_bank,
          UI_set_effect_param1, UI_set_effect_param2, UI_set_effect_param3, UI_set_effect_param4,
          UI_set_effect_param5, UI_set_limits_param1, UI_set_limits_param2, UI_reset_all_effects,
          UI_browse_effect, UI_browse_effect_1, UI_browse_effect_2, UI_browse_effect_3, UI_browse_effect_4,
          UI_bank_wetness, UI_set_wetness_lmits, UI_set_macro_fx_amount}},
        // The macro panel's actions go on to the panel actions.
        {&BassControl::macroPanelAction,
         {UI_enable_macro_fx_panel, UI_disable_macro_fx_panel, UI_toggle_macro_fx_panel}},
    };
}

bool BassControl::macroPanelAction(UIActionEnum action, BassStream* deck, int channel, control_value& value)
{
    if (channel == 1 || channel == 2) {
        const int b = channel - 1;
        const bool on = action == UI_enable_macro_fx_panel  ? true
                        : action == UI_disable_macro_fx_panel ? false
                                                              : !m_fxMacroOn[b];
        m_fxMacroOn[b] = on;
        emit send_audio_property_changed(AUDIO_macro_fx_on, channel, on);
        toggleMacroMode(on, b);
    }
    return false; // the panel operation follows
}

bool BassControl::effectAction(UIActionEnum action, BassStream* deck, int channel, control_value& value)
{
    if (action == UI_reset_all_effects) {
        resetAllEffects(deck, channel);
        return true;
    }
    if (action == UI_toggle_effect_bank) {
        const int n = int(value.number);
        if (n >= 1 && n <= 2 && (channel == 1 || channel == 2))
            deckOf(channel - 1)->toggleEffectBank(n - 1);
        return true;
    }

    if (channel != 1 && channel != 2)
        return true;
    const int b = channel - 1;
    const int n = int(value.number);

    switch (action) {
    case UI_effect_select:
        selectEffect(action, deck, channel, b, value);
        return true;
    case UI_enable_effect:
    case UI_disable_effect: {
        const int on = action == UI_enable_effect ? 1 : 0;
        const bool a = m_deck1->ActivateEffect(n, on, b);
        const bool c = m_deck2->ActivateEffect(n, on, b);
        if (a || c)
            reportBank(deck, b);
        return true;
    }
    case UI_toggle_effect:
        toggleEffect(action, deck, channel, b, value);
        return true;
    case UI_set_effect_param1:
    case UI_set_effect_param2:
    case UI_set_effect_param3:
    case UI_set_effect_param4:
    case UI_set_effect_param5:
        setEffectParam(action, deck, channel, b, value);
        return true;
    case UI_set_limits_param1:
    case UI_set_limits_param2:
        setEffectParamLimits(action, deck, channel, b, value);
        return true;
    case UI_browse_effect:
    case UI_browse_effect_1:
    case UI_browse_effect_2:
    case UI_browse_effect_3:
    case UI_browse_effect_4:
        browseEffect(action, deck, channel, b, value);
        return true;
    case UI_bank_wetness: {
        for (BassStream* d : {m_deck1, m_deck2}) {
            AudioProperty wet(m_fxWetLower[b].min, m_fxWetUpper[b].max, m_fxWetLower[b].centre);
            wet.value = double(d->effectBankWetness(b)) * kScale;
            const double x = clampBetween(getNewAudioPropertyValue(value, &wet, -1, false), m_fxWetLower[b].value,
                                          m_fxWetUpper[b].value);
            d->setEffectBankWetness(b, float(x / kScale));
        }
        return true;
    }
    case UI_set_wetness_lmits:
        setWetnessLimit(action, deck, channel, b, value);
        return true;
    case UI_set_macro_fx_amount:
        setMacroAmount(action, deck, channel, b, value);
        return true;
    default:
        return false;
    }
}

// "reset_all_effects": effects 0 to 8 of the bank (both banks on channel 0) back to their
// defaults, and the current effect and the effects of slots 1 to 8 off (switching a slot's
// effect makes it the current one, as a knob does).
void BassControl::resetAllEffects(BassStream* deck, int channel)
{
    QVector<int> banks;
    if (channel == 1 || channel == 2)
        banks = {channel - 1};
    else if (channel == 0)
        banks = {0, 1};
    for (int b : std::as_const(banks)) {
        for (BassStream* d : {m_deck1, m_deck2}) {
            bool changed = false;
            for (int e = 0; e <= 8; ++e) {
                if (const BassEffect* entry = d->effectEntry(e, b))
                    for (int p = 0; p < 6; ++p)
                        changed = d->ModifyEffectParam(e, p, float(entry->params[p].centre), b) || changed;
                changed = d->ActivateEffect(e, 0, b) || changed;
            }
            if (changed)
                (deck ? deck : d)->sendEffects(b);
        }
    }
}

// "effect_select": the effect the bank shows as current, stepped or set; set on a knob
// (its slot) it replaces the knob's effect and resets the knob's limits.
void BassControl::selectEffect(UIActionEnum action, BassStream* deck, int channel, int b, control_value& value)
{
    const int n = int(value.number);
    if (!deck)
        return;
    int v = payloadInt(value);
    if (value.kind == VALUE_increment || value.kind == VALUE_decrement) {
        if (value.kind == VALUE_increment && v < deck->effectCount(b) - 1)
            ++v;
        else if (value.kind == VALUE_decrement && v > 0)
            --v;
        for (BassStream* d : {m_deck1, m_deck2}) {
            d->setCurrentEffect(v);
            if (n > 0)
                d->setSelectedEffectSlot(n - 1);
        }
    } else {
        for (BassStream* d : {m_deck1, m_deck2}) {
            if (n > d->effectSlots(b).size())
                continue;
            if (n >= 1) {
                const int o = d->effectAtSlot(n, b);
                if (o == v)
                    return;
                const BassEffect* old = d->effectEntry(o, b);
                if (old && old->info.on && !onOtherKnob(d, b, o, n))
                    d->ActivateEffect(n, 0, b);
            }
            d->setCurrentEffect(v);
            if (n >= 1) {
                d->effectSlots(b)[n - 1] = v;
                d->setSelectedEffectSlot(n - 1);
            }
        }
    }
    if (n >= 1 && n <= 4) {
        m_fxKnobLower[b][n - 1].value = 0;
        m_fxKnobUpper[b][n - 1].value = kScale;
        emit send_audio_property_changed(AUDIO_effect_param_limit, channel,
                                         QVariant::fromValue(AUDIOEffectLimitInfo{b, true, 0, n}));
        emit send_audio_property_changed(AUDIO_effect_param_limit, channel,
                                         QVariant::fromValue(AUDIOEffectLimitInfo{b, false, int(kScale), n}));
    }
    reportBank(deck, b);
}

// "toggle_effect": the effect on a knob (or the current one) on or off, with its values
// applied when it comes on and a velocity pad's value on its first parameter.
void BassControl::toggleEffect(UIActionEnum action, BassStream* deck, int channel, int b, control_value& value)
{
    const int n = int(value.number);
    if (!deck)
        return;
    const int e0 = deck->currentEffect();
    for (BassStream* d : {m_deck1, m_deck2}) {
        int e = e0;
        if (n > 0 && n <= d->effectCount(b)) {
            const int atSlot = d->effectAtSlot(n, b);
            if (atSlot >= 0) {
                e = atSlot;
                d->setCurrentEffect(e);
                d->setSelectedEffectSlot(n - 1);
            }
        }
        BassEffect* entry = d->effectEntry(e, b);
        if (!entry) {
            reportBank(deck, b);
            continue;
        }
        const bool state = value.temporary ? value.pressed : !entry->info.on;
        if (d->ActivateEffect(n, state ? 1 : 0, b)) {
            if (state)
                for (int p = 0; p < 6; ++p)
                    d->ModifyEffectParam(e, p, float(entry->params[p].value), b);
            if (entry->info.on && value.extra.metaType() == QMetaType::fromType<velocity_data>()) {
                const velocity_data velocity = value.extra.value<velocity_data>();
                if (velocity.hasVelocity()) {
                    double x = velocity.velocity;
                    if (n >= 1 && n <= 4)
                        x = clampBetween(x, m_fxKnobLower[b][n - 1].value, m_fxKnobUpper[b][n - 1].value);
                    value.number = x;
                    BassEffect* current = d->effectEntry(d->currentEffect(), b);
                    if (current) {
                        const double y = getNewAudioPropertyValue(value, &current->params[0], -1, false);
                        d->ModifyEffectParam(e, 0, float(y), b);
                    }
                }
            }
        }
        reportBank(deck, b);
    }
}

// "set_effect_param1" to 5: a parameter of the effect on a knob (the payload's slot, else
// the current effect's), held within the knob's limits.
void BassControl::setEffectParam(UIActionEnum action, BassStream* deck, int channel, int b, control_value& value)
{
    const int p = int(action) - int(UI_set_effect_param1);
    bool changed = false;
    for (BassStream* d : {m_deck1, m_deck2}) {
        bool ok = false;
        const int v = payloadInt(value, &ok);
        int s = 0;
        if (ok && v != 0) {
            s = v;
        } else {
            for (int i = 1; i <= d->effectSlots(b).size() && s == 0; ++i)
                if (d->effectAtSlot(i, b) == d->currentEffect())
                    s = i;
            if (s == 0)
                s = 1;
        }
        const int e = d->effectAtSlot(s, b);
        BassEffect* entry = d->effectEntry(e, b);
        if (!entry)
            continue;
        AudioProperty& param = entry->params[p];
        if (value.kind == VALUE_reset) {
            value.kind = VALUE_set;
            value.number = 0;
        }
        double x = getNewAudioPropertyValue(value, &param, -1, false);
        clampToKnob(x, b, s, param);
        changed = d->ModifyEffectParam(e, p, float(x), b) || changed;
    }
    if (changed)
        reportBank(deck, b);
}

// "set_limits_param1" and 2: a knob's upper (positive payload) or lower limit.
void BassControl::setEffectParamLimits(UIActionEnum action, BassStream* deck, int channel, int b, control_value& value)
{
    const int p = int(action) - int(UI_set_limits_param1);
    const int v = payloadInt(value);
    const int k = std::abs(v);
    if (k < 1 || k > 4)
        return;
    AudioProperty& lower = m_fxKnobLower[b][k - 1];
    AudioProperty& upper = m_fxKnobUpper[b][k - 1];
    double x = 0;
    if (v > 0) {
        x = clampBetween(getNewAudioPropertyValue(value, &upper, 0, false), lower.value, kScale);
        upper.value = x;
    } else {
        x = clampBetween(getNewAudioPropertyValue(value, &lower, 0, false), 0, upper.value);
        lower.value = x;
    }
    bool changed = false;
    for (BassStream* d : {m_deck1, m_deck2}) {
        const int e = d->effectAtSlot(k, b);
        if (e >= 0)
            changed = d->ModifyEffectParamLimits(e, p, lower.value, upper.value, b) || changed;
    }
    emit send_audio_property_changed(AUDIO_effect_param_limit, channel,
                                     QVariant::fromValue(AUDIOEffectLimitInfo{b, v < 0, int(x), k}));
    if (changed)
        reportBank(deck, b);
}

// "browse_effect" (and _1 to _4, which first select the knob): the selected knob steps to
// the next effect that no other knob shows.
void BassControl::browseEffect(UIActionEnum action, BassStream* deck, int channel, int b, control_value& value)
{
    if (action != UI_browse_effect) {
        const int knob = int(action) - int(UI_browse_effect);
        for (BassStream* d : {m_deck1, m_deck2})
            d->setSelectedEffectSlot(knob - 1);
    }
    for (BassStream* d : {m_deck1, m_deck2}) {
        const int count = d->effectCount(b);
        if (count <= 0)
            continue;
        const int s = d->selectedEffectSlot();
        const int o = d->effectAtSlot(s + 1, b);
        const BassEffect* old = d->effectEntry(o, b);
        if (old && old->info.on && !onOtherKnob(d, b, o, s + 1))
            d->ActivateEffect(s + 1, 0, b);
        int m = d->currentEffect();
        const int step = value.kind == VALUE_decrement ? -1 : value.kind == VALUE_increment ? 1 : 0;
        if (step != 0) {
            // At most one round: with every effect on a knob, the current one stays.
            const int start = m;
            for (int tries = 0; tries < count; ++tries) {
                m += step;
                if (m < 0)
                    m = count - 1;
                else if (m >= count)
                    m = 0;
                if (!onAnyKnob(d, b, m))
                    break;
                if (tries == count - 1)
                    m = start;
            }
        }
        d->setCurrentEffect(m);
        if (s + 1 >= 1 && s + 1 <= d->effectSlots(b).size())
            d->effectSlots(b)[s] = m;
    }
    reportBank(deck, b);
}

// "set_wetness_lmits": the bank's upper (positive payload) or lower wetness limit.
void BassControl::setWetnessLimit(UIActionEnum action, BassStream* deck, int channel, int b, control_value& value)
{
    const int v = payloadInt(value);
    AudioProperty& lower = m_fxWetLower[b];
    AudioProperty& upper = m_fxWetUpper[b];
    const bool isLower = v < 0;
    AudioProperty& limit = isLower ? lower : upper;
    const double x = isLower ? clampBetween(getNewAudioPropertyValue(value, &lower, 0, false), 0, upper.value)
                             : clampBetween(getNewAudioPropertyValue(value, &upper, kScale, false),
                                            lower.value, kScale);
    if (x == limit.value)
        return;
    limit.value = x;
    emit send_audio_property_changed(AUDIO_effect_wetness_limit, channel,
                                     QVariant::fromValue(AUDIOEffectLimitInfo{b, isLower, int(x), 0}));
    for (BassStream* d : {m_deck1, m_deck2})
        d->clampEffectBankWetness(b, float(lower.value / kScale), float(upper.value / kScale));
}

// "set_macro_fx_amount": in macro mode, knobs 1 to 3 and the wetness move together
// between their limits.
void BassControl::setMacroAmount(UIActionEnum action, BassStream* deck, int channel, int b, control_value& value)
{
    if (!m_fxMacroOn[b])
        return;
    AudioProperty& amount = m_fxMacroAmount[b];
    const double x = getNewAudioPropertyValue(value, &amount, 0, false);
    if (x == amount.value)
        return;
    amount.value = x;
    const double share = x / kScale;
    bool changed = false;
    for (BassStream* d : {m_deck1, m_deck2}) {
        const int knobs = std::min(3, d->effectCount(b));
        for (int i = 1; i <= knobs; ++i) {
            const int e = d->effectAtSlot(i, b);
            BassEffect* entry = d->effectEntry(e, b);
            if (!entry)
                continue;
            const double lo = m_fxKnobLower[b][i - 1].value;
            const double hi = m_fxKnobUpper[b][i - 1].value;
            const double y = valueAtPosition(lo + share * (hi - lo), entry->params[0]);
            changed = d->ModifyEffectParam(e, 0, float(y), b) || changed;
        }
        const double wl = m_fxWetLower[b].value;
        const double wu = m_fxWetUpper[b].value;
        d->setEffectBankWetness(b, float((wl + share * (wu - wl)) / kScale));
    }
    if (changed)
        reportBank(deck, b);
    emit send_audio_property_changed(AUDIO_macro_fx_amount, channel, x);
}

} // namespace dj::audio
