/*
 * Defines the shared statics: the artist set starts empty and both flags start false.
 */
#include "dbase/workers/BrowserTreeItem.h"

namespace dj {
namespace dbase {

QSet<QString> BrowserTreeItem::artist_set;
std::atomic<bool> BrowserTreeItem::repopulate_artists{false};
std::atomic<bool> BrowserTreeItem::repopulate_genres{false};

} // namespace dbase
} // namespace dj
