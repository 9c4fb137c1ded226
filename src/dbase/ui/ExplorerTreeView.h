#pragma once
// The library browser's folder tree: a tree view over its own BrowserModel. Choosing a node
// tells the browser, after a short pause that lets quick key steps through the tree pass
// without filling the table for every node they cross, which node the table should show.
// It opens nodes whose children are still being listed once they are listed, checks a
// folder for changes off the GUI thread before it opens, keeps the "Artist" and "Genre"
// nodes in step with the library while it loads, follows the mounted removable volumes
// (the library's volumes roots) and hides the root nodes the user switched off in the
// browser settings. GUI thread.

#include "app/Track.h"
#include "app/bus/browser_categories.h"
#include "app/bus/control_value.h"
#include "app/bus/ui_actions.h"

#include <QFileSystemWatcher>
#include <QFont>
#include <QFutureWatcher>
#include <QHash>
#include <QPointer>
#include <QMap>
#include <QStyledItemDelegate>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QString>
#include <QTimer>
#include <QTreeView>
#include <QVariant>

#include <functional>
#include <utility>
#include <optional>

class QMenu;

namespace dj {
namespace dbase {
class BrowserModel;
class BrowserTreeItem;
} // namespace dbase

namespace view {

// The answer of one folder check: whether the folder changed since its node listed it.
struct FutureResult {
    QString path;
    bool needsRepopulating = false;
};

// The tree's rows: painted without the focus frame, all of one fixed height.
class NoFocusDelegate : public QStyledItemDelegate {
public:
    explicit NoFocusDelegate(int rowHeight) : m_rowHeight(rowHeight) {}
    ~NoFocusDelegate() override = default;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    int rowHeight() const { return m_rowHeight; }

private:
    int m_rowHeight = 0;
};

class ExplorerTreeView : public QTreeView {
    Q_OBJECT
public:
    ExplorerTreeView(const QFont& font, QWidget* parent, int channel, bool styleFlag);
    ~ExplorerTreeView() override;

    dj::dbase::BrowserModel* browserModel() const { return m_model; }

    // The node's table request at once (what the pause would send).
    void sendSelection(const QModelIndex& index);
    // The request the pause will send (it stays after it was sent).
    QString pendingPath() const { return m_pendingPath; }
    dj::dbase::CATEGORY pendingCategory() const { return m_pendingCategory; }
    // Stores the request and starts the pause again: of requests less than a pause apart,
    // only the last one is sent.
    void delayUpdateTracksTable(const QString& path, dj::dbase::CATEGORY category, const QVariant& value);
    QString GetItemPath() const;
    int GetCurrentCategory() const;
    // Asks a node that is still filling to expand once it is filled.
    void addIndexToBeExpanded(const QModelIndex& index);
    // The nearest top-level row in the direction that is not hidden, -1 when none.
    int GetNextVisibleIndex(int row, bool up) const;
    QModelIndex GetIndexForRow(int row) const;

    // Makes the node a favourite folder when it is a folder node (an invalid index: the
    // current node); whatever it was, the last root row is entered as shown. True when a
    // favourite was added.
    bool AddFavoriteFolder(const QModelIndex& index);
    // Collapses every node and makes the last root node (the newest favourite) the current
    // and selected one; its tracks are asked for after the pause.
    void SelectFavoriteFolder();
    // Favourite folders as the other browser panels name them: by the folder's path, by
    // the folder's id (stable across views).
    bool AddFavoriteFolder(const QString& path);
    bool DeleteFavoriteFolder(const QString& folderId);
    // Removes the favourite folder node (an invalid index: the current node) from the tree
    // and from the library.
    bool DeleteFavoriteFolder(const QModelIndex& index);
    bool RenameFavoriteFolder(const QString& folderId, const QString& displayName);
    QModelIndex favoriteIndex(const QString& folderId) const;
    // Playlist nodes under "Playlists", named by their file path. Only that branch is
    // looked at: no folder is listed for a look-up.
    QModelIndex playlistIndex(const QString& path) const;
    // Asks whether the playlist is to go; then the playlist node (an invalid index: the
    // first selected node) leaves the tree, its stored playlist the library unless
    // keepStored, and "Playlists" becomes current and open. False when the user declined
    // or the node is no playlist.
    bool DeletePlaylist(const QModelIndex& index, bool keepStored);
    // Shows the playlist file under "Playlists" (replacing a node of the same file); unless
    // quiet, the new node becomes current and its tracks are shown.
    QModelIndex AddPlaylist(const QString& path, bool quiet);
    // Renames a playlist node. fromLibrary: to the stored name that follows the node's key
    // in the library's playlist list (nothing stored). Otherwise the first selected
    // playlist: the user is asked for a name, the file is renamed (its suffix kept) and the
    // node follows; playlistRenamed or playlistRenameRefused tells the outcome. True when
    // a node was renamed.
    bool RenamePlaylist(const QModelIndex& index, bool fromLibrary);
    // Renames a favourite node. fromLibrary: to the stored display name of its folder
    // (nothing stored). Otherwise the current favourite: the user is asked for a name, which
    // the node and the library take. The name given, empty when nothing was renamed.
    QString RenameFavoriteFolder(const QModelIndex& index, bool fromLibrary);
    // Removes every favourite node, or every playlist node, from the tree (the library keeps
    // them); appends a playlist node under "Playlists" and nothing else.
    void ClearFavoriteFolders();
    void ClearPlaylistFiles();
    QModelIndex AddImportedPlaylistFile(const QString& path);
    // The "Playlists" node.
    QModelIndex playlistsIndex() const;

