// The engine's pitch, key and BPM actions: the pitch slider with its BPM magnet and its
// stepped mode, pitch reset, pitch bend, the pitch range of both decks, key and key lock,
// the BPM edits, the beat grid moves and tap tempo.

#include "audio/BassControl.h"

#include "app/app_settings.h"
#include "app/nametables.h"
#include "app/settings_manager.h"
#include "audio/deck/BassStream.h"
#include "app/bus/engine_reports.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace dj::audio {

namespace {
// A slider move runs from pitchAction to pitchSlider, which works out the wanted pitch, lets
// pitchMagnet replace it with one that matches the other deck's BPM, and hands the result to the
// deck. The magnet keeps its state on the decks (m_snapArmed, m_snapTime, m_snapPitch), and
// handling one deck can arm or disarm the other. The pitch range is common to both decks and is
// kept in the settings, from where the range action reads it back before stepping. Pitches are in
// percent of the track's original BPM.
constexpr int kPitchRanges = int(std::size(dj::pitch_range));
// Both limits are allowed values for an edited BPM.
constexpr double kMinEditBpm = 40.0;
constexpr double kMaxEditBpm = 300.0;
// How long the magnet holds the slider at the other deck's BPM.
constexpr double kSnapHoldSeconds = 0.4;

// Zero and NaN fail the comparison as well, so an unknown BPM or a payload that is no number is
// turned down here.
bool editableBpm(double bpm) { return bpm >= kMinEditBpm && bpm <= kMaxEditBpm; }
} // namespace

// Gives the caller's own value back when there is no settings manager or nothing is stored. Text
// that is no number counts as 0, and a number outside the table goes to the nearest end: -3
// becomes 0 and 42 becomes 9.
int BassControl::storedPitchRange(int unset)
{
    if (!settings_manager::exists())
        return unset;
    const QString stored = settings_manager::instance()->get_property(SETTINGS_AUDIO, QStringLiteral("pitch-range"));
    if (stored.isEmpty())
        return unset;
    bool ok = false;
    const int index = stored.toInt(&ok, 10);
    // A hand-edited settings file may hold anything; the table has ten entries.
    return ok ? std::clamp(index, 0, kPitchRanges - 1) : 0;
}

// Sets the bounds on both decks, saves the index, reports it and then applies the pitches again.
// The index is clamped first because it is used to read the table.
void BassControl::setPitchRange(int index)
{
    index = std::clamp(index, 0, kPitchRanges - 1);
    // One table entry gives both bounds: 8 means from -8 to 8 percent.
    const double r = dj::pitch_range[index];
    for (BassStream* deck : {m_deck1, m_deck2}) {
        AudioProperty* pitch = deck->pitchProperty();
        pitch->min = -r;
        pitch->max = r;
    }
    if (settings_manager::exists())
        settings_manager::instance()->set_property(SETTINGS_AUDIO, QStringLiteral("pitch-range"),
                                                   QString::number(index));
    emit send_audio_property_changed(AUDIO_pitch_range, 0, index);
    // Each deck takes its present pitch again, now that the bounds of both have changed.
    for (BassStream* deck : {m_deck1, m_deck2})
        deck->setPitch(float(deck->pitchProperty()->value), true);
}

// Changes pitch in place. An armed deck is caught when its BPM comes close to the other's, holds
// that pitch for a short time, then is disarmed so the slider can move on. It is armed again once
// the slider is well away from the caught pitch.
void BassControl::pitchMagnet(BassStream* deck, double& pitch)
{
    BassStream* other = getBrotherDeck(deck);
    const bool twoDecks = other && other != deck;
    const double range = deck->pitchProperty()->max;
    const double own = deck->getOriginalBPM();

    if (twoDecks && deck->m_snapArmed) {
        const double now = deck->clockSeconds();
        // The other deck's BPM as it plays now: an original 120 at +5 percent is 126.
        const double otherBpm = other->getOriginalBPM() * (1.0 + other->getPitch() / 100.0);
        const double newBpm = own * (1.0 + pitch / 100.0);
        // In BPM on either side, and wider with a wider pitch range: a range of 8 gives 0.16.
        const double window = 2.0 * range / 100.0;
        // Only decks that both know their BPM can be matched.
        const bool recent = deck->m_snapTime == 0 || now - deck->m_snapTime < kSnapHoldSeconds;
        if (recent && own > 0 && otherBpm > 0 && otherBpm > newBpm - window && otherBpm < newBpm + window) {
            // The pitch and the time are taken at the first catch only; m_snapTime 0 means nothing
            // is caught. With 120 here and 126 on the other deck the pitch is 5. Later moves
            // within the hold reuse both, so the hold is counted from the first catch.
            if (deck->m_snapTime == 0) {
                deck->m_snapPitch = (otherBpm - own) * 100.0 / own;
                deck->m_snapTime = now;
            }
            pitch = deck->m_snapPitch;
            // While this deck holds the match, the other deck's slider is not caught in turn.
            other->m_snapArmed = false;
        }
    }
    // No timer runs here: the end of the hold is noticed at the next slider move.
    if (deck->m_snapTime != 0 && deck->clockSeconds() - deck->m_snapTime > kSnapHoldSeconds)
        deck->m_snapArmed = false;
    // With a range of 8 this is 0.36 percent, while the catch window at 120 BPM is only about 0.13
    // percent. The slider must clearly leave the match before it can be caught again, and clearing
    // m_snapTime makes the next catch work out a new pitch.
    if (twoDecks && std::fabs(pitch - deck->m_snapPitch) > 4.5 * range / 100.0) {
        deck->m_snapArmed = true;
        other->m_snapArmed = true;
        deck->m_snapTime = 0;
    }
}

