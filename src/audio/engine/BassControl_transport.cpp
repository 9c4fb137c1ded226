// The engine's transport, cue and seek actions.

#include "audio/BassControl.h"

#include "audio/deck/BassStream.h"
#include "audio/engine/engine_types.h"

#include <algorithm>
#include <cmath>

namespace dj::audio {

bool BassControl::transportAction(UIActionEnum action, BassStream* deck, int channel, control_value& value)
{
    switch (action) {
    case UI_play:
    case UI_pause:
    case UI_stop:
        if (!deck)
            return true;
        if (m_automix)
            setAutomix(0);
        if (action == UI_play)
            deck->play();
        else if (action == UI_pause)
            deck->pause();
        else
            deck->stop();
        return true;
    case UI_play_pause:
        if (!deck)
            return true;
        if (m_automix)
            setAutomix(0);
        if (deck->isPlaying())
            deck->pause();
        else
            deck->play();
        return true;
    case UI_song_pos:
        if (deck)
            deck->setPositionFromUIValue(value);
        return true;
    case UI_seek: {
        if (!deck)
            return true;
        if (deck->isPlaying() && value.extra.isValid() && !value.extra.toBool())
            return true;
        const int n = int(value.number);
        const double length = deck->getOriginalLength();
        const double position = deck->getOriginalSecPosition();
        double delta;
        if (value.kind == VALUE_set) {
            delta = n * length / 32766.0 - position;
        } else {
            const double beat = deck->currentBpm() > 0 ? 60.0 / deck->currentBpm() : 0.5;
            delta = n * beat * 0.25 / 33.0 * (value.kind == VALUE_decrement ? -1 : 1);
        }
        if (value.temporary) {
            if (value.pressed)
                deck->seek_timer_start(delta);
            else
                deck->seek_timer_stop();
        } else {
            deck->setSecPosition(std::clamp(position + delta, 0.0, std::max(0.0, length)), 0);
        }
        return true;
    }
    case UI_reverse:
        if (deck)
            deck->setPlayReverse(deck->isPlayingReverse() ? 0 : 1);
        return true;
    case UI_unload_deck:
        if (!deck)
            return true;
        deck->close();
        deck->sendProperties();
        setAutomix(0);
        return true;
    case UI_zoom:
        emit send_audio_property_changed(AUDIO_zoom, channel, QVariant::fromValue(value));
        return true;
    case UI_shift_cue_panel:
        emit send_audio_property_changed(AUDIO_cue_panel_shift, channel,
                                         value.kind == VALUE_decrement ? -1 : 1);
        return true;
    default:
        return false;
    }
}

} // namespace dj::audio
