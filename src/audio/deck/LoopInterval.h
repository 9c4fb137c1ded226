#pragma once
// A deck's loop as its scratcher reads it: a start and an end in frames of the decoded
// file. The deck writes it on the engine thread under the mutex; the render thread reads
// it under the same mutex (try-locks only) while the scratcher holds a pointer to it.

#include <QMutex>

namespace dj::audio {

struct LoopInterval {
    // Marks a bound that is not set.
    static constexpr unsigned long long kUnset = ~0ULL;

    QMutex mutex;
    // The auto-loop mark: set, a read that has run past the end continues the same
    // distance after the start (the phase is kept); clear, it restarts at the start.
    bool easyLoop = false;
    unsigned long long start = kUnset; // first frame of the loop
    unsigned long long end = kUnset;   // frame after the loop's last frame
};

} // namespace dj::audio
