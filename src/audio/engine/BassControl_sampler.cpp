// The engine's sampler and sequencer actions: each deck's four sample slots (play, loop,
// load, save, record, volume, selection), its step sequencer (start, stop, steps,
// samples, step rate, volume), the sequencer's step cursor, and samples cut out of a
// deck's loop into sample slots.

#include "audio/BassControl.h"

#include "app/FileUtils.h"
#include "audio/deck/BassStream.h"
#include "app/bus/engine_reports.h"
#include "app/bus/velocity_data.h"

#include <QDebug>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace dj::audio {

namespace {

// The channel number carries the address: 1000 to 2999 names a deck and a sample slot, 10000 to
// 29999 a deck and a sequencer sample, and small helpers split it before the handlers act. Loop
// cuts start from an ordinary deck channel instead, and pass a file and a time span to the deck
// that receives the sample. Two pieces of state last between actions: the selected slot of each
// deck, used when a channel names no slot, and the sequencer's step cursor, which the arrows move
// and the beat toggle reads.
constexpr double kLongestSample = 30.0; // seconds of one cut sample

// A payload that is a text; empty for anything else.
QString payloadText(const control_value& value)
{
    const QVariant& payload = value.extra;
    // Qt also converts simple types such as numbers to text, so a payload of 5 arrives as "5".
    if (!payload.isValid() || !payload.canConvert<QString>())
        return {};
    return payload.toString();
}

// Where a sample is saved: a full path (the save dialog's choice) as it is; a bare name
// (which would otherwise land in whatever folder the program was started from) inside the
// samples folder, under its last path component. Empty when that names no file ("", ".",
// "..").
QString samplePathFor(const QString& name)
{
    if (QFileInfo(name).isAbsolute())
        return name;
    // Only the last component is kept: "sets/kick.wav" becomes "kick.wav", and "sets/" becomes
    // empty and is refused below.
    const QString file = QFileInfo(name).fileName();
    if (file.isEmpty() || file == QLatin1String(".") || file == QLatin1String(".."))
        return {};
    return FileUtils::getSamplesDir() + QLatin1Char('/') + file;
}

} // namespace

// Splits a sampler channel: 2003 is the second deck, slot 3. Outside the range it returns false
// and leaves both outputs untouched, so callers must test the result before using them.
bool BassControl::samplerSlotOf(int channel, BassStream*& deck, int& slot)
{
    if (channel < 1000 || channel > 2999)
        return false;
    const int number = channel / 1000;
    deck = deckOf(number - 1);
    slot = channel % 1000;
    // A channel with no slot part, such as 1000, means the slot last selected on that deck. The
    // range check above keeps the index at 0 or 1.
    if (slot == 0)
        slot = m_selectedSlot[number - 1];
    return deck != nullptr;
}

// The first digit names the deck: 20003 gives the second one. Returns null outside the sequencer's
// range.
BassStream* BassControl::sequencerDeckOf(int channel)
{
    if (channel < 10000 || channel > 29999)
        return nullptr;
    return deckOf(channel / 10000 - 1);
}

BassControl::ActionGroups BassControl::samplerActions()
{
    return {
        {&BassControl::sampleSlotAction,
         {UI_sample_play, UI_sample_play_now, UI_sample_loop, UI_sample_load, UI_sample_save, UI_sample_record,
          UI_sample_volume, UI_sample_select}},
        {&BassControl::sequencerAction,
         {UI_arranger_volume, UI_arranger_start, UI_arranger_stop, UI_arranger_start_stop, UI_arranger_tempo,
          UI_arranger_toggle_beat, UI_arranger_sample_load, UI_arrow_pressed, UI_toggle_crt_arranger_beat}},
        {&BassControl::loopSampleAction, {UI_drag2sample, UI_loop_extract, UI_loop_extract_single}},
    };
}

