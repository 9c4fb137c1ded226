#pragma once
// The clock of the automix crossfade: the process's monotonic clock, which a change of the
// system's date and time does not move. Tests replace it with a clock of their own.

#include <QtGlobal>

namespace dj::audio {

using AutomixClock = double (*)(); // seconds
// nullptr restores the process clock.
void setAutomixClock(AutomixClock seconds);
// The clock now, in milliseconds.
qint64 automixNowMs();

} // namespace dj::audio
