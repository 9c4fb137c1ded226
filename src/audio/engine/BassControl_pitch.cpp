// MINIMAL STAND-IN of the engine's pitch, key and BPM actions, to be replaced when
// they are built.

#include "audio/BassControl.h"

#include "audio/deck/BassStream.h"
#include "audio/engine/engine_types.h"

#include <algorithm>
#include <cmath>

namespace dj::audio {

bool BassControl::pitchAction(UIActionEnum action, BassStream* deck, int channel, control_value& value)
{
    Q_UNUSED(channel);
    switch (action) {
    case UI_toggle_keylock:
        if (deck && value.pressed)
            deck->setKeylock(!deck->getKeylock());
        return true;
    default:
        return false;
    }
}

} // namespace dj::audio
