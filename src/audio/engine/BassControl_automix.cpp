// MINIMAL STAND-IN of automix, to be replaced when automix plays tracks from the
// library's automix cursor: the engine keeps the automix flag, reports it, and every
// road that switches automix off (transport actions, a hand on the crossfader, a lost
// output device) goes through here already.

#include "audio/BassControl.h"

namespace dj::audio {

bool BassControl::automixAction(UIActionEnum action, BassStream* deck, int channel, control_value& value)
{
    Q_UNUSED(deck);
    Q_UNUSED(channel);
    Q_UNUSED(value);
    if (action != UI_automix)
        return false;
    setAutomix(m_automix ? 0 : 1);
    return true;
}

void BassControl::setAutomix(int on)
{
    m_automix = on ? 1 : 0;
    emit send_audio_property_changed(AUDIO_automix_on, 0, m_automix);
}

} // namespace dj::audio
