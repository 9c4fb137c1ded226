#include "dbase/workers/AutoMixManager.h"

#include <QDebug>
#include <QFileInfo>

namespace dj {
namespace dbase {

// A key no working list uses: the browser's lists are 0 and up.
AutoMixManager::AutoMixManager() = default;

AutoMixManager::AutoMixManager(int key, const TrackList& list)
    : m_playlistKey(key)
{
    for (const TrackPtr& t : list)
        if (t && QFileInfo::exists(t->columns[AbsolutePath]))
            m_paths.append(t->columns[AbsolutePath]);
    if (!m_paths.isEmpty()) {
        m_currentPath = m_paths.first();
        m_previousPath = m_paths.first();
    }
}

AutoMixManager::~AutoMixManager() = default;

void AutoMixManager::UpdateTracks(const TrackList& list)
{
    m_paths.clear();
    for (const TrackPtr& t : list)
        if (t)
            m_paths.append(t->columns[AbsolutePath]);
}

void AutoMixManager::ContinueAutoMix()
{
    m_currentPath = m_previousPath;
}

void AutoMixManager::SetNextTrack()
{
    const int i = m_paths.indexOf(m_currentPath) + 1; // 0 when not found
    if (i < m_paths.size()) {
        m_nextPath = m_paths.at(i);
    } else if (!m_paths.isEmpty() && m_repeat) {
        qDebug() << "repeat";
        m_nextPath = m_paths.first();
    } else {
        m_nextPath.clear();
    }
    m_previousPath = m_currentPath;
    m_currentPath = m_nextPath;
}

} // namespace dbase
} // namespace dj
