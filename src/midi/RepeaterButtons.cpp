/*
 * Walks the name-ordered entries with a cursor kept between calls, so the search resumes behind
 * the entry last looked at.
 */
#include "midi/RepeaterButtons.h"

namespace dj {

RepeaterButtons::RepeaterButtons(midi::ControllerClock* clock) : m_clock(clock)
{
}

void RepeaterButtons::addAction(ConsoleAction action)
{
    const QString name = action.control.name;
    entries.insert(name, ActionTime{std::move(action), m_clock->msecs()});
}

ConsoleAction* RepeaterButtons::sendMessages()
{
    if (entries.isEmpty())
        return nullptr;
    // Entries may have been removed since the last call.
    if (cursor >= entries.size() || cursor < 0)
        cursor = 0;
    const qint64 now = m_clock->msecs();
    auto it = std::next(entries.begin(), cursor);
    while (it != entries.end()) {
        // Strictly less: an interval of 100 stamped at 1000 is due from 1101.
        const bool due = it->time + it->action.value.extra.toInt() < now;
        cursor = cursor + 1 == entries.size() ? 0 : cursor + 1;
        if (due) {
            it->time = now;
            return &it->action;
        }
        ++it;
    }
    return nullptr;
}

} // namespace dj
