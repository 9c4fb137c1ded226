// The browser tree model: the model contract over the node tree, lazy population,
// directory listings, node names, drives and iTunes nodes.

#include "dbase/BrowserModel.h"

#include "app/formats.h"
#include "app/MessageBoxProvider.h"
#include "app/helpers.h"
#include "dbase/VPlaylistDatabase.h"

#include <QBrush>
#include <QDebug>
#include <QPointer>
#include <QTimer>
#include <QUuid>

namespace dj {
namespace dbase {

void qt_setDirModelShouldNotStat(BrowserModel* model)
{
    if (model)
        model->m_shouldNotStat = true;
}

BrowserModel::BrowserModel(QObject* parent, int channel)
    : QAbstractItemModel(parent)
    , m_channel(channel)
{
    init();
}

BrowserModel::BrowserModel(const QStringList& nameFilters, QDir::Filters filters, QDir::SortFlags sort,
                           QObject* parent)
    : QAbstractItemModel(parent)
{
    Q_UNUSED(filters)
    Q_UNUSED(sort)
    init();
    // Set after init(), which fills the list with the known audio suffixes. An empty list from the
    // caller means every name matches.
    m_nameFilters = nameFilters.isEmpty() ? QStringList{QStringLiteral("*")} : nameFilters;
}

// Copies only the channel and builds a tree of its own: nodes report to one observer, so two
// models cannot share them.
BrowserModel::BrowserModel(BrowserModel& other, QObject* parent)
    : QAbstractItemModel(parent)
    , m_channel(other.m_channel)
{
    init();
}

BrowserModel::~BrowserModel()
{
    // The root was made without a parent, so nothing else deletes the tree.
    delete m_root;
    m_root = nullptr;
}

void BrowserModel::init()
{
    m_dragToken = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_root = new BrowserTreeItem(nullptr);
    m_root->m_isRoot = true;
    m_root->setObserver(this);
    // Marks the root as silent while it is filled: no view is attached yet, so replaceChildren
    // need not announce the rows. The observer is set first, so that the root already knows its
    // model when it fills.
    m_silentNode = m_root;
    m_root->populate(true);
    m_silentNode = nullptr;
    m_shouldNotStat = true;
    // AllDirs exempts folders from the name filters. Without it, a folder would be listed only if
    // its own name matched a pattern such as "*.mp3".
    m_filters = QDir::NoDotAndDotDot | QDir::AllDirs | QDir::AllEntries;
    m_sort = QDir::Name;
    m_nameFilters.clear();
    for (const QString& suffix : getFormatStringList())
        m_nameFilters.append(QStringLiteral("*.") + suffix);
    // A queued signal finds its argument type by the name spelled in the signature, so both
    // spellings are registered. itemReady needs this to cross from the directory thread.
    qRegisterMetaType<BrowserTreeInfoPtr>("BrowserTreeInfoPtr");
    qRegisterMetaType<BrowserTreeInfoPtr>("dj::dbase::BrowserTreeInfoPtr");
    if (DirThread* thread = VPlaylistDatabase::getInstance()->m_dirThread)
        connect(thread, &DirThread::itemReady, this, &BrowserModel::DirReady);
}

// ----- nodes and indexes --------------------------------------------------------------------

BrowserTreeItem* BrowserModel::nodeOf(const QModelIndex& index) const
{
    // An index of another model carries a pointer that means nothing here, so it is refused with
    // null like an invalid one.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<BrowserTreeItem*>(index.internalPointer());
}

QModelIndex BrowserModel::indexOf(BrowserTreeItem* node) const
{
    // The root is represented by the invalid index, as Qt's models expect. A node missing from its
    // parent's list, with a negative row, gets the same answer.
    if (!node || node == m_root)
        return QModelIndex();
    const int row = node->Row();
    if (row < 0)
        return QModelIndex();
    return createIndex(row, 0, node);
}

QModelIndex BrowserModel::index(int row, int column, const QModelIndex& parent) const
{
    // hasIndex asks rowCount, so this call may populate the parent before child(row) is read.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    BrowserTreeItem* node = parent.isValid() ? nodeOf(parent) : m_root;
    BrowserTreeItem* child = node ? node->child(row) : nullptr;
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex BrowserModel::parent(const QModelIndex& child) const
{
    BrowserTreeItem* node = nodeOf(child);
    if (!node)
        return QModelIndex();
    BrowserTreeItem* p = node->parent();
    // Top-level nodes report no parent, because the root itself has no index.
    if (!p || p == m_root)
        return QModelIndex();
    return createIndex(p->Row(), 0, p);
}

// Queues one rebuild of the node for the next turn of the event loop; repeated requests before
// then are dropped. It is const because rowCount calls it.
void BrowserModel::populateLater(BrowserTreeItem* node) const
{
    if (m_populateQueued.contains(node))
        return;
    m_populateQueued.insert(node);
    QPointer<BrowserTreeItem> guard(node);
    auto* self = const_cast<BrowserModel*>(this);
    QTimer::singleShot(0, self, [self, node, guard] {
        // The node may be deleted before the timer fires. The raw pointer serves only as the key
        // to clear the queue entry, and the guard decides whether the node can still be used. The
        // timer is bound to the model and dies with it.
        self->m_populateQueued.remove(node);
        if (guard && !guard->m_populated)
            guard->populate(true);
    });
}

// Fills nodes lazily, the first time a count is asked for. Views ask while laying themselves out
// and must not receive row signals in the middle of that. A node never counted before is therefore
// filled silently at once, while a known one keeps returning its present count until the queued
// rebuild announces the change.
int BrowserModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    BrowserTreeItem* node = parent.isValid() ? nodeOf(parent) : m_root;
    if (!node)
        return 0;
    if (!node->m_populated) {
        // rowCount runs very often; the unique flag keeps the connection from piling up.
        connect(node, &BrowserTreeItem::updateItemView, this, &BrowserModel::UpdateItemView, Qt::UniqueConnection);
        if (!node->m_countReported) {
            // No view knows a count of this node yet: what it makes now was always there.
            BrowserTreeItem* before = m_silentNode;
            m_silentNode = node;
            node->populate(true);
            // Restored instead of cleared, since one populate can run inside another.
            m_silentNode = before;
        } else if (!node->m_populating) {
            // The views know its children: a rebuild is announced, after this call.
            populateLater(node);
        }
    }
    node->m_countReported = true;
    return node->ChildrenCount();
}

// Marks the whole subtree as unseen, so that the next rowCount of an unpopulated node fills it at
// once instead of queueing. This suits only views that no longer hold rows of the subtree.
void BrowserModel::forgetReportedCounts(BrowserTreeItem* node)
{
    node->m_countReported = false;
    for (BrowserTreeItem* c : node->getChildren())
        forgetReportedCounts(c);
}

int BrowserModel::columnCount(const QModelIndex& parent) const
{
    return parent.column() <= 0 ? 1 : 0;
}

void BrowserModel::replaceChildren(BrowserTreeItem* node, const QList<BrowserTreeItem*>& children)
{
    // A silent fill needs a node without children; rows that a view may know are always removed
    // with signals, as below.
    if (node == m_silentNode && node->ChildrenCount() == 0) {
        node->swapChildren(children);
        return;
    }
    const QModelIndex parent = indexOf(node);
    const int old = node->ChildrenCount();
    if (old > 0) {
        // The last row is inclusive: replacing 3 children with 2 removes rows 0 to 2 and then
        // inserts rows 0 to 1.
        beginRemoveRows(parent, 0, old - 1);
        const QList<BrowserTreeItem*> gone = node->swapChildren({});
        endRemoveRows();
        // swapChildren hands the old nodes to the caller. They are deleted only after
        // endRemoveRows, because views may still hold indexes that point to them until then.
        qDeleteAll(gone);
    }
    if (!children.isEmpty()) {
        beginInsertRows(parent, 0, int(children.size()) - 1);
        node->swapChildren(children);
        endInsertRows();
    }
    if (parent.isValid())
        emit dataChanged(parent, parent); // "(Loading)" goes
}

// ----- names -----------------------------------------------------------------------------------

QString BrowserModel::name(const QModelIndex& index) const
{
    BrowserTreeItem* node = nodeOf(index);
    if (!node)
        return QString();
    // The file name of a root such as "C:/" is empty, so its path is shown instead.
    if (node->m_fileInfo.isRoot())
        return node->m_fileInfo.absoluteFilePath();
    if (!node->m_displayName.isEmpty())
        return node->m_displayName;
    return node->m_fileInfo.fileName();
}

QFileInfo BrowserModel::resolvedInfo(QFileInfo info) const
{
    // Follows a chain of links to its end and remembers each target. If a points to b and b back
    // to a, the list becomes b, a, and the second b ends the loop with an empty info.
    QStringList visited;
    while (info.isSymLink()) {
        // The target of one link, made absolute against the folder that holds the link.
        const QString target = info.symLinkTarget();
        info = QFileInfo(target);
        const QString absolute = info.absoluteFilePath();
        if (visited.contains(absolute))
            return QFileInfo();
        visited.append(absolute);
    }
    return info;
}

QString BrowserModel::fileName(const QModelIndex& index) const
{
    BrowserTreeItem* node = nodeOf(index);
    if (!node)
        return QString();
    QFileInfo info = node->m_fileInfo;
    if (info.isRoot())
        return info.absoluteFilePath();
    // With m_resolveSymlinks set, a link is named after its target, unless the node has a display
    // name, which wins over both.
    if (m_resolveSymlinks && info.isSymLink())
        info = resolvedInfo(info);
    if (!node->m_displayName.isEmpty())
        return node->m_displayName;
    return info.fileName();
}

QString BrowserModel::filePath(const QModelIndex& index) const
{
    BrowserTreeItem* node = nodeOf(index);
    if (!node)
        return QString();
    QFileInfo info = node->m_fileInfo;
    if (m_resolveSymlinks && info.isSymLink())
        info = resolvedInfo(info);
    // Nodes that stand for no file, and links that run in a circle, have no path.
    if (info.filePath().isEmpty())
        return QString();
    return dj::toUniversalSeparators(QDir::cleanPath(info.absoluteFilePath()));
}

QFileInfo BrowserModel::fileInfo(const QModelIndex& index) const
{
    BrowserTreeItem* node = nodeOf(index);
    return node ? node->m_fileInfo : QFileInfo();
}

QStringList BrowserModel::entryList(const QString& path) const
{
    // Returns bare names relative to the path, not full paths.
    return QDir(path).entryList(m_nameFilters, m_filters, m_sort);
}

// ----- data ------------------------------------------------------------------------------------

QVariant BrowserModel::data(const QModelIndex& index, int role) const
{
    BrowserTreeItem* node = nodeOf(index);
    if (!node)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (index.column() != 0) {
            qWarning("data: invalid display value column %d", index.column());
            return QVariant();
        }
        // The suffix shows while a node waiting to be expanded is still being filled.
        // replaceChildren sends dataChanged so that the views read the name again.
        if (node->m_expandWhenPopulated && node->m_populating)
            return name(index) + tr("(Loading)");
        return name(index);
    case BrowserFilePathRole:
        return filePath(index);
    case BrowserFileNameRole:
        return fileName(index);
    case BrowserNodeIdRole:
        return node->m_id;
    case BrowserCategoryRole:
        return node->m_category;
    default:
        return QVariant();
    }
}

QVariant BrowserModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (role == Qt::DisplayRole && section == 0)
            return tr("FOLDERS");
        if (role == Qt::ForegroundRole)
            return QBrush(Qt::white, Qt::SolidPattern);
        return QVariant();
    }
    return QAbstractItemModel::headerData(section, orientation, role);
}