void BassControl::pitchSlider(BassStream* deck, control_value& value)
{
    // A running pitch reset is stopped first, so that it does not go on changing the pitch the
    // slider sets.
    if (deck->isPitchReseting())
        deck->pitchReset_stop();
    // A nonzero range_high selects the stepped mode and is the step itself. This mode returns
    // before the magnet.
    if (value.range_high != 0) {
        // Stepped: to the next multiple of the step (in BPM) above or below.
        const double step = value.range_high;
        const double base = deck->getOriginalBPM();
        // The BPM is a divisor below, so an unknown one ends the step here; the negated test
        // catches NaN too.
        if (!(base > 0))
            return;
        const double current = base + deck->getPitch() * base / 100.0;
        // Rounds to the nearest multiple, then moves one step. With a base of 120, a pitch of 1.2
        // and a step of 1, the present 121.44 rounds to 121, an increment makes it 122, and the
        // pitch becomes about 1.67.
        double target = std::floor(current / step + 0.5) * step;
        target += value.kind == VALUE_decrement ? -step : step;
        deck->setPitch(float((target - base) * 100.0 / base), false);
        return;
    }
    BassStream* other = getBrotherDeck(deck);
    double pitch = getNewAudioPropertyValue(value, deck->pitchProperty(), other->getPitch(), false);
    pitchMagnet(deck, pitch);
    deck->setPitch(float(pitch), false);
}

BassControl::ActionGroups BassControl::pitchActions()
{
    return {
        {&BassControl::pitchAction,
         {UI_pitch, UI_pitch_reset, UI_pitch_bend, UI_pitch_range, UI_key, UI_toggle_keylock, UI_toggle_key}},
        {&BassControl::bpmAction,
         {UI_edit_bpm, UI_double_bpm, UI_divide_bpm, UI_modify_bpm, UI_resetBPM, UI_moveGrid,
          UI_reset_first_beat_notPlaying, UI_BPM_tap_listen_toggle, UI_BPM_tap}},
    };
}

bool BassControl::pitchAction(UIActionEnum action, BassStream* deck, int channel, control_value& value)
{
    switch (action) {
    case UI_pitch:
        if (deck)
            pitchSlider(deck, value);
        return true;
    case UI_pitch_reset:
        if (!deck)
            return true;
        // A second press during a running reset stops it.
        if (deck->isPitchReseting())
            deck->pitchReset_stop();
        else
            deck->pitchReset_start();
        return true;
    case UI_pitch_bend: {
        if (!deck)
            return true;
        const double sign = value.kind == VALUE_decrement ? -1.0 : 1.0;
        // A held control bends by its own number until release, which sets the bend to 0: a number
        // of 3 gives 0.03.
        if (value.temporary) {
            if (value.pressed)
                deck->setPitchBend(sign * double(float(value.number)) / 100.0, 0);
            else
                deck->setPitchBend(0, 0);
        } else if (deck->isPlaying()) {
            // A single step has no release, so its size comes from the jog sensitivity: 64 gives
            // 64 / 100 * 4 / 512 = 0.005.
            const double s = global_settings.jogPitchBendSensitivityNow();
            deck->setPitchBend(sign * s / 100.0 * 4.0 / 512.0, 40);
        } else {
            // A nested delivery through the dispatcher's frame, run now (never held back
            // behind a library answer, which would outlive the flag).
            m_jogReentry = false;
            dispatchAction(UI_scratch_touchwheel, channel, value);
            m_jogReentry = true;
        }
        return true;
    }
    case UI_pitch_range: {
        // Steps start from the saved range and wrap at both ends: 9 goes up to 0, and 0 or a
        // negative value goes down to the last entry. Kinds other than increment, decrement and
        // set choose entry 0.
        const int stored = storedPitchRange();
        int index = 0;
        if (value.kind == VALUE_increment)
            index = (stored + 1) % kPitchRanges;
        else if (value.kind == VALUE_decrement)
            index = stored <= 0 ? kPitchRanges - 1 : stored - 1;
        else if (value.kind == VALUE_set)
            index = int(std::clamp(value.number, 0.0, double(kPitchRanges - 1)));
        setPitchRange(index);
        return true;
    }
    case UI_key: {
        if (!deck)
            return true;
        BassStream* other = getBrotherDeck(deck);
        deck->setKey(float(getNewAudioPropertyValue(value, deck->keyProperty(), other->getKey(), false)));
        return true;
    }
    case UI_toggle_keylock:
        // Every delivery toggles: a held (temporary) key or button locks while it is held.
        if (deck)
            deck->toggleKeylock();
        return true;
    case UI_toggle_key:
        if (!deck)
            return true;
        if (value.temporary)
            deck->toggleKey(value.pressed ? 1 : 0);
        else
            deck->toggleKey(-1);
        return true;
    default:
        return false;
    }
}

