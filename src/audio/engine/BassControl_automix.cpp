// Automix: the two decks take turns playing a playlist of the library. A fade duration
// before the end of the playing track the other deck starts and a timed crossfade moves
// the crossfader over to it; the finished deck is then loaded with the next track of the
// library's automix cursor. The same timed crossfade serves "mix", which mixes a chosen
// track into the running mix at once. The crossfade runs on the process's monotonic clock
// (automix_clock.h).
//
// Everything here runs in the engine thread. The library is reached through its port
// (AutomixLibrary.h): each question goes out with a reply, and the step that needs the
// answer goes on when the answer arrives, queued to the engine thread.

#include "audio/BassControl.h"

#include "app/app_settings.h"
#include "audio/deck/BassStream.h"
#include "audio/engine/AutomixLibrary.h"
#include "app/bus/engine_reports.h"
#include "app/bus/AutomixOptions.h"
#include "app/bus/AudioAnalyzeData.h"

#include <QDebug>

#include <algorithm>

namespace dj::audio {

namespace {
constexpr int kAutomixTickMs = 33;
// The priority of automix's and mix's notices.
constexpr int kAutomixNoticePriority = 90;
// The notice that automix gave up stays on show over the error notices of the analyses of
// the tracks it tried (priority 50), which reach the status line after it.
constexpr int kGaveUpNoticePriority = 45;
}

AutomixLibrary* BassControl::automixLibrary()
{
    return m_automixLibrary ? m_automixLibrary : libraryAutomixPort();
}

void BassControl::setAutomixLibrary(AutomixLibrary* library)
{
    m_automixLibrary = library;
}

BassControl::ActionGroups BassControl::automixActions()
{
    return {{&BassControl::automixAction,
             {UI_automix, UI_automix_continue, UI_automix_prepare_next, UI_automix_config, UI_mix, UI_mix_load,
              UI_mix_best_song, UI_load_best_song}}};
}

bool BassControl::automixAction(UIActionEnum action, BassStream* deck, int channel, control_value& value)
{
    switch (action) {
    case UI_automix:
        if (m_automix) {
            setAutomix(0);
            m_automixDeck = nullptr;
            cancelAutomixTimer();
            return true;
        }
        if (m_deck1->isPlaying() || m_deck2->isPlaying()) {
            askBeforeAutomix(tr("Starting automix will unload the playing decks. Do you want to continue?"), channel);
            return true;
        }
        BeginAutomix(channel, false);
        return true;
    case UI_automix_continue:
        if (m_automix)
            return true;
        m_continueAutomix = true;
        if (m_deck1->isPlaying() || m_deck2->isPlaying()) {
            askBeforeAutomix(tr("Continue automix will unload the playing decks. Do you want to continue?"), channel);
            return true;
        }
        BeginAutomix(channel, true);
        m_continueAutomix = false;
        return true;
    case UI_automix_prepare_next:
        prepareNextAutomixTrack(value);
        return true;
    case UI_automix_config: {
        AutomixOptions options;
        if (value.extra.metaType() == QMetaType::fromType<AutomixOptions>())
            options = value.extra.value<AutomixOptions>();
        // A negative length (a hand-edited library) would never end the crossfade.
        m_fadeDuration = std::max(0, int(options.fadeDuration));
        if (m_automix) {
            m_deck1->installAutomixTrigger(m_fadeDuration);
            m_deck2->installAutomixTrigger(m_fadeDuration);
        }
        return true;
    }
    case UI_mix:
        mixTrack(deck, channel, value);
        return true;
    case UI_mix_load:
        if (!deck) {
            sendAutomixError(tr("Mix already in progress."), channel);
            return true;
        }
        // Handled as "load" with the same channel and value.
        runAction(UI_load, deck, channel, value);
        return true;
    case UI_mix_best_song:
        emit send_audio_property_changed(AUDIO_mix_best_song, 0, 0);
        return true;
    case UI_load_best_song:
        emit send_audio_property_changed(AUDIO_load_best_song, channel, 0);
        return true;
    default:
        return false;
    }
}

// "automix_prepare_next": the given track (its record in the payload) on the waiting deck;
// an empty text closes it, a track that does not open closes it and ends automix.
void BassControl::prepareNextAutomixTrack(const control_value& value)
{
    m_mixNow = 0;
    if (!m_automixDeck)
        return;
    BassStream* waiting = GetOtherAutomixDeck(m_automixDeck);
    if (value.text.isEmpty()) {
        closeAndReport(waiting);
        return;
    }
    AUDIOTrackInfo info;
    if (value.extra.metaType() == QMetaType::fromType<AUDIOTrackInfo>())
        info = value.extra.value<AUDIOTrackInfo>();
    else
        info.path = value.text;
    askForAnalysis(info, waiting);
    if (waiting->OpenStream(value.text, info)) {
        UpdateMonitorVolumes();
    } else {
        closeAndReport(waiting);
        setAutomix(0);
    }
}

void BassControl::askBeforeAutomix(const QString& text, int playlistId)
{
    // The answer reaches receive_messageBox_res, which hands it on to automix; automix
    // acts only on the question it asked.
    m_automixQuestion = true;
    UserQuestion question;
    question.id = playlistId;
    question.icon = UserQuestion::Question;
    question.title = tr("KELVRA");
    question.text = text;
    question.buttons = UserQuestion::Yes | UserQuestion::No;
    emit show_messageBox(question);
    m_busy = true;
}

void BassControl::automixQuestionAnswered(int button, int id)
{
    if (!m_automixQuestion)
        return;
    m_automixQuestion = false;
    m_busy = false;
    if (button == UserQuestion::No)
        return;
    for (BassStream* d : {m_deck1, m_deck2})
        if (d->isPlaying())
            closeAndReport(d);
    BeginAutomix(id, m_continueAutomix);
    m_continueAutomix = false;
}

void BassControl::setAutomix(int on)
{
    m_automix = on ? 1 : 0;
    emit send_audio_property_changed(AUDIO_automix_on, 0, m_automix);
    if (m_automix) {
        sendAutomixProgress();
    } else {
        AudioAnalyzeData progress;
        progress.current = 0;
        progress.batchSize = 0;
        emit send_audio_property_changed(AUDIO_automix_progress, 0, QVariant::fromValue(progress));
    }
}

void BassControl::sendAutomixProgress()
{
    automixLibrary()->currentAutomixTrack(whenAnswered<int>(-1, [this](int current) {
        automixLibrary()->numberOfAutomixTracks(whenAnswered<int>(0, [this, current](int count) {
            AudioAnalyzeData progress;
            progress.current = current + 1;
            progress.batchSize = count;
            emit send_audio_property_changed(AUDIO_automix_progress, 0, QVariant::fromValue(progress));
        }));
    }));
}

void BassControl::sendAutomixError(const QString& text, int channel)
{
    sendErrorRecord(DJERROR_automix, text, kAutomixNoticePriority, channel);
}

void BassControl::askForAnalysis(const AUDIOTrackInfo& info, BassStream* deck)
{
    if (!info.analyzed && !info.path.isEmpty())
        automixLibrary()->getMediaInfo(info.path, true, deck->deckNumber(), enPriorityHigh,
                                       LibraryReply<AUDIOTrackInfo>::ignored());
}

void BassControl::firstBeatCue(BassStream* deck, const AUDIOTrackInfo& info)
{
    if (!info.analyzed || !global_settings.autoCueFirstBeatNow() || info.beats.isEmpty())
        return;
    if (!deck->isCueSet(1))
        deck->setCue(1, info.beats.first());
    if (!deck->isPlaying())
        deck->goToCue(1);
}

void BassControl::closeAndReport(BassStream* deck)
{
    deck->close();
    deck->sendProperties();
}

void BassControl::SetAutomixNextValidTrack(AUDIOTrackInfo info, BassStream* deck, std::function<void(bool)> done)
{
    if (!info.path.isEmpty() && deck->OpenStream(info.path, info)) {
        firstBeatCue(deck, info);
        if (done)
            done(true);
        return;
    }
    // Each track of the list is tried at most once (one more step lets the cursor pass
    // its end and start over).
    automixLibrary()->numberOfAutomixTracks(whenAnswered<int>(0, [this, deck, done](int count) {
        tryNextAutomixTracks(deck, std::max(0, count) + 1, done);
    }));
}

void BassControl::tryNextAutomixTracks(BassStream* deck, int attempts, std::function<void(bool)> done)
{
    if (attempts <= 0) {
        automixGaveUp(deck);
        if (done)
            done(false);
        return;
    }
    automixLibrary()->setNextTrack(whenAnswered<AUDIOTrackInfo>({}, [this, deck, attempts, done](AUDIOTrackInfo info) {
        askForAnalysis(info, deck);
        if (!info.path.isEmpty() && deck->OpenStream(info.path, info)) {
            firstBeatCue(deck, info);
            if (done)
                done(true);
            return;
        }
        tryNextAutomixTracks(deck, attempts - 1, done);
    }));
}

void BassControl::automixGaveUp(BassStream* deck)
{
    qDebug() << "Automix: no track of the playlist opens";
    closeAndReport(deck);
    cancelAutomixTimer();
    m_automixDeck = nullptr;
    setAutomix(0);
    sendErrorRecord(DJERROR_automix, tr("None of the playlist's tracks can be played."), kGaveUpNoticePriority, 0);
}

void BassControl::loadNextAutomixTrack(BassStream* deck, std::function<void()> then)
{
    automixLibrary()->setNextTrack(whenAnswered<AUDIOTrackInfo>({}, [this, deck, then](AUDIOTrackInfo info) {
        askForAnalysis(info, deck);
        if (info.path.isEmpty()) {
            closeAndReport(deck);
        } else if (deck->OpenStream(info.path, info)) {
            UpdateMonitorVolumes();
        } else {
            SetAutomixNextValidTrack(info, deck, [then](bool) {
                if (then)
                    then();
            });
            return;
        }
        if (then)
            then();
    }));
}

void BassControl::BeginAutomix(int playlistId, bool continueAutomix)
{
    m_automixDeck = m_deck1;
    automixLibrary()->hasPlaylistTracks(playlistId, whenAnswered<bool>(false, [=](bool has) {
        if (!has) {
            sendAutomixError(tr("There are no tracks in the playlist."), playlistId);
            return;
        }
        const auto started = [=](AUDIOTrackInfo first) {
            automixLibrary()->numberOfAutomixTracks(whenAnswered<int>(0, [=](int count) {
                if (count <= 0) {
                    sendAutomixError(tr("Playlist items are not found!"), playlistId);
                    return;
                }
                if (first.path.isEmpty()) {
                    sendAutomixError(tr("Please select a playlist first!"), playlistId);
                    return;
                }
                continueAutomixStart(first);
            }));
        };
        automixLibrary()->startAutomix(playlistId, continueAutomix, whenAnswered<AUDIOTrackInfo>({}, started));
    }));
}

void BassControl::continueAutomixStart(const AUDIOTrackInfo& first)
{
    m_mixNow = 0;
    setAutomix(1);
    askForAnalysis(first, m_automixDeck);
    SetAutomixNextValidTrack(first, m_automixDeck, [this](bool opened) {
        if (!opened)
            return;
        UpdateMonitorVolumes();
        m_deck1->installAutomixTrigger(m_fadeDuration);
        m_deck2->installAutomixTrigger(m_fadeDuration);
        setCrossfaderOnDeck(m_automixDeck);
        m_automixDeck->play();
        automixLibrary()->setNextTrack(whenAnswered<AUDIOTrackInfo>({}, [this](AUDIOTrackInfo next) {
            BassStream* waiting = GetOtherAutomixDeck(m_automixDeck);
            if (next.path.isEmpty()) {
                closeAndReport(waiting);
                return;
            }
            askForAnalysis(next, waiting);
            SetAutomixNextValidTrack(next, waiting, [this](bool opened) {
                if (opened)
                    UpdateMonitorVolumes();
            });
        }));
    });
}

BassStream* BassControl::setInactiveDeck()
{
    BassStream* found = nullptr;
    for (BassStream* d : {m_deck1, m_deck2})
        if (!found && !d->isTrackLoaded())
            found = d;
    for (BassStream* d : {m_deck1, m_deck2})
        if (!found && !d->isPlaying())
            found = d;
    m_defaultDeck = found;
    return found;
}

void BassControl::startAutomixTimer()
{
    cancelAutomixTimer();
    timestamp0 = automixNowMs();
    m_automixTimer = new QTimer(this);
    connect(m_automixTimer, &QTimer::timeout, this, &BassControl::onAutomixCrossfadeTimer);
    m_automixTimer->start(kAutomixTickMs);
    m_automixFading = 1;
}

void BassControl::cancelAutomixTimer()
{
    if (m_automixTimer) {
        m_automixTimer->stop();
        // The timer may be the sender of the tick that discards it.
        m_automixTimer->deleteLater();
        m_automixTimer = nullptr;
    }
    m_automixFading = 0;
}

void BassControl::onAutomixCrossfadeTimer()
{
    // While automix waits for the library the tick waits too: the next one, 33 ms later,
    // reads the clock anew.
    if (awaitsLibrary())
        return;
    if (!m_automix && !m_mixNow)
        cancelAutomixTimer();

    timestamp1 = automixNowMs();
    double r = 0;
    if (m_fadeDuration != 0) {
        const double span = m_fadeDuration * 1000.0;
        r = (span - double(timestamp1 - timestamp0)) / span;
    }
    r = std::clamp(r, 0.0, 1.0);

    // The fade runs towards the target deck's side of the crossfader, as putting the
    // crossfader onto a deck does.
    BassStream* target = m_mixNow && !m_automix ? deckOf(m_selectedDeck) : m_automixDeck;
    const bool right = target && static_cast<Deck*>(target)->m_deckValue == 2;
    const double x = right ? 1.0 - r : r;

    if (r == 0)
        finishCrossfade(x);
    else
        setCrossfader(float(x * 100.0));
}

void BassControl::finishCrossfade(double x)
{
    const auto last = [this, x] { setCrossfader(float(x * 100.0)); };
    if (m_automix) {
        setCrossfaderOnDeck(m_automixDeck);
        // With the mix-now flag the step below loads the finished deck.
        if (m_fadeDuration == 0 && !m_mixNow) {
            loadNextAutomixTrack(GetOtherAutomixDeck(m_automixDeck), [this, last] {
                cancelAutomixTimer();
                last();
            });
            return;
        }
    }
    cancelAutomixTimer();
    if (m_mixNow) {
        if (m_automix) {
            BassStream* finished = GetOtherAutomixDeck(m_automixDeck);
            if (finished->isPlaying())
                finished->stop();
            loadNextAutomixTrack(finished, last);
            return;
        }
        BassStream* brother = getBrotherDeck(deckOf(m_selectedDeck));
        if (brother->isPlaying())
            brother->stop();
    }
    last();
}

void BassControl::automixDeckEvent(AUDIOEnum property, int channel, QVariant value)
{
    if (holdWhileLibraryAnswers([=] { automixDeckEvent(property, channel, value); }))
        return;
    if (property == AUDIO_automix_point) {
        if (m_automix)
            automixTrigger();
    } else if (property == AUDIO_end_of_track) {
        const int number = value.toInt();
        if ((number == 1 || number == 2) && m_automix)
            automixEndOfTrack(number);
    }
}

void BassControl::automixTrigger()
{
    m_automixDeck = GetOtherAutomixDeck(m_automixDeck);
    if (m_automixFading) {
        // A crossfade still runs: automix gives up; the running tick decides the rest.
        setAutomix(0);
        return;
    }
    if (!m_automixDeck->isTrackLoaded())
        return;
    m_automixDeck->play();
    startAutomixTimer();
    sendAutomixProgress();
}

void BassControl::automixEndOfTrack(int deckNumber)
{
    if (!GetOtherAutomixDeck(deckOf(deckNumber - 1))->isTrackLoaded()) {
        setAutomix(0);
        return;
    }
    if (m_fadeDuration == 0) {
        m_mixNow = 0;
        return;
    }
    automixLibrary()->setNextTrack(whenAnswered<AUDIOTrackInfo>({}, [this](AUDIOTrackInfo info) {
        BassStream* waiting = GetOtherAutomixDeck(m_automixDeck);
        askForAnalysis(info, waiting);
        if (info.path.isEmpty() || !waiting->OpenStream(info.path, info)) {
            closeAndReport(waiting);
        } else {
            UpdateMonitorVolumes();
            firstBeatCue(waiting, info);
        }
        m_mixNow = 0;
    }));
}

void BassControl::mixTrack(BassStream* deck, int channel, const control_value& value)
{
    const QString path = value.text;
    m_mixNow = 1;
    automixLibrary()->getMediaInfo(path, false, -1, enPriorityNormal,
                                   whenAnswered<AUDIOTrackInfo>({}, [=](AUDIOTrackInfo info) {
                                       mixTrackWith(deck, channel, path, info);
                                   }));
}

void BassControl::mixTrackWith(BassStream* deck, int channel, const QString& path, const AUDIOTrackInfo& info)
{
    if (m_automix && m_automixFading) {
        if (!info.analyzed)
            automixLibrary()->getMediaInfo(path, true, -1, enPriorityHigh, LibraryReply<AUDIOTrackInfo>::ignored());
        sendAutomixError(tr("Mix already in progress."), channel);
        return;
    }
    if (m_automix) {
        m_automixDeck = GetOtherAutomixDeck(m_automixDeck);
        askForAnalysis(info, m_automixDeck);
        if (m_automixDeck->trackInfo().path != path) {
            m_automixDeck->OpenStream(path, info);
            UpdateMonitorVolumes();
        }
        m_automixDeck->play();
        startAutomixTimer();
        sendAutomixProgress();
        return;
    }
    if (!deck) {
        sendAutomixError(tr("Mix already in progress."), channel);
        return;
    }
    askForAnalysis(info, deck);
    if (!deck->OpenStream(path, info))
        return;
    UpdateMonitorVolumes();
    BassStream* brother = getBrotherDeck(deck);
    if (brother != deck && brother->isPlaying()) {
        setCrossfaderOnDeck(brother);
        deck->play();
        m_selectedDeck = deck == m_deck1 ? 0 : 1;
        emit send_audio_property_changed(AUDIO_selected_deck, deck->deckNumber(), deck->deckNumber());
        startAutomixTimer();
    } else {
        setCrossfaderOnDeck(deck);
        deck->play();
    }
}

} // namespace dj::audio
