// The text zone's engine slots: the value store, the status texts of recording, analysis,
// encoding, automix, scans and tag reading, the deck position and the processor load.

#include "view/textzone_view.h"

#include "app/bus/engine_reports.h"
#include "app/bus/sampler_reports.h"
#include "view/skin_geometry.h"

#include <QDebug>
#include <QFileInfo>
#include <QLineEdit>

#include <cmath>

namespace dj::view {

namespace {

// The match ignores case and finds a token inside a longer one. "%time" is also found in
// "%timesignature", and "%loop" in "%loop_run", so such zones also react to the shorter token's
// reports. "%Ptime" does not contain "%time", so both have to be asked for.
bool holds(const QString& format, const char* text)
{
    return format.contains(QLatin1String(text), Qt::CaseInsensitive);
}

// The path is taken by value, so the caller's string keeps its backslashes. Paths from different
// reports are brought to this form before they are stored or compared.
QString slashes(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

} // namespace

// Does nothing without an editor, or while the editor is in use for a sample, so callers need not
// check for either.
void textzone_view::showInEditor(const QString& text)
{
    if (_editor && !_sample_editor)
        _editor->setText(text);
}

// Puts back the values that belong to one track. The media info and the tempo results are not
// touched here, because a load keeps them until their own reports arrive; the unload branch clears
// them itself.
void textzone_view::resetTrackValues()
{
    _loop_beats = 0;
    // -1 stands for no position yet. Its floor is one whole second away from 0, so the first
    // report of a track, even at 0.2 seconds, passes the one-second test in
    // received_audio_position_changed.
    _song_pos.fill(-1.0);
    _cues.clear();
    _stretch_ratio = 1.0;
    _pitch = 0;
    _level = 0;
    _time_signature = QStringLiteral("-");
    _tooltip_text.clear();
    _key_results.key = -1;
    _key_results.score = 0;
    _key_results.tuning = 0;
}

// Works in three steps: decide whether the report concerns this zone, end a deck-playing alert if
// the report settles it, then store the value and render if the zone's format shows it. Most
// values are stored even when nothing is rendered, so a later render finds them current.
void textzone_view::received_audio_property_changed(AUDIOEnum property, int channel, QVariant value)
{
    _pending_text.reset();  // the values change: a paint builds the text again
    const QString format = currentFormat();
    // These reports go to statusFromProgress whatever their channel. A property added there must
    // be listed here too, or it ends in the switch below and is ignored.
    const bool everyChannel = property == AUDIO_record_status || property == AUDIO_automix_progress
                              || property == AUDIO_analysis_progress || property == AUDIO_scan_progress
                              || property == AUDIO_scan_finished || property == AUDIO_tag_reading_progress
                              || property == AUDIO_encode_progress;
    bool handled = channel == _channel;
    if (property == AUDIO_pitch_range)
        handled = true;
    else if (property == AUDIO_samples)
        handled = handled || _channel / 1000 == channel;
    else if (property == AUDIO_arranger_sample_name)
        handled = channel >= 10000 && channel == _channel;
    else if (everyChannel)
        handled = true;
    // A deck-playing alert goes when its deck pauses or stops, whichever zone shows it.
    if (has(TF_alert) && _alert.code == DJERROR_deck_playing && _alert.channel == channel
        && (property == AUDIO_pause || property == AUDIO_stop)) {
        _alert_timer.stop();
        _status_text = _idle_status_text;
        clearAlert();
        renderAndRepaint();
    }
    // The alert test has to come before this return, because the alert may be about a deck other
    // than the zone's own.
    if (!handled)
        return;

    if (everyChannel) {
        statusFromProgress(property, channel, value);
    } else {
        switch (property) {
        case AUDIO_track_length:
            // Only a zone that shows a time stores this length. Other zones keep the one that came
            // with the media info.
            if (holds(format, "%Ptime") || holds(format, "%time") || holds(format, "%Pleft") || holds(format, "%left")) {
                _media_info.length = payload_or_default<AUDIOLength>(value).length;
                renderAndUpdate();
            }
            break;
        case AUDIO_cue_set: {
            // A cue number occurs once in the list. Setting a known number moves that cue to its
            // new time, and an unknown number is appended.
            const AudioCue cue = payload_or_default<AudioCue>(value);
            bool found = false;
            for (AudioCue& c : _cues)
                if (c.number == cue.number) {
                    c.seconds = cue.seconds;
                    found = true;
                    break;
                }
            if (!found)
                _cues.append(cue);
            renderAndUpdate();
            break;
        }
        case AUDIO_cue_removed: {
            // The value is the cue's number, not its index in the list. A number that is not found
            // leaves the list as it was.
            const int number = value.toInt();
            for (int i = 0; i < _cues.size(); ++i)
                if (_cues[i].number == number) {
                    _cues.removeAt(i);
                    break;
                }
            renderAndUpdate();
            break;
        }
        case AUDIO_loaded_file:
        case AUDIO_track_unloaded: {
            resetTrackValues();
            if (property == AUDIO_loaded_file) {
                _track_loaded = true;
                _loaded_path = slashes(value.toString());
            } else {
                // An unloaded deck holds no track: its title, artist, album, length and
                // tempo go with it (a load that failed after the unload leaves none to
                // show), and the zones showing them render again.
                _track_loaded = false;
                _loaded_path.clear();
                _media_info = AudioMediaInfo();
                _bpm_results = AUDIOBPMResults();
            }
            if (_editable) {
                showInEditor(parse_text(format));
            } else {
                // Title, author, album and plain times matter only on an unload. After a load they
                // still hold the previous values until AUDIO_media_info arrives, so rendering for
                // them now would show nothing new.
                bool render = property == AUDIO_track_unloaded
                    && (holds(format, "%title") || holds(format, "%author") || holds(format, "%album")
                        || holds(format, "%time") || holds(format, "%left") || _uses_bpm || _uses_key);
                // A zone with one of these tokens renders on a load as well as on an unload.
                static const char* const shownByReset[] = {"%pitch", "%level", "%loop", "%Pcue", "%Ptocue",
                                                           "%Pfromcue", "%Ptime", "%Pspent", "%Pleft",
                                                           "%pitchrange", "%timesignature", "%Pbpm"};
                for (const char* t : shownByReset)
                    render = render || holds(format, t);
                if (render)
                    renderAndUpdate();
            }
            break;
        }
        case AUDIO_media_info:
            _media_info = payload_or_default<AudioMediaInfo>(value);
            // Media info can also mark the deck as loaded, for a zone that has not seen the load
            // report. An empty path names no track, so it leaves the state alone.
            if (!_track_loaded && !_media_info.path.isEmpty()) {
                _track_loaded = true;
                _loaded_path = slashes(_media_info.path);
            }
            if (_editable) {
                showInEditor(parse_text(format));
                renderAndRepaint();
            } else if (holds(format, "%title") || holds(format, "%author") || holds(format, "%album")) {
                renderAndUpdate();
            }
            break;
        case AUDIO_key_results:
            _key_results = payload_or_default<AUDIOKeyResults>(value);
            if (_uses_key)
                renderAndUpdate();
            break;
        case AUDIO_pitch:
            _pitch = float(payload_or_default<AudioProp>(value).value);
            if (_uses_pitch)
                renderAndUpdate();
            break;
        case AUDIO_stretch_ratio:
            _stretch_ratio = value.toDouble();
            // A ratio of 0 is replaced by 1, the same neutral value that resetTrackValues sets.
            if (_stretch_ratio == 0) {
                qDebug() << "AUDIO_stretch_ratio == 0 !!! reseting to 1";
                _stretch_ratio = 1.0;
            }
            if (_uses_stretch)
                renderAndUpdate();
            break;
        case AUDIO_gain:
            _level = float(payload_or_default<AudioProp>(value).value);
            if (holds(format, "%level"))
                renderAndUpdate();
            break;
        case AUDIO_bpm_results:
            _bpm_results = payload_or_default<AUDIOBPMResults>(value);
            _bpm_results.path = slashes(_bpm_results.path);
            // The time signature is kept for a "%timesignature" of any zone.
            _time_signature = _bpm_results.timeSignature == -1
                                  ? QStringLiteral("-")
                                  : QString::number(_bpm_results.timeSignature) + QStringLiteral("/8");
            if (_uses_bpm || has(TF_timesignature))
                renderAndUpdate();
            // The editor gets the bare tempo with two decimals, so 128 appears as "128.00".
            if (_editable)
                showInEditor(QString::number(_bpm_results.bpm, 'f', 2));
            break;
        case AUDIO_effects: {
            _effects = payload_or_default<AUDIOEffectBankReport>(value);
            // An empty bank leaves the shown name and parameter values as they are.
            if (!_effects.effects.isEmpty()) {
                // An index outside the list names no effect: the name stays.
                if (_effects.current >= 0 && _effects.current < _effects.effects.size())
                    _effect_name = _effects.effects[_effects.current].name;
                if (holds(format, "%effect") || _uses_effect_name)
                    renderAndUpdate();
                static const char* const params[] = {"%peffect1_param1", "%peffect2_param1", "%peffect3_param1"};
                // A slot is resolved in two steps: slotList gives an index into the effects, and
                // that effect's first parameter is shown. With a slotList of 4, 0, 2,
                // "%peffect1_param1" reads effects[4]. Slots beyond the list and indexes outside
                // the bank are skipped.
                for (int slot = 0; slot < 3; ++slot) {
                    if (!holds(format, params[slot]) || slot >= _effects.slotList.size())
                        continue;
                    const int index = _effects.slotList[slot];
                    if (index < 0 || index >= _effects.effects.size())
                        continue;
                    const double v = _effects.effects[index].params[0].value;
                    // The bank report also arrives for changes that this zone does not show, so
                    // the zone is marked dirty only when its own parameter differs.
                    if (v != _effect_params[size_t(slot)]) {
                        _effect_params[size_t(slot)] = v;
                        markDirty();
                    }
                }
            }
            break;
        }
        case AUDIO_samples: {
            const AUDIOSamples report = payload_or_default<AUDIOSamples>(value);
            _samples = report.samples;
            _main_sample = report.slot;
            if (holds(format, "%sample"))
                renderAndUpdate();
            break;
        }
        case AUDIO_loop: {
            const AUDIOLoop loop = value.canConvert<AUDIOLoop>() ? value.value<AUDIOLoop>() : AUDIOLoop();
            // The stored beats are compared first, so repeated reports of the same loop length
            // cost no rendering.
            if (holds(format, "%loop") && float(loop.beats) != _loop_beats) {
                _loop_beats = float(loop.beats);
                renderAndUpdate();
            }
            break;
        }
        case AUDIO_pitch_range:
            _pitch_range = value.toInt();
            if (_uses_pitch)
                renderAndUpdate();
            break;
        case AUDIO_arranger_sample_name:
            _arranger_sample = value.toString();
            if (holds(format, "%arranger_sample"))
                renderAndUpdate();
            break;
        case AUDIO_pitch_bend:
            _pitch_bend = value.toDouble();
            if (_uses_pitch)
                renderAndUpdate();
            break;
        case AUDIO_bpm_tap_listening:
            if (_uses_bpm) {
                _tap_listening = value.toBool();
                if (_editable && _editor && !_sample_editor) {
                    // When listening ends, the stored tempo replaces whatever the taps left in the
                    // editor. The grey text marks the time while taps are being counted.
                    if (!_tap_listening)
                        showInEditor(QString::number(_bpm_results.bpm, 'f', 2));
                    _editor->setStyleSheet(_tap_listening ? QStringLiteral("QLineEdit{background:transparent;color:grey;}")
                                                          : QStringLiteral("QLineEdit{background:transparent;color:white;}"));
                }
            }
            break;
        case AUDIO_tapped_bpm:
            if (_uses_bpm && _tap_listening) {
                if (_editable && _editor && !_sample_editor) {
                    const double tapped = value.toDouble();
                    // A tap that yields no tempo yet reports 0. The text then stays, but the tap
                    // is still flashed and the timer restarted.
                    if (tapped != 0)
                        showInEditor(QString::number(tapped, 'f', 2));
                    // The timer is made at the first tap and belongs to this widget. Since start()
                    // restarts a running timer, editTimerTimeout runs 100 ms after the last of a
                    // quick series of taps.
                    if (!_edit_timer) {
                        _edit_timer = new QTimer(this);
                        _edit_timer->setSingleShot(true);
                        _edit_timer->setInterval(100);
                        connect(_edit_timer, &QTimer::timeout, this, &textzone_view::editTimerTimeout);
                    }
                    _edit_timer->start();
                    _editor->setStyleSheet(QStringLiteral("QLineEdit{background:#1EEAEC;color:grey;}"));
                }
                markDirty();
            }
            break;
        case AUDIO_running_loop_mode:
            _running_loop = value.toBool();
            if (holds(format, "%loop_run"))
                renderAndUpdate();
            break;
        default:
            break;
        }
    }
}

// A lower number in _alert_priority means a more important text, and each case gives up when the
// current number is below its own limit. A recording sets 97, which shuts out analysis and
// encoding progress (limit 100) but lets automix, scans and tag reading (limit 95) through.
void textzone_view::statusFromProgress(AUDIOEnum property, int channel, const QVariant& value)
{
    const bool alertZone = has(TF_alert);
    switch (property) {
    case AUDIO_record_status: {
        if (_alert_priority < 97)
            return;
        const AudioRecord record = payload_or_default<AudioRecord>(value);
        if (record.recording == 1) {
            // The clock starts again from zero with each recording, and its last value is reused
            // for the "Stopped" text.
            _recording_time = QTime(0, 0, 0, 0);
            _recording_timer.start();
            _status_text = QStringLiteral("Recording... ") + _recording_time.toString(QStringLiteral("hh:mm:ss"));
            _alert_priority = 97;
        } else if (_recording_timer.isActive()) {
            // The running timer is the sign that a recording was shown here. A stop report without
            // one changes nothing. 4096 lies above the limits used in this method, so the next
            // status may replace the "Stopped" text.
            _recording_timer.stop();
            _status_text = QStringLiteral("Stopped Recording ") + _recording_time.toString(QStringLiteral("hh:mm:ss"));
            _alert_priority = 4096;
        } else {
            return;
        }
        renderAndRepaint();
        return;
    }
    case AUDIO_analysis_progress:
    case AUDIO_encode_progress: {
        if (!alertZone)
            return;
        const bool analysis = property == AUDIO_analysis_progress;
        // Both report types are reduced to the same few variables so that one state handling
        // serves them. An encoding report leaves the counts and the tempo at 0.
        int state = 0, current = 0, total = 0;
        UIDJError message;
        QString path;
        float bpm = 0;
        if (analysis) {
            const AudioAnalyzeData r = payload_or_default<AudioAnalyzeData>(value);
            state = r.kind;
            message = r.message;
            path = r.path;
            current = r.current;
            total = r.batchSize;
            bpm = r.bpm;
        } else {
            const AudioEncodeData r = payload_or_default<AudioEncodeData>(value);
            state = r.state;
            message = r.error;
            path = r.file;
        }
        const QString name = QFileInfo(path).fileName();
        if (state == 1) {
            if (_alert_priority < 100)
                return;
            // Progress takes over from an earlier alert, so its timer must stop and its red
            // background must go. The priority itself is left as it is.
            _alert_timer.stop();
            setRedBackground(false);
            _status_text = analysis ? tr("Analyzing %1 (%2/%3)...").arg(name).arg(current).arg(total)
                                    : tr("Encoding %1 ").arg(name);
            renderAndUpdate();
        } else if (state == 3) {
            // A message replaces one of equal or lower importance. With 60 on show, a message of
            // 50 or 60 is taken and one of 70 is dropped.
            if (message.priority > _alert_priority)
                return;
            _alert_priority = message.priority;
            _status_text = message.text;
            startAlertTimer();
            renderAndRepaint();
        } else if (state == 2) {
            // The end of a job returns the zone to its idle text, unless an alert is still being
            // timed or a text with a priority below 60 is up. An error shown just before the end
            // therefore stays readable.
            if (!_alert_timer.isActive() && _alert_priority >= 60) {
                _status_text = _idle_status_text;
                clearAlert();
                renderAndRepaint();
            }
            // The analysed file must be the one on this zone's deck. Both paths are normalised
            // first, as either may come with backslashes.
            if (analysis && bpm > 0 && channel == _channel && slashes(path) == slashes(_media_info.path)) {
                _media_info.bpm = bpm;
                _bpm_results.bpm = bpm;
                if (_editable)
                    showInEditor(parse_text(currentFormat()));
                repaint();
            }
        }
        return;
    }
    case AUDIO_automix_progress: {
        if (!alertZone || _alert_priority < 95)
            return;
        const AudioAnalyzeData r = payload_or_default<AudioAnalyzeData>(value);
        // Zero of zero means that automix has ended. Otherwise the progress becomes the idle text
        // itself, so a passing alert falls back to, say, "Automix 3 of 12" and not to "Ready...".
        if (r.current == 0 && r.batchSize == 0) {
            _idle_status_text = tr("Ready...");
            _status_text = _idle_status_text;
            clearAlert();
            renderAndRepaint();
        } else {
            _idle_status_text = tr("Automix %1 of %2").arg(r.current).arg(r.batchSize);
            _status_text = _idle_status_text;
            renderAndUpdate();
        }
        return;
    }
    case AUDIO_scan_progress:
        if (!alertZone || _alert_priority < 95)
            return;
        _status_text = QStringLiteral("Scanning for audio files, please wait... ") + value.toString()
                       + QStringLiteral(" files found");
        _alert_priority = 100;
        renderAndRepaint();
        return;
    case AUDIO_scan_finished:
        if (!alertZone)
            return;
        returnToIdle();
        return;
    case AUDIO_tag_reading_progress:
        if (!alertZone || _alert_priority < 95)
            return;
        // Text that is not a number converts to 0 and so also ends the tag reading status.
        if (value.toString().toInt() < 1) {
            returnToIdle();
            return;
        }
        _status_text = QStringLiteral("Reading Tags...") + value.toString() + QStringLiteral(" remaining.");
        _alert_priority = 100;
        renderAndRepaint();
        return;
    default:
        return;
    }
}

void textzone_view::received_audio_position_changed(AUDIOEnum, int channel, QVariant value)
{
    _pending_text.reset();
    // One report carries the positions of both decks. The zone picks the entry of its own channel,
    // whichever of the two decks sent the report.
    if (!_uses_position || (channel != 1 && channel != 2) || (_channel != 1 && _channel != 2))
        return;
    const AudioSongPos pos = payload_or_default<AudioSongPos>(value);
    const double p = pos.v[size_t(_channel - 1)];
    if (p < 0)
        return;
    const double f = std::floor(p);
    double& stored = _song_pos[size_t(_channel - 1)];
    // Renders once per whole second. With 12 stored, 12.9 changes nothing and 13.0 renders. The
    // absolute difference makes a jump backwards count as well.
    if (std::fabs(f - std::floor(stored)) >= 1) {
        stored = f;
        renderAndRepaint();
    }
}

void textzone_view::received_audio_visual_changed(AUDIOEnum, int, QVariant value)
{
    // Source 6 is the processor load, read from entry 1 of the meter report. A payload of another
    // type counts as a load of 0.
    if (_visual_source != 6)
        return;
    const float load = value.canConvert<VisualsSource>() ? value.value<VisualsSource>().v[1] : 0.0f;
    if (load != _cpu_load) {
        _pending_text.reset();
        _cpu_load = load;
        renderAndRepaint();  // only when the percentage shown changes
    }
}

} // namespace dj::view
