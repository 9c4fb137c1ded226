/*
 * Forwards the widgets' library requests to the installed functions, with a harmless result where
 * one is not set. Covers arrive in two steps: processTracksCover passes the request on, and
 * received_cover_update later announces the answer to the widgets by signal.
 */
#include "view/library_access.h"

namespace dj::view {

library_access* library_access::instance()
{
    static library_access* access = new library_access;
    return access;
}

void library_access::install(Functions functions)
{
    // The whole set is replaced, so a function left empty here is unset even if an earlier install
    // had supplied it.
    m_functions = std::move(functions);
}

dj::dbase::TrackPtr library_access::track(const QString& path) const
{
    return m_functions.track && !path.isEmpty() ? m_functions.track(path) : dj::dbase::TrackPtr();
}

bool library_access::renameTrack(dj::dbase::TrackPtr track, const QString& name) const
{
    return track && m_functions.rename && m_functions.rename(track, name);
}

void library_access::processTracksCover(dj::dbase::TrackPtr track, QSize size, QVariant cookie) const
{
    if (track && m_functions.requestCover)
        m_functions.requestCover(track, size, cookie);
}

QImage library_access::coverImage(const QString& key, const QString& otherKey, QSize size) const
{
    return m_functions.cachedCover ? m_functions.cachedCover(key, otherKey, size) : QImage();
}

void library_access::received_cover_update(QString path, QSize size, QVariant cookie)
{
    emit updateCoverForTrack(path, size, cookie);
}

} // namespace dj::view
