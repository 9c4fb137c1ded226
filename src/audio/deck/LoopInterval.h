#pragma once
// A deck's loop as its scratcher reads it. The deck writes it under the mutex; the
// mixing thread reads it under the same mutex.

#include <QMutex>

namespace dj::audio {

struct LoopInterval {
    QMutex mutex;
    // The deck's easy-loop mode when the loop was set: a read that has run past the
    // end continues the same distance after the start, instead of at the start.
    bool easyLoop = false;
    unsigned long long start = 0; // first frame of the loop
    unsigned long long end = 0;   // frame after the loop's last frame
};

} // namespace dj::audio
