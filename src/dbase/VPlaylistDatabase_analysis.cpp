// Media information for a load, analysis requests and the analysis results.

#include "dbase/VPlaylistDatabase.h"

#include "app/helpers.h"
#include "app/trace.h"
#include "dbase/beat_grid.h"
#include "dbase/wav_tempo.h"
#include "app/bus/AudioAnalyzeData.h"
#include "dbase/workers/BassDetectBPMThread.h"
#include "sound/decode/decoder.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace dj {
namespace dbase {

namespace {

dj::AUDIOTrackInfo emptyInfo()
{
    dj::AUDIOTrackInfo info;
    info.bpmResults = dj::AUDIOBPMResults();
    info.timeSignature = -1;
    info.keyResults = dj::AUDIOKeyResults();
    info.bpmOffset = -1.0;
    info.analyzed = false;
    info.maxValGain = -9999.0f;
    return info;
}

// The length in seconds of a file that opens as audio; 0 for any other.
double audioLength(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return 0;
    const std::unique_ptr<snd::FileDecoder> decoder =
        snd::FileDecoder::open(QFile::encodeName(path).toStdString(), snd::FileDecoder::Options{true});
    return decoder && decoder->lengthFrames() > 0 ? decoder->lengthSeconds() : 0;
}

} // namespace

dj::AUDIOTrackInfo VPlaylistDatabase::GetMediaInfo(QString path, bool analyze, int channel,
                                                   dj::enAnalyzePriority priority)
{
    dj::AUDIOTrackInfo info = emptyInfo();
    if (path.isEmpty())
        return info;
    info.path = path;
    const QString universal = dj::toUniversalSeparators(path);

    // The ACID tempo is read before any lock is taken: a file read must not hold up the
    // analysis results or the other thread asking for media information.
    TrackPtr track = m_allTracksValue(universal);
    const float acid = track ? getWavAcidBpm(path) : 0.0f;
    // A record for a new file is made (which reads the file's size and date) before
    // the lock is taken. Only a file that opens as audio, with at least one frame, enters
    // the library, and it enters with its length; anything else (a folder, a text file,
    // random bytes, a header without samples) is not a track: the caller gets its path
    // and name only, and its own open of the file fails.
    TrackPtr fresh;
    if (!track) {
        const double length = audioLength(path);
        if (!(length > 0)) {
            info.path = universal;
            info.fileName = QFileInfo(universal).fileName();
            return info;
        }
        fresh = TrackPtr(new Track(QFileInfo(universal), false, false));
        fresh->columns[Length] = QString::number(length, 'g', 10);
    }

    QMutexLocker lock(&m_analyzeMutex);
    if (!track)
        track = m_allTracksValue(universal);
    if (!track) {
        track = fresh;
        m_allTracksInsert(universal, track);
        lock.unlock();
        ProcessTracks({universal}, false);
        info.path = track->columns[AbsolutePath];
        info.fileName = track->columns[FileName];
        return info;
    }
    if (acid > 0.0f) {
        {
            QMutexLocker trackLock(&track->mutex);
            track->columns[Bpm] = QString::number(double(acid), 'g', 6);
        }
        trackTextChanged(track);
    }
    if (analyze) {
        analyzeTrackLocked(universal, track->getFloatBpm(), channel, priority);
        return info;
    }

    bool needTags = false;
    // An even grid from the BPM when the record has none; a loaded record's stored grid
    // (held as its first beat) is completed.
    track->UpdateBeats();
    {
        QMutexLocker trackLock(&track->mutex);
        needTags = !track->tagsLoaded;
        const QVector<QString>& c = track->columns;
        const double bpm = c[Bpm].toDouble();
        const double length = c[Length].toDouble();
        expandCompactGrid(track->beats, track->getFloatBpm(), length);
        info.path = universal;
        info.fileName = c[FileName];
        info.artist = c[Artist];
        info.title = c[Title];
        info.album = c[Album];
        info.genre = c[Genre];
        info.comment = c[Comment];
        info.trackNumber = QString::number(c[Tracknumber].toInt());
        info.composer = c[Composer];
        info.albumArtist = c[AlbumArtist];
        info.bpm = c[Bpm].toFloat();
        info.length = length;
        info.bitrate = c[Bitrate].toDouble();
        const int key = c[Key].isEmpty() ? -1 : c[Key].toInt();
        info.beats = track->beats;
        info.timeSignature = track->timeSignature;
        info.bpmResults.timeSignature = track->timeSignature;
        info.keyResults.key = key;
        info.keyResults.score = 0;
        info.keyResults.tuning = 0;
        info.bpmOffset = track->bpmOffset;
        info.bpmResults.bpmOffset = track->bpmOffset;
        info.maxValGain = track->maxValGain;
        info.bpmResults.bpm = bpm;
        info.bpmResults.path = universal;
        info.bpmResults.beats.reserve(track->beats.size());
        for (double b : track->beats) {
            dj::BeatInfo beat;
            beat.position = b;
            beat.bpm = float(bpm);
            info.bpmResults.beats.append(beat);
        }
    }
    track->CheckIsAnalyzed();
    info.analyzed = track->analyzed;
    if (needTags) {
        lock.unlock();
        ProcessTracks({track->columns[AbsolutePath]}, true);
    }
    return info;
}

void VPlaylistDatabase::AnalyzeTrack(QString path, float bpm, int channel, dj::enAnalyzePriority priority)
{
    QMutexLocker lock(&m_analyzeMutex);
    analyzeTrackLocked(path, bpm, channel, priority);
}

void VPlaylistDatabase::analyzeTrackLocked(const QString& path, float bpm, int channel, dj::enAnalyzePriority priority,
                                           bool overwrite)
{
    dj::stAnalyzeTracksPriority request;
    request.path = path;
    request.priority = priority;
    request.channel = channel;
    request.bpm = bpm;
    if (priority == dj::enPriorityHigh) {
        request.overwrite = overwrite;
        m_analyzeSet.insert(request);
        m_analyzeQueue.append(request);
    } else if (priority == dj::enPriorityNormal) {
        if (m_analyzeSet.contains(request))
            return;
        request.overwrite = true;
        m_analyzeQueue.append(request);
        m_analyzeSet.insert(request);
    }
    if (m_analyzeThread)
        m_analyzeThread->UpdateTracksToAnalyze(request);
    else
        startAnalyzeThreadLocked();
    m_analyzeThread->startForWork(QThread::LowestPriority);
}

void VPlaylistDatabase::startAnalyzeThreadLocked()
{
    m_analyzeThread = new dj::audio::BassDetectBPMThread(m_analyzeSet);
    // The thread may be created on the engine or job thread; its results belong to the
    // library's thread.
    m_analyzeThread->moveToThread(thread());
    connect(m_analyzeThread, &QThread::finished, this, &VPlaylistDatabase::scan_bpm_thread_finished);
    connect(m_analyzeThread, &dj::audio::BassDetectBPMThread::terminated, this, &VPlaylistDatabase::scan_bpm_thread_stopped);
    connect(m_analyzeThread, &dj::audio::BassDetectBPMThread::analyze_message, this, &VPlaylistDatabase::analyze_track_finished);
    connect(m_analyzeThread, &dj::audio::BassDetectBPMThread::bpm_results, this, &VPlaylistDatabase::bpm_results_received);
    connect(m_analyzeThread, &dj::audio::BassDetectBPMThread::beats_results, this, &VPlaylistDatabase::beats_results_received);
    connect(m_analyzeThread, &dj::audio::BassDetectBPMThread::key_results, this, &VPlaylistDatabase::key_results_received);
    qDebug() << "Scan BPM and Key Thread start: " << m_analyzeThread;
}

QList<dj::stAnalyzeTracksPriority> VPlaylistDatabase::analyzeQueue() const
{
    QMutexLocker lock(&m_analyzeMutex);
    return m_analyzeQueue;
}

void VPlaylistDatabase::RestartAnalyze(int channel, bool restart)
{
    QMutexLocker lock(&m_analyzeMutex);
    if (!m_analyzeThread || !m_analyzeThread->isRunning() || m_analyzeThread->GetCurrentChannel() != channel)
        return;
    QSet<dj::stAnalyzeTracksPriority> set = m_analyzeSet;
    QList<dj::stAnalyzeTracksPriority> list = m_analyzeQueue;
    m_analyzeThread->stop();
    for (auto it = set.begin(); it != set.end();) {
        if (it->channel == channel) {
            for (int i = 0; i < list.size(); ++i)
                if (list.at(i).path == it->path) {
                    list.removeAt(i);
                    break;
                }
            it = set.erase(it);
        } else {
            ++it;
        }
    }
    m_analyzeSet = set;
    m_analyzeQueue = list;
    if (!restart)
        return;
    // The stopped thread's late end notice must not empty the new thread's queue.
    disconnect(m_analyzeThread, nullptr, this, nullptr);
    m_analyzeThread->deleteLater();
    startAnalyzeThreadLocked();
    m_analyzeThread->startForWork(QThread::LowestPriority);
}

void VPlaylistDatabase::StopAnalyze()
{
    QMutexLocker lock(&m_analyzeMutex);
    if (m_analyzeThread && m_analyzeThread->isRunning()) {
        m_analyzeThread->stop();
        m_analyzeQueue.clear();
        m_analyzeSet.clear();
    }
}

void VPlaylistDatabase::bpm_results_received(dj::AUDIOEnum, int, QVariant value)
{
    const dj::AUDIOBPMResults r = value.value<dj::AUDIOBPMResults>();
    if (r.path.isEmpty() || (r.bpm == 0.0 && !r.flag))
        return;
    {
        QMutexLocker lock(&m_analyzeMutex);
        TrackPtr t = m_allTracksValue(r.path);
        if (!t)
            return;
        {
            QMutexLocker trackLock(&t->mutex);
            t->columns[Bpm] = QString::number(r.bpm, 'g', 6);
        }
        trackTextChanged(t);
    }
    emit updateTracksTable(r.path, false);
}

void VPlaylistDatabase::beats_results_received(dj::AUDIOEnum, int, QVariant value)
{
    const dj::AUDIOBPMResults r = value.value<dj::AUDIOBPMResults>();
    if (r.path.isEmpty() || (r.beats.isEmpty() && !r.flag))
        return;
    QMutexLocker lock(&m_analyzeMutex);
    TrackPtr t = m_allTracksValue(r.path);
    if (!t)
        return;
    QMutexLocker trackLock(&t->mutex);
    t->beats.clear();
    for (const dj::BeatInfo& b : r.beats)
        t->beats.append(b.position);
    t->timeSignature = r.timeSignature;
    t->bpmOffset = r.bpmOffset;
}

void VPlaylistDatabase::key_results_received(dj::AUDIOEnum, int, QVariant value)
{
    const dj::AUDIOKeyResults r = value.value<dj::AUDIOKeyResults>();
    const QString path = r.path;
    if (path.isEmpty())
        return;
    bool written = false;
    {
        QMutexLocker lock(&m_analyzeMutex);
        TrackPtr t = m_allTracksValue(path);
        if (!t)
            return;
        {
            QMutexLocker trackLock(&t->mutex);
            if (t->columns[Key].isEmpty() || r.flag) {
                t->columns[Key] = QString::number(r.key);
                written = true;
            }
        }
        if (written)
            trackTextChanged(t);
    }
    if (written)
        emit updateTracksTable(path, false);
}

void VPlaylistDatabase::analyze_track_finished(dj::AUDIOEnum property, int channel, QVariant value)
{
    if (property != AUDIO_analyze_message)
        return;
    const dj::AudioAnalyzeData data = value.value<dj::AudioAnalyzeData>();
    if (m_analyzeJobRunning) {
        emit update_analize_progresbar(
            QStringLiteral("%1 (%2/%3)").arg(data.path).arg(data.current).arg(data.batchSize), int(data.progress));
    } else {
        dj::control_value v;
        v.text = data.path;
        v.temporary = data.flag;
        v.extra = value;
        emit send_ui_action(UI_database, channel, v);
    }
    // A finished analysis is saved; so is one that ended in an error after its BPM,
    // beats or key were already stored in the record.
    if ((data.kind == 2 || data.kind == 3) && !data.path.isEmpty()) {
        TrackPtr t;
        bool keep = data.kind == 2;
        {
            QMutexLocker lock(&m_analyzeMutex);
            t = m_allTracksValue(data.path);
            if (t) {
                QMutexLocker trackLock(&t->mutex);
                if (data.kind == 2)
                    t->maxValGain = data.gain;
                else
                    keep = !t->beats.isEmpty() || !t->columns[Key].isEmpty();
            }
        }
        if (t && keep)
            UpdateTracksToSave({t});
    }
}

void VPlaylistDatabase::analyzeJobEnded()
{
    // The end notice of a run that was followed by a new start at once (work queued as it
    // ended) leaves the new run's queue alone.
    if (m_analyzeThread && m_analyzeThread->isRunning())
        return;
    emit hide_stop_analyze();
    {
        QMutexLocker lock(&m_analyzeMutex);
        m_analyzeQueue.clear();
        m_analyzeSet.clear();
    }
    m_analyzeJobRunning = false;
}

void VPlaylistDatabase::scan_bpm_thread_finished()
{
    qDebug() << "Scan BPM Thread finished normally: " << m_analyzeThread;
    analyzeJobEnded();
}

void VPlaylistDatabase::scan_bpm_thread_stopped()
{
    qDebug() << "Scan BPM Thread stopped: " << m_analyzeThread;
    analyzeJobEnded();
}

} // namespace dbase
} // namespace dj
