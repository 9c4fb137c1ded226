// The engine's system actions: the scratch mode, the recorder and the encoder, closing
// the decks, a file's media information, the controller conditions, a deck's recording,
// pre-listening, renamed samples, the browser's requests handed back to the user
// interface, and the full report of the engine's state ("refresh_ui").

#include "audio/BassControl.h"

#include "audio/deck/BassStream.h"
#include "audio/deck/DeckScratch.h"
#include "audio/engine/BassMicStream.h"
#include "audio/sampler/BassRecordStream.h"
#include "app/bus/engine_reports.h"
#include "app/Console_conditions.h"

#include <QDebug>
#include <QFileInfo>

namespace dj::audio {


// Maps the engine's system actions to five handlers and carries them out. The table built here
// pairs each handler with the action ids it serves, and each handler switches over the same ids
// again, so a new action has to be entered in both places. A handler returns true once the action
// is dealt with, even when there was nothing to do, and false from its default branch. Results
// don't travel through the return value: they go out as property signals, which is also how
// refreshUi sends the whole state again.
BassControl::ActionGroups BassControl::systemActions()
{
    return {
        {&BassControl::systemAction,
         {UI_scratch_mode, UI_close, UI_get_media_info, UI_stop_analyze_file, UI_file_prelisten,
          UI_sample_renamed}},
        {&BassControl::recordingAction, {UI_encode_start, UI_record, UI_deck_record}},
        {&BassControl::conditionAction,
         {UI_midi_status, UI_condition_one, UI_condition_two, UI_condition_three, UI_condition_four}},
        {&BassControl::relayAction,
         {UI_browser_up_down, UI_browser_folder_files, UI_browser_load_deck, UI_midi_signal,
          UI_update_tracks_indexes, UI_extend_browser, UI_scan_files_finished, UI_tags_to_read_number,
          UI_browser_load_deck_or_expand, UI_browser_toggle_folder_or_files}},
        {&BassControl::refreshAction, {UI_refresh_ui}},
    };
}

// The deck argument plays no part here: closing and sample renaming go to both decks,
// pre-listening runs through deck 1, and the scratch mode belongs to the engine.
bool BassControl::systemAction(UIActionEnum action, BassStream* deck, int channel, control_value& value)
{
    switch (action) {
    case UI_scratch_mode:
        // The payload isn't read, so each request flips the mode and two in a row restore it.
        m_scratchMode = !m_scratchMode;
        // Leaving the mode ends a scratch still in progress. jogOf creates a jog on its first use
        // and its slot returns to null when the jog is destroyed, hence the null test.
        if (!m_scratchMode)
            for (DeckScratch* jog : m_jog)
                if (jog)
                    jog->scratchStop();
        emit send_audio_property_changed(AUDIO_scratch_mode, channel, m_scratchMode);
        qDebug() << "Scratch Button: " << (m_scratchMode ? "true" : "false");
        return true;
    case UI_close: {
        // The decks unload; the effect set-up of each bank (deck 1's slots with the knob
        // limits) is kept for the next start.
        m_deck1->close();
        m_deck2->close();
        storeEffectSlots();
        return true;
    }
    case UI_get_media_info: {
        // The file's tags as the tag reader finds them; a FIFO or a device named like a
        // track is not read (the reader would wait on it for ever).
        const QString path = value.text;
        // The answer for a file that can't be read: only the path and the file name are filled in,
        // so "/music/a.mp3" still shows as "a.mp3". It is sent directly for a path that is no
        // file, and also handed to whenAnswered.
        AudioMediaInfo unread;
        unread.path = path;
        unread.fileName = QFileInfo(path).fileName();
        // Both routes below report through this one lambda, so the receiver gets the same signal
        // on channel 0 whether or not the tags were read.
        const auto send = [this](AudioMediaInfo info) {
            emit send_audio_property_changed(AUDIO_file_media_info, 0, QVariant::fromValue(info));
        };
        // isFile follows symbolic links, so a link to a track passes, while a folder or a missing
        // path gets the bare answer at once.
        if (path.isEmpty() || !QFileInfo(path).isFile())
            send(unread);
        else
            automixLibrary()->readTags(path, whenAnswered<AudioMediaInfo>(unread, send));
        return true;
    }
    case UI_stop_analyze_file:
        // The engine runs no analysis of its own.
        return true;
    case UI_file_prelisten:
        if (!m_deck1)
            return true;
        // An empty name starts nothing and is answered with its own property.
        if (value.text.isEmpty()) {
            emit send_audio_property_changed(AUDIO_prelisten_no_file, channel, 1);
        } else {
            m_deck1->PrelistenTrack(value.text);
            UpdateMonitorVolumes();
        }
        return true;
    case UI_sample_renamed: {
        const QStringList names = value.extra.toStringList();
        // The first two names go to both decks in the order given. A shorter list is dropped, and
        // further entries are ignored.
        if (names.size() >= 2) {
            m_deck1->sampleRanamed(names[0], names[1]);
            m_deck2->sampleRanamed(names[0], names[1]);
        }
        return true;
    }
    // Handed back to the user interface unchanged.
    default:
        return false;
    }
}

// The encoder and record actions work on the engine's recorder, the deck recording on the deck
// passed in. Without a deck, UI_deck_record is still consumed.
bool BassControl::recordingAction(UIActionEnum action, BassStream* deck, int channel, control_value& value)
{
    switch (action) {
    case UI_encode_start: {
        // Acts only on a whole-number payload; anything else (a missing or text value)
        // does nothing.
        bool ok = false;
        const QVariant& payload = value.extra;
        // The type is tested before converting because QVariant::toInt also accepts text: "0"
        // would become code 0, which removes a recording. For a refused type ok stays false, so
        // the placeholder 0 never reaches the choice below.
        const int code = payload.isValid() && (payload.typeId() == QMetaType::Int
                                               || payload.typeId() == QMetaType::LongLong
                                               || payload.typeId() == QMetaType::UInt)
                             ? payload.toInt(&ok)
                             : 0;
        if (!ok)
            return true;
        // The answer names the recording it answers by its files: that recording is deleted,
        // converted or kept, whatever was recorded since; one that is gone is left alone.
        BassRecordStream* rec = recorder();
        const QStringList files = BassRecordStream::answerFiles(value.text);
        // Code 0 removes the named files, 1 sends the recorder's file, and 2 and 3 both convert,
        // differing only in the flag (false for 2, true for 3). Other codes do nothing.
        if (code == 0 && rec)
            rec->removeRecording(files);
        else if (code == 1)
            sendRecorderFile(); // the recorder's last output
        else if ((code == 2 || code == 3) && rec)
            rec->convertRecording(files, code == 3);
        return true;
    }
    case UI_record:
        if (BassRecordStream* rec = recorder()) {
            // One action both starts and stops; the recorder's own state decides, so no second
            // flag has to be kept in step here.
            if (rec->isRecording())
                rec->encodeStop();
            else
                rec->encodeStart();
        }
        return true;
    case UI_deck_record:
        if (deck)
            deck->toggleDeckRecording();
        return true;
    default:
        return false;
    }
}

bool BassControl::conditionAction(UIActionEnum action, BassStream* deck, int channel, control_value& value)
{
    switch (action) {
    case UI_midi_status:
        sendErrorRecord(DJERROR_controller_status, value.text, 20, 0);
        return true;
    case UI_condition_one:
    case UI_condition_two:
    case UI_condition_three:
    case UI_condition_four: {
        // The index is the distance from UI_condition_one, so the four ids must stay consecutive
        // and in order: UI_condition_three gives 2 and is logged as condition 3.
        const int n = int(action) - int(UI_condition_one);
        int state;
        {
            // The conditions are shared, so the change is made under their mutex. The result is
            // copied to state, which lets the logging run after the lock is released.
            QMutexLocker lock(&Console_conditions.mutex);
            int& c = Console_conditions.conditions[size_t(n)].state;
            // -1 means off, and a release always leads there. A reset press toggles between -1 and
            // 1, and turns any other non-negative state off. A press with a number selects it, or
            // switches off if it was already selected: with 2 pressed repeatedly the state goes
            // -1, 2, -1, while 2 pressed at state 3 gives 2.
            if (!value.pressed)
                c = -1;
            else if (value.kind == VALUE_reset)
                c = c < 0 ? 1 : -1;
            else
                c = c == int(value.number) ? -1 : int(value.number);
            state = c;
        }
        qDebug() << "Condition" << n + 1 << ":" << state;
        return true;
    }
    default:
        return false;
    }
}

// Nothing in the engine changes here and the deck isn't used, so these actions work without one.
bool BassControl::relayAction(UIActionEnum action, BassStream* deck, int channel, control_value& value)
{
    switch (action) {
    case UI_browser_up_down:
        // Any kind other than an increment counts as a step up the other way, -1.
        emit send_audio_property_changed(AUDIO_browser_up_down, channel, value.kind == VALUE_increment ? 1 : -1);
        return true;
    case UI_browser_folder_files:
        // Number and button state share one value, a release being shifted by 2: number 1 is sent
        // as 1 when pressed and as 3 when released.
        emit send_audio_property_changed(AUDIO_browser_folder_files, channel,
                                         value.pressed ? value.number : value.number + 2);
        return true;
    case UI_browser_load_deck:
        emit send_audio_property_changed(AUDIO_browser_load_deck, channel, channel);
        return true;
    case UI_midi_signal:
        emit send_audio_property_changed(AUDIO_midi_signal, 0, 0);
        return true;
    case UI_update_tracks_indexes:
        emit send_audio_property_changed(AUDIO_update_tracks_indexes, channel, value.text);
        return true;
    case UI_extend_browser:
        emit send_audio_property_changed(AUDIO_extend_browser, channel, 0);
        return true;
    case UI_scan_files_finished:
        emit send_audio_property_changed(AUDIO_scan_files_finished, channel, value.text);
        return true;
    case UI_tags_to_read_number:
        emit send_audio_property_changed(AUDIO_tags_to_read_number, channel, value.text);
        return true;
    case UI_browser_load_deck_or_expand:
        emit send_audio_property_changed(AUDIO_browser_load_deck_or_expand, channel, value.number);
        return true;
    case UI_browser_toggle_folder_or_files:
        emit send_audio_property_changed(AUDIO_browser_toggle_folder_or_files, channel, value.number);
        return true;
    default:
        return false;
    }
}

bool BassControl::refreshAction(UIActionEnum action, BassStream* deck, int channel, control_value& value)
{
    switch (action) {
    case UI_refresh_ui:
        refreshUi();
        return true;
    default:
        return false;
    }
}

// "refresh_ui": everything the UI shows of the engine and the decks, sent again.
void BassControl::refreshUi()
{
    BassStream* selected = deckOf(m_selectedDeck);
    emit send_audio_property_changed(AUDIO_selected_deck, selected->deckNumber(), 1);
    sendEngineProp(AUDIO_master_volume, m_masterVolume);
    sendEngineProp(AUDIO_mic_volume, m_micVolume);
    // The first input stands for the microphone. The list is tested first because first() needs a
    // non-empty list; without inputs the answer is false.
    emit send_audio_property_changed(AUDIO_mic_recording, 0,
                                     !m_inputs.isEmpty() && m_inputs.first()->isRecording());
    sendEngineProp(AUDIO_crossfader, m_crossfader);
    sendEngineProp(AUDIO_headphone_volume, m_headphoneVolume);
    sendEngineProp(AUDIO_headphone_mix, m_headphoneMix);
    // The band order low, mid, high matches the indexes setBandFader uses.
    sendEngineProp(AUDIO_band_fader_low, m_band[0]);
    sendEngineProp(AUDIO_band_fader_mid, m_band[1]);
    sendEngineProp(AUDIO_band_fader_high, m_band[2]);
    emit send_audio_property_changed(AUDIO_pitch_range, 0, storedPitchRange());
    for (BassStream* d : {m_deck1, m_deck2}) {
        const int n = d->deckNumber();
        emit send_audio_property_changed(AUDIO_pfl_on, n, static_cast<Deck*>(d)->m_deckFlag);
        emit send_audio_property_changed(AUDIO_bpm_results, n, d->getBPM());
        const int side = static_cast<Deck*>(d)->m_deckValue;
        // Side 1 is the left source and follows curve A in setCrossfader, side 2 the right one
        // with curve B. A deck on neither side sends no source property.
        if (side == 2)
            emit send_audio_property_changed(AUDIO_crossfader_right_source, n, true);
        else if (side == 1)
            emit send_audio_property_changed(AUDIO_crossfader_left_source, n, true);
    }
    emit send_audio_property_changed(AUDIO_scratch_mode, 0, m_scratchMode);
    for (BassStream* d : {m_deck1, m_deck2}) {
        d->sendProperties();
        // Indexed by deck position, 0 for deck 1 and 1 for deck 2, not by the deck number used as
        // the channel.
        emit send_audio_property_changed(AUDIO_beats_in_sync, d->deckNumber(),
                                         m_beatsInSync[d == m_deck1 ? 0 : 1]);
    }
    sendSamples();
    for (BassStream* d : {m_deck1, m_deck2}) {
        d->sendSamplesProperties();
        d->arranger().sendConfig();
    }
    sendEngineProp(AUDIO_recording_volume, m_recordingVolume);
    for (BassStream* d : {m_deck1, m_deck2})
        emit send_audio_property_changed(AUDIO_loop_selection, d->deckNumber(), d->getLoopSelection());
    // Banks count from 0 in the limit record and the lookups but from 1 in the signal's channel,
    // while knobs count from 1 throughout. Two banks of four knobs with two limits each make 16
    // signals.
    for (int b = 0; b < 2; ++b)
        for (int k = 1; k <= 4; ++k) {
            emit send_audio_property_changed(
                AUDIO_effect_param_limit, b + 1,
                QVariant::fromValue(AUDIOEffectLimitInfo{b, true, int(knobLowerLimit(b, k).value), k}));
            // The flag in the record tells the limits apart: true for the lower one above, false
            // for this upper one.
            emit send_audio_property_changed(
                AUDIO_effect_param_limit, b + 1,
                QVariant::fromValue(AUDIOEffectLimitInfo{b, false, int(knobUpperLimit(b, k).value), k}));
        }
    // No mixer is taken to mean no sound card, and this is reported again on each refresh, after
    // all the properties.
    if (m_mixers.isEmpty()) {
        UIDJError record;
        record.code = DJERROR_controller_status;
        record.text = tr("No Sound card detected");
        record.priority = 10;
        record.channel = 0;
        // The signal itself carries DJERROR_general; the more specific code, the text and the
        // priority are inside the record.
        emit send_error(DJERROR_general, 0, QVariant::fromValue(record));
    }
}

} // namespace dj::audio
