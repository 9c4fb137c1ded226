#pragma once
// MINIMAL STAND-IN of the controller engine's velocity payload, to be replaced when the
// controller engine is built: what a controller input attaches to the control value of
// a velocity-sensitive pad.

#include <QMetaType>

namespace dj {

struct velocity_data {
    int flags = 0;    // the lowest bit tells that a velocity is present
    int velocity = 0;

    bool hasVelocity() const { return (flags & 1) != 0; }
};

} // namespace dj

Q_DECLARE_METATYPE(dj::velocity_data)
