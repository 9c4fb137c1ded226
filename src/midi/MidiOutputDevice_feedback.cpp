// The controller feedback of an output device: which engine property lights, dims or moves
// which mapped output, the master displays, the jog LED rings and the level meters.

#include "midi/MidiOutputDevice.h"

#include "app/bus/AudioProperty.h"
#include "app/bus/audiotypes.h"
#include "app/panels.h"
#include "app/bus/effect_reports.h"
#include "app/bus/deck_reports.h"
#include "app/bus/engine_reports.h"
#include "app/bus/sampler_reports.h"
#include "midi/MidiUtils.h"
#include "midi/display_json.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <limits>

namespace dj::midi {

namespace {

// The toggle rules below answer with one of these two or with -1. Zero is therefore a real answer
// that darkens a light, and tests for "no answer" have to be value < 0, not value == 0.
constexpr int kOn = 127;
constexpr int kOff = 0;
// Top of the UI value scale that the continuous outputs are brought to: a sequencer volume of 50
// percent becomes 50 / 100 * 32766 = 16383.
constexpr double kFullUi = 32766.0;

int flag(const QVariant& v)
{
    return v.toBool() ? kOn : kOff;
}

// Stricter than flag(): a payload of 2 counts as on there and as off here.
int isOne(const QVariant& v)
{
    return v.toInt() == 1 ? kOn : kOff;
}

double uiValueOf(const QVariant& v)
{
    return qvariant_cast<AudioProp>(v).ui_value;
}

// The entry's number as a whole number (a mapping's value text can hold any number).
int number(const ConsoleAction& e)
{
    // Converting a double outside the int range is undefined behaviour, so both ends are cut off
    // first. The negated comparison also catches NaN, which fails every ordered comparison and
    // then becomes 0. Fractions are dropped toward zero, so 2.9 gives 2.
    const double n = e.value.number;
    if (!(n > -2147483648.0))
        return n != n ? 0 : std::numeric_limits<int>::min();
    return n < 2147483647.0 ? int(n) : std::numeric_limits<int>::max();
}

// Lit only when all the panels an entry names are visible. The names are what follows the last
// '^', split at ';': "x^a; b" asks for "a" and "b". Empty pieces are kept, so an empty text or a
// trailing ';' asks for a panel with an empty name and normally gives false.
bool panelRule(const ConsoleAction& e, const QVariant& payload)
{
    QString text = e.value.text;
    const qsizetype caret = text.lastIndexOf(QLatin1Char('^'));
    if (caret >= 0)
        text = text.mid(caret + 1);
    const QStringList visible = qvariant_cast<Panel_info>(payload).visible;
    for (const QString& piece : text.split(QLatin1Char(';'), Qt::KeepEmptyParts))
        if (!visible.contains(piece.trimmed()))
            return false;
    return true;
}

// The toggle value an entry's deck rule gives for a property; -1 for none.
int deckRule(AUDIOEnum property, const ConsoleAction& e, const QVariant& payload)
{
    // applyProperty() comes here only for entries on the property's own channel, so no rule here
    // checks the channel again. A -1 passes the entry on to bankRule() and globalRule().
    const UIActionEnum a = e.action;
    switch (property) {
    case AUDIO_cue_set:
        // A cue with another number gets -1 rather than off, so setting cue 3 leaves the lights of
        // the other hot cues as they are.
        return a == UI_hot_cue && qvariant_cast<AudioCue>(payload).number == number(e) ? kOn : -1;
    case AUDIO_cue_removed:
        return a == UI_hot_cue && payload.toInt() == number(e) ? kOff : -1;
    case AUDIO_cueing:
        return a == UI_cue_stop ? flag(payload) : -1;
    case AUDIO_loaded_file:
    case AUDIO_track_unloaded:
        switch (a) {
        case UI_play: case UI_play_n_loop: case UI_pause: case UI_stop: case UI_sync: case UI_play_pause:
        case UI_cue_stop: case UI_smart_cue:
            return kOff;
        case UI_hot_cue:
            return payload.toInt() == number(e) ? kOff : -1;
        default:
            return -1;
        }
    // The transport lights exclude each other: the event lights its own action and darkens the
    // others. UI_play_pause shares the play light, so it goes on with play and off with both pause
    // and stop.
    case AUDIO_play:
        if (a == UI_play || a == UI_play_n_loop || a == UI_play_pause)
            return kOn;
        return (a == UI_pause || a == UI_stop) ? kOff : -1;
    case AUDIO_pause:
        if (a == UI_pause)
            return kOn;
        return (a == UI_play || a == UI_play_n_loop || a == UI_stop || a == UI_play_pause) ? kOff : -1;
    case AUDIO_stop:
        if (a == UI_stop)
            return kOn;
        return (a == UI_play || a == UI_play_n_loop || a == UI_pause || a == UI_play_pause) ? kOff : -1;
    case AUDIO_master_volume: {
        if (a != UI_master_volume)
            return -1;
        const double v = qvariant_cast<AudioProp>(payload).value;
        // The lower bound is outside the range and the upper one inside, so neighbouring ranges
        // never light together: at 0.5 the range 0 to 0.5 is lit and 0.5 to 1 is dark. A volume
        // equal to the lowest bound lights nothing.
        return (double(e.value.range_low) < v && v <= double(e.value.range_high)) ? kOn : kOff;
    }
    case AUDIO_selected_deck:
        // This gives only the "on" half. The lights of the other decks are switched off in
        // applyProperty(), because their entries have another channel and never get here.
        return a == UI_select ? kOn : -1;
    case AUDIO_key_lock:
        return a == UI_toggle_keylock ? flag(payload) : -1;
    case AUDIO_pitch_reset_start:
        return a == UI_pitch_reset ? kOn : -1;
    case AUDIO_pitch_reset_stop:
        return a == UI_pitch_reset ? kOff : -1;
    case AUDIO_kill_low:
        return a == UI_kill_bass ? isOne(payload) : -1;
    case AUDIO_kill_mid:
        return a == UI_kill_medium ? isOne(payload) : -1;
    case AUDIO_kill_high:
        return a == UI_kill_high ? isOne(payload) : -1;
    case AUDIO_mix_recording:
        return a == UI_record ? (qvariant_cast<AudioRecord>(payload).recording == 1 ? kOn : kOff) : -1;
    case AUDIO_reverse:
        return a == UI_reverse ? isOne(payload) : -1;
    // Only the two exact ends of the knob light anything: 0 lights the cue entry and 32766 the mix
    // entry. Any position between them darkens both.
    case AUDIO_headphone_mix: {
        const double u = uiValueOf(payload);
        if (a == UI_headphone_cue)
            return u == 0 ? kOn : kOff;
        if (a == UI_headphone_mix)
            return u == kFullUi ? kOn : kOff;
        return -1;
    }
    case AUDIO_sequencer_playing:
        return flag(payload);
    case AUDIO_sequencer_pattern: {
        // Steps are counted from 1 in a mapping and from 0 in the array, so number 16 reads
        // steps[15]. Numbers outside 1 to 16 must be turned away before the array is indexed.
        const int n = number(e);
        if (n < 1 || n > 16)
            return -1;
        return qvariant_cast<AUDIOArrangerSampleConfig>(payload).steps[size_t(n - 1)] ? kOn : kOff;
    }
    case AUDIO_pfl_deck:
        return a == UI_pfl_select ? flag(payload) : -1;
    case AUDIO_scratch_mode:
        return a == UI_scratch_mode ? isOne(payload) : -1;
    case AUDIO_browser_focus: {
        if (a != UI_browser_folder_files)
            return -1;
        const int n = number(e);
        const int f = payload.toInt();
        // For an entry with number 1, focus 1 or 4 lights it and focus 3 darkens it; other focus
        // values leave it unchanged.
        if (f == n || f == n + 3)
            return kOn;
        return f == n + 2 ? kOff : -1;
    }
    case AUDIO_beat_index:
        // The running beat count is folded to 0 to 3 by its two lowest bits, so beat 5 lights the
        // entry with number 1. Entries have to count beats from 0 for the fourth one to match.
        return a == UI_track_beat ? (int(payload.toLongLong() & 3) == number(e) ? kOn : kOff) : -1;
    case AUDIO_pitch_bend: {
        if (a != UI_pitch_bend)
            return -1;
        const double amount = payload.toDouble();
        // Tested before the kind of the entry, so the end of a bend darkens each pitch bend entry,
        // whether it raises or lowers.
        if (amount == 0)
            return kOff;
        if (e.value.kind == VALUE_increment)
            return amount > 0 ? kOn : kOff;
        if (e.value.kind == VALUE_decrement)
            return amount < 0 ? kOn : -1;
        return -1;
    }
    case AUDIO_smart_cue:
        return a == UI_smart_cue ? flag(payload) : -1;
    case AUDIO_panels:
        return a == UI_show_panel ? (panelRule(e, payload) ? kOn : kOff) : -1;
    case AUDIO_macro_fx_on:
        if (a == UI_enable_macro_fx_panel || a == UI_toggle_macro_fx_panel)
            return flag(payload);
        // The disable action shows the opposite state, so it is lit while the macro effects are
        // off.
        return a == UI_disable_macro_fx_panel ? (payload.toBool() ? kOff : kOn) : -1;
    case AUDIO_pass_filter_on:
        return a == UI_toggle_pass_filter ? flag(payload) : -1;
    case AUDIO_deck_mode:
        return a == UI_panel_select_menu ? (payload.toInt() == 3 ? kOn : kOff) : -1;
    case AUDIO_key_knob_on:
        return a == UI_toggle_key ? flag(payload) : -1;
    default:
        return -1;
    }
}

bool isSamplerAction(UIActionEnum a)
{
    return a == UI_sample_play || a == UI_sample_play_now || a == UI_sample_loop || a == UI_sample_record
        || a == UI_sample_select;
}

// Sampler entries carry the deck in the thousands of their channel: 2003 / 1000 = 2 belongs to
// deck 2. The sample itself is chosen by the entry's number, counted from 1, unlike the sample
// volume in handleSlidingControlOutput(), which takes it from the rest of the channel.
int samplerRule(int channel, const ConsoleAction& e, const QVariant& payload)
{
    if (e.channel / 1000 != channel)
        return -1;
    const AUDIOSamples samples = qvariant_cast<AUDIOSamples>(payload);
    const int n = number(e);
    if (n < 1 || n > samples.samples.size())
        return -1;
    const AUDIOSample& s = samples.samples.at(n - 1);
    switch (e.action) {
    case UI_sample_play:
    case UI_sample_play_now:
        return s.playing ? kOn : kOff;
    case UI_sample_loop:
        return s.loop ? kOn : kOff;
    case UI_sample_record:
        return s.recording ? kOn : kOff;
    default:
        return -1;
    }
}

// The toggle value of an entry's bank and sampler rule; -1 for none.
int bankRule(AUDIOEnum property, int channel, const ConsoleAction& e, const QVariant& payload)
{
    const UIActionEnum a = e.action;
    switch (property) {
    case AUDIO_effects: {
        if (a != UI_effect_select && a != UI_toggle_effect)
            return -1;
        const AUDIOEffectBankReport bank = qvariant_cast<AUDIOEffectBankReport>(payload);
        // A positive number names a slot, and the slot list translates it into an index in the
        // effects list: with slots {4, 7}, number 2 shows effect 7. Zero shows the current effect,
        // and a negative number is always dark. Both lookups are checked, since the index read
        // from the list may itself be out of range.
        const int n = number(e);
        if (n < 0)
            return kOff;
        int index = bank.current;
        if (n >= 1) {
            if (n > bank.slotList.size())
                return -1;
            index = bank.slotList.at(n - 1);
        }
        if (index < 0 || index >= bank.effects.size())
            return -1;
        return bank.effects.at(index).on ? kOn : kOff;
    }
    case AUDIO_samples:
        return isSamplerAction(a) ? samplerRule(channel, e, payload) : -1;
    case AUDIO_loop: {
        const AUDIOLoop loop = qvariant_cast<AUDIOLoop>(payload);
        if (a == UI_loop) {
            // The plain double is used here instead of number(), which would turn a half-beat loop
            // into 0. Zero has its own meaning, a light for a running loop of any length, while
            // other numbers must equal the loop's beats exactly.
            const double n = e.value.number;
            return loop.length > 0 && (n == 0 || n == loop.beats) ? kOn : kOff;
        }
        if (a == UI_loop_in)
            return loop.length == 0 && loop.start >= 0 ? kOn : kOff;
        if (a == UI_loop_out || a == UI_loop_toggle)
            return loop.length > 0 ? kOn : kOff;
        return -1;
    }
    case AUDIO_beat_sync:
        return a == UI_sync ? flag(payload) : -1;
    case AUDIO_effect_bank_status: {
        const int n = number(e);
        if (a != UI_toggle_effect_bank || (n != 1 && n != 2))
            return -1;
        const auto status = qvariant_cast<AUDIOEffectBankActivationStatus>(payload);
        return (n == 1 ? status.on1 : status.on2) ? kOn : kOff;
    }
    case AUDIO_song_end_alert:
        return a == UI_song_end_time_alert ? flag(payload) : -1;
    default:
        return -1;
    }
}

// The toggle value of an entry's global rule; -1 for none.
int globalRule(AUDIOEnum property, const ConsoleAction& e, const QVariant& payload)
{
    // Unlike the deck rules, these are reached whatever channel the entry has, so a mapping may
    // put such a light on any channel.
    const UIActionEnum a = e.action;
    switch (property) {
    case AUDIO_band_fader_low:
        // An exact match, not a range: the light is on only while the fader's UI value equals the
        // entry's whole number.
        return a == UI_bassfader ? (uiValueOf(payload) == double(number(e)) ? kOn : kOff) : -1;
    case AUDIO_band_fader_mid:
        return a == UI_mediumfader ? (uiValueOf(payload) == double(number(e)) ? kOn : kOff) : -1;
    case AUDIO_band_fader_high:
        return a == UI_highfader ? (uiValueOf(payload) == double(number(e)) ? kOn : kOff) : -1;
    case AUDIO_mic_on:
        if (a == UI_mic_start || a == UI_mic_start_stop)
            return isOne(payload);
        // The stop light needs exactly 0 and the start lights exactly 1, so a payload with another
        // value darkens them all.
        return a == UI_mic_stop ? (payload.toInt() == 0 ? kOn : kOff) : -1;
    case AUDIO_magic_fade_on:
        return a == UI_magic_fade ? isOne(payload) : -1;
    default:
        return -1;
    }
}

// The UI value of an entry's continuous output for a property; false for none.
bool continuousValue(AUDIOEnum property, int channel, const ConsoleAction& e, const QVariant& payload, double& u)
{
    const UIActionEnum a = e.action;
    // Writes u only when the action matches. On false the caller's u stays as it was and must not
    // be sent.
    const auto prop = [&](UIActionEnum wanted) {
        if (a != wanted)
            return false;
        u = uiValueOf(payload);
        return true;
    };
    switch (property) {
    case AUDIO_master_volume: return prop(UI_master_volume);
    case AUDIO_deck_volume: return prop(UI_level);
    case AUDIO_crossfader: return prop(UI_crossfader);
    case AUDIO_band_fader_low: return prop(UI_bassfader);
    case AUDIO_band_fader_mid: return prop(UI_mediumfader);
    case AUDIO_band_fader_high: return prop(UI_highfader);
    case AUDIO_key: return prop(UI_key);
    case AUDIO_pitch: return prop(UI_pitch);
    case AUDIO_gain: return prop(UI_gain);
    case AUDIO_eq_low: return prop(UI_bass);
    case AUDIO_eq_mid: return prop(UI_medium);
    case AUDIO_eq_high: return prop(UI_high);
    case AUDIO_headphone_volume: return prop(UI_headphone_volume);
    case AUDIO_headphone_mix: return prop(UI_headphone_mix);
    case AUDIO_mic_volume: return prop(UI_mic_volume);
    case AUDIO_recording_volume: return prop(UI_set_recording_volume);
    case AUDIO_pass_filter_amount: return prop(UI_set_pass_filter_amount);
    case AUDIO_macro_fx_amount:
        if (a != UI_set_macro_fx_amount)
            return false;
        // Taken as it comes, without the scaling that the sequencer volume and the wetness below
        // receive.
        u = payload.toInt();
        return true;
    case AUDIO_sequencer_volume:
        if (a != UI_arranger_volume)
            return false;
        u = double(payload.toInt()) / 100.0 * kFullUi;
        return true;
    case AUDIO_effect_bank_wetness: {
        // For this property the channel is the number of the effect bank. A wetness of 0.5 becomes
        // 0.5 * 32766 = 16383.
        if (a != UI_bank_wetness || (channel != 1 && channel != 2))
            return false;
        const auto status = qvariant_cast<AUDIOEffectBankActivationStatus>(payload);
        u = double((channel == 1 ? status.wetness1 : status.wetness2) * float(kFullUi));
        return true;
    }
    case AUDIO_effects: {
        // The range test and the subtraction below need the five parameter actions to stay
        // consecutive and in order in the enum; they give a parameter index from 0 to 4.
        if (a < UI_set_effect_param1 || a > UI_set_effect_param5)
            return false;
        // The variant names a bank slot counted from 1 (the current effect's index when it names
        // none); the slot's effect gives the parameter.
        const size_t p = size_t(int(a) - int(UI_set_effect_param1));
        const AUDIOEffectBankReport bank = qvariant_cast<AUDIOEffectBankReport>(payload);
        if (bank.effects.isEmpty())
            return false;
        const int m = bank.current;
        bool ok = false;
        const int variant = e.value.extra.toInt(&ok);
        // Held in 64 bits so that x - 1 cannot overflow for the smallest int. With variant "2" and
        // five effects the slot is 1; an empty or non-numeric variant, 0, or one not below the
        // number of effects falls back to the current value. Negative variants end at the check
        // below.
        const qint64 x = ok ? variant : m;
        const qint64 slot = (x != 0 && x < bank.effects.size()) ? x - 1 : m;
        if (slot < 0 || slot >= bank.slotList.size())
            return false;
        const int index = bank.slotList.at(slot);
        if (index < 0 || index >= bank.effects.size())
            return false;
        u = bank.effects.at(index).params[p].uiValue;
        return true;
    }
    default:
        return false;
    }
}

} // namespace

// Sends the proportional value of faders and knobs as an interval message, next to the on/off
// value that applyProperty() works out for the same entry. One change can lead to both, as with
// UI_master_volume.
void MidiOutputDevice::handleSlidingControlOutput(AUDIOEnum property, int channel, ConsoleAction& entry,
                                                  QVariant payload)
{
    if (entry.control.outputs.isEmpty())
        return;
    double u = 0;
    if (entry.channel == channel && continuousValue(property, channel, entry, payload, u))
        setMidiOutWithValue(MIDIValueFromUIValue(u), entry, MESSAGE_interval);
    // A sample volume entry has a channel such as 2003, which never equals deck 2 in the test
    // above, so it is matched here by its thousands. The remainder, 2003 - 2000 = 3, names the
    // sample counted from 1.
    if (property == AUDIO_samples && entry.action == UI_sample_volume && entry.channel / 1000 == channel) {
        const int s = entry.channel - 1000 * (entry.channel / 1000);
        const AUDIOSamples samples = qvariant_cast<AUDIOSamples>(payload);
        if (s >= 1 && s <= samples.samples.size())
            setMidiOutWithValue(MIDIValueFromUIValue(samples.samples.at(s - 1).volume.ui_value), entry,
                                MESSAGE_interval);
    }
}

// Offers the change to each mapped entry. The continuous output goes first and is independent of
// the rest; then the deck, bank and global rules are asked in that order, and the first answer of
// 0 or more is sent. With no answer nothing is sent, and the light keeps its state.
void MidiOutputDevice::applyProperty(AUDIOEnum property, int channel, const QVariant& payload)
{
    for (ConsoleAction& entry : actions) {
        handleSlidingControlOutput(property, channel, entry, payload);
        int value = -1;
        if (entry.channel == channel)
            value = deckRule(property, entry, payload);
        else if (property == AUDIO_selected_deck && entry.action == UI_select)
            value = kOff;
        // Sampler entries are let through although their channel differs from the deck's number;
        // samplerRule() then does the deck check itself.
        if (value < 0 && (entry.channel == channel || isSamplerAction(entry.action)))
            value = bankRule(property, channel, entry, payload);
        if (value < 0)
            value = globalRule(property, entry, payload);
        if (value >= 0)
            setMidiOutWithValue(value, entry, MESSAGE_toggle);
    }
}

void MidiOutputDevice::received_audio_property_changed(AUDIOEnum property, int channel, QVariant payload)
{
    // Only a master device has the displays, but the lights are updated on every device.
    if (master && property == AUDIO_media_info)
        sendTrackDisplay(channel, payload);
    applyProperty(property, channel, payload);
}

// Sends title, tempo and length of one deck's track. ID 1 marks this kind of object;
// sendPositionDisplay() uses ID 2, where the key B means something else.
void MidiOutputDevice::sendTrackDisplay(int channel, const QVariant& payload)
{
    const AudioMediaInfo info = qvariant_cast<AudioMediaInfo>(payload);
    QVariantMap object;
    object.insert(QStringLiteral("ID"), 1);
    object.insert(QStringLiteral("D"), channel);
    object.insert(QStringLiteral("N"), info.title);
    // The display shows the tempo and the length as whole numbers (a tag may hold anything).
    const auto whole = [](double v, bool round) -> qint64 {
        // Infinity and NaN become 0, and the rest is clamped before the cast, which is undefined
        // for values out of range. The tempo is rounded and the length cut: 128.5 gives 129, and
        // 245.9 gives 245.
        if (!std::isfinite(v))
            return 0;
        v = std::clamp(round ? std::round(v) : std::trunc(v), -2147483648.0, 2147483647.0);
        return qint64(v);
    };
    object.insert(QStringLiteral("B"), whole(info.bpm, true));
    object.insert(QStringLiteral("L"), whole(info.length, false));
    sendDisplay(object);
}

// Sending pauses after each chunk, so the calling thread is held for as long as the text takes to
// go out. The result is dropped, so a refused or failed text is not sent again.
void MidiOutputDevice::sendDisplay(const QVariantMap& object)
{
    const QByteArray text = displayJson(object);
    { QMutexLocker lock(&outMutex); }
    if (midiOut)
        MidiUtils::sendMasterSysex(midiOut, text);
}

void MidiOutputDevice::sendPositionDisplay(const QVariant& payload)
{
    const AudioSongPos pos = qvariant_cast<AudioSongPos>(payload);
    const qint64 a = qint64(std::trunc(pos.v[0]));
    const qint64 b = qint64(std::trunc(pos.v[1]));
    // Positions arrive more finely than the display shows them. Going from 12.1 to 12.9 changes no
    // whole number and sends nothing, which spares the slow display transfer; a change on either
    // deck sends both.
    if (a == lastPos[0] && b == lastPos[1])
        return;
    lastPos = {a, b};
    QVariantMap object;
    object.insert(QStringLiteral("ID"), 2);
    object.insert(QStringLiteral("A"), a);
    object.insert(QStringLiteral("B"), b);
    sendDisplay(object);
}

// Lights the ring LEDs whose range holds the point reached within the current turn. At 2.25 turns
// k is 2 and the phase 0.25. The cut goes toward zero, so a time before the start gives a negative
// phase, which no range starting at 0 or above contains.
void MidiOutputDevice::driveJogRing(const QVariant& payload)
{
    const AudioSongPos pos = qvariant_cast<AudioSongPos>(payload);
    for (ConsoleAction& entry : jogLedActions) {
        if (entry.action != UI_led_jog || entry.control.outputs.isEmpty())
            continue;
        const double t = entry.channel == 1 ? pos.v[0] : entry.channel == 2 ? pos.v[1] : 0.0;
        const double k = std::trunc(t / kJogTurnSeconds);
        const double phase = (t - k * kJogTurnSeconds) / kJogTurnSeconds;
        const double lower = entry.value.range_low;
        const double upper = entry.value.range_high;
        bool lit;
        // An upper bound above 1 means the range runs over the end of the turn. With 0.9 to 1.1
        // the LED is lit from 0 up to 0.1 and again above 0.9.
        if (upper > 1.0)
            lit = (phase >= 0 && phase < upper - 1.0) || (lower < phase && phase < 1.0);
        else
            lit = lower <= phase && phase < upper;
        setMidiOutWithValue(lit ? kOn : kOff, entry, MESSAGE_toggle);
    }
}

void MidiOutputDevice::received_audio_position_changed(AUDIOEnum, int, QVariant payload)
{
    if (master)
        sendPositionDisplay(payload);
    driveJogRing(payload);
}

void MidiOutputDevice::receive_audio_visuals_changed(AUDIOEnum, int, QVariant payload)
{
    const VisualsSource meters = qvariant_cast<VisualsSource>(payload);
    // Deck 1's meter follows deck 1's left output, deck 2's meter deck 2's right one. Every
    // LED of a meter pushes its deck's sample into the history before it compares: a meter
    // of n LEDs pushes the same sample n times a signal, so from its fourth LED on a meter
    // shows the current level alone, and its first LEDs a mean that still holds samples of
    // the previous signal.
    const float deck1 = meters.v[3] * 0.25f;
    // A quarter of each level is stored, so that the sum of the four history entries is already
    // their mean: four samples of 0.8 give 4 * 0.2 = 0.8.
    const float deck2 = meters.v[6] * 0.25f;
    const auto push = [](std::array<float, 4>& history, int& index, float& sum, float sample) {
        history[size_t(index)] = sample;
        index = (index + 1) % 4;
        // The limit keeps a level above full scale at 1, so an LED whose range ends at 1 stays lit
        // instead of going dark.
        sum = std::min(history[0] + history[1] + history[2] + history[3], 1.0f);
        return sum;
    };
    for (ConsoleAction& entry : levelActions) {
        if (entry.action != UI_level || entry.control.outputs.isEmpty())
            continue;
        float sum;
        if (entry.channel == 1)
            sum = push(levelHistory1, levelIndex1, levelSum1, deck1);
        else if (entry.channel == 2)
            sum = push(levelHistory2, levelIndex2, levelSum2, deck2);
        else
            continue;
        // As with the volume ranges, the lower bound is excluded and the upper included, so
        // adjoining LEDs do not light together and a sum of 0 stays dark in a range that starts at
        // 0.
        const bool lit = entry.value.range_low < sum && sum <= entry.value.range_high;
        setMidiOutWithValue(lit ? kOn : kOff, entry, MESSAGE_toggle);
    }
}

} // namespace dj::midi