// Works on the deck named by the channel, not on the deck argument. A channel that names no slot
// is still answered with true, so the action counts as handled.
bool BassControl::sampleSlotAction(UIActionEnum action, BassStream* deck, int channel, control_value& value)
{
    BassStream* target = nullptr;
    int slot = 0;
    if (!samplerSlotOf(channel, target, slot))
        return true;
    switch (action) {
    case UI_sample_play:
    case UI_sample_play_now: {
        if (value.extra.metaType() == QMetaType::fromType<velocity_data>()) {
            const velocity_data velocity = value.extra.value<velocity_data>();
            if (velocity.hasVelocity()) {
                // The pad's velocity replaces the number in a copy, so the caller's control value
                // stays as it was. The volume is set before the sample starts.
                control_value pad = value;
                pad.number = velocity.velocity;
                target->setSampleVolume(slot, float(getNewAudioPropertyValue(pad, &m_sampleVelocity, -1, false)));
            }
        }
        // Only the play-now action restarts a sample that is already sounding; in every other case
        // playSample is called.
        if (action == UI_sample_play_now && target->sampleIsPlaying(slot))
            target->restartSample(slot);
        else
            target->playSample(slot);
        return true;
    }
    case UI_sample_loop:
        target->toggleLoopForSample(slot);
        return true;
    case UI_sample_load: {
        const QString path = payloadText(value);
        if (!path.isEmpty())
            target->loadSample(slot, path);
        return true;
    }
    case UI_sample_save: {
        const QString path = samplePathFor(payloadText(value));
        if (!path.isEmpty())
            target->saveSample(slot, path);
        return true;
    }
    case UI_sample_record:
        target->recordSample(slot);
        return true;
    case UI_sample_volume: {
        // This is a local copy, so a change made to it does not reach the slot. The new volume
        // gets there through setSampleVolume, as a fraction: 75 becomes 0.75.
        AudioProperty volume = target->getSampleVolume(slot);
        const double v = getNewAudioPropertyValue(value, &volume, -1, false);
        target->setSampleVolume(slot, float(v / 100.0));
        return true;
    }
    case UI_sample_select:
        // Selecting needs an explicit slot: 2003 stores 3 for the second deck, while 2000 changes
        // nothing.
        if (channel % 1000 == 0)
            return true;
        m_selectedSlot[channel / 1000 - 1] = channel % 1000;
        sendSamples();
        return true;
    default:
        return true;
    }
}

bool BassControl::sequencerAction(UIActionEnum action, BassStream* deck, int channel, control_value& value)
{
    switch (action) {
    case UI_arranger_volume:
        if (BassStream* d = sequencerDeckOf(channel))
            d->arranger().setVolume(float(getNewAudioPropertyValue(value, &m_sequencerVolume, -1, false)));
        return true;
    case UI_arranger_start:
    case UI_arranger_stop:
    case UI_arranger_start_stop:
    case UI_arranger_tempo:
    case UI_arranger_toggle_beat:
    case UI_arranger_sample_load: {
        BassStream* d = sequencerDeckOf(channel);
        if (!d) {
            qDebug() << "Arranger id is invalid: " << channel;
            return true;
        }
        // The digits after the deck count samples from 1: 20003 gives index 2, and 20000 gives -1,
        // the deck as a whole. Only the two actions that use a sample require 0 to 3; the others
        // ignore it.
        const int sample = channel % 10000 - 1;
        if ((action == UI_arranger_toggle_beat || action == UI_arranger_sample_load)
            && (sample < 0 || sample > 3)) {
            qDebug() << "Arranger sample id is invalid: " << channel;
            return true;
        }
        switch (action) {
        case UI_arranger_start:
            d->playArranger();
            break;
        case UI_arranger_stop:
            d->stopArranger();
            break;
        case UI_arranger_start_stop:
            if (d->arranger().isPlaying())
                d->arranger().stopArranger();
            else
                d->playArranger();
            break;
        case UI_arranger_tempo:
            // An increment doubles the steps per beat, and any other kind halves them.
            d->MultiplyArrangerStepsPerBeat(value.kind == VALUE_increment ? 2.0 : 0.5);
            break;
        case UI_arranger_toggle_beat:
            // Steps arrive counted from 1 and are passed on from 0, so 16 becomes 15.
            d->arranger().toggleBeat(sample, int(value.number - 1));
            break;
        case UI_arranger_sample_load: {
            const QString path = payloadText(value);
            if (!path.isEmpty())
                d->arranger().openSample(path, sample);
            break;
        }
        default:
            break;
        }
        return true;
    }
    case UI_arrow_pressed: {
        // Stays at -1 when the cursor is already at an end, and then nothing is reported. The
        // cursor runs from 0 to 15: it can go up while it is at most 14 and down while it is above
        // 0.
        int moved = -1;
        if (value.kind == VALUE_decrement && m_sequencerStep > 0)
            moved = --m_sequencerStep;
        else if (value.kind == VALUE_increment && m_sequencerStep <= 14)
            moved = ++m_sequencerStep;
        if (moved >= 0) {
            control_value step;
            step.kind = value.kind;
            step.number = moved;
            emit send_audio_property_changed(AUDIO_sequencer_step, 0, QVariant::fromValue(step));
        }
        return true;
    }
    case UI_toggle_crt_arranger_beat:
        if ((channel == 1 || channel == 2) && value.number >= 1) {
            // Numbers from 1 up map onto the four samples in turn: 1 gives 0, 4 gives 3 and 6
            // gives 1. The test for at least 1 keeps the index from going negative. The step
            // toggled is the one under the cursor.
            const int sample = int(value.number - 1) % 4;
            deckOf(channel - 1)->arranger().toggleBeat(sample, m_sequencerStep);
        }
        return true;
    default:
        return false;
    }
}

