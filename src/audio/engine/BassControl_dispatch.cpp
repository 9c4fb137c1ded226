// The engine's UI action dispatcher: the busy guard, channel resolution, the ready guard
// and the mixer cases; the other groups of cases live in BassControl_<group>.cpp.

#include "audio/BassControl.h"

#include "audio/deck/BassStream.h"
#include "audio/deck/DeckScratch.h"
#include "audio/engine/BassMicStream.h"
#include "audio/engine/AutomixLibrary.h"
#include "app/bus/engine_reports.h"
#include "app/bus/AudioAnalyzeData.h"
#include "app/Console_conditions.h"
#include "app/sysutils.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace dj::audio {

namespace {
bool fromController(QObject* sender)
{
    if (!sender)
        return false;
    for (const QMetaObject* m = sender->metaObject(); m; m = m->superClass())
        if (QByteArray(m->className()).contains("MidiController"))
            return true;
    return false;
}
} // namespace

BassStream* BassControl::resolveChannel(int channel, bool& dropped)
{
    dropped = false;
    BassStream* deck = nullptr;
    bool named = false;
    if (channel == 1 || channel == 2) {
        deck = deckOf(channel - 1);
        named = true;
    } else if (channel == 3) {
        deck = m_defaultDeck;
        named = true;
    } else if (channel == 4) {
        dropped = true;
        return nullptr;
    } else if (channel == 0) {
        BassStream* found = setInactiveDeck();
        deck = found ? found : m_deck1;
        named = true;
    } else if (channel == -1) {
        deck = deckOf(m_selectedDeck);
        named = true;
    } else if (channel >= 100000) {
        const int number = channel / 100000;
        if (number == 1 || number == 2)
            deck = deckOf(number - 1);
        else if (number == 3)
            deck = m_defaultDeck;
        if (deck && !deck->isReady())
            dropped = true;
        return dropped ? nullptr : deck;
    }
    if (named && (!deck || !deck->isReady())) {
        dropped = true;
        return nullptr;
    }
    return deck;
}

double BassControl::getNewLoopValue(control_value value, AudioProperty* property, double autoValue)
{
    double result = 0;
    switch (value.kind) {
    case VALUE_reset: result = property->centre; break;
    case VALUE_auto: result = autoValue == -1 ? property->value : autoValue; break;
    case VALUE_cut: result = property->min; break;
    case VALUE_boost: result = property->max; break;
    case VALUE_increment: result = std::min(property->max, property->value * 2); break;
    case VALUE_decrement: result = std::max(property->min, property->value / 2); break;
    case VALUE_set: result = double(float(value.number)); break;
    default:
        qDebug() << "Unknown value type received " << int(value.kind);
        result = 0;
    }
    if (value.temporary) {
        if (value.pressed) {
            if (property->saved == -1)
                property->saved = property->value;
        } else {
            if (property->saved != -1)
                result = property->saved;
            property->saved = -1;
        }
    }
    return result;
}

void BassControl::received_ui_action(UIActionEnum action, int channel, control_value value)
{
    m_lastAction.store(int(action));
    m_actions.fetch_add(1);
    if (m_busy)
        return;
    if (dj::is_internal_only_action(action) && fromController(sender()))
        return;
    bool dropped = false;
    BassStream* deck = resolveChannel(channel, dropped);
    if (dropped)
        return;
    if (action <= UI_nothing || int(action) >= UIActionCount)
        return;
    if (transportAction(action, deck, channel, value))
        return;
    if (mixerAction(action, deck, channel, value))
        return;
    if (pitchAction(action, deck, channel, value))
        return;
    if (loopAction(action, deck, channel, value))
        return;
    if (samplerAction(action, deck, channel, value))
        return;
    if (effectAction(action, deck, channel, value))
        return;
    if (panelAction(action, deck, channel, value))
        return;
    if (automixAction(action, deck, channel, value))
        return;
    otherAction(action, deck, channel, value);
}

