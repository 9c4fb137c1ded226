#pragma once
// A deck's loop: its length and the length chosen for the next one, the loop modes, and
// the bounds its scratcher reads (BassStream_loops.cpp).

#include "app/bus/AudioProperty.h"
#include "audio/deck/LoopInterval.h"

#include <atomic>

namespace dj::audio {

struct DeckLoopState {
    AudioProperty length{1.0 / 32, 64, 4}; // the loop length in beats
    double selected = 0;                   // the length the next loop takes; 0 when not chosen
    bool easyMode = true;                  // bounds fitted to the beat grid
    std::atomic<bool> runningMode{false};  // read on the render thread
    LoopInterval interval;
};

} // namespace dj::audio
