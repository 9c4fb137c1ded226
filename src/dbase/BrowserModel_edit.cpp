// The browser tree's editing: dragging favourite folders, dropping track files on playlist
// nodes, and the playlist and favourite-folder nodes.

#include "dbase/BrowserModel.h"

#include "app/FileUtils.h"
#include "app/formats.h"
#include "app/helpers.h"
#include "dbase/VPlaylistDatabase.h"

#include <QMimeData>

namespace dj {
namespace dbase {

namespace {
// The extra format of drags that start in a browser tree: the tree's own token.
const QString kTreeDragFormat = QStringLiteral("application/x-kelvra-browser-tree");
} // namespace

QStringList BrowserModel::mimeTypes() const
{
    // A view lets a drag in when it offers one of these formats. Plain text admits the row drags
    // that mimeData builds, the URL list admits files. The tree's own token format isn't listed,
    // because dropMimeData reads it from the same drag itself.
    return {QStringLiteral("text/plain"), QStringLiteral("text/uri-list")};
}

Qt::DropActions BrowserModel::supportedDropActions() const
{
    // Dropped files pass the same action test in dropMimeData as row drags, so both have to arrive
    // as a move.
    return Qt::MoveAction;
}

// The drag carries a row number and the tree's token, but no path. With several column 0 indexes
// the last one wins. With none the text is "-1", which dropMimeData refuses because it lies before
// the first favourite.
QMimeData* BrowserModel::mimeData(const QModelIndexList& indexes) const
{
    int row = -1;
    for (const QModelIndex& i : indexes)
        if (i.column() == 0)
            row = i.row();
    auto* data = new QMimeData();
    data->setText(QString::number(row));
    data->setData(kTreeDragFormat, m_dragToken.toUtf8());
    return data;
}

// A freshly filled root has its six fixed nodes in rows 0 to 5, so the first favourite is row 6.
// Without favourites the result is the child count, an empty range in which no row passes the
// tests of dropMimeData.
int BrowserModel::firstFavouriteRow() const
{
    const QList<BrowserTreeItem*> children = m_root->getChildren();
    for (int i = 0; i < children.size(); ++i)
        if (children.at(i)->m_category == CATEGORY_FAVORITE_FOLDER)
            return i;
    return int(children.size());
}

bool BrowserModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                const QModelIndex& parent)
{
    Q_UNUSED(column)
    if (!data || !parent.isValid() || parent.model() != this)
        return false;
    const QList<QUrl> urls = data->urls();
    if (action != Qt::MoveAction)
        return false;
    // Files are handled before the token is looked at, since they come from outside the tree and
    // carry none.
    if (!urls.isEmpty()) {
        const bool taken = DropOnPlaylist(parent, urls);
        UpdateItemView();
        return taken;
    }
    const QString text = data->text();
    if (text.isEmpty()) {
        UpdateItemView();
        return true;
    }
    // A row moves only when the drag started in this very tree, from a favourite folder
    // onto another favourite folder of the root.
    if (data->data(kTreeDragFormat) != m_dragToken.toUtf8())
        return false;
    bool ok = false;
    const int source = text.toInt(&ok);
    // Qt passes row -1 when the drop lands on an item and a row of 0 or more when it lands between
    // items, so drops between rows are refused. A valid grandparent index means that the target
    // lies deeper than the root's own children.
    if (!ok || row >= 0 || parent.parent().isValid())
        return false;
    const int destination = parent.row();
    const int count = m_root->ChildrenCount();
    const int first = firstFavouriteRow();
    if (source < first || source >= count || destination < first || destination >= count)
        return false;
    if (m_root->child(source)->m_category != CATEGORY_FAVORITE_FOLDER)
        return false;
    // beginMoveRows refuses to move a row onto its own place, so a drop on itself skips the move
    // and just selects the row.
    if (source != destination) {
        // Qt wants the row before which the node lands, counted while the node is still in its old
        // place. Moving row 6 to row 8 therefore announces 9, while moving row 8 to row 6
        // announces 6.
        beginMoveRows(QModelIndex(), source, source, QModelIndex(), destination > source ? destination + 1 : destination);
        BrowserTreeItem* node = m_root->child(source);
        m_root->removeItem(source);
        // The removal has already closed the gap, so the plain destination is right in both
        // directions: with rows 6, 7, 8, taking out 6 and inserting at 8 puts the node last.
        m_root->insertItem(destination, node);
        endMoveRows();
    }
    emit selectIndex(index(destination, 0), false);
    return true;
}

// True also covers a target that is no playlist and a save dialog left without a name, so it
// doesn't prove that tracks were added.
bool BrowserModel::DropOnPlaylist(const QModelIndex& target, const QList<QUrl>& urls)
{
    BrowserTreeItem* node = nodeOf(target);
    if (!node)
        return true;
    const int category = node->m_category;
    if (category != CATEGORY_PLAYLIST && category != CATEGORY_PLAYLISTS && category != CATEGORY_PARTY_PLAYLIST)
        return true;
    BrowserTreeItem* parentNode = node->parent();
    // The top "Playlists" node has the root as its parent, so a drop on it asks for a new
    // playlist. A node one level below it stands for an existing file.
    const bool underPlaylists = parentNode && parentNode != m_root && parentNode->m_category == CATEGORY_PLAYLISTS;
    const bool newPlaylist = category != CATEGORY_PARTY_PLAYLIST && !underPlaylists;
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();

    // An existing playlist is read first: the dropped tracks follow its entries.
    TrackList list;
    QString existing;
    if (!newPlaylist) {
        // The party playlist's path comes from the helper and not from the node.
        existing = category == CATEGORY_PARTY_PLAYLIST ? dj::get_party_playlist_path() : filePath(target);
        const QFileInfo file(existing);
        QString error;
        // A playlist that cannot be read is not overwritten with the dropped tracks alone.
        if (!file.isFile() || !file.isReadable() || getFormat(file) == FormatNone
            || !db->ReadPlaylistTracks(existing, &list, &error)) {
            // The database's own message is preferred. The general one serves when the file tests
            // failed before anything was read, or when the read gave no reason.
            emit playlistError(error.isEmpty() ? tr("Could not load playlist file %1").arg(existing) : error);
            return false;
        }
        m_playlistName = file.baseName();
        m_playlistFormat = getFormat(file);
    } else {
        // The name is emptied first, so that a cancelled dialog isn't mistaken for an answer with
        // the previous name.
        m_playlistName.clear();
        // The dialog has to fill m_playlistName before this emit returns, because the next line
        // reads it. A queued connection would make each drop look cancelled.
        emit showSavePlaylistDlg();
        if (m_playlistName.isEmpty()) {
            emit selectIndex(target, false);
            return true;
        }
    }
    // Paths that isTrack refuses and paths without a track object are skipped without a message.
    // The rest follow in drop order, and a track already in the list is appended again.
    for (const QUrl& url : urls) {
        const QString path = dj::toUniversalSeparators(url.toLocalFile());
        if (!isTrack(path))
            continue;
        if (TrackPtr t = db->m_allTracksValue(path))
            list.append(t);
    }
    if (!newPlaylist) {
        // The file dropped on is the one written, whatever its folder or its name.
        if (!db->WritePlaylist(existing, list))
            emit playlistError(tr("The playlist %1 could not be written.").arg(existing));
        emit selectIndex(target, false);
        return true;
    }
    // An empty result means that no playlist was saved, so the tree gets no new node.
    const QString written = db->SavePlaylist(m_playlistFormat, m_playlistName, list, false);
    if (written.isEmpty()) {
        emit selectIndex(target, false);
        return true;
    }
    const QModelIndex created = AppendNewPlaylistFile(written, target);
    if (created.isValid()) {
        emit expandIndex(target);
        emit selectIndex(created, true);
    }
    return true;
}

// ----- playlist nodes ---------------------------------------------------------------------------

QModelIndex BrowserModel::AppendNewPlaylistFile(const QString& path, const QModelIndex& parent)
{
    BrowserTreeItem* node = nodeOf(parent);
    if (!node)
        return QModelIndex();
    // The node carries the playlist's id in the library.
    QString id;
    const QStringList rows = VPlaylistDatabase::getInstance()->GetPlayLists();
    // The rows are a flat list in groups of three, with the id first and the path third. The bound
    // skips an incomplete tail: of 7 strings, the groups at 0 and 3 are read.
    for (int i = 0; i + 2 < rows.size(); i += 3)
        if (rows.at(i + 2) == path)
            id = rows.at(i);
    // A path that already has a node gets no second row. Its id is brought up to date and its
    // index returned.
    if (BrowserTreeItem* existing = node->GetChildWithPath(path)) {
        if (!id.isEmpty())
            existing->m_id = id;
        return createIndex(existing->Row(), 0, existing);
    }
    // Filling replaces the whole child list, so a node appended before that would be thrown away.
    // It also has to happen before the row number is taken from the child count.
    rowCount(parent); // the node's own children first
    auto* child = new BrowserTreeItem(node);
    child->m_id = id;
    child->m_category = CATEGORY_PLAYLIST;
    child->m_fileInfo = QFileInfo(path);
    child->m_fileInfo.setCaching(true);
    const int row = node->ChildrenCount();
    beginInsertRows(parent, row, row);
    node->AppendChild(child);
    endInsertRows();
    return createIndex(row, 0, child);
}

// Only the tree changes here: neither the playlist file nor the database is touched.
void BrowserModel::DeletePlaylistFile(const QModelIndex& parent, const QModelIndex& index)
{
    BrowserTreeItem* node = parent.isValid() ? nodeOf(parent) : m_root;
    if (!node || index.row() < 0 || index.row() >= node->ChildrenCount())
        return;
    const int row = index.row();
    // removeItem takes the node out of the list without deleting it, so the pointer is kept. The
    // delete waits until endRemoveRows has invalidated the persistent indexes to the row.
    BrowserTreeItem* gone = node->child(row);
    beginRemoveRows(parent, row, row);
    node->removeItem(row);
    endRemoveRows();
    delete gone;
    // The views drop their expansion and selection.
    beginResetModel();
    forgetReportedCounts(m_root);
    endResetModel();
}

// An empty path removes every child of the first Playlists node. Otherwise the children with that
// path go, compared without regard to case or separator style.
void BrowserModel::ClearPlaylistFiles(const QString& path)
{
    BrowserTreeItem* playlists = nullptr;
    for (BrowserTreeItem* c : m_root->getChildren())
        if (c->m_category == CATEGORY_PLAYLISTS) {
            playlists = c;
            break;
        }
    if (!playlists)
        return;
    const QModelIndex parent = indexOf(playlists);
    const QString wanted = dj::toUniversalSeparators(path);
    // Going backwards keeps the row numbers still to be visited valid: removing row 3 leaves rows
    // 0 to 2 where they were.
    for (int row = playlists->ChildrenCount() - 1; row >= 0; --row) {
        BrowserTreeItem* c = playlists->child(row);
        if (!path.isEmpty()
            && dj::toUniversalSeparators(c->m_fileInfo.absoluteFilePath()).compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        beginRemoveRows(parent, row, row);
        playlists->removeItem(row);
        endRemoveRows();
        delete c;
    }
}

// This renames the node alone; the file on disk isn't touched.
void BrowserModel::RenamePlaylistFile(const QModelIndex& parent, const QModelIndex& index, const QString& newName)
{
    BrowserTreeItem* node = parent.isValid() ? nodeOf(parent) : m_root;
    if (!node || node->ChildrenCount() == 0 || index.row() < 0 || index.row() >= node->ChildrenCount())
        return;
    BrowserTreeItem* c = node->child(index.row());
    // The new name replaces the whole file name, so it must bring its extension: /music/a.m3u with
    // "b.m3u" becomes /music/b.m3u. The folder has to exist, since canonicalFilePath is empty for
    // a missing one.
    c->m_fileInfo = QFileInfo(QFileInfo(c->m_fileInfo.absolutePath()).canonicalFilePath() + QLatin1Char('/') + newName);
    const QModelIndex changed = createIndex(index.row(), 0, c);
    emit dataChanged(changed, changed);
}

// ----- favourite folders ------------------------------------------------------------------------

void BrowserModel::removeRootRow(int row)
{
    if (row < 0 || row >= m_root->ChildrenCount())
        return;
    BrowserTreeItem* gone = m_root->child(row);
    beginRemoveRows(QModelIndex(), row, row);
    m_root->removeItem(row);
    endRemoveRows();
    delete gone;
}

// The separators are unified first because the stored folders are compared with this one exactly.
void BrowserModel::AppendFavoriteFolder(const QString& path)
{
    const QString folder = dj::toUniversalSeparators(path);
    auto* node = new BrowserTreeItem(m_root);
    node->m_category = CATEGORY_FAVORITE_FOLDER;
    node->m_fileInfo = QFileInfo(folder);
    node->m_fileInfo.setCaching(true);
    node->m_canPopulate = true;
    node->m_displayName = QDir(folder).dirName();
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    const QStringList stored = db->GetFavoriteFolderList();
    // Each favourite takes three strings: id, folder and display name. A folder already stored
    // lends its id to the node, and AddFavoriteFolder is called just when no id was found.
    for (int i = 0; i + 2 < stored.size(); i += 3)
        if (stored.at(i + 1) == folder) {
            node->m_id = stored.at(i);
            break;
        }
    if (node->m_id.isEmpty())
        node->m_id = db->AddFavoriteFolder(folder, node->m_displayName);
    const int row = m_root->ChildrenCount();
    beginInsertRows(QModelIndex(), row, row);
    m_root->AppendChild(node);
    endInsertRows();
}

void BrowserModel::RemoveFavoriteFolder(const QModelIndex& index)
{
    if (!index.isValid() || index.row() >= m_root->ChildrenCount())
        return;
    BrowserTreeItem* node = m_root->child(index.row());
    if (!node)
        return;
    // The favourite goes from the database that holds its folder.
    VPlaylistDatabase::getInstance()->RemoveFavoriteFolder(dj::toUniversalSeparators(node->m_fileInfo.absoluteFilePath()),
                                                           node->m_id);
    if (node->m_category != CATEGORY_FAVORITE_FOLDER)
        return;
    const QString id = node->m_id;
    // The list is a snapshot. After the removal it still holds the deleted node and the old row
    // numbers, so the loop must stop at the first match.
    const QList<BrowserTreeItem*> children = m_root->getChildren();
    for (int i = 0; i < children.size(); ++i)
        if (children.at(i)->m_category == CATEGORY_FAVORITE_FOLDER && children.at(i)->m_id == id) {
            removeRootRow(i);
            break;
        }
}

// Only the rows go, from the last to the first so that the remaining numbers stay right. The
// database keeps its favourites.
void BrowserModel::ClearFavoriteFolders()
{
    for (int row = m_root->ChildrenCount() - 1; row >= 0; --row)
        if (m_root->child(row)->m_category == CATEGORY_FAVORITE_FOLDER)
            removeRootRow(row);
}

void BrowserModel::RenameFavoriteFolder(const QString& newName, const QModelIndex& index, bool skipLibrary)
{
    if (!index.isValid() || index.row() >= m_root->ChildrenCount())
        return;
    BrowserTreeItem* node = m_root->child(index.row());
    // With skipLibrary set only the labels in this tree change.
    if (!skipLibrary)
        VPlaylistDatabase::getInstance()->RenameFavoriteFolder(node->m_fileInfo.absoluteFilePath(), newName);
    node->m_displayName = newName;
    // The first root node with the same id takes the name too, and its own row is announced, which
    // can differ from the row of the index.
    const QList<BrowserTreeItem*> children = m_root->getChildren();
    for (int i = 0; i < children.size(); ++i)
        if (children.at(i)->m_id == node->m_id) {
            children.at(i)->m_displayName = newName;
            const QModelIndex changed = createIndex(i, 0, children.at(i));
            emit dataChanged(changed, changed);
            break;
        }
    const QModelIndex self = createIndex(index.row(), 0, node);
    emit dataChanged(self, self);
}

// This compares the last part of the node's path and not the label shown: a favourite for
// /music/house is found as "house" even after it was renamed. The first match wins, and -1 means
// none.
int BrowserModel::GetRowForNodeName(const QString& name) const
{
    const QList<BrowserTreeItem*> children = m_root->getChildren();
    for (int i = 0; i < children.size(); ++i)
        if (children.at(i)->m_fileInfo.fileName() == name)
            return i;
    return -1;
}

} // namespace dbase
} // namespace dj