bool BassControl::bpmAction(UIActionEnum action, BassStream* deck, int channel, control_value& value)
{
    switch (action) {
    case UI_edit_bpm: {
        if (!deck)
            return true;
        // A payload that cannot be read as a number gives 0, which the range check refuses.
        const double bpm = double(value.extra.toFloat());
        if (editableBpm(bpm))
            deck->setEditBPM(bpm);
        return true;
    }
    case UI_double_bpm:
    case UI_divide_bpm: {
        if (!deck || value.kind != VALUE_set)
            return true;
        const bool twice = action == UI_double_bpm;
        const double bpm = deck->getOriginalBPM() * (twice ? 2.0 : 0.5);
        // Only the limit being approached is tested: 160 is not doubled to 320, and 70 is not
        // halved to 35.
        if (twice ? bpm <= kMaxEditBpm : bpm >= kMinEditBpm)
            deck->setEditBPM(bpm);
        return true;
    }
    case UI_modify_bpm: {
        if (!deck)
            return true;
        double bpm = deck->getOriginalBPM();
        if (value.kind == VALUE_increment)
            bpm += 1;
        else if (value.kind == VALUE_decrement)
            bpm -= 1;
        if (editableBpm(bpm))
            deck->setEditBPM(bpm);
        return true;
    }
    case UI_resetBPM: {
        QString file = value.text;
        // A text shorter than two characters is not taken as a path; the track of the channel's
        // deck is used instead.
        if (file.size() < 2 && (channel == 1 || channel == 2))
            file = deckOf(channel - 1)->trackInfo().path;
        // A new analysis of the file, asked in the library's thread; its results reach the
        // deck through the library.
        if (!file.isEmpty())
            automixLibrary()->getMediaInfo(file, true, channel, enPriorityNormal,
                                           LibraryReply<AUDIOTrackInfo>::ignored());
        if (deck)
            deck->resetBpmOffset();
        return true;
    }
    case UI_moveGrid: {
        if (!deck)
            return true;
        // The number counts thousandths: 5 shifts by 0.005, negative for a decrement. Other kinds
        // leave the shift at 0 and still recompute the beats.
        double shift = 0;
        if (value.kind == VALUE_increment)
            shift = value.number * 0.001;
        else if (value.kind == VALUE_decrement)
            shift = -value.number * 0.001;
        deck->recomputeBeatsList(shift);
        return true;
    }
    case UI_reset_first_beat_notPlaying: {
        if (!deck || !deck->trackInfo().analyzed)
            return true;
        // The grid starts at the play position, in seconds of the track itself like
        // the beats.
        if (deck->rebuildBeatsFrom(deck->getOriginalSecPosition()))
            emit send_audio_property_changed(AUDIO_bpm_results, deck->deckNumber(),
                                             QVariant::fromValue(deck->bpmResults()));
        qDebug() << " RECEIVED UIAction_reset_first_beat_notPlaying";
        return true;
    }
    case UI_BPM_tap_listen_toggle:
        if (deck)
            deck->toggleBpmTapListen();
        return true;
    case UI_BPM_tap:
        // A tap goes to both decks whatever the channel; the listening switch above is set per
        // deck.
        m_deck1->bpmTap();
        m_deck2->bpmTap();
        return true;
    default:
        return false;
    }
}

} // namespace dj::audio
