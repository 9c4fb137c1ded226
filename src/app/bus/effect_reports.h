#pragma once
// What a deck's effect banks report to the skin and the controllers: one bank's effect
// list with its slots, and a change of a knob or wetness limit.

#include "app/bus/audiotypes.h"

#include <QMetaType>
#include <QVector>

namespace dj {

// One bank as reported on AUDIO_effects: every entry's info in list order, the slot
// list (slot 1 first: the list index it shows) and the deck's current effect index.
struct AUDIOEffectBankReport {
    QVector<AUDIOEffect> effects;
    QVector<int> slotList;
    int current = 0;
};

// A change of a knob limit (AUDIO_effect_param_limit) or of a wetness limit
// (AUDIO_effect_wetness_limit, knob 0), in UI units.
struct AUDIOEffectLimitInfo {
    int bank = 0;
    bool lower = false;
    int limit = 0;
    int knob = 0;
};

// Registers the two types above under "dj::AUDIOEffectBankReport" and
// "dj::AUDIOEffectLimitInfo"; safe to call more than once.
void registerEffectBankTypes();

} // namespace dj

Q_DECLARE_METATYPE(dj::AUDIOEffectBankReport)
Q_DECLARE_METATYPE(dj::AUDIOEffectLimitInfo)
