/*
 * Collects the files of pending folders on a worker thread and passes them on through signals.
 * init and UpdatePaths fill m_paths, startThreadQueued asks the shared pool for a run slot, and
 * run picks the recursive walk or the one-folder listing before it hands the slot back. The walk
 * works from the front of m_paths and drops a folder once its records are sent, so a stopped walk
 * leaves its folder pending. m_mutex is not recursive: code that holds it must not call flagOf,
 * hasPending or UpdatePaths.
 */
#include "dbase/workers/SystemDirsThread.h"

#include "app/sysutils.h"

#include <QDirIterator>
#include <QFileInfo>

namespace dj {
namespace dbase {

ThreadPool SystemDirsThread::m_pool(10);

SystemDirsThread::SystemDirsThread() = default;

SystemDirsThread::~SystemDirsThread()
{
    // A thread still waiting in the pool must never be started once it is gone.
    m_pool.removeThread(this);
    m_stop = true;
    wait();
}

void SystemDirsThread::init(const QString& path, QDir::Filters filters, QDir::SortFlags sort,
                            const QStringList& nameFilters, bool walkSubfolders, bool importOnly)
{
    QMutexLocker lock(&m_mutex);
    m_path = path;
    m_filters = filters;
    m_sort = sort;
    m_nameFilters = nameFilters;
    m_recursive = walkSubfolders;
    // A folder already in m_paths keeps its place and takes the new flag, so no path stands in the
    // list twice.
    for (auto& p : m_paths) {
        if (p.first == path) {
            p.second = importOnly;
            return;
        }
    }
    m_paths.append({path, importOnly});
}

bool SystemDirsThread::UpdatePaths(const QString& path, bool importOnly)
{
    QMutexLocker lock(&m_mutex);
    for (const auto& p : m_paths)
        if (p.first == path)
            return false;
    m_paths.append({path, importOnly});
    return true;
}

bool SystemDirsThread::hasPending() const
{
    QMutexLocker lock(&m_mutex);
    return !m_paths.isEmpty();
}

bool SystemDirsThread::flagOf(const QString& path) const
{
    QMutexLocker lock(&m_mutex);
    for (const auto& p : m_paths)
        if (p.first == path)
            return p.second;
    return false;
}

void SystemDirsThread::startThreadQueued()
{
    m_pool.startThread(this);
}

void SystemDirsThread::stop()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stop = true;
    }
    // The wait comes after the lock is released: run and the walk take m_mutex themselves, so
    // waiting with it held would leave both threads stuck.
    wait();
}

void SystemDirsThread::stop_thread_recieved()
{
    QMutexLocker lock(&m_mutex);
    m_stop = true;
}

void SystemDirsThread::run()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stop = false;
    }
    if (m_recursive)
        PopulateDirAndSubDirs();
    else
        PopulateDir();
    // Reached after a stopped run too, since both populate methods simply return; without this
    // call the pool would be one slot short from then on.
    m_pool.threadEnded(this);
}

void SystemDirsThread::PopulateDirAndSubDirs()
{
    QStringList nameFilters;
    {
        QMutexLocker lock(&m_mutex);
        nameFilters = m_nameFilters;
    }
    while (!m_stop) {
        {
            QMutexLocker lock(&m_mutex);
            if (m_paths.isEmpty())
                return;
            m_path = m_paths.first().first;
        }
        m_tracks.clear();
        int count = 0;
        double lastReport = -1.0;
        // The walk applies only the name filters; m_filters and m_sort serve PopulateDir.
        QDirIterator it(m_path, nameFilters, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            if (m_stop)
                return; // the folder stays pending and is walked again from its start
            it.next();
            const QFileInfo entry = it.fileInfo();
            // Only a regular file becomes a record: nothing else may reach the tag reader.
            if (!entry.isFile() || entry.isSymLink())
                continue;
            // A file gone since it was listed has no canonical path: a record for it would
            // name no file (the library would hold it under "").
            const QString canonical = entry.canonicalFilePath();
            if (canonical.isEmpty())
                continue;
            ++count;
            const double now = Sys::GetSeconds();
            TrackPtr track(new Track(QFileInfo(canonical), false, false));
            m_tracks.append(track);
            emit saveFilesToDB(TrackList{track});
            // With files met at 10.0, 10.2 and 10.4 seconds, the first reports (10.0 - -1.0 is
            // over a third), the second does not (0.2) and the third does (0.4).
            if (now - lastReport > 1.0 / 3.0) {
                emit indexedFilesNumbersSignal(count);
                lastReport = now;
            }
        }
        emit indexedFilesNumbersSignal(count);
        // flagOf locks m_mutex, so it has to run before the lock below, and before the folder
        // leaves m_paths, or the flag would read as false.
        emit dirTracksPopulated(m_tracks, flagOf(m_path));
        QMutexLocker lock(&m_mutex);
        for (int i = 0; i < m_paths.size(); ++i) {
            if (m_paths.at(i).first == m_path) {
                m_paths.removeAt(i);
                break;
            }
        }
    }
}

void SystemDirsThread::PopulateDir()
{
    if (m_stop)
        return;
    QString path;
    QStringList nameFilters;
    QDir::Filters filters;
    QDir::SortFlags sort;
    {
        QMutexLocker lock(&m_mutex);
        path = m_path;
        nameFilters = m_nameFilters;
        filters = m_filters;
        sort = m_sort;
    }
    const QFileInfoList entries =
        path == QLatin1String("Drives") ? QDir::drives() : QDir(path).entryInfoList(nameFilters, filters, sort);
    emit dirPopulated(entries, flagOf(path));
}

} // namespace dbase
} // namespace dj
