#pragma once
// What the skin reads of a bank's effect report (AUDIO_effects): the effect list, the
// slot list (the index of the effect in each slot, slot 1 first) and the current effect.
// The reader takes the deck's bank report, and a bare effect list (no slots, current
// effect 0) as well.

#include "app/audiotypes.h"

#include <QVariant>
#include <QVector>

namespace dj::view {

struct EffectReport {
    QVector<AUDIOEffect> effects;
    QVector<int> slotList;
    int current = 0;

    // The effect in slot n (from 1), or null when the slot or its index is not listed.
    const AUDIOEffect* inSlot(int n) const
    {
        if (n < 1 || n > slotList.size())
            return nullptr;
        return at(slotList.at(n - 1));
    }
    const AUDIOEffect* at(int index) const
    {
        return index >= 0 && index < effects.size() ? &effects.at(index) : nullptr;
    }
};

// An empty report when the variant holds no effect report.
EffectReport readEffectReport(const QVariant& v);

} // namespace dj::view
