#pragma once
// A deck's cue points and the state of its cue buttons (BassStream_cues.cpp).

#include "app/bus/audiotypes.h"

#include <QMap>

namespace dj::audio {

struct DeckCueState {
    QMap<int, dj::AudioCue> points; // by cue number
    int active = -1;                // the active cue, -1 when there is none
    bool cueing = false;            // a cue button's preview plays
    bool hotCueing = false;         // a hot cue's held preview plays
    int heldHotCues = 0;            // presses of the hot-cue action not yet released
};

} // namespace dj::audio
