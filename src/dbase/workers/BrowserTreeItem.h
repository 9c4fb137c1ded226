#pragma once
// The browser tree's shared artist list and its rebuild flags. Minimal stand-in for the
// library models' browser tree item, to be replaced by the full class.

#include <QSet>
#include <QString>

#include <atomic>

namespace dj {
namespace dbase {

struct BrowserTreeItem {
    static QSet<QString> artist_set;
    static std::atomic<bool> repopulate_artists;
    static std::atomic<bool> repopulate_genres;
};

} // namespace dbase
} // namespace dj
