#pragma once
// The held buttons of one input thread whose input has a repeat interval: each is handed out
// again, one per call, whenever its interval has passed since it was last handed out.
//
// Threads: owned and used by one input thread, without a lock.

#include "app/controller_types.h"
#include "midi/backend/ControllerClock.h"

#include <QMap>
#include <QObject>

namespace dj {

class RepeaterButtons : public QObject {
public:
    // One held button: the map entry as the press converted it (its value's variant holds the
    // repeat interval in milliseconds) and when it was added or last handed out.
    struct ActionTime {
        ConsoleAction action;
        qint64 time = 0;   // milliseconds of the clock
    };

    explicit RepeaterButtons(midi::ControllerClock* clock);

    // Holds a copy of the entry under its control's name (replacing one of that name) from now.
    void addAction(ConsoleAction action);
    // The next entry, from the cursor on in name order, whose interval has passed (it is stamped
    // anew), or null once the last entry was passed (the cursor is then 0 again). The pointer
    // stays valid until the entries change.
    ConsoleAction* sendMessages();

    // The held buttons by control name; the input thread removes a released one directly.
    QMap<QString, ActionTime> entries;
    int cursor = 0;

private:
    midi::ControllerClock* m_clock;
};

} // namespace dj
