#pragma once
// The limit change of an effect knob or of a bank's wetness knob, as the engine's effect
// actions report it (AUDIO_effect_param_limit and AUDIO_effect_wetness_limit) and the
// skin's two-thumb sliders show it. A plain value carried in a QVariant.

#include <QMetaType>

namespace dj {

struct AUDIOEffectLimitInfo {
    int bank = 0;       // the effect bank, 0 or 1: the channel of its controls minus one
    bool lower = false; // true: the lower limit; false: the upper limit
    int limit = 0;      // the limit on the UI scale, 0 .. 32766
    int knob = 0;       // the parameter knob the limit belongs to; 0 for the wetness limit
};

} // namespace dj

Q_DECLARE_METATYPE(dj::AUDIOEffectLimitInfo)
