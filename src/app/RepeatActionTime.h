#pragma once
// One entry of the controller engine's list of held repeat buttons: the mapped action
// and the time it was last sent. The controller engine instantiates it with its own
// action type (RepeaterButtons::ActionTime = dj::RepeatActionTime<dj::ConsoleAction>).

#include <QTime>

namespace dj {

template <class Action>
struct RepeatActionTime {
    Action action{};  // the mapped action
    QTime time;       // when it was last sent
};

} // namespace dj
