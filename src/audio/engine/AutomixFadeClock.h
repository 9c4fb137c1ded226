#pragma once
// The automix crossfade clock. A crossfade follows the audio actually played: its time is
// the frames the Master output's mixer stream has rendered, over the stream's rate, so an
// output that stalls or is unplugged holds the crossfade where it is. While no Master
// output is open the crossfade follows the process's monotonic clock.

#include "sound/core/sound.h"

#include <QtGlobal>

#include <cstdint>

namespace dj::audio {

// The process clock in milliseconds (monotonic). Tests replace it with a clock of their
// own (nullptr restores the process clock); a replaced clock also replaces the audio
// clock of AutomixFadeClock.
using AutomixClock = double (*)(); // seconds
void setAutomixClock(AutomixClock seconds);
qint64 automixNowMs();
bool automixClockReplaced();

// One crossfade's clock, engine thread only. Readings are milliseconds, starting at
// automixNowMs() when the crossfade starts.
class AutomixFadeClock {
public:
    // Starts the clock on the Master output's stream (0 when there is none).
    qint64 start(snd::Handle masterStream);
    // The clock now; `masterStream` is the Master output's stream now. Played audio
    // moves it while the stream stays the same; an interval in which the Master output
    // changed (closed, reopened, rewound) adds nothing; without a Master output it
    // moves with the process clock.
    qint64 read(snd::Handle masterStream);

private:
    void follow(snd::Handle stream, qint64 processMs);

    snd::Handle m_stream = 0;
    int64_t m_frames = 0;
    int m_rate = 0;
    qint64 m_processMs = 0;
    qint64 m_startMs = 0;
    double m_elapsedMs = 0;
};

} // namespace dj::audio
