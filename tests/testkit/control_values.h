#pragma once
// Values of the controller bus as the tests send them.

#include "app/bus/control_value.h"

namespace kt {

// A "set" value: the number as a position on the control's UI scale.
inline dj::control_value setValue(double number)
{
    dj::control_value v;
    v.kind = dj::VALUE_set;
    v.number = number;
    return v;
}

} // namespace kt
