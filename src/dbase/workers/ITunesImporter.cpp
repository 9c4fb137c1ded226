/*
 * Starts a reader thread and gathers what it finds. startImporting leads to import, which creates
 * the worker, connects it and starts it; its signals fill m_tracks and m_playlists through
 * trackAdded and playlistadded, and its finished signal leads to finishUp, which reports the
 * outcome and deletes it. A non-null m_worker means that a reader exists, so only one runs at a
 * time.
 */
#include "dbase/workers/ITunesImporter.h"

#include "app/FileUtils.h"
#include "app/helpers.h"
#include "app/trace.h"

#include <QDebug>
#include <QFileInfo>
#include <QMutexLocker>

namespace dj {
namespace dbase {

ITunesImporter::ITunesImporter(QObject* parent)
    : QObject(parent)
{
    Block block("dj::dbase::ITunesImporter::ITunesImporter(QObject *)");
}

ITunesImporter::~ITunesImporter()
{
    Block block("virtual dj::dbase::ITunesImporter::~ITunesImporter()");
    if (m_worker) {
        {
            // The lock must be released before the delete: the reader takes it to see the flag,
            // and the delete waits for the reader.
            QMutexLocker lock(&m_worker->m_mutex);
            m_worker->m_stop = true;
        }
        disconnect(m_worker, nullptr, this, nullptr);
        delete m_worker; // waits until the reader has returned
        m_worker = nullptr;
    }
}

QString ITunesImporter::libraryFilePath()
{
    const QString music = FileUtils::getMusicDir();
    const QString first = music + dj::toUniversalSeparators(QStringLiteral("/iTunes/iTunes Music Library.xml"));
    if (QFileInfo::exists(first))
        return first;
    // Returned without a check; if this file is missing too, the worker reports the failure.
    return music + dj::toUniversalSeparators(QStringLiteral("/iTunes/iTunes Library.xml"));
}

void ITunesImporter::startImporting()
{
    Block block("void dj::dbase::ITunesImporter::startImporting()");
    m_importing = true;
    import();
}

void ITunesImporter::import()
{
    Block block("virtual void dj::dbase::ITunesImporter::import()");
    if (m_worker)
        return;
    m_worker = new ITunesImporterWorker();
    m_worker->m_path = libraryFilePath();
    // Types carried between threads must be registered before the first queued signal.
    registerTrackTypes();
    registerItunesTypes();
    connect(m_worker, &ITunesImporterWorker::importError, this, &ITunesImporter::importError);
    connect(m_worker, &QThread::finished, this, &ITunesImporter::finishUp);
    connect(m_worker, &ITunesImporterWorker::trackAdded, this, &ITunesImporter::trackAdded);
    connect(m_worker, &ITunesImporterWorker::playlistadded, this, &ITunesImporter::playlistadded);
    connect(m_worker, &ITunesImporterWorker::showMessage, this, &ITunesImporter::showMessage, Qt::QueuedConnection);
    m_worker->start(QThread::LowestPriority);
    qDebug() << "Scan files tags Thread start: " << m_worker;
}

void ITunesImporter::trackAdded(int id, dj::dbase::TrackPtr track)
{
    m_tracks.insert(id, track);
}

void ITunesImporter::playlistadded(QString name, dj::dbase::TrackIdListPtr playlist)
{
    if (!m_playlistNames.contains(name))
        m_playlistNames.append(name);
    m_playlists.insert(name, playlist);
}

void ITunesImporter::finishUp()
{
    Block block("void dj::dbase::ITunesImporter::finishUp()");
    if (!m_worker)
        return;
    // Read after the finished signal, when the reader no longer writes it.
    const bool failed = m_worker->m_failed;
    // The end signal goes out while m_worker is still set, so a directly connected slot cannot
    // start another reader.
    if (failed)
        emit importFailed();
    else
        emit importSucceeded();
    qDebug() << "Scan files tags Thread Stoped: " << m_worker;
    delete m_worker;
    m_worker = nullptr;
    m_importing = false;
}

TrackList ITunesImporter::playlistTracks(const QString& name) const
{
    TrackList out;
    const TrackIdListPtr playlist = m_playlists.value(name);
    if (!playlist)
        return out;
    // Ids 5, 9, 5 with no track 9 give track 5 twice.
    for (int id : std::as_const(playlist->trackIds)) {
        const TrackPtr t = m_tracks.value(id);
        if (t)
            out.append(t);
    }
    return out;
}

} // namespace dbase
} // namespace dj