    // Compares the folder's modification time with the node's, off the GUI thread; a
    // changed folder is listed again when next shown. Every check answers.
    void checkFolder(const QModelIndex& index);
    // On a pool thread: whether the folder at `path` is one and changed since `stored`.
    static FutureResult concurentCheckToPopulate(const QString& path, const QDateTime& stored);
    // The folders whose check is under way.
    int pendingFolderChecks() const { return int(m_folderChecks.size()); }
    // The text the track table needs for the current node, by the category given.
    QString GetCurrentInfo(dj::dbase::CATEGORY category) const;

    static constexpr int kSelectionPauseMs = 250;
    // How often the "Artist" and "Genre" nodes are checked against the library's lists
    // until both lists have content.
    static constexpr int kListsCheckMs = 1000;
    bool listsTimerActive() const { return m_listsTimer && m_listsTimer->isActive(); }
    // Nodes asked to open once their children are listed.
    int expandQueueSize() const { return int(m_expandQueue.size()); }

    // Hides the root nodes whose browser setting ("show-explorer", "show-sound-lib",
    // "show-playlists", "show-recordings", "show-itunes", "show-history") is off and shows
    // the others; favourite-folder rows are left as they are.
    void UpdateSettings();
    // Root row to shown, as the last UpdateSettings left it.
    QMap<int, bool> rootVisibility() const { return m_rootVisibility; }
    // The two-button warning asked before a playlist is deleted: false when the user chose
    // the second button, pressed Escape or closed the box.
    bool ShowWarningMessageBox(const QString& text, const QString& title, const QString& acceptText,
                               const QString& rejectText);
    // The favourite folders and the playlists of the library as it now stands replace the
    // tree's (after the library was loaded from another database).
    void reloadFromLibrary();
    // True while the library is bringing its volume databases in line after a change.
    bool volumesUpdating() const { return m_volumesUpdate.isRunning() || m_volumesAgain; }