bool BassControl::loopSampleAction(UIActionEnum action, BassStream* deck, int channel, control_value& value)
{
    switch (action) {
    case UI_drag2sample: {
        if (!deck || !deck->isTrackLoaded())
            return true;
        const double seconds = deck->GetLoopLengthSeconds();
        if (seconds <= 0) {
            sendErrorRecord(DJERROR_no_loop, tr("Create a loop first in order to generate a sample!"), 91, channel);
            return true;
        }
        if (seconds > kLongestSample) {
            sendErrorRecord(DJERROR_sample, tr("Audio sample too long!"), 80, channel);
            return true;
        }
        // The number names the target as a sampler channel does: 2003 puts the sample in slot 3 of
        // the second deck. The loop comes from the deck of the action, so a sample can go from one
        // deck to the other.
        const int number = int(value.number);
        const int targetDeck = number / 1000;
        if (targetDeck != 1 && targetDeck != 2)
            return true;
        const double start = deck->GetLoopStart();
        deckOf(targetDeck - 1)->generateSampleFromFile(number % 1000, deck->trackInfo().path, start, start + seconds);
        return true;
    }
    case UI_loop_extract:
    case UI_loop_extract_single:
        return cutSamplesFromLoop(action, deck, channel, value);
    default:
        return false;
    }
}

// Cuts the loop into four equal samples for slots 1 to 4, or into one sample for the slot given by
// the value.
bool BassControl::cutSamplesFromLoop(UIActionEnum action, BassStream* deck, int channel, control_value& value)
{
    auto hasLoop = [](BassStream* d) { return d->isTrackLoaded() && d->GetLoopLengthSeconds() > 0; };
    // Channel 0 stands for both decks. The action is sent again for each deck that has a loop,
    // with that deck's number as the channel, so the nested call does not come back into this
    // branch. Each gets its own copy of the value, so changes made for one deck do not reach the
    // other.
    if (channel == 0) {
        bool any = false;
        for (BassStream* d : {m_deck1, m_deck2}) {
            if (!hasLoop(d))
                continue;
            any = true;
            control_value copy = value;
            dispatchAction(action, d->deckNumber(), copy);
        }
        // When neither deck has a loop, control goes on to the checks below, where a given deck
        // gets the error message.
        if (any)
            return true;
    }
    if (!deck)
        return true;
    if (!hasLoop(deck)) {
        sendErrorRecord(DJERROR_no_loop, tr("Create a loop first in order to generate a sample!"), 91, channel);
        return true;
    }
    const double length = deck->GetLoopLengthSeconds();
    const double quarter = length / 4.0;
    // The limit is compared with a quarter of the loop: 100 seconds gives 25 and passes, 140 gives
    // 35 and is refused.
    if (quarter > kLongestSample) {
        sendErrorRecord(DJERROR_sample, tr("Audio sample too long!"), 80, channel);
        return true;
    }
    if (channel != 1 && channel != 2)
        return true;
    const QString file = deck->trackInfo().path;
    const double start = deck->GetLoopStart();
    const double end = start + length;
    if (action == UI_loop_extract_single) {
        // The value chooses the slot, and numbers outside 1 to 4 cut nothing.
        if (value.number >= 1 && value.number <= 4)
            deck->generateSampleFromFile(int(value.number), file, start, end);
        return true;
    }
    for (int slot = 1; slot <= 4; ++slot) {
        const double from = start + (slot - 1) * quarter;
        // A loop from 10 to 18 gives 10-12, 12-14, 14-16 and 16-18. The last piece takes the
        // loop's end itself, so rounding in the quarters cannot move it.
        const double to = slot == 4 ? end : start + slot * quarter;
        deck->generateSampleFromFile(slot, file, from, to);
    }
    return true;
}

} // namespace dj::audio