bool BassControl::mixerAction(UIActionEnum action, BassStream* deck, int channel, control_value& value)
{
    switch (action) {
    case UI_select:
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
        if (m_automix)
            setAutomix(0);
        setCrossfader(float(v));
        return true;
    }
    case UI_level: {
        if (!deck)
            return true;
        Deck* d = deck;
        AudioProperty level(0, 100, 50);
        level.value = d->getVolume();
        Deck* brother = getBrotherDeck(deck);
        const double v = getNewAudioPropertyValue(value, &level, brother->getVolume(), false);
        d->setVolume(float(v));
        UpdateMonitorVolumes();
        return true;
    }
    case UI_gain: {
        if (!deck)
            return true;
        AudioProperty gain(-19.2361, 4.7639, -7.2361);
        gain.value = deck->getGain();
        const double v = getNewAudioPropertyValue(value, &gain, getBrotherDeck(deck)->getGain(), true);
        deck->setGain(float(v));
        return true;
    }
    case UI_bassfader:
    case UI_mediumfader:
    case UI_highfader: {
        const int band = action == UI_bassfader ? 0 : action == UI_mediumfader ? 1 : 2;
        const double v = getNewAudioPropertyValue(value, &m_band[band], -1, false);
        setBandFader(band, int(v));
        return true;
    }
    case UI_bass:
    case UI_medium:
    case UI_high: {
        if (!deck)
            return true;
        const int band = action == UI_bass ? 0 : action == UI_medium ? 1 : 2;
        const int own = deck == m_deck1 ? 0 : 1;
        BassStream* brother = getBrotherDeck(deck);
        AudioProperty& knob = m_deckEq[own][band];
        const double v = getNewAudioPropertyValue(value, &knob, m_deckEq[brother == m_deck1 ? 0 : 1][band].value, true);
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
            for (AudioProperty& knob : m_deckEq[deck == m_deck1 ? 0 : 1])
                knob.value = 500;
            deck->setBass(500);
            deck->setMid(500);
            deck->setTreble(500);
        }
        return true;
    case UI_pfl_select: {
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
        const int own = left ? 1 : 2, other = left ? 2 : 1;
        const AUDIOEnum ownProp = left ? AUDIO_crossfader_left_source : AUDIO_crossfader_right_source;
        const AUDIOEnum otherProp = left ? AUDIO_crossfader_right_source : AUDIO_crossfader_left_source;
        if (d->m_deckValue == own) {
            d->m_deckValue = 0;
            emit send_audio_property_changed(ownProp, channel, false);
        } else if (d->m_deckValue == other) {
            d->m_deckValue = own;
            emit send_audio_property_changed(ownProp, channel, true);
            emit send_audio_property_changed(otherProp, channel, false);
        } else {
            d->m_deckValue = own;
            emit send_audio_property_changed(ownProp, channel, true);
        }
        setCrossfader(getCrossfader());
        return true;
    }
    case UI_set_recording_volume:
        m_recordingVolume.value = getNewAudioPropertyValue(value, &m_recordingVolume, -1, false);
        if (BassRecordStream* rec = recorder())
            rec->setRecordGain(float(m_recordingVolume.value));
        sendEngineProp(AUDIO_recording_volume, m_recordingVolume, channel);
        return true;
    case UI_kill_bass:
    case UI_kill_medium:
    case UI_kill_high:
        // A click toggles on its press; a held key or button kills while it is held.
        if (!deck || !(value.pressed || value.temporary))
            return true;
        if (action == UI_kill_bass)
            deck->toggleKillBass();
        else if (action == UI_kill_medium)
            deck->toggleKillMid();
        else
            deck->toggleKillTreble();
        return true;
    case UI_set_pass_filter_amount:
        if (deck)
            deck->setPassFilterAmount(value);
        return true;
    case UI_toggle_pass_filter:
        if (!deck)
            return true;
        if (value.temporary)
            deck->togglePassFiltering(value.pressed ? 1 : 0);
        else if (value.pressed)
            deck->togglePassFiltering(-1);
        return true;
    case UI_magic_fade:
        if (!value.pressed)
            return true;
        m_deck1->toggleMagicCrossfader();
        m_deck2->toggleMagicCrossfader();
        return true;
    default:
        return false;
    }
}

