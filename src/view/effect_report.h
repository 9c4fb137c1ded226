#pragma once
// What the skin reads of a bank's effect report (AUDIO_effects): the deck's bank report
// (the effect list, the slot list with the index of the effect in each slot, slot 1
// first, and the current effect). The reader takes a bare effect list as well (no slots,
// current effect 0).

#include "app/bus/audiotypes.h"
#include "app/bus/effect_reports.h"

#include <QVariant>

namespace dj::view {

// An empty report when the variant holds no effect report.
AUDIOEffectBankReport readEffectReport(const QVariant& v);

// The effect at list index `index`, or null when the list has no such entry.
inline const AUDIOEffect* effectAt(const AUDIOEffectBankReport& r, int index)
{
    return index >= 0 && index < r.effects.size() ? &r.effects.at(index) : nullptr;
}

// The effect in slot n (from 1), or null when the slot or its index is not listed.
inline const AUDIOEffect* effectInSlot(const AUDIOEffectBankReport& r, int n)
{
    if (n < 1 || n > r.slotList.size())
        return nullptr;
    return effectAt(r, r.slotList.at(n - 1));
}

} // namespace dj::view
