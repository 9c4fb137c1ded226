/*
 * Gathers the genres in a set, which drops duplicates, then sorts them; without a database
 * instance the list is empty.
 */
#include "dbase/workers/GenresLoader.h"

#include "dbase/VPlaylistDatabase.h"

#include <QSet>

namespace dj {
namespace dbase {

QStringList GenresLoader::GetGenres() const
{
    QSet<QString> set;
    if (VPlaylistDatabase::hasInstance())
        VPlaylistDatabase::getInstance()->m_allTrackGetGenres(set);
    QStringList list(set.begin(), set.end());
    list.sort(Qt::CaseSensitive);
    return list;
}

} // namespace dbase
} // namespace dj
