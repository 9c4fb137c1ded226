#include "dbase/workers/StandInThreads.h"

#include <QFileInfo>

namespace dj {
namespace audio {

BassDetectBPMThread::BassDetectBPMThread(const QSet<dj::stAnalyzeTracksPriority>& requests)
    : m_queue(requests.begin(), requests.end())
{
    m_total = m_queue.size();
}

BassDetectBPMThread::~BassDetectBPMThread()
{
    stop();
}

void BassDetectBPMThread::UpdateTracksToAnalyze(const dj::stAnalyzeTracksPriority& request)
{
    QMutexLocker lock(&m_mutex);
    if (m_queue.contains(request))
        return;
    if (request.priority == dj::enPriorityHigh)
        m_queue.prepend(request);
    else
        m_queue.append(request);
    m_total = m_queue.size();
}

void BassDetectBPMThread::stop()
{
    m_stop = true;
    {
        QMutexLocker lock(&m_mutex);
        m_queue.clear();
    }
    wait();
}

int BassDetectBPMThread::GetCurrentChannel() const
{
    QMutexLocker lock(&m_mutex);
    return m_currentChannel;
}

QList<dj::stAnalyzeTracksPriority> BassDetectBPMThread::queued() const
{
    QMutexLocker lock(&m_mutex);
    return m_queue;
}

void BassDetectBPMThread::run()
{
    int current = 0;
    for (;;) {
        dj::stAnalyzeTracksPriority request;
        int total = 0;
        {
            QMutexLocker lock(&m_mutex);
            if (m_stop || m_queue.isEmpty()) {
                m_currentChannel = -2;
                return;
            }
            request = m_queue.first();
            m_currentChannel = request.channel;
            total = m_total;
        }
        // The stand-in cannot analyse: it reports the request as failed.
        dj::AudioAnalyzeData data;
        data.kind = 3;
        data.message = QStringLiteral("Analysis is not available");
        data.path = request.path;
        data.flag = request.overwrite;
        data.current = ++current;
        data.batchSize = total;
        emit analyze_message(static_cast<dj::AUDIOEnum>(70), request.channel, QVariant::fromValue(data));
        QMutexLocker lock(&m_mutex);
        m_queue.removeAll(request);
    }
}

} // namespace audio

namespace dbase {

FileInfoThread::FileInfoThread(const QStringList& files, bool mode)
    : m_files(files), m_mode(mode)
{
}

FileInfoThread::~FileInfoThread()
{
    stop();
}

void FileInfoThread::UpdateTracksToProcess(const QStringList& files, bool immediate)
{
    QMutexLocker lock(&m_mutex);
    m_immediate = immediate;
    for (const QString& f : files) {
        const int at = m_files.indexOf(f);
        if (at >= 0) {
            m_files.move(at, 0);
            return;
        }
    }
    for (int i = files.size() - 1; i >= 0; --i)
        m_files.prepend(files.at(i));
}

void FileInfoThread::stop()
{
    m_stop = true;
    wait();
}

QStringList FileInfoThread::queued() const
{
    QMutexLocker lock(&m_mutex);
    return m_files;
}

void FileInfoThread::run()
{
    m_stop = false;
    TrackList batch;
    for (;;) {
        QString file;
        int left = 0;
        bool immediate = false;
        {
            QMutexLocker lock(&m_mutex);
            if (m_stop || m_files.isEmpty())
                break;
            file = m_files.takeFirst();
            left = m_files.size();
            immediate = m_immediate;
            m_immediate = false;
        }
        // The stand-in reads no tags: the record holds what the file name gives.
        TrackPtr t(new Track(QFileInfo(file), false, false));
        batch.append(t);
        emit updateReadTagsNumber(left);
        if (batch.size() >= 11 || immediate) {
            emit updateTracks(batch, m_mode);
            batch.clear();
        }
    }
    emit updateReadTagsNumber(0);
    if (!batch.isEmpty())
        emit updateTracks(batch, m_mode);
}

CoverProviderThread::CoverProviderThread() = default;

CoverProviderThread::~CoverProviderThread()
{
    stop();
}

void CoverProviderThread::AddTrackToProcess(TrackPtr track, QSize size, QVariant cookie)
{
    QMutexLocker lock(&m_mutex);
    m_queue.append({track, size, cookie});
}

void CoverProviderThread::stop()
{
    m_stop = true;
    wait();
}

void CoverProviderThread::run()
{
    m_stop = false;
    for (;;) {
        Request r;
        {
            QMutexLocker lock(&m_mutex);
            if (m_stop || m_queue.isEmpty())
                return;
            r = m_queue.takeFirst();
        }
        // The stand-in finds no pictures: every answer says "no cover".
        emit updateCoverForTrack(r.track ? r.track->columns[AbsolutePath] : QString(), QSize(0, 0), r.cookie);
    }
}

DirThread::DirThread() = default;

DirThread::~DirThread()
{
    stop();
}

void DirThread::stop()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stop = true;
        m_wake.wakeAll();
    }
    wait();
}

void DirThread::run()
{
    QMutexLocker lock(&m_mutex);
    while (!m_stop)
        m_wake.wait(&m_mutex);
}

} // namespace dbase
} // namespace dj