bool BassControl::otherAction(UIActionEnum action, BassStream* deck, int channel, control_value& value)
{
    switch (action) {
    case UI_scratch_mode:
        if (!value.pressed)
            return true;
        m_scratchMode = !m_scratchMode;
        if (!m_scratchMode)
            for (DeckScratch* jog : m_jog)
                if (jog)
                    jog->scratchStop();
        emit send_audio_property_changed(AUDIO_scratch_mode, channel, m_scratchMode);
        qDebug() << "Scratch Button: " << (m_scratchMode ? "true" : "false");
        return true;
    case UI_encode_start: {
        // Acts only on a whole-number payload; anything else (a missing or text value)
        // does nothing.
        bool ok = false;
        const QVariant& payload = value.extra;
        const int code = payload.isValid() && (payload.typeId() == QMetaType::Int
                                               || payload.typeId() == QMetaType::LongLong
                                               || payload.typeId() == QMetaType::UInt)
                             ? payload.toInt(&ok)
                             : 0;
        if (!ok)
            return true;
        BassRecordStream* rec = recorder();
        if (code == 0 && rec)
            rec->removeRecordedFiles();
        else if (code == 1)
            sendRecorderFile();
        else if ((code == 2 || code == 3) && rec)
            rec->encodeVorbisStart(code == 3);
        return true;
    }
    case UI_load: {
        // Loads the file the value names into the deck with what the library knows of it
        // (media information, stored cues); a playing deck has its track replaced.
        if (!deck || value.text.isEmpty())
            return true;
        const QString path = value.text;
        qDebug().noquote() << QString::number(Sys::GetSeconds(), 'f', 3) << "load started";
        if (!QFile::exists(path))
            return true;
        static const QStringList unsupported = {QStringLiteral("mpg"), QStringLiteral("mp4"),
                                                QStringLiteral("m4v"), QStringLiteral("asf"),
                                                QStringLiteral("wmv"), QStringLiteral("mov"),
                                                QStringLiteral("cda")};
        if (unsupported.contains(QFileInfo(path).suffix().toLower())) {
            sendErrorRecord(DJERROR_file, tr("Unsupported file format."), 95, channel);
            return true;
        }
        AutomixLibrary* library = automixLibrary();
        AUDIOTrackInfo info = library->getMediaInfo(path, false, -1, enPriorityNormal);
        library->restartAnalyze(deck->deckNumber(), true);
        if (!info.analyzed)
            library->getMediaInfo(path, true, deck->deckNumber(), enPriorityHigh);
        const QMap<int, AudioCue> cues = library->trackCues(path);
        if (info.path.isEmpty()) {
            // Not in the library: the deck reads the file's own tags.
            info = AUDIOTrackInfo();
            info.path = path;
            info.maxValGain = -9999.0f;
        }
        if (!deck->OpenStream(path, info))
            return true;
        library->updateTrackPlayCount(path);
        for (auto it = cues.cbegin(); it != cues.cend(); ++it) {
            deck->setCue(it.key(), it.value().seconds);
            deck->setCueName(it.key(), it.value().name);
        }
        firstBeatCue(deck, info);
        BassStream* selected = deckOf(m_selectedDeck);
        if (selected != deck && !selected->isTrackLoaded()) {
            m_selectedDeck = deck == m_deck1 ? 0 : 1;
            emit send_audio_property_changed(AUDIO_selected_deck, deck->deckNumber(), deck->deckNumber());
        }
        UpdateMonitorVolumes();
        m_songEndAlert[deck == m_deck1 ? 0 : 1] = false;
        qDebug().noquote() << QString::number(Sys::GetSeconds(), 'f', 3) << "load finished";
        return true;
    }
    case UI_close: {
        // The decks unload; the effect set-up of each bank (deck 1's slots with the knob
        // limits) is kept for the next start.
        m_deck1->close();
        m_deck2->close();
        storeEffectSlots();
        return true;
    }
    case UI_record:
        if (BassRecordStream* rec = recorder()) {
            if (rec->isRecording())
                rec->encodeStop();
            else
                rec->encodeStart();
        }
        return true;
    case UI_get_media_info: {
        AudioMediaInfo info;
        info.path = value.text;
        info.fileName = QFileInfo(value.text).fileName();
        if (!value.text.isEmpty() && QFileInfo(value.text).isFile())
            BassStream::updateMediaInfoWithBass(value.text, &info);
        emit send_audio_property_changed(AUDIO_file_media_info, 0, QVariant::fromValue(info));
        return true;
    }
    case UI_stop_analyze_file:
        // The engine runs no analysis of its own.
        return true;
    case UI_midi_status:
        sendErrorRecord(DJERROR_controller_status, value.text, 20, 0);
        return true;
    case UI_condition_one:
    case UI_condition_two:
    case UI_condition_three:
    case UI_condition_four: {
        const int n = int(action) - int(UI_condition_one);
        int state;
        {
            QMutexLocker lock(&Console_conditions.mutex);
            int& c = Console_conditions.conditions[size_t(n)].state;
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
    case UI_database:
        databaseAction(deck, channel, value);
        return true;
    case UI_deck_record:
        if (deck)
            deck->toggleDeckRecording();
        return true;
    case UI_file_prelisten:
        if (!m_deck1)
            return true;
        if (value.text.isEmpty()) {
            emit send_audio_property_changed(AUDIO_prelisten_no_file, channel, 1);
        } else {
            m_deck1->PrelistenTrack(value.text);
            UpdateMonitorVolumes();
        }
        return true;
    case UI_sample_renamed: {
        const QStringList names = value.extra.toStringList();
        if (names.size() >= 2) {
            m_deck1->sampleRanamed(names[0], names[1]);
            m_deck2->sampleRanamed(names[0], names[1]);
        }
        return true;
    }
    // Handed back to the user interface unchanged.
    case UI_browser_up_down:
        emit send_audio_property_changed(AUDIO_browser_up_down, channel, value.kind == VALUE_increment ? 1 : -1);
        return true;
    case UI_browser_folder_files:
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
    case UI_refresh_ui: {
        // Everything the UI shows of the engine and the decks, sent again.
        BassStream* selected = deckOf(m_selectedDeck);
        emit send_audio_property_changed(AUDIO_selected_deck, selected->deckNumber(), 1);
        sendEngineProp(AUDIO_master_volume, m_masterVolume);
        sendEngineProp(AUDIO_mic_volume, m_micVolume);
        emit send_audio_property_changed(AUDIO_mic_recording, 0,
                                         !m_inputs.isEmpty() && m_inputs.first()->isRecording());
        sendEngineProp(AUDIO_crossfader, m_crossfader);
        sendEngineProp(AUDIO_headphone_volume, m_headphoneVolume);
        sendEngineProp(AUDIO_headphone_mix, m_headphoneMix);
        sendEngineProp(AUDIO_band_fader_low, m_band[0]);
        sendEngineProp(AUDIO_band_fader_mid, m_band[1]);
        sendEngineProp(AUDIO_band_fader_high, m_band[2]);
        emit send_audio_property_changed(AUDIO_pitch_range, 0, storedPitchRange());
        for (BassStream* d : {m_deck1, m_deck2}) {
            const int n = d->deckNumber();
            emit send_audio_property_changed(AUDIO_pfl_on, n, static_cast<Deck*>(d)->m_deckFlag);
            emit send_audio_property_changed(AUDIO_bpm_results, n, d->getBPM());
            const int side = static_cast<Deck*>(d)->m_deckValue;
            if (side == 2)
                emit send_audio_property_changed(AUDIO_crossfader_right_source, n, true);
            else if (side == 1)
                emit send_audio_property_changed(AUDIO_crossfader_left_source, n, true);
        }
        emit send_audio_property_changed(AUDIO_scratch_mode, 0, m_scratchMode);
        for (BassStream* d : {m_deck1, m_deck2}) {
            d->sendProperties();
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
        for (int b = 0; b < 2; ++b)
            for (int k = 1; k <= 4; ++k) {
                emit send_audio_property_changed(
                    AUDIO_effect_param_limit, b + 1,
                    QVariant::fromValue(AUDIOEffectLimitInfo{b, true, int(knobLowerLimit(b, k).value), k}));
                emit send_audio_property_changed(
                    AUDIO_effect_param_limit, b + 1,
                    QVariant::fromValue(AUDIOEffectLimitInfo{b, false, int(knobUpperLimit(b, k).value), k}));
            }
        emit send_audio_property_changed(AUDIO_automix_on, 0, m_automix);
        if (m_mixers.isEmpty()) {
            UIDJError record;
            record.code = DJERROR_controller_status;
            record.text = tr("No Sound card detected");
            record.priority = 10;
            record.channel = 0;
            emit send_error(DJERROR_general, 0, QVariant::fromValue(record));
        }
        return true;
    }
    default:
        Q_UNUSED(channel);
        return false;
    }
}

namespace {
// Whether the library's record of a track tells the deck holding it something new: other
// media information or another first beat.
bool recordChanged(const AUDIOTrackInfo& loaded, const AUDIOTrackInfo& info)
{
    const bool firstBeatDiffers = !loaded.beats.isEmpty() && !info.beats.isEmpty()
                                  && loaded.beats.first() != info.beats.first();
    return static_cast<const AudioMediaInfo&>(loaded) != static_cast<const AudioMediaInfo&>(info)
           || firstBeatDiffers;
}
} // namespace

void BassControl::databaseAction(BassStream* deck, int channel, const control_value& value)
{
    // The library's news of a track: new tags, or analysis progress and results.
    if (value.extra.typeId() == QMetaType::Int && value.extra.toInt() == 0)
        return;
    const AudioAnalyzeData record = value.extra.value<AudioAnalyzeData>();
    AutomixLibrary* library = automixLibrary();
    if (!value.text.isEmpty() && record.path.isEmpty()) {
        const AUDIOTrackInfo info = library->getMediaInfo(value.text, false, -1, enPriorityNormal);
        for (BassStream* d : {m_deck1, m_deck2}) {
            const AUDIOTrackInfo& loaded = d->trackInfo();
            if (!info.path.isEmpty() && loaded.path == info.path && recordChanged(loaded, info))
                d->databaseTagChanged(info);
        }
        return;
    }
    emit send_audio_property_changed(AUDIO_analysis_data, channel, value.extra);
    if (record.kind != 2)
        return;
    const AUDIOTrackInfo info = library->getMediaInfo(value.text, false, -1, enPriorityNormal);
    if (info.path.isEmpty())
        return;
    if (!value.temporary && !(deck && deck->trackInfo().path == info.path))
        return;
    emit send_audio_property_changed(AUDIO_key_results, channel, QVariant::fromValue(info.keyResults));
    for (BassStream* d : {m_deck1, m_deck2}) {
        const AUDIOTrackInfo& loaded = d->trackInfo();
        if (loaded.path != info.path)
            continue;
        if (recordChanged(loaded, info))
            d->databaseTagChanged(info);
        firstBeatCue(d, info);
    }
}

} // namespace dj::audio
