#pragma once
// The item model behind the library browser's folder tree: one column over a tree of
// BrowserTreeItem nodes. Nodes fill themselves the first time a view asks how many
// children they have; folder listings come back from the library's directory thread and
// reach every node of this tree that asked for that folder. Favourite folders can be
// reordered by dragging them within the tree, and track files dropped on a playlist node
// extend that playlist (or a new one).
//
// Every change of the tree is announced to the views as Qt's model contract says; nodes
// taken out of the tree are deleted once the views let go of them. GUI thread.

#include "app/Track.h"
#include "dbase/BrowserTreeItem.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QDir>
#include <QAbstractFileIconProvider>
#include <QIcon>
#include <QList>
#include <QPersistentModelIndex>
#include <QSet>
#include <QSharedPointer>
#include <QStringList>
#include <QUrl>

namespace dj {
namespace dbase {

class Playlist;

class BrowserModel : public QAbstractItemModel, public BrowserTreeObserver {
    Q_OBJECT

public:
    enum Roles {
        BrowserFilePathRole = Qt::UserRole + 1,
        BrowserFileNameRole = Qt::UserRole + 2,
        BrowserNodeIdRole = Qt::UserRole + 4,
        BrowserCategoryRole = Qt::UserRole + 7,
    };

    struct SavedPersistent {
        QString path;
        int column = 0;
        void* data = nullptr;
        QPersistentModelIndex index;
    };

    BrowserModel(QObject* parent, int channel);
    BrowserModel(const QStringList& nameFilters, QDir::Filters filters, QDir::SortFlags sort, QObject* parent);
    BrowserModel(BrowserModel& other, QObject* parent);
    ~BrowserModel() override;

    // ----- the model contract ----------------------------------------------------------------
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // ----- nodes ---------------------------------------------------------------------------------
    QString name(const QModelIndex& index) const;
    QString fileName(const QModelIndex& index) const;
    QString filePath(const QModelIndex& index) const;
    QFileInfo fileInfo(const QModelIndex& index) const;
    QIcon fileIcon(const QModelIndex&) const { return QIcon(); }
    // The final target of a symbolic link; an empty file information for a link cycle.
    QFileInfo resolvedInfo(QFileInfo info) const;
    QStringList entryList(const QString& path) const;
    QDir::Filters filter() const { return m_filters; }
    QDir::SortFlags sorting() const { return m_sort; }
    void setResolveSymlinks(bool on) { m_resolveSymlinks = on; }
    void setIconProvider(QAbstractFileIconProvider*) {}
    void loadPlaylists() {}
    BrowserTreeItem* root() const { return m_root; }
    BrowserTreeItem* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOf(BrowserTreeItem* node) const;

    void UpdateLayout();
    void UpdateDrives(bool);
    void RemoveDrive(char drive);
    void GetCurrentItunesTrackList(const QModelIndex& index, TrackList& tracks) const;

    // ----- editing (drops, playlist and favourite nodes) --------------------------------
    int GetRowForNodeName(const QString& name) const;
    QModelIndex AppendNewPlaylistFile(const QString& path, const QModelIndex& parent);
    void DeletePlaylistFile(const QModelIndex& parent, const QModelIndex& index);
    void ClearPlaylistFiles(const QString& path);
    void RenamePlaylistFile(const QModelIndex& parent, const QModelIndex& index, const QString& newName);
    void AppendFavoriteFolder(const QString& path);
    void RemoveFavoriteFolder(const QModelIndex& index);
    void ClearFavoriteFolders();
    void RenameFavoriteFolder(const QString& newName, const QModelIndex& index, bool skipLibrary);
    // Adds dropped track files to the playlist at the target (an existing playlist file is
    // read and written again, or a new one is asked for); false when the playlist's file
    // cannot be read, so that nothing is overwritten (playlistError() says why).
    bool DropOnPlaylist(const QModelIndex& target, const QList<QUrl>& urls);

    // The BrowserTreeObserver side of a node's rebuild.
    void replaceChildren(BrowserTreeItem* node, const QList<BrowserTreeItem*>& children) override;

    // Written by the tree view's save dialog (answering showSavePlaylistDlg()).
    QString m_playlistName;
    int m_playlistFormat = 0;

signals:
    void showSavePlaylistDlg();
    void selectIndex(QModelIndex index, bool created);
    void expandIndex(QModelIndex index);
    void updateBrowserPlaylist(QString path);
    void updateTracksTable();
    // A drop could not be added to a playlist file: why, for the user.
    void playlistError(QString message);

public slots:
    void UpdateItemView();
    void DirReady(dj::dbase::BrowserTreeInfoPtr info);
    void ReloadItunesDatabse();

private:
    void init();
    // Takes a root row out of the tree, tells the views and deletes the node.
    void removeRootRow(int row);
    int firstFavouriteRow() const;
    void populateLater(BrowserTreeItem* node) const;
    // After a reset no view knows a count of any node.
    static void forgetReportedCounts(BrowserTreeItem* node);

    BrowserTreeItem* m_root = nullptr;
    bool m_resolveSymlinks = true;
    QDir::Filters m_filters = QDir::NoDotAndDotDot | QDir::AllDirs | QDir::AllEntries;
    QDir::SortFlags m_sort = QDir::Name;
    QStringList m_nameFilters;
    QAbstractFileIconProvider m_defaultIconProvider;
    QIcon m_icons[15];
    QList<SavedPersistent> m_savedPersistent;
    QPersistentModelIndex m_toBeRefreshed;
    bool m_shouldNotStat = true;
    QList<QSharedPointer<Playlist>> m_playlists;
    int m_channel = 0;
    QString m_dragToken; // marks drags that start in this tree
    // A node being filled inside rowCount: its first children need no notice.
    mutable BrowserTreeItem* m_silentNode = nullptr;
    mutable QSet<BrowserTreeItem*> m_populateQueued;

    friend void qt_setDirModelShouldNotStat(BrowserModel* model);
};

void qt_setDirModelShouldNotStat(BrowserModel* model);

} // namespace dbase
} // namespace dj
