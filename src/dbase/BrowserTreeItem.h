#pragma once
// One node of the library browser's tree: a root node such as "Explorer" or "Playlists", a
// folder, a favourite folder, a playlist file, an iTunes playlist, a history period, a
// genre, an artist or one of the library's lists. A node makes its own children, lazily:
// fixed nodes at once, folder nodes from a listing of the library's directory thread that
// comes back by path, the "iTunes" node from the iTunes import.
//
// A node owns its children. When it rebuilds them it hands the new list to the tree's
// observer (the tree model), which tells its views, takes the old children out and
// deletes them; without an observer it swaps and deletes them itself.
//
// Threads: GUI thread, except the artist set, which the library reads from any thread.

#include "app/bus/browser_categories.h"
#include "app/Track.h"
#include "dbase/workers/DirThread.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>

namespace dj {
namespace dbase {

class BrowserTreeItem;
class ITunesImporter;

// The tree model's side of a node's rebuild.
class BrowserTreeObserver {
public:
    virtual ~BrowserTreeObserver() = default;
    // The node's children become `children`: the observer tells its views, calls
    // node->swapChildren(children) and deletes the nodes taken out.
    virtual void replaceChildren(BrowserTreeItem* node, const QList<BrowserTreeItem*>& children) = 0;
};

// Orders texts by their lower-case forms, locale-aware; equal texts give false both ways.
bool caseInsensitiveCompare(const QString& a, const QString& b);

class BrowserTreeItem : public QObject {
    Q_OBJECT

public:
    explicit BrowserTreeItem(BrowserTreeItem* parent);
    ~BrowserTreeItem() override;

    // ----- the child list (nodes taken out are not deleted) ----------------------------
    void AppendChild(BrowserTreeItem* child);
    void insertItem(int row, BrowserTreeItem* item);
    void replaceItem(int row, BrowserTreeItem* item);
    void removeItem(int row);
    // On "Explorer" only: takes out the first child whose folder is the drive's.
    void removeItem(char drive);
    void clearChildren();
    void deleteChildren();
    QList<BrowserTreeItem*> getChildren() const { return m_children; }
    BrowserTreeItem* child(int row) const { return m_children.value(row); }
    int ChildrenCount() const { return int(m_children.size()); }
    BrowserTreeItem* parent() const { return m_parentItem; }
    int Row() const;
    // The first child whose absolute path, with "/" separators, is `path` exactly.
    BrowserTreeItem* GetChildWithPath(const QString& path) const;
    QVariant data() const { return m_itemData; }
    void setItemData(const QVariant& value) { m_itemData = value; }
    QFileInfoList entryInfoList(const QString& path) const;

    // Replaces the child list through the tree's observer (see above).
    void setChildren(const QList<BrowserTreeItem*>& children);
    // Swaps the child list and returns the old one; for the observer.
    QList<BrowserTreeItem*> swapChildren(const QList<BrowserTreeItem*>& children);
    void setObserver(BrowserTreeObserver* observer) { m_observer = observer; }
    BrowserTreeObserver* observer() const { return m_observer; }

    // ----- population ----------------------------------------------------------------------
    void populate(bool flag);
    void AddItemToDirThreadQueue();
    dj::dbase::TrackList getItunesTracks() const;
    ITunesImporter* importer() const { return m_importer; }

    static bool DirNodeLessThan(BrowserTreeItem* a, BrowserTreeItem* b);

    // ----- fields ----------------------------------------------------------------------------
    QFileInfo m_fileInfo;
    QString m_id;
    QString m_displayName;
    bool m_canPopulate = false;
    int m_category = CATEGORY_ROOT;
    bool m_populated = false;
    bool m_populating = false;
    bool m_expandWhenPopulated = false;
    bool m_isRoot = false;
    QDateTime m_lastModified;
    QString m_path;
    QDir::Filters m_filters = QDir::Dirs | QDir::Drives | QDir::AllDirs | QDir::NoDotAndDotDot;
    QDir::SortFlags m_sort = QDir::Name | QDir::IgnoreCase | QDir::LocaleAware;
    QStringList m_nameFilters;
    // Set once the tree model told its views how many children the node has.
    bool m_countReported = false;

    // ----- shared tables -------------------------------------------------------------------
    // Folder path -> the nodes waiting for or filled from its listings (each node once).
    static QHash<QString, QList<BrowserTreeItem*>> treeItemHash;
    // Whether the "Artist" group lists the artist (any thread).
    static bool knowsArtist(const QString& artist);
    static QSet<QString> artists();
    static std::atomic<bool> repopulate_artists;
    static std::atomic<bool> repopulate_genres;

signals:
    void updateItemView();
    void expandItemAfterPopulating(dj::dbase::BrowserTreeItem* item);

public slots:
    void iTunesLibLoaded();
    void directoriesChanged(QString path);
    void DirReady(dj::dbase::BrowserTreeInfoPtr info);

private:
    BrowserTreeItem* makeChild(const QString& label, int category, bool canPopulate, const QString& displayName);
    void registerListing(const QString& path);
    static void setArtists(const QSet<QString>& names);

    ITunesImporter* m_importer = nullptr;
    QList<BrowserTreeItem*> m_children;
    QVariant m_itemData;
    BrowserTreeItem* m_parentItem = nullptr;
    BrowserTreeObserver* m_observer = nullptr;
};

} // namespace dbase
} // namespace dj
