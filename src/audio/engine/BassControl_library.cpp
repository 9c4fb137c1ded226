// What the engine asks of the track library and what it hears from it: the questions'
// replies and the actions held back while an answer is outstanding, the "load" action
// (media information and stored cues), the library's news of a track (the "database"
// action, passed on to the decks and their sample slots) and its notice of a changed track
// record.
//
// The library answers in its own thread; every answer comes back queued to the engine
// thread (whenAnswered, BassControl.h). The engine never waits for it: the step that needs
// the answer goes on when it arrives, and the UI actions that come meanwhile run after
// it, in their order.

#include "audio/BassControl.h"

#include "audio/deck/BassStream.h"
#include "audio/sampler/BassSample3.h"
#include "app/bus/AudioAnalyzeData.h"
#include "app/sysutils.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace dj::audio {

bool BassControl::holdWhileLibraryAnswers(const std::function<void()>& f)
{
    if (!awaitsLibrary())
        return false;
    m_heldBack.append(f);
    return true;
}

void BassControl::libraryAnswered()
{
    if (m_libraryWaits.fetch_sub(1) != 1)
        return;
    // What was held back runs now, until one of its steps asks the library again.
    while (!m_heldBack.isEmpty() && !awaitsLibrary())
        m_heldBack.takeFirst()();
}

BassControl::ActionGroups BassControl::libraryActions()
{
    return {{&BassControl::libraryAction, {UI_load, UI_database}}};
}

bool BassControl::libraryAction(UIActionEnum action, BassStream* deck, int channel, control_value& value)
{
    switch (action) {
    case UI_load:
        if (deck && !value.text.isEmpty())
            loadTrack(deck, channel, value.text);
        return true;
    case UI_database:
        databaseAction(deck, channel, value);
        return true;
    default:
        return false;
    }
}

void BassControl::loadTrack(BassStream* deck, int channel, const QString& path)
{
    // Loads the file into the deck with what the library knows of it (media information,
    // stored cues); a playing deck has its track replaced.
    qDebug().noquote() << QString::number(Sys::GetSeconds(), 'f', 3) << "load started";
    if (!QFile::exists(path))
        return;
    static const QStringList unsupported = {QStringLiteral("mpg"), QStringLiteral("mp4"),
                                            QStringLiteral("m4v"), QStringLiteral("asf"),
                                            QStringLiteral("wmv"), QStringLiteral("mov"),
                                            QStringLiteral("cda")};
    if (unsupported.contains(QFileInfo(path).suffix().toLower())) {
        sendErrorRecord(DJERROR_file, tr("Unsupported file format."), 95, channel);
        return;
    }
    const auto known = [=](AUDIOTrackInfo info) {
        AutomixLibrary* library = automixLibrary();
        library->restartAnalyze(deck->deckNumber(), true);
        if (!info.analyzed)
            library->getMediaInfo(path, true, deck->deckNumber(), enPriorityHigh,
                                  LibraryReply<AUDIOTrackInfo>::ignored());
        library->trackCues(path, whenAnswered<QMap<int, AudioCue>>({}, [=](QMap<int, AudioCue> cues) {
            openLoadedTrack(deck, path, info, cues);
        }));
    };
    automixLibrary()->getMediaInfo(path, false, -1, enPriorityNormal, whenAnswered<AUDIOTrackInfo>({}, known));
}

void BassControl::openLoadedTrack(BassStream* deck, const QString& path, AUDIOTrackInfo info,
                                  const QMap<int, AudioCue>& cues)
{
    if (info.path.isEmpty()) {
        // Not in the library: the deck reads the file's own tags.
        info = AUDIOTrackInfo();
        info.path = path;
        info.maxValGain = -9999.0f;
    }
    if (!deck->OpenStream(path, info))
        return;
    automixLibrary()->updateTrackPlayCount(path);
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
}

void BassControl::databaseAction(BassStream* deck, int channel, const control_value& value)
{
    // The library's news of a track: new tags, or analysis progress and results.
    const bool analysis = value.extra.metaType() == QMetaType::fromType<AudioAnalyzeData>();
    const AudioAnalyzeData record = value.extra.value<AudioAnalyzeData>();
    // A sample slot holding the file takes its record again (its analysis ended, its tempo
    // or tags changed), so that a looped sample stretches by the tempo the library has now;
    // progress brings nothing new.
    if (!value.text.isEmpty() && !(analysis && record.kind == 1))
        for (BassStream* d : {m_deck1, m_deck2})
            for (int slot = 1; d && slot <= 4; ++slot)
                if (BassSample3* s = d->sampleSlot(slot))
                    s->libraryRecordChanged(value.text);
    if (value.extra.typeId() == QMetaType::Int && value.extra.toInt() == 0)
        return;
    if (!value.text.isEmpty() && record.path.isEmpty()) {
        automixLibrary()->getMediaInfo(value.text, false, -1, enPriorityNormal,
                                       whenAnswered<AUDIOTrackInfo>({}, [this](AUDIOTrackInfo info) {
                                           for (BassStream* d : {m_deck1, m_deck2})
                                               if (!info.path.isEmpty() && d->trackInfo().path == info.path)
                                                   d->takeLibraryRecord(info);
                                       }));
        return;
    }
    emit send_audio_property_changed(AUDIO_analysis_data, channel, value.extra);
    if (record.kind != 2)
        return;
    const bool temporary = value.temporary;
    automixLibrary()->getMediaInfo(value.text, false, -1, enPriorityNormal,
                                   whenAnswered<AUDIOTrackInfo>({}, [=](AUDIOTrackInfo info) {
                                       analysisFinished(deck, channel, temporary, info);
                                   }));
}

void BassControl::analysisFinished(BassStream* deck, int channel, bool temporary, const AUDIOTrackInfo& info)
{
    if (info.path.isEmpty())
        return;
    if (!temporary && !(deck && deck->trackInfo().path == info.path))
        return;
    emit send_audio_property_changed(AUDIO_key_results, channel, QVariant::fromValue(info.keyResults));
    for (BassStream* d : {m_deck1, m_deck2}) {
        if (d->trackInfo().path != info.path)
            continue;
        d->takeLibraryRecord(info);
        firstBeatCue(d, info);
    }
}

} // namespace dj::audio
