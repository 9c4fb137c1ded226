#pragma once
// Receiver of the beats a deck's play scratcher passes. Called on the render thread:
// an implementation stores the values (atomics, try-locks) and returns at once.

namespace dj::audio {

class IBeatNotify {
public:
    virtual ~IBeatNotify() = default;
    // `beat` is the index in the deck's beat grid, or -1 for a tick of the free-running
    // beat clock of a stopped or scratched deck; `time` is the process-clock time
    // (Sys::GetSeconds) at which that beat sounds.
    virtual void receiveBeatFromTrack(long long beat, double time) = 0;
};

} // namespace dj::audio