Qt::ItemFlags BrowserModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractItemModel::flags(index);
    BrowserTreeItem* node = nodeOf(index);
    if (!node)
        return f;
    // Valid nodes accept drops, but only favourite folders can be dragged.
    if (node->m_category == CATEGORY_FAVORITE_FOLDER)
        f |= Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    else
        f |= Qt::ItemIsDropEnabled;
    return f;
}

// ----- layout, drives, iTunes -----------------------------------------------------------------

void BrowserModel::UpdateItemView()
{
    // This pair makes views lay out again and ask for row counts, and that is what refills nodes
    // whose m_populated has been cleared.
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

void BrowserModel::UpdateLayout()
{
    UpdateItemView();
}

void BrowserModel::DirReady(dj::dbase::BrowserTreeInfoPtr info)
{
    if (!info)
        return;
    // The table is shared by the trees of all models and maps a path to the nodes showing it. A
    // path no longer shown has no entry, and its listing is dropped.
    const auto it = BrowserTreeItem::treeItemHash.constFind(info->path);
    if (it == BrowserTreeItem::treeItemHash.constEnd())
        return;
    // A copy is needed: filling a node can add or remove table entries, which would spoil the
    // iterator.
    const QList<BrowserTreeItem*> nodes = it.value();
    for (BrowserTreeItem* node : nodes) {
        // A node deleted by an earlier node's rebuild left the table; nodes of other trees
        // are filled by their own models.
        if (!BrowserTreeItem::treeItemHash.value(info->path).contains(node) || node->observer() != this)
            continue;
        node->DirReady(info);
    }
}

void BrowserModel::UpdateDrives(bool)
{
    // Only the flag is cleared; the drives are listed again when a view next asks for the row
    // count.
    if (BrowserTreeItem* explorer = m_root->child(0))
        explorer->m_populated = false;
    UpdateItemView();
}

void BrowserModel::RemoveDrive(char drive)
{
    BrowserTreeItem* explorer = m_root->child(0);
    if (!explorer || explorer->m_category != CATEGORY_EXPLORER)
        return;
    const QString folder = QString(QLatin1Char(drive)) + QLatin1Char(':');
    // A copy of the list, so children.at(i) still names the node after removeItem has taken it
    // out. The node is deleted only once the views have been told, and the loop ends there because
    // later row numbers have shifted.
    const QList<BrowserTreeItem*> children = explorer->getChildren();
    for (int i = 0; i < children.size(); ++i)
        if (children.at(i)->m_fileInfo.absolutePath() == folder) {
            beginRemoveRows(indexOf(explorer), i, i);
            explorer->removeItem(i);
            endRemoveRows();
            delete children.at(i);
            break;
        }
    emit updateTracksTable();
}

void BrowserModel::GetCurrentItunesTrackList(const QModelIndex& index, TrackList& tracks) const
{
    BrowserTreeItem* node = nodeOf(index);
    // Tracks are added to what the caller's list already holds; for other kinds of node the list
    // is left unchanged.
    if (node && node->m_category == CATEGORY_ITUNES_PLAYLIST)
        tracks.append(node->getItunesTracks());
}

void BrowserModel::ReloadItunesDatabse()
{
    // Nothing is reloaded: the iTunes node reads the iTunes library once a run.
    qCritical().noquote() << "NOT-IMPLEMENTED: " << "void dj::dbase::BrowserModel::ReloadItunesDatabse()";
    dj::MessageBoxProvider::instance()->show_message_box(QMessageBox::NoIcon, QString(), QStringLiteral("Not implemented"),
                                                         QMessageBox::Ok, 0);
}

} // namespace dbase
} // namespace dj
