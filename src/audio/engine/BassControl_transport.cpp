// The engine's transport, cue and seek actions: play, pause and stop, beat sync, the
// three cue buttons, hot cues, cue points, jumps by position, beat and seek step,
// scratching, reverse play and unloading, and two relays to the skin.

#include "audio/BassControl.h"

#include "app/nametables.h"
#include "audio/deck/BassStream.h"
#include "audio/deck/DeckScratch.h"
#include "app/bus/engine_reports.h"
#include "app/bus/velocity_data.h"

#include <algorithm>
#include <cmath>

namespace dj::audio {

namespace {

// Sync refuses tempos below this.
constexpr float kMinSyncBpm = 30.0f;
// A seek step is a quarter of a beat divided by this per unit of the value.
constexpr double kSeekDivisor = 33.0;
// An absolute seek value spans 0 to this over the track.
constexpr double kSeekScale = 32766.0;
// A jog scratch on a stopped deck outside scratch mode moves this much faster.
constexpr int kJogScale = 10;

// The smallest entry r of the pitch-range table with -r < pitch < r, or -1.
int pitchRangeHolding(double pitch)
{
    for (int i = 0; i < int(std::size(dj::pitch_range)); ++i)
        if (-dj::pitch_range[i] < pitch && pitch < dj::pitch_range[i])
            return i;
    return -1;
}

// A held seek button moves the deck by `step` repeatedly until it is released.
void seekWhileHeld(BassStream* deck, bool pressed, double step)
{
    if (pressed)
        deck->seek_timer_start(step);
    else
        deck->seek_timer_stop();
}

bool velocityAboveZero(const QVariant& payload)
{
    if (payload.metaType() != QMetaType::fromType<dj::velocity_data>())
        return false;
    return payload.value<dj::velocity_data>().velocity > 0;
}

} // namespace

DeckScratch* BassControl::jogOf(BassStream* deck)
{
    const int i = deck == m_deck1 ? 0 : 1;
    if (!m_jog[i]) {
        // Owned by the deck: it goes when the deck goes, and forgets itself here.
        m_jog[i] = new DeckScratch(&deck->proxy(), deck);
        connect(m_jog[i], &QObject::destroyed, this, [this, i] { m_jog[i] = nullptr; });
    }
    return m_jog[i];
}

void BassControl::cueButton(UIActionEnum action, BassStream* deck, const control_value& value)
{
    const bool smart = action == UI_smart_cue;
    const bool stopButton = action == UI_cue_stop;
    const int active = deck->getActiveCue();
    if (!deck->isPlaying() && value.pressed) {
        // Stopped: away from the cue the cue moves here; at the cue a held preview starts.
        if (active == -1) {
            deck->setCue(1);
        } else if (!deck->posIsAtCue(active)) {
            deck->setCue(active);
        } else if (smart) {
            deck->play();
            deck->setSmartCueing(true);
        } else if (stopButton) {
            deck->play();
            deck->setCueing(true);
        }
        return;
    }
    if (!deck->isCueing() && !value.pressed) {
        // The release of a press that did not preview.
        if (action == UI_cue_play)
            deck->play();
        return;
    }
    // A preview ends, or a press while playing: back to the cue.
    if (stopButton || (smart && deck->isCueing()))
        deck->pause();
    if (smart)
        deck->setSmartCueing(false);
    else
        deck->setCueing(false);
    if (active != -1)
        deck->goToCue(active);
    else
        deck->setCue(1);
}

void BassControl::hotCue(BassStream* deck, const control_value& value)
{
    const int n = int(value.number);
    if (!deck->isCueSet(n)) {
        deck->setCue(n);
        return;
    }
    if (value.pressed) {
        deck->setHeldHotCues(deck->heldHotCues() + 1);
        deck->goToCue(n);
    } else if (deck->heldHotCues() > 0) {
        deck->setHeldHotCues(deck->heldHotCues() - 1);
    }
    if (!deck->isPlaying() && value.pressed) {
        // From a velocity pad the playback lasts while the pad is held.
        if (velocityAboveZero(value.extra))
            deck->setHotCueing(true);
        deck->play();
    } else if (deck->isPlaying() && !value.pressed && deck->isHotCueing() && deck->heldHotCues() == 0) {
        deck->setHotCueing(false);
        deck->goToCue(n);
        deck->pause();
    }
}

void BassControl::syncDeck(BassStream* deck)
{
    BassStream* other = getBrotherDeck(deck);
    if (!other)
        return;
    const float own = float(deck->getOriginalBPM());
    const float target = float(other->getBPM());
    if (own < kMinSyncBpm || target < kMinSyncBpm)
        return;
    if (!deck->setBPM(double(dj::getOptimumBPM(own, target))))
        return;
    if (other != deck && deck->isPlaying() && other->isPlaying()) {
        const double p = deck->getOriginalSecPosition();
        const double d = getDistanceBetweenBeats(deck, other, p, other->getOriginalSecPosition());
        const double n = p - d;
        if (n >= 0 && n < deck->getOriginalLength()) {
            deck->setSecPosition(n, 1);
            deck->setBeatAligned(true);
            other->setBeatAligned(false);
        }
    }
    const double pitch = deck->getPitch();
    const AudioProperty* range = deck->pitchProperty();
    if (pitch > range->max || pitch < range->min) {
        const int index = pitchRangeHolding(pitch);
        if (index >= 0)
            setPitchRange(index);
    }
}

void BassControl::scratchAction(UIActionEnum action, BassStream* deck, int channel, control_value& value)
{
    const bool modifier = value.extra.toBool();
    if (!m_scratchMode && !modifier && deck->isPlaying()) {
        // The jog bends the pitch of a playing deck instead.
        if (value.number == 0)
            return;
        dispatchAction(UI_pitch_bend, channel, value);
        return;
    }
    double amount = value.kind == VALUE_decrement ? -value.number : value.number;
    if (!m_scratchMode && !modifier && m_jogReentry)
        amount *= kJogScale;
    if (value.pressed)
        jogOf(deck)->scratchTo(int(amount), action == UI_scratch_touchwheel);
    else
        jogOf(deck)->scratchStop();
}

BassControl::ActionGroups BassControl::transportActions()
{
    return {
        {&BassControl::transportAction,
         {UI_play, UI_pause, UI_stop, UI_play_pause, UI_sync, UI_cue_stop, UI_cue_play, UI_smart_cue, UI_hot_cue,
          UI_set_cue, UI_goto_cue, UI_delete_cue, UI_set_cue_name, UI_reverse, UI_unload_deck, UI_zoom,
          UI_shift_cue_panel}},
        {&BassControl::seekAction, {UI_song_pos, UI_skip_beat, UI_seek, UI_scratch, UI_scratch_touchwheel}},
    };
}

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
        if (deck->isPlaying() && deck->isHotCueing())
            deck->setHotCueing(false); // the hot-cue preview becomes normal play
        else if (deck->isPlaying() && !deck->isCueing())
            deck->pause();
        else
            deck->play();
        return true;
    case UI_sync:
        if (deck && value.pressed)
            syncDeck(deck);
        return true;
    case UI_cue_stop:
    case UI_cue_play:
    case UI_smart_cue:
        if (deck)
            cueButton(action, deck, value);
        return true;
    case UI_hot_cue:
        if (deck)
            hotCue(deck, value);
        return true;
    case UI_set_cue:
        if (deck)
            deck->setCue(int(value.number));
        return true;
    case UI_goto_cue:
        if (deck)
            deck->goToCue(int(value.number));
        return true;
    case UI_delete_cue:
        if (deck)
            deck->removeCue(int(value.number));
        return true;
    case UI_set_cue_name:
        if (deck)
            deck->setCueName(int(value.number), value.text);
        return true;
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

bool BassControl::seekAction(UIActionEnum action, BassStream* deck, int channel, control_value& value)
{
    switch (action) {
    case UI_song_pos:
        if (!deck)
            return true;
        if (deck->isLooping()) {
            deck->removeLoop();
            deck->sendLoopInfo();
        }
        deck->setPositionFromUIValue(value);
        return true;
    case UI_skip_beat: {
        if (!deck)
            return true;
        const double step = deck->GetBeatInterval() * (value.kind == VALUE_decrement ? -1 : 1);
        if (value.temporary) {
            seekWhileHeld(deck, value.pressed, step);
            return true;
        }
        const double target = deck->getOriginalSecPosition() + step;
        if (target > deck->getOriginalLength())
            deck->stop();
        else
            deck->setSecPosition(std::max(0.0, target), 0);
        return true;
    }
    case UI_seek: {
        if (!deck)
            return true;
        if (deck->isPlaying() && !value.extra.toBool())
            return true;
        if (deck->proxy().isScratching())
            return true;
        const int n = int(value.number);
        const double length = deck->getOriginalLength();
        const double position = deck->getOriginalSecPosition();
        double delta;
        if (value.kind == VALUE_set)
            delta = n * length / kSeekScale - position;
        else
            delta = n * deck->GetBeatInterval() * 0.25 / kSeekDivisor * (value.kind == VALUE_decrement ? -1 : 1);
        if (value.temporary)
            seekWhileHeld(deck, value.pressed, delta);
        else
            deck->setSecPosition(std::clamp(position + delta, 0.0, std::max(0.0, length)), 0);
        return true;
    }
    case UI_scratch:
    case UI_scratch_touchwheel:
        if (deck)
            scratchAction(action, deck, channel, value);
        return true;
    default:
        return false;
    }
}

} // namespace dj::audio
