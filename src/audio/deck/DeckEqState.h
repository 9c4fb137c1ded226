#pragma once
// A deck's equaliser: the band knobs and kills, the band effects and the fixed filter
// effects, the peaking kill filters, the pass filter and the magic fader
// (BassStream_eq.cpp, BassStream_gain.cpp).

#include "app/bus/AudioProperty.h"
#include "sound/core/sound.h"

#include <memory>

namespace dj::audio {

class CAudioEffectZPEffect;

// Deletes an effect where its class is known (BassStream_eq.cpp).
struct EqEffectDeleter {
    void operator()(CAudioEffectZPEffect* effect) const;
};
using EqEffectPtr = std::unique_ptr<CAudioEffectZPEffect, EqEffectDeleter>;

struct DeckEqState {
    // The knob and the kill record of band 0 (low), 1 (mid) or 2 (high).
    AudioProperty& knob(int band) { return band == 0 ? eqLow : band == 1 ? eqMid : eqHigh; }
    const AudioProperty& killRecord(int band) const { return band == 0 ? bandLow : band == 1 ? bandMid : bandHigh; }

    AudioProperty bandLow{-15, 3, 0}, bandMid{-15, 3, 0}, bandHigh{-15, 3, 0};
    AudioProperty eqLow{0, 1000, 500}, eqMid{0, 1000, 500}, eqHigh{0, 1000, 500};
    int type = -1;
    bool loaded = false;
    snd::Handle peakEqFx[9] = {}; // the kill filters, stage x 3 + band
    bool peakEqOn = false;
    float magicAmount = 1.0f;
    bool magicOn = false;
    AudioProperty passFilterAmount{-1, 1, 0};
    bool passFilterOn = false;
    snd::Handle lpfFx = 0, hpfFx = 0, notchFx = 0;
    int killLow = 0, killMid = 0, killHigh = 0, killAll = 0;
    EqEffectPtr bands[3];
    float bandFades[3] = {1.0f, 1.0f, 1.0f};
    EqEffectPtr postFilter;
    EqEffectPtr lowPassEffect;
    EqEffectPtr highPassEffect;
    EqEffectPtr magicEffect;
};

} // namespace dj::audio