    // The node the last right-button press was on.
    QModelIndex contextIndex() const { return m_contextIndex; }
    void setContextIndex(const QModelIndex& index) { m_contextIndex = index; }
    // The context menu of a node's category (owned by the caller): the two import entries
    // on the computer, Desktop and folder nodes, the history export on "History", else none.
    QMenu* contextMenuFor(int category);
    // Asks a name of the kind "Playlist" or "History": the entered name and the format
    // number, nothing when cancelled. Unset, the name dialog is shown.
    using NameAsker = std::function<std::optional<std::pair<QString, int>>(QWidget* parent, const QString& kind)>;
    static void setNameAsker(NameAsker asker);
    // Writes the played tracks as an M3U file under name (relative names in the user
    // folder), replacing the file whole; the written path, empty on failure.
    static QString writeHistoryM3U(const QString& name, const dj::dbase::TrackList& tracks);

signals:
    void updateTracksTable(QString path, dj::dbase::CATEGORY category, QVariant value);
    // "Explorer" was marked for listing again after the mounted volumes changed.
    void volumesChanged();
    void deleteTreeItem(QModelIndex index, bool playlist);
    // Declared with the browser's own; the tree sends no UI action.
    void do_action(dj::UIActionEnum action, int channel, dj::control_value value);
    // The playlist file `oldPath` is now `newPath` (a rename the user asked for).
    void playlistRenamed(QString oldPath, QString newPath);
    // A rename the user asked for was refused: why.
    void playlistRenameRefused(QString message);

public slots:
    // Turns the node into the table's request (its path, category and value), sent after
    // the pause.
    void SelectBrowserRow(const QModelIndex& index);
    // Brings the current node's left edge to the left of the view.
    void SelectBrowserRow(const QModelIndex& current, const QModelIndex& previous);
    // A node was collapsed while a node is selected: the collapsed node becomes the
    // selected and current one.
    void SelectBrowserRowOnCollapse(const QModelIndex& index);
    // Makes the node the only selected one and current, and asks for its tracks (a node
    // the model made or changed by a drop).
    void SelectIndex(const QModelIndex& index, bool created);
    void expandIndex(const QModelIndex& index);
    void expandIndexofItem(dj::dbase::BrowserTreeItem* item);
    // Takes the answer of a folder check (the watcher of that check sends it).
    void result_ready(int i);
    void itemExpanded(const QModelIndex& index);
    void itemCollapsed(const QModelIndex& index);
    void timerUpdateTrackList();
    // While the library's artist or genre list is empty, the "Artist" or "Genre" node is
    // listed afresh when next shown; a node in view listed empty is listed again once the
    // list has content. Stops once both lists have content.
    void updateGenresArtists();
    // A change inside a volumes root: the library opens the databases of new volumes and
    // drops those of vanished ones (on its workers), then "Explorer" is listed again.
    void MacVolumesChanged(const QString& path);
    void treeContextMenu(const QPoint& point);
    // Import the context folder into the library, without or with analysis.
    void importFiles();
    void AnalyzeFolder();
    void GetAllFilesInPath(const QString& path);
    // Asks a name and writes every played track as an M3U file.
    void ExportHistoryM3U();
    // Asks the name of the playlist that tracks dropped on "Playlists" become.
    void SavePlaylist();

protected:
    // A press on a closed node's arrow opens it once its children are listed; a right
    // press only notes the node for the context menu (it neither selects nor moves the
    // current node).
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Delete on a playlist deletes it after asking; on a favourite folder it removes the
    // favourite; other nodes ignore it.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void watchVolumes();
    void volumesUpdated();
    // The row of the root node of that category, -1 when there is none.
    int rootRowOf(int category) const;
    // The favourite folder node of that folder, null when there is none.
    dj::dbase::BrowserTreeItem* favoriteOf(const QString& folder) const;
    // The node's table request; a playlist node becomes the library's current playlist.
    struct Request {
        QString path;
        dj::dbase::CATEGORY category = dj::dbase::CATEGORY_ROOT;
        QVariant value;
    };
    Request requestFor(const QModelIndex& index);
    // The lists' walk is in: the group nodes are marked or listed again.
    void listsChecked();

    dj::dbase::BrowserModel* m_model = nullptr;
    QFileSystemWatcher m_volumesWatcher;
    QFutureWatcher<void> m_volumesUpdate;
    bool m_volumesAgain = false; // a change came while an update ran
    QMap<int, bool> m_rootVisibility;
    int m_channel = 0;
    QTimer m_pause;
    QString m_pendingPath;
    dj::dbase::CATEGORY m_pendingCategory = dj::dbase::CATEGORY_ROOT;
    QVariant m_pendingValue;
    bool m_styleFlag = true;
    // Folder path to the node whose check is under way, and how many checks of it run.
    struct FolderCheck {
        QPointer<dj::dbase::BrowserTreeItem> node;
        int running = 0;
    };
    QHash<QString, FolderCheck> m_folderChecks;
    QPersistentModelIndex m_contextIndex;
    // Node to the index to open once its children are listed. An entry whose index no
    // longer leads to its node (the model dropped the node) is left out.
    QMap<dj::dbase::BrowserTreeItem*, QPersistentModelIndex> m_expandQueue;
    NoFocusDelegate* m_delegate = nullptr;
    QTimer* m_listsTimer = nullptr;
    QFutureWatcher<std::pair<bool, bool>> m_listsCheck;
};

} // namespace view
} // namespace dj
