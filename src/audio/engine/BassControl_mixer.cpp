// The engine's mixer actions: the deck selection, master, headphone, microphone and
// recording levels, the crossfader and the band faders; each deck's channel fader, gain
// and equaliser knobs; and the switches of the mixer: headphone cue, crossfader sides,
// band kills, the pass filter and the magic fade.

#include "audio/BassControl.h"

#include "audio/deck/BassStream.h"

namespace dj::audio {

// Each group ties a list of UI actions to one handler, and the three handlers share a signature. A
// handler returns true once the action is its own, even when a missing deck leaves nothing to do,
// and false from its default branch. Most values go through getNewAudioPropertyValue, which gets
// the delivered value and the property it works on, and the result is then handed to a setter.
// Changes that affect what is monitored end with UpdateMonitorVolumes. An action added to a list
// here also needs a case in the handler of that group.
BassControl::ActionGroups BassControl::mixerActions()
{
    return {
        {&BassControl::mixerAction,
         {UI_select, UI_master_volume, UI_headphone_volume, UI_headphone_mix, UI_headphone_cue, UI_mic_volume,
          UI_crossfader, UI_bassfader, UI_mediumfader, UI_highfader, UI_set_recording_volume}},
        {&BassControl::channelAction, {UI_level, UI_gain, UI_bass, UI_medium, UI_high, UI_eq_reset}},
        {&BassControl::mixerSwitchAction,
         {UI_pfl_select, UI_crossfader_toggle_source_left, UI_crossfader_toggle_source_right, UI_kill_bass,
          UI_kill_medium, UI_kill_high, UI_set_pass_filter_amount, UI_toggle_pass_filter, UI_magic_fade}},
    };
}

// Works on levels that belong to the whole engine. The deck handler passes the other deck's value
// as the third argument of getNewAudioPropertyValue; these properties have no such counterpart and
// pass -1.
bool BassControl::mixerAction(UIActionEnum action, BassStream* deck, int channel, control_value& value)
{
    switch (action) {
    case UI_select:
        // Channels count from 1 and m_selectedDeck from 0, so channel 2 stores 1. Any other
        // channel keeps the selection, but the monitor volumes are still updated below.
        if (channel == 1 || channel == 2) {
            m_selectedDeck = channel - 1;
            emit send_audio_property_changed(AUDIO_selected_deck, channel, channel);
        }
        UpdateMonitorVolumes();
        return true;
    case UI_master_volume:
        setMasterVolume(float(getNewAudioPropertyValue(value, &m_masterVolume, -1, false)));
        UpdateMonitorVolumes();
        return true;
    case UI_headphone_volume:
        setHeadphoneVolume(float(getNewAudioPropertyValue(value, &m_headphoneVolume, -1, false)));
        return true;
    case UI_headphone_mix:
    case UI_headphone_cue:
        setHeadphoneMix(float(getNewAudioPropertyValue(value, &m_headphoneMix, -1, false)));
        return true;
    case UI_mic_volume:
        setMicVolume(float(getNewAudioPropertyValue(value, &m_micVolume, -1, false)));
        return true;
    case UI_crossfader: {
        const double v = getNewAudioPropertyValue(value, &m_crossfader, -1, false);
        // Moving the crossfader by hand ends automix first. The new position was already worked
        // out above, so nothing setAutomix does to m_crossfader can alter this move.
        if (m_automix)
            setAutomix(0);
        setCrossfader(float(v));
        return true;
    }
    case UI_bassfader:
    case UI_mediumfader:
    case UI_highfader: {
        // Index of the band in m_band and in setBandFader: 0 bass, 1 medium, 2 high.
        const int band = action == UI_bassfader ? 0 : action == UI_mediumfader ? 1 : 2;
        const double v = getNewAudioPropertyValue(value, &m_band[band], -1, false);
        // The cast drops the fraction, so 499.9 is applied as 499.
        setBandFader(band, int(v));
        return true;
    }
    case UI_set_recording_volume:
        // The level is stored before the recorder is looked up, so it is kept and reported even
        // when recorder() gives null.
        m_recordingVolume.value = getNewAudioPropertyValue(value, &m_recordingVolume, -1, false);
        if (BassRecordStream* rec = recorder())
            rec->setRecordGain(float(m_recordingVolume.value));
        sendEngineProp(AUDIO_recording_volume, m_recordingVolume, channel);
        return true;
    default:
        return false;
    }
}

// Per-deck levels. Each case passes the other deck's present value along with the deck's own
// property, and a null deck is accepted and ignored.
bool BassControl::channelAction(UIActionEnum action, BassStream* deck, int channel, control_value& value)
{
    switch (action) {
    case UI_level: {
        // The rule works on the deck's own properties: a held temporary value and a
        // controller's soft takeover keep their state there between deliveries.
        if (!deck)
            return true;
        const double v =
            getNewAudioPropertyValue(value, deck->volumeProperty(), getBrotherDeck(deck)->getVolume(), false);
        deck->setVolume(float(v));
        UpdateMonitorVolumes();
        return true;
    }
    case UI_gain: {
        if (!deck)
            return true;
        const double v = getNewAudioPropertyValue(value, deck->gainProperty(), getBrotherDeck(deck)->getGain(), true);
        deck->setGain(float(v));
        return true;
    }
    case UI_bass:
    case UI_medium:
    case UI_high: {
        if (!deck)
            return true;
        const int band = action == UI_bass ? 0 : action == UI_medium ? 1 : 2;
        // Row of m_deckEq for this deck: 0 for m_deck1, 1 for the other.
        const int own = deck == m_deck1 ? 0 : 1;
        BassStream* brother = getBrotherDeck(deck);
        AudioProperty& knob = m_deckEq[own][band];
        const double v = getNewAudioPropertyValue(value, &knob, m_deckEq[brother == m_deck1 ? 0 : 1][band].value, true);
        // The knob values live in m_deckEq and not on the deck. Storing the result keeps the row
        // current for the other deck, whose next knob move reads it as the brother's value.
        knob.value = v;
        if (band == 0)
            deck->setBass(float(v));
        else if (band == 1)
            deck->setMid(float(v));
        else
            deck->setTreble(float(v));
        return true;
    }
    case UI_eq_reset:
        if (deck) {
            // The stored knobs and the deck's equaliser are two separate records, so both get 500.
            // Only the value of each knob changes; its other fields stay as they are.
            for (AudioProperty& knob : m_deckEq[deck == m_deck1 ? 0 : 1])
                knob.value = 500;
            deck->setBass(500);
            deck->setMid(500);
            deck->setTreble(500);
        }
        return true;
    default:
        return false;
    }
}

bool BassControl::mixerSwitchAction(UIActionEnum action, BassStream* deck, int channel, control_value& value)
{
    switch (action) {
    case UI_pfl_select: {
        // The cue flag and the crossfader side are looked up by channel, not taken from the deck
        // argument.
        Deck* d = getDeck(channel);
        if (!d)
            return true;
        d->m_deckFlag = !d->m_deckFlag;
        emit send_audio_property_changed(AUDIO_pfl_on, channel, d->m_deckFlag);
        UpdateMonitorVolumes();
        return true;
    }
    case UI_crossfader_toggle_source_left:
    case UI_crossfader_toggle_source_right: {
        Deck* d = getDeck(channel);
        if (!d)
            return true;
        const bool left = action == UI_crossfader_toggle_source_left;
        // m_deckValue holds the crossfader side: 0 for none, 1 for left, 2 for right. A deck is on
        // one side at most.
        const int own = left ? 1 : 2, other = left ? 2 : 1;
        const AUDIOEnum ownProp = left ? AUDIO_crossfader_left_source : AUDIO_crossfader_right_source;
        const AUDIOEnum otherProp = left ? AUDIO_crossfader_right_source : AUDIO_crossfader_left_source;
        // Pressing the side the deck is already on releases it. From 1, a left press gives 0 and a
        // right press gives 2.
        if (d->m_deckValue == own) {
            d->m_deckValue = 0;
            emit send_audio_property_changed(ownProp, channel, false);
        } else if (d->m_deckValue == other) {
            // Changing sides takes two reports, one for the side gained and one for the side lost;
            // without the second the old side would still be shown as on.
            d->m_deckValue = own;
            emit send_audio_property_changed(ownProp, channel, true);
            emit send_audio_property_changed(otherProp, channel, false);
        } else {
            d->m_deckValue = own;
            emit send_audio_property_changed(ownProp, channel, true);
        }
        // The fader has not moved, but the sides have changed, so the same position is applied
        // again.
        setCrossfader(getCrossfader());
        return true;
    }
    case UI_kill_bass:
    case UI_kill_medium:
    case UI_kill_high:
        // Every delivery toggles: a held (temporary) key or button kills while it is held.
        if (!deck)
            return true;
        if (action == UI_kill_bass)
            deck->toggleKillBass();
        else if (action == UI_kill_medium)
            deck->toggleKillMid();
        else
            deck->toggleKillTreble();
        return true;
    case UI_set_pass_filter_amount:
        // The control value goes to the deck as delivered, without passing through
        // getNewAudioPropertyValue here.
        if (deck)
            deck->setPassFilterAmount(value);
        return true;
    case UI_toggle_pass_filter:
        if (!deck)
            return true;
        // A held control sends 1 on press and 0 on release, so the filter follows the key. A
        // one-shot control has no release to wait for and sends -1.
        if (value.temporary)
            deck->togglePassFiltering(value.pressed ? 1 : 0);
        else
            deck->togglePassFiltering(-1);
        return true;
    case UI_magic_fade:
        // Both decks are toggled whatever the channel, and both must exist.
        m_deck1->toggleMagicCrossfader();
        m_deck2->toggleMagicCrossfader();
        return true;
    default:
        return false;
    }
}

} // namespace dj::audio
