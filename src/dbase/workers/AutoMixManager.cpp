/*
 * Steps an automix cursor through a copy of a playlist's file paths. The cursor is a path paired
 * with a remembered index, and placeOfCurrent() trusts that index only while the list still holds
 * the path there. SetNextTrack() moves current into previous and the chosen entry into current,
 * and ContinueAutoMix() undoes that step. UpdateTracks() replaces the list without touching the
 * cursor, so the index can be stale until the next lookup.
 */
#include "dbase/workers/AutoMixManager.h"

#include "dbase/VPlaylistDatabase.h"

#include <QDebug>
#include <QFileInfo>

namespace dj {
namespace dbase {

namespace {

TrackList listOf(int playlistId)
{
    if (!VPlaylistDatabase::hasInstance())
        return {};
    return VPlaylistDatabase::getInstance()->m_playlistTracks.value(playlistId);
}

QString pathOf(const TrackPtr& t)
{
    // The path is copied out before the lock is released, so callers hold no reference into the
    // record.
    QMutexLocker lock(&t->mutex);
    return t->columns[AbsolutePath];
}

} // namespace

AutoMixManager::AutoMixManager() = default;

AutoMixManager::AutoMixManager(int playlistId)
    : AutoMixManager(playlistId, listOf(playlistId))
{
}

AutoMixManager::AutoMixManager(int playlistId, const TrackList& tracks)
    : m_playlistId(playlistId)
{
    for (const TrackPtr& t : tracks) {
        if (!t)
            continue;
        const QString path = pathOf(t);
        if (QFileInfo::exists(path))
            m_tracks.append(path);
    }
    if (!m_tracks.isEmpty()) {
        m_currentTrack = m_previousTrack = m_tracks.first();
        m_currentIndex = m_previousIndex = 0;
    }
}

AutoMixManager::~AutoMixManager() = default;

void AutoMixManager::takeOver(const AutoMixManager& other)
{
    m_playlistId = other.m_playlistId;
    m_tracks = other.m_tracks;
    m_currentTrack = other.m_currentTrack;
    m_nextTrack = other.m_nextTrack;
    m_previousTrack = other.m_previousTrack;
    m_currentIndex = other.m_currentIndex;
    m_previousIndex = other.m_previousIndex;
}

int AutoMixManager::placeOfCurrent() const
{
    // With the paths a, b, a and index 2 this gives 2, where a plain search for a would give 0.
    if (m_currentIndex >= 0 && m_currentIndex < m_tracks.size() && m_tracks.at(m_currentIndex) == m_currentTrack)
        return m_currentIndex;
    return int(m_tracks.indexOf(m_currentTrack));
}

int AutoMixManager::currentPosition() const
{
    return placeOfCurrent();
}

void AutoMixManager::SetNextTrack()
{
    const int here = placeOfCurrent();
    const int candidate = here + 1; // 0 when the current path is not in the list
    int next = -1;
    if (candidate < m_tracks.size()) {
        next = candidate;
    } else if (m_repeat && !m_tracks.isEmpty()) {
        qDebug() << "repeat";
        next = 0;
    }
    // At the end without repeat, the current path becomes empty and its index -1, while previous
    // keeps the last track, so ContinueAutoMix() can return to it.
    m_nextTrack = next >= 0 ? m_tracks.at(next) : QString();
    m_previousTrack = m_currentTrack;
    m_previousIndex = here;
    m_currentTrack = m_nextTrack;
    m_currentIndex = next;
}

void AutoMixManager::ContinueAutoMix()
{
    m_currentTrack = m_previousTrack;
    m_currentIndex = m_previousIndex;
}

void AutoMixManager::UpdateTracks()
{
    UpdateTracks(listOf(m_playlistId));
}

void AutoMixManager::UpdateTracks(const TrackList& tracks)
{
    m_tracks.clear();
    for (const TrackPtr& t : tracks)
        if (t)
            m_tracks.append(pathOf(t));
}

void AutoMixManager::setCurrentTrack(const QString& path)
{
    m_currentTrack = path;
    m_currentIndex = int(m_tracks.indexOf(path));
}

} // namespace dbase
} // namespace dj
