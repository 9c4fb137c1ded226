/*
 * Supplies what a playlist format inherits unless it overrides it: an empty description, no
 * provider, a track count of -1, and edits that do nothing.
 */
#include "dbase/workers/Playlist.h"

namespace dj {
namespace dbase {

Playlist::Playlist()
    : QObject(nullptr)
{
}

Playlist::~Playlist() = default;

QString Playlist::description() const
{
    return QString();
}

PlaylistProvider* Playlist::provider() const
{
    return nullptr;
}

void Playlist::setName(const QString& name)
{
    m_name = name;
}

int Playlist::trackCount() const
{
    return -1;
}

void Playlist::addTrack(TrackPtr, int) {}

void Playlist::removeTrack(int) {}

} // namespace dbase
} // namespace dj
