#pragma once
// A deck's two effect banks: their effect lists and slots, their frames and DSPs on the
// deck mixer and the macro store (BassStream_banks.cpp).

#include "app/bus/audiotypes.h"
#include "audio/deck/EffectBank.h"
#include "sound/core/sound.h"

#include <QVector>

#include <array>
#include <memory>

namespace dj::audio {

struct DeckBankState {
    // Parameter values and wetness kept while macro mode runs (created on first store).
    struct StoredBank {
        QVector<std::array<double, 6>> params;
        float wetness = 0;
    };
    dj::AUDIOEffectBankActivationStatus status;
    QVector<BassEffect> effects[2];
    QVector<int> effectSlots[2]; // the list index each slot shows
    std::unique_ptr<EffectBankFrame> frames[2];
    snd::Handle dsps[2][2] = {{0, 0}, {0, 0}};
    snd::Handle channel = 0;
    int currentEffect = 0;
    int selectedSlot = 0;
    std::unique_ptr<StoredBank[]> macroStore;
};

} // namespace dj::audio
