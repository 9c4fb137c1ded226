/*
 * Gives file playlists defaults that refuse loading and saving, so a format overrides what it
 * supports, and chooses the concrete class for a file.
 */
#include "dbase/workers/PlaylistFile.h"

#include "app/formats.h"
#include "dbase/workers/M3UPlaylist.h"
#include "dbase/workers/PLSPlaylist.h"
#include "dbase/workers/XSPFPlaylist.h"

namespace dj {
namespace dbase {

PlaylistFile::PlaylistFile() = default;

PlaylistFile::~PlaylistFile() = default;

PlaylistProvider* PlaylistFile::provider() const
{
    return m_provider;
}

// Replaces the storing version in Playlist, so m_name stays as it is unless a format overrides
// this.
void PlaylistFile::setName(const QString&) {}

bool PlaylistFile::isWritable()
{
    return false;
}

bool PlaylistFile::save(const QUrl&, bool)
{
    return false;
}

bool PlaylistFile::load(QTextStream&)
{
    return false;
}

void PlaylistFile::setGroups(const QStringList& groups)
{
    m_groups = groups;
}

QStringList PlaylistFile::groups()
{
    return m_groups;
}

// Only the pointer is kept and nothing here deletes it.
void PlaylistFile::setProvider(PlaylistProvider* provider)
{
    m_provider = provider;
}

PlaylistFile* playlistForFile(const QFileInfo& file)
{
    switch (getFormat(file)) {
    case FormatM3U:
        return new M3UPlaylist(file);
    case FormatPLS:
        return new PLSPlaylist(file);
    case FormatXSPF:
        return new XSPFPlaylist(file, false);
    // Callers must check for null before using the result.
    default:
        return nullptr;
    }
}

} // namespace dbase
} // namespace dj
