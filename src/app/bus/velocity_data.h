#pragma once
// The velocity of a pad hit, carried in a controller action's value (its `extra` variant):
// the controller engine attaches it to hot cue, sampler and effect pads; the engine uses the
// velocity, on the controller scale 0 to 32766, only when has_velocity is set.

#include <QMetaType>

namespace dj {

struct velocity_data {
    bool has_velocity = false;
    int velocity = 0;

    bool hasVelocity() const { return has_velocity; }
};

} // namespace dj

Q_DECLARE_METATYPE(dj::velocity_data)
