// The engine's loop actions: beat loops of a chosen length, loop in and out, halving and
// doubling, lengthening and shifting a running loop (by whole beats or loops in easy-loop
// mode, by fractions of a beat otherwise), jumps by the loop length, the loop selection
// and the easy-loop and running-loop modes. The loop itself is the deck's.
//
// Fine steps: a number n in the fine (not easy-loop) cases stands for n / 32766 beat.

#include "audio/BassControl.h"

#include "audio/deck/BassStream.h"
#include "app/bus/engine_reports.h"

#include <algorithm>
#include <cmath>

namespace dj::audio {

namespace {
constexpr double kFineSteps = 32766.0;

// A fine step in seconds: the share of a beat in single precision, as controllers send it.
double fineStep(const control_value& value, double beatInterval)
{
    // The sign comes from the kind alone: number 16383 at 0.5 s per beat gives 16383 / 32766 =
    // half a beat, so 0.25 s, and -0.25 s for a decrement.
    const double step = double(float(value.number) / float(kFineSteps)) * beatInterval;
    return value.kind == VALUE_decrement ? -step : step;
}
} // namespace

bool BassControl::startLoop(BassStream* deck)
{
    // A start of -1 means that none is set. One already placed by loop in, or by a loop still
    // running, is kept, so only the end moves.
    if (deck->GetLoopStart() == -1)
        deck->SetLoopStart(true);
    if (!moveLoopEnd(deck))
        return false;
    deck->sendLoopInfo();
    return true;
}

// The end is worked out from the deck's stored start and length, so callers set the new length
// first. With a start of 10 s, 4 beats and 0.5 s per beat the end lands at 12 s. False means the
// deck refused that end.
bool BassControl::moveLoopEnd(BassStream* deck)
{
    const double start = deck->GetLoopStart();
    return deck->SetLoopEnd(start + deck->GetLoopLengthBeats() * deck->GetBeatInterval(), false, true);
}

// Replaces the loop by removing it and setting both ends anew. Callers read the old start and
// length beforehand and check the track's bounds where a move could cross them. On success the
// caller reports the loop; on failure it has been reported here, so the caller just returns.
bool BassControl::remakeLoop(BassStream* deck, double start, double end, bool autoLoop)
{
    deck->removeLoop();
    deck->SetLoopStart(start, false);
    if (deck->SetLoopEnd(end, false, autoLoop))
        return true;
    // The old loop is gone: the skin must not go on showing it.
    deck->sendLoopInfo();
    return false;
}

void BassControl::sendLoopSelection(BassStream* deck, int channel)
{
    emit send_audio_property_changed(AUDIO_loop_selection, channel, deck->getLoopSelection());
}

void BassControl::sendLoopStep(int channel, AUDIOEnum property, const control_value& value)
{
    AudioProp step;
    step.ui_value = double(static_cast<long long>(value.number));
    // An increment goes out as a negative step, the other kinds with the number's own sign. The
    // fraction is cut off first: 120.7 is sent as -120 for an increment and as 120 for a
    // decrement.
    if (value.kind == VALUE_increment)
        step.ui_value = -step.ui_value;
    emit send_audio_property_changed(property, channel, QVariant::fromValue(step));
}

void BassControl::leaveOrStartLoop(BassStream* deck, int channel, bool leave)
{
    if (leave) {
        deck->removeLoop();
        sendLoopSelection(deck, channel);
        deck->sendLoopInfo();
    } else {
        // The result can be dropped, because startLoop sends the loop information itself once the
        // end is accepted.
        startLoop(deck);
    }
}

void BassControl::setLoopLengthOrToggle(BassStream* deck, int channel, const control_value& value)
{
    AudioProperty* length = deck->loopLengthProperty();
    if (value.kind == VALUE_increment || value.kind == VALUE_decrement) {
        const double beats = getNewLoopValue(value, length, -1);
        // A step that leaves the length as it was, such as one at the end of the range, changes
        // and reports nothing.
        if (beats == deck->GetLoopLengthBeats())
            return;
        deck->SetLoopLength(beats);
        // A running loop follows the new length at once. If the deck refuses the new end, the
        // selection is left alone and nothing is reported.
        if (deck->isLooping() && !moveLoopEnd(deck))
            return;
        deck->setLoopSelection(beats);
        deck->sendLoopInfo();
        return;
    }
    bool changed = false;
    if (value.number != 0) {
        // This must be compared before SetLoopLength overwrites the old length. While a 4-beat
        // loop runs, the number 4 gives no change and leaves the loop; 8 counts as a change, so
        // the loop keeps its start and grows to 8 beats. The number 0 skips this block and simply
        // toggles with the present length.
        changed = std::fabs(value.number - deck->GetLoopLengthBeats()) > 0.01;
        const double beats = getNewLoopValue(value, length, -1);
        deck->SetLoopLength(beats);
        deck->setLoopSelection(beats);
    }
    leaveOrStartLoop(deck, channel, deck->isLooping() && !changed);
}

void BassControl::resizeLoop(BassStream* deck, int channel, const control_value& value)
{
    if (!deck->isLooping())
        return;
    const double start = deck->GetLoopStart();
    const double seconds = deck->GetLoopLengthSeconds();
    const double interval = deck->GetBeatInterval();
    double newSeconds;
    if (deck->getEasyLoopMode()) {
        newSeconds = value.kind == VALUE_increment ? seconds + interval : seconds - interval;
        if (newSeconds < 0 || start + newSeconds > deck->getOriginalLength())
            return;
    } else {
        // The fine step never makes the loop shorter than an eighth of a beat, 0.0625 s at 0.5 s
        // per beat. A loop already at that floor returns below without being removed and made
        // again.
        newSeconds = std::max(seconds + fineStep(value, interval), interval / 8);
        if (newSeconds == seconds)
            return;
    }
    if (!remakeLoop(deck, start, start + newSeconds, false))
        return;
    // The length is read back from the remade loop and rounded to a thousandth of a beat, so that
    // small errors in seconds do not hide a standard length: 1.9999 s at 0.5 s per beat is 3.9998
    // beats and becomes 4.
    const double beats = std::round(deck->GetLoopLengthSeconds() / interval * 1000.0) / 1000.0;
    deck->SetLoopLength(beats);
    if (isDefinedLoopValue(beats))
        deck->setLoopSelection(beats);
    deck->sendLoopInfo();
    sendLoopStep(channel, AUDIO_loop_length_step, value);
}

void BassControl::shiftLoop(BassStream* deck, int channel, const control_value& value)
{
    if (!deck->isLooping())
        return;
    const double start = deck->GetLoopStart();
    const double seconds = deck->GetLoopLengthSeconds();
    double newStart, newEnd;
    bool autoLoop;
    // Easy-loop mode moves the loop by its own length: 10 to 12 s becomes 12 to 14 s, or 8 to 10 s
    // for any kind but an increment. A move past either end of the track is dropped whole, not
    // shortened.
    if (deck->getEasyLoopMode()) {
        if (value.kind == VALUE_increment) {
            newStart = start + seconds;
            newEnd = start + 2 * seconds;
            if (newEnd > deck->getOriginalLength())
                return;
        } else {
            newStart = start - seconds;
            newEnd = start;
            if (newStart < 0)
                return;
        }
        autoLoop = true;
    } else {
        newStart = start + fineStep(value, deck->GetBeatInterval());
        if (newStart < 0)
            return;
        // Only the start takes the fine step; the end follows at the old distance, so shifting
        // never alters the length.
        newEnd = newStart + seconds;
        if (newEnd > deck->getOriginalLength())
            return;
        autoLoop = false;
    }
    if (!remakeLoop(deck, newStart, newEnd, autoLoop))
        return;
    deck->sendLoopInfo();
    sendLoopStep(channel, AUDIO_loop_shift_step, value);
}

void BassControl::seekByLoop(BassStream* deck, int channel, const control_value& value)
{
    if (deck->proxy().isScratching())
        return;
    const double beats = deck->GetLoopLengthBeats();
    // A length that is not one of the defined loop values gives a step of zero, and the jump is
    // then ignored.
    double step = isDefinedLoopValue(beats) ? beats * deck->GetBeatInterval() : 0.0;
    if (step == 0)
        return;
    if (value.kind == VALUE_decrement)
        step = -step;
    // With a loop running, the loop itself moves by the step and must fit inside the track.
    // Otherwise the play position jumps and is held within the track.
    if (deck->isLooping()) {
        const double newStart = deck->GetLoopStart() + step;
        if (newStart < 0)
            return;
        const double newEnd = newStart + deck->GetLoopLengthSeconds();
        if (newEnd > deck->getOriginalLength())
            return;
        if (!remakeLoop(deck, newStart, newEnd, false))
            return;
        deck->sendLoopInfo();
        sendLoopStep(channel, AUDIO_loop_shift_step, value);
    } else {
        // The inner max keeps the upper bound from falling below 0, since std::clamp is undefined
        // when its bounds are reversed.
        const double target = std::clamp(deck->getOriginalSecPosition() + step, 0.0,
                                         std::max(0.0, deck->getOriginalLength()));
        deck->setSecPosition(target, 0);
    }
}

BassControl::ActionGroups BassControl::loopActions()
{
    return {
        {&BassControl::loopAction,
         {UI_loop, UI_loop_in, UI_loop_out, UI_loop_select, UI_loop_toggle, UI_toggle_easy_loop_mode,
          UI_loop_move_selection, UI_running_loop_mode}},
        {&BassControl::loopMoveAction,
         {UI_loop_length, UI_loop_shift, UI_loop_half, UI_loop_double, UI_loop_half_double, UI_seek_loop}},
    };
}

bool BassControl::loopAction(UIActionEnum action, BassStream* deck, int channel, control_value& value)
{
    // Without a deck the action still counts as handled.
    if (!deck)
        return true;
    AudioProperty* length = deck->loopLengthProperty();
    switch (action) {
    case UI_loop:
        setLoopLengthOrToggle(deck, channel, value);
        return true;
    case UI_loop_in:
        // Inside a running loop this jumps back to its start; otherwise it sets the start that
        // loop out, or a later beat loop, will use.
        if (deck->isLooping()) {
            deck->setSecPosition(deck->GetLoopStart(), 0);
        } else {
            deck->SetLoopStart(true);
            deck->sendLoopInfo();
        }
        return true;
    case UI_loop_out: {
        if (deck->isLooping()) {
            if (isDefinedLoopValue(deck->GetLoopLengthBeats())) {
                deck->setLoopSelection(deck->GetLoopLengthBeats());
                sendLoopSelection(deck, channel);
            }
            deck->removeLoop();
            deck->sendLoopInfo();
            return true;
        }
        // With no start set there is nothing to close, so the action does nothing.
        if (deck->GetLoopStart() == -1)
            return true;
        if (!deck->SetLoopEnd(true))
            return true;
        const double beats = deck->GetLoopLengthSeconds() / deck->GetBeatInterval();
        deck->SetLoopLength(beats);
        if (isDefinedLoopValue(beats))
            deck->setLoopSelection(beats);
        deck->sendLoopInfo();
        return true;
    }
    case UI_loop_select: {
        // The number counts eighths of a beat: 32 selects 4 beats and 1 selects 0.125.
        deck->SetLoopLength(double(float(value.number) * 0.125f));
        if (deck->isLooping()) {
            const double end = deck->GetLoopStart() + deck->GetLoopLengthBeats() * deck->GetBeatInterval();
            if (!deck->SetLoopEnd(end, false, false))
                return true;
        }
        deck->sendLoopInfo();
        return true;
    }
    case UI_toggle_easy_loop_mode:
        deck->setEasyLoopMode(!deck->getEasyLoopMode());
        return true;
    case UI_loop_toggle: {
        if (deck->getLoopSelection() == 0)
            return true;
        // A copy carries the selection as its number, so the caller's value stays as it came. The
        // length is set before the toggle because startLoop reads it from the deck.
        control_value chosen = value;
        chosen.number = deck->getLoopSelection();
        deck->SetLoopLength(getNewLoopValue(chosen, length, -1));
        leaveOrStartLoop(deck, channel, deck->isLooping());
        return true;
    }
    case UI_loop_move_selection:
        deck->moveLoopSelection(value.kind);
        return true;
    case UI_running_loop_mode:
        deck->setRunningLoopMode(!deck->getRunningLoopMode());
        return true;
    default:
        return false;
    }
}

bool BassControl::loopMoveAction(UIActionEnum action, BassStream* deck, int channel, control_value& value)
{
    if (!deck)
        return true;
    AudioProperty* length = deck->loopLengthProperty();
    switch (action) {
    case UI_loop_length:
        resizeLoop(deck, channel, value);
        return true;
    case UI_loop_shift:
        shiftLoop(deck, channel, value);
        return true;
    case UI_loop_half:
    case UI_loop_double: {
        control_value step = value;
        // The direction comes from the action, whatever kind the value arrived with.
        step.kind = action == UI_loop_half ? VALUE_decrement : VALUE_increment;
        const double beats = getNewLoopValue(step, length, -1);
        deck->SetLoopLength(beats);
        if (deck->isLooping()) {
            if (!moveLoopEnd(deck))
                return true;
            if (isDefinedLoopValue(beats))
                deck->setLoopSelection(beats);
            deck->sendLoopInfo();
        } else {
            // With no loop running, the selection moves one step the same way instead.
            deck->moveLoopSelection(step.kind);
        }
        return true;
    }
    case UI_loop_half_double: {
        // The direction comes from the value here, so any kind other than a step is ignored. The
        // loop information is sent even when no loop runs, and the selection stays untouched.
        if (value.kind != VALUE_increment && value.kind != VALUE_decrement)
            return true;
        deck->SetLoopLength(getNewLoopValue(value, length, -1));
        if (deck->isLooping() && !moveLoopEnd(deck))
            return true;
        deck->sendLoopInfo();
        return true;
    }
    case UI_seek_loop:
        seekByLoop(deck, channel, value);
        return true;
    default:
        return false;
    }
}

} // namespace dj::audio
