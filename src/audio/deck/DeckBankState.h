#pragma once
// A deck's two effect banks: their effect lists and slots, their frames and DSPs on the
// deck mixer, the macro store and the ducked switching of built-in effects
// (BassStream_banks.cpp).

#include "app/bus/audiotypes.h"
#include "audio/deck/EffectBank.h"
#include "sound/core/sound.h"

#include <QElapsedTimer>
#include <QTimer>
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
    // Built-in effects go in and out of a sounding bank while the bank's frame is ducked
    // (they have no fade of their own): the change waits for the duck, then the duck is
    // released once a whole block ran with the new chain.
    enum class SwitchPhase { None, Ducking, Changed };
    struct BankSwitch {
        SwitchPhase phase = SwitchPhase::None;
        unsigned long long blocks = 0; // the frame's block count when last seen moving
        qint64 movedAt = 0;            // when it last moved (ms of switchClock)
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
    BankSwitch switches[2];
    QTimer switchTimer;
    QElapsedTimer switchClock;
};

} // namespace dj::audio
