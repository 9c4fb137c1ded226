// MINIMAL STAND-IN of the engine's sampler and sequencer actions, to be replaced when they are built;
// until then the actions fall through to the remaining cases.

#include "audio/BassControl.h"

#include "audio/deck/BassStream.h"
#include "audio/engine/engine_types.h"

#include <algorithm>
#include <cmath>

namespace dj::audio {

bool BassControl::samplerAction(UIActionEnum action, BassStream* deck, int channel, control_value& value)
{
    Q_UNUSED(action);
    Q_UNUSED(deck);
    Q_UNUSED(channel);
    Q_UNUSED(value);
    return false;
}

} // namespace dj::audio
