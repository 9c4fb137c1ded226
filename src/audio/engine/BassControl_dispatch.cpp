// The engine's UI action dispatcher: the busy guard, channel resolution, the ready guard
// and the mixer cases; the other groups of cases live in BassControl_<group>.cpp.

#include "audio/BassControl.h"

#include "audio/deck/BassStream.h"
#include "audio/engine/automix_library.h"
#include "audio/engine/engine_types.h"
#include "app/settings_manager.h"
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
        BassStream* found = nullptr;
        for (BassStream* d : {m_deck1, m_deck2})
            if (!found && !d->isTrackLoaded())
                found = d;
        for (BassStream* d : {m_deck1, m_deck2})
            if (!found && !d->isPlaying())
                found = d;
        m_defaultDeck = found;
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
        if (value.pressed)
            m_scratchMode = !m_scratchMode;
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
        if (code == 1)
            emit send_audio_property_changed(AUDIO_recording_file, 0, QVariant::fromValue(AudioRecord{}));
        // 0 (remove recorded files), 2 and 3 (conversions) belong to the recorder.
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
            UIDJError record;
            record.code = DJErrorEnum(8);
            record.text = tr("Unsupported file format.");
            record.priority = 95;
            record.channel = channel;
            emit send_error(DJErrorEnum(8), channel, QVariant::fromValue(record));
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
        if (!settings_manager::exists())
            return true;
        auto* store = settings_manager::instance();
        for (int b = 0; b < 2; ++b) {
            const QVector<int>& slotList = m_deck1->effectSlots(b);
            if (slotList.isEmpty())
                continue;
            QMap<QString, QString> attributes;
            for (int i = 0; i < slotList.size(); ++i) {
                const double lower = i <= 2 ? knobLowerLimit(b, i + 1).value : 0.0;
                const double upper = i <= 2 ? knobUpperLimit(b, i + 1).value : 32766.0;
                attributes.insert(QStringLiteral("%1%2").arg(QStringLiteral("effect")).arg(i),
                                  QStringLiteral("%1 %2 %3")
                                      .arg(slotList[i])
                                      .arg(QString::number(lower, 'g', 6), QString::number(upper, 'g', 6)));
            }
            store->set_advanced_property(SETTINGS_AUDIO,
                                         QStringLiteral("%1-%2").arg(QStringLiteral("FX-effect")).arg(b + 1),
                                         attributes, false, QString(), QString());
        }
        return true;
    }
    case UI_refresh_ui:
        // Everything the UI shows of the engine and the decks, sent again.
        m_deck1->sendProperties();
        m_deck2->sendProperties();
        sendEngineProp(AUDIO_crossfader, m_crossfader);
        sendEngineProp(AUDIO_master_volume, m_masterVolume);
        sendEngineProp(AUDIO_headphone_volume, m_headphoneVolume);
        sendEngineProp(AUDIO_headphone_mix, m_headphoneMix);
        sendEngineProp(AUDIO_band_fader_low, m_band[0]);
        sendEngineProp(AUDIO_band_fader_mid, m_band[1]);
        sendEngineProp(AUDIO_band_fader_high, m_band[2]);
        emit send_audio_property_changed(AUDIO_automix_on, 0, m_automix);
        return true;
    default:
        Q_UNUSED(channel);
        return false;
    }
}

} // namespace dj::audio
