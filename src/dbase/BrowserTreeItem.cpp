// A browser tree node: its child list and how it fills itself.

#include "dbase/BrowserTreeItem.h"

#include "app/helpers.h"
#include "app/nametables.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/library_types.h"
#include "dbase/workers/ITunesImporter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

#include <algorithm>

namespace dj {
namespace dbase {

// Maps a listing path to the nodes that asked for it. The pointers don't own the nodes, so each
// node takes itself out when it dies.
QHash<QString, QList<BrowserTreeItem*>> BrowserTreeItem::treeItemHash;
std::atomic<bool> BrowserTreeItem::repopulate_artists{false};
std::atomic<bool> BrowserTreeItem::repopulate_genres{false};

namespace {

// Guards g_artists, which is reached through knowsArtist, artists and setArtists; each holds the
// lock for its whole access.
QMutex g_artistMutex;
QSet<QString> g_artists;

// The categories whose population ends when populate returns (nothing to wait for).
bool endsAtOnce(int category)
{
    switch (category) {
    case CATEGORY_HISTORY: case CATEGORY_ITUNES_PLAYLIST: case CATEGORY_PLAYLIST: case CATEGORY_PLAYLISTS:
    case CATEGORY_MOST_PLAYED: case CATEGORY_LAST_ADDED: case CATEGORY_FAVORITE_FOLDER: case CATEGORY_GENRES:
    case CATEGORY_GENRE: case CATEGORY_HISTORY_PERIOD: case CATEGORY_SOUND_LIBRARIES: case CATEGORY_RECORDINGS:
    case CATEGORY_ARTISTS: case CATEGORY_ALL_SONGS: case CATEGORY_ALL_SAMPLES: case CATEGORY_ARTIST:
    case CATEGORY_MIX: case CATEGORY_SAMPLES: case CATEGORY_TOP_RATED:
        return true;
    // Explorer, Computer, Desktop and iTunes, among others, fall here. They can wait for an
    // answer, and stay marked as populating until DirReady or iTunesLibLoaded clears the mark.
    default:
        return false;
    }
}

// Nodes that stand for a folder of the file system.
bool isFolderCategory(int category)
{
    // The category alone doesn't prove that there is a folder; populate also checks that the path
    // is absolute and exists.
    return category == CATEGORY_FOLDER || category == CATEGORY_FAVORITE_FOLDER || category == CATEGORY_MY_DOCUMENTS
        || category == CATEGORY_FILE_ENTRY || category == CATEGORY_RESERVED_13 || category == CATEGORY_RESERVED_24;
}

// Nodes that never have children.
bool isLeafCategory(int category)
{
    switch (category) {
    case CATEGORY_ITUNES_PLAYLIST: case CATEGORY_PLAYLIST: case CATEGORY_MOST_PLAYED: case CATEGORY_LAST_ADDED:
    case CATEGORY_GENRE: case CATEGORY_HISTORY_PERIOD: case CATEGORY_ALL_SONGS: case CATEGORY_ALL_SAMPLES:
    case CATEGORY_ARTIST: case CATEGORY_MIX: case CATEGORY_SAMPLES: case CATEGORY_TOP_RATED:
    case CATEGORY_PARTY_PLAYLIST:
        return true;
    default:
        return false;
    }
}

} // namespace

bool caseInsensitiveCompare(const QString& a, const QString& b)
{
    // This is a strict "less than", as std::sort requires. "House" and "house" count as equal, and
    // their order among themselves isn't fixed.
    return QString::localeAwareCompare(a.toLower(), b.toLower()) < 0;
}

// The new node knows its parent, but the parent's list doesn't contain it yet: the caller has to
// append it or pass it to setChildren. The observer is copied here, so the parent's must be set
// before its children are made.
BrowserTreeItem::BrowserTreeItem(BrowserTreeItem* parent)
    : m_lastModified(QDate(1900, 1, 1), QTime(0, 0))
    , m_parentItem(parent)
    , m_observer(parent ? parent->m_observer : nullptr)
{
}

// Deleting a node deletes its whole subtree. It doesn't leave its parent's list by itself, so a
// single node must be taken out with removeItem first.
BrowserTreeItem::~BrowserTreeItem()
{
    qDeleteAll(m_children);
    m_children.clear();
    // A listing that arrives later must not reach a dead node. removeAll is needed because a node
    // that asked several times stands in the list several times.
    auto it = treeItemHash.find(m_path);
    if (it != treeItemHash.end())
        it.value().removeAll(this);
    delete m_importer;
    m_importer = nullptr;
}

// ----- the child list ---------------------------------------------------------------------------

void BrowserTreeItem::AppendChild(BrowserTreeItem* child)
{
    // The list methods here inform no view. The model puts its begin and end calls around them.
    m_children.append(child);
}

void BrowserTreeItem::insertItem(int row, BrowserTreeItem* item)
{
    // A row out of range is clamped: in a list of four, row 9 appends at 4 and row -1 inserts at
    // 0.
    m_children.insert(qBound(0, row, int(m_children.size())), item);
}

void BrowserTreeItem::replaceItem(int row, BrowserTreeItem* item)
{
    // The node that stood here isn't deleted; it is up to the caller. A row out of range changes
    // nothing, and then the new item isn't taken over either.
    if (row >= 0 && row < m_children.size())
        m_children[row] = item;
}

void BrowserTreeItem::removeItem(int row)
{
    // Ownership passes to the caller, who needs the pointer beforehand to delete the node or
    // insert it elsewhere.
    if (row >= 0 && row < m_children.size())
        m_children.removeAt(row);
}

void BrowserTreeItem::removeItem(char drive)
{
    if (m_category != CATEGORY_EXPLORER)
        return;
    const QString folder = QString(QLatin1Char(drive)) + QLatin1Char(':');
    for (int i = 0; i < m_children.size(); ++i)
        if (m_children.at(i)->m_fileInfo.absolutePath() == folder) {
            m_children.removeAt(i);
            return;
        }
}

void BrowserTreeItem::clearChildren()
{
    // This forgets the children without deleting them, unlike deleteChildren.
    m_children.clear();
}

void BrowserTreeItem::deleteChildren()
{
    // The member list is emptied before the nodes die, so it never holds pointers to nodes already
    // deleted.
    const QList<BrowserTreeItem*> old = m_children;
    m_children.clear();
    qDeleteAll(old);
}

// Searches the parent's list, so the cost grows with the number of siblings. A node without a
// parent is row 0, and one that its parent no longer lists gives -1.
int BrowserTreeItem::Row() const
{
    if (!m_parentItem)
        return 0;
    return int(m_parentItem->m_children.indexOf(const_cast<BrowserTreeItem*>(this)));
}

// The argument must already use the universal separators, because only the children's side is
// converted. Case matters.
BrowserTreeItem* BrowserTreeItem::GetChildWithPath(const QString& path) const
{
    for (BrowserTreeItem* c : m_children)
        if (dj::toUniversalSeparators(c->m_fileInfo.absoluteFilePath()) == path)
            return c;
    return nullptr;
}

QFileInfoList BrowserTreeItem::entryInfoList(const QString& path) const
{
    // Reads the disk on the calling thread, while populate leaves its listings to the directory
    // thread.
    return QDir(path).entryInfoList(m_nameFilters, m_filters, m_sort);
}

void BrowserTreeItem::setChildren(const QList<BrowserTreeItem*>& children)
{
    // With an observer the exchange and the old nodes are its business, so that the views can be
    // told. Without one nobody else knows the old nodes, and they are deleted at once.
    if (m_observer) {
        m_observer->replaceChildren(this, children);
        return;
    }
    qDeleteAll(swapChildren(children));
}

// The caller owns the returned nodes. Nothing is deleted here, so they can outlive the exchange.
QList<BrowserTreeItem*> BrowserTreeItem::swapChildren(const QList<BrowserTreeItem*>& children)
{
    QList<BrowserTreeItem*> old = m_children;
    m_children = children;
    return old;
}

bool BrowserTreeItem::DirNodeLessThan(BrowserTreeItem* a, BrowserTreeItem* b)
{
    if (!a || !b)
        return false;
    // baseName ends at the first dot, so "Set.01" and "Set.02" compare as equal.
    return QString::compare(a->m_fileInfo.baseName(), b->m_fileInfo.baseName(), Qt::CaseInsensitive) < 0;
}

// ----- the artist set -----------------------------------------------------------------------------

bool BrowserTreeItem::knowsArtist(const QString& artist)
{
    QMutexLocker lock(&g_artistMutex);
    return g_artists.contains(artist);
}

QSet<QString> BrowserTreeItem::artists()
{
    // The caller gets a copy and can walk through it without holding the lock.
    QMutexLocker lock(&g_artistMutex);
    return g_artists;
}

void BrowserTreeItem::setArtists(const QSet<QString>& names)
{
    QMutexLocker lock(&g_artistMutex);
    g_artists = names;
}

// ----- population ------------------------------------------------------------------------------

BrowserTreeItem* BrowserTreeItem::makeChild(const QString& label, int category, bool canPopulate,
                                            const QString& displayName)
{
    auto* c = new BrowserTreeItem(this);
    // Plain labels such as "Mix" are stored as file information too. They are relative paths, and
    // the isAbsolute test in populate keeps them from being taken for folders.
    c->m_fileInfo = QFileInfo(label);
    c->m_category = category;
    c->m_canPopulate = canPopulate;
    c->m_displayName = displayName;
    return c;
}

void BrowserTreeItem::registerListing(const QString& path)
{
    // A node is listed once for each time it asked. One whose path changed (the volumes
    // folder of "Explorer" can) leaves its old path: the destructor finds it only under
    // its own.
    if (!m_path.isEmpty() && m_path != path) {
        auto it = treeItemHash.find(m_path);
        if (it != treeItemHash.end())
            it.value().removeAll(this);
    }
    m_path = path;
    treeItemHash[path].append(this);
}

// Fills the node in one of two ways. Lists from the database or fixed labels are set before this
// returns, while folders and iTunes are only requested here and filled later by DirReady or
// iTunesLibLoaded. m_populating turns away further calls while such an answer is due.
void BrowserTreeItem::populate(bool flag)
{
    Q_UNUSED(flag)
    if (m_populating)
        return;
    m_populating = true;
    bool waits = false;
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    if (m_isRoot) {
        qDebug() << "Init root children";
        QList<BrowserTreeItem*> kids;
        const struct { const char* label; int category; } fixed[] = {
            {QT_TRANSLATE_NOOP("dj::dbase::BrowserTreeItem", "Explorer"), CATEGORY_EXPLORER},
            {QT_TRANSLATE_NOOP("dj::dbase::BrowserTreeItem", "Sound Libraries"), CATEGORY_SOUND_LIBRARIES},
            {QT_TRANSLATE_NOOP("dj::dbase::BrowserTreeItem", "Playlists"), CATEGORY_PLAYLISTS},
            {QT_TRANSLATE_NOOP("dj::dbase::BrowserTreeItem", "Recordings"), CATEGORY_RECORDINGS},
            {QT_TRANSLATE_NOOP("dj::dbase::BrowserTreeItem", "iTunes"), CATEGORY_ITUNES},
            {QT_TRANSLATE_NOOP("dj::dbase::BrowserTreeItem", "History"), CATEGORY_HISTORY},
        };
        // The table only marks the labels for translation; the lookup happens here, in the
        // language in force when the root is filled. The order of the table is the order of the
        // top rows, with the favourites behind them.
        for (const auto& f : fixed)
            kids.append(makeChild(QCoreApplication::translate("dj::dbase::BrowserTreeItem", f.label), f.category,
                                  true, QString()));
        const QStringList favourites = db->GetFavoriteFolderList();
        // Three strings describe one favourite: id, folder and display name. An incomplete last
        // group is skipped.
        for (int i = 0; i + 2 < favourites.size(); i += 3) {
            BrowserTreeItem* c = makeChild(favourites.at(i + 1), CATEGORY_FAVORITE_FOLDER, true, favourites.at(i + 2));
            c->m_id = favourites.at(i);
            kids.append(c);
        }
        setChildren(kids);
        m_populated = true;
        return; // the root is populated once: it stays populating
    }
    // A folder that exists goes this way whatever m_canPopulate says, which is why the nodes made
    // in DirReady don't need that flag.
    const bool folder = isFolderCategory(m_category) && m_fileInfo.isAbsolute() && m_fileInfo.isDir();
    if (folder) {
        m_lastModified = m_fileInfo.lastModified();
        // This has to precede the queue call: it sets m_path, which the next line passes on, and
        // enters the node under the path by which its listing is matched.
        registerListing(m_fileInfo.absoluteFilePath());
        db->m_dirThread->AddItemToQueue(m_path, m_filters, m_sort, m_nameFilters);
        waits = true;
    } else if (m_canPopulate) {
        qDebug() << "Init folder category" << m_category;
        switch (m_category) {
        case CATEGORY_COMPUTER:
        case CATEGORY_DESKTOP:
        case CATEGORY_EXPLORER:
        case CATEGORY_FILE_ENTRY:
            AddItemToDirThreadQueue();
            // A path left in m_path stands for a request under way. Explorer without volumes has
            // emptied it and has already been filled by its own call of DirReady, so there is
            // nothing to wait for.
            waits = !m_path.isEmpty();
            if (!waits)
                m_populated = true;
            break;
        case CATEGORY_HISTORY: {
            QList<BrowserTreeItem*> kids;
            // These children can't populate. When they are asked, they end in the leaf branch
            // below as populated and empty.
            for (const QString& name : historyNodesNames)
                kids.append(makeChild(name, CATEGORY_HISTORY_PERIOD, false, name));
            setChildren(kids);
            m_populated = true;
            break;
        }
        case CATEGORY_ITUNES:
            if (!m_populated) {
                // An importer left from an earlier attempt is dropped, so the node has one at
                // most. It stays alive after the import, because getItunesTracks reads the tracks
                // from it.
                delete m_importer;
                m_importer = new ITunesImporter();
                // Both outcomes lead to the same slot, so a failed import ends the wait too. The
                // connections come before the start so that an early result isn't missed.
                connect(m_importer, &ITunesImporter::importSucceeded, this, &BrowserTreeItem::iTunesLibLoaded);
                connect(m_importer, &ITunesImporter::importFailed, this, &BrowserTreeItem::iTunesLibLoaded);
                m_importer->startImporting();
                waits = true;
            }
            break;
        case CATEGORY_PLAYLISTS: {
            QList<BrowserTreeItem*> kids;
            for (const QFileInfo& file : db->GetPlaylistsFromFolder()) {
                auto* c = new BrowserTreeItem(this);
                c->m_fileInfo = file;
                c->m_category = CATEGORY_PLAYLIST;
                kids.append(c);
            }
            setChildren(kids);
            m_populated = true;
            break;
        }
        case CATEGORY_GENRES: {
            QStringList genres = db->m_genresLoader.GetGenres();
            // Genres are sorted without regard to case, so "ambient" comes before "House".
            std::sort(genres.begin(), genres.end(), caseInsensitiveCompare);
            QList<BrowserTreeItem*> kids;
            for (const QString& g : genres)
                kids.append(makeChild(g, CATEGORY_GENRE, false, g));
            setChildren(kids);
            m_populated = true;
            break;
        }
        case CATEGORY_SOUND_LIBRARIES: {
            QList<BrowserTreeItem*> kids;
            kids.append(makeChild(QStringLiteral("Artist"), CATEGORY_ARTISTS, true, QString()));
            kids.append(makeChild(QStringLiteral("Genre"), CATEGORY_GENRES, true, QStringLiteral("Genre")));
            kids.append(makeChild(QStringLiteral("Last Added"), CATEGORY_LAST_ADDED, false, QStringLiteral("Last Added")));
            kids.append(makeChild(QStringLiteral("Most Played"), CATEGORY_MOST_PLAYED, false, QStringLiteral("Most Played")));
            kids.append(makeChild(QStringLiteral("Top Rated"), CATEGORY_TOP_RATED, false, QStringLiteral("Top Rated")));
            kids.append(makeChild(QStringLiteral("All Songs"), CATEGORY_ALL_SONGS, false, QStringLiteral("All Songs")));
            kids.append(makeChild(QStringLiteral("All Samples"), CATEGORY_ALL_SAMPLES, false, QStringLiteral("All Samples")));
            setChildren(kids);
            m_populated = true;
            break;
        }
        case CATEGORY_RECORDINGS: {
            QList<BrowserTreeItem*> kids;
            kids.append(makeChild(QStringLiteral("Mix"), CATEGORY_MIX, false, QString()));
            kids.append(makeChild(QStringLiteral("Samples"), CATEGORY_SAMPLES, false, QStringLiteral("Samples")));
            setChildren(kids);
            m_populated = true;
            break;
        }
        case CATEGORY_ARTISTS: {
            QStringList names = db->GetArtists();
            // Unlike the genres, artists are sorted by plain character codes: "Zoe" comes before
            // "abba".
            std::sort(names.begin(), names.end());
            QList<BrowserTreeItem*> kids;
            QSet<QString> set;
            for (const QString& a : names) {
                kids.append(makeChild(a, CATEGORY_ARTIST, false, a));
                set.insert(a);
            }
            // The shared set is replaced as a whole, and before the views hear of the new rows, so
            // knowsArtist already recognises every name they show.
            setArtists(set);
            setChildren(kids);
            m_populated = true;
            break;
        }
        default:
            // A favourite whose folder is gone, and the lists without children.
            m_populated = true;
            break;
        }
    } else if (isLeafCategory(m_category) || isFolderCategory(m_category)) {
        // No content: a list without children, or a folder that does not exist (any more).
        m_populated = true;
    }
    // A folder waiting for its listing stays populating; a favourite folder does not (a
    // further row count asks again, and each listing after the first changes nothing).
    if ((!waits || m_category == CATEGORY_FAVORITE_FOLDER) && (endsAtOnce(m_category) || m_populated))
        m_populating = false;
}

void BrowserTreeItem::AddItemToDirThreadQueue()
{
    // The node's own folder is the first choice. The category decides only when m_fileInfo isn't
    // an existing absolute folder.
    QString path;
    if (m_fileInfo.isAbsolute() && m_fileInfo.isDir()) {
        path = m_fileInfo.absoluteFilePath();
    } else if (m_category == CATEGORY_EXPLORER) {
        // The folder whose sub-folders are the mounted removable volumes.
        for (const QString& folder : volumesRoots())
            if (QFileInfo(folder).isDir()) {
                // The first root that exists wins, and later ones aren't looked at.
                path = folder;
                break;
            }
    } else if (m_category == CATEGORY_DESKTOP) {
        path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    } else if (m_category == CATEGORY_COMPUTER) {
        // This is a name and not a path. It is queued and matched in DirReady like any other
        // listing path.
        path = QStringLiteral("Drives");
    }
    // The folder's time is noted at the request, so that DirReady can compare it with the time the
    // listing brings.
    m_lastModified = QFileInfo(path).lastModified();
    if (path.isEmpty()) {
        // Nothing to list: "Explorer" without volumes still shows the home folder.
        if (m_category == CATEGORY_EXPLORER) {
            // DirReady accepts a listing only when its path equals m_path, so m_path is emptied to
            // match the blank listing made here.
            m_path.clear();
            DirReady(BrowserTreeInfoPtr(new BrowserTreeInfo));
        }
        return;
    }
    registerListing(path);
    VPlaylistDatabase::getInstance()->m_dirThread->AddItemToQueue(path, m_filters, m_sort, m_nameFilters);
}

void BrowserTreeItem::DirReady(dj::dbase::BrowserTreeInfoPtr info)
{
    // A node that has moved on to another path ignores the answer to its earlier request.
    if (!info || info->path != m_path)
        return;
    // All three tests count. On the first answer the times can be equal already, since populate
    // has just noted the folder's time, but m_populated is still false and the children get built.
    // A second answer with the same time leaves the existing nodes alone, and with them what the
    // views have expanded.
    if (m_lastModified == info->lastModified && m_fileInfo.isDir() && m_populated) {
        m_populated = true;
        m_populating = false;
        return;
    }
    QList<BrowserTreeItem*> kids;
    if (m_category == CATEGORY_DESKTOP) {
        BrowserTreeItem* computer = makeChild(QStringLiteral("Computer"), CATEGORY_COMPUTER, true, QString());
        auto* documents = new BrowserTreeItem(this);
        documents->m_fileInfo = QFileInfo(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        documents->m_canPopulate = true;
        documents->m_category = CATEGORY_MY_DOCUMENTS;
        kids << computer << documents;
        // Only the two fixed nodes are sorted. The listed entries follow in the order in which the
        // listing brings them.
        std::sort(kids.begin(), kids.end(), DirNodeLessThan);
    } else if (m_category == CATEGORY_EXPLORER) {
        // The home folder comes first, ahead of the volumes, and is the single child when the
        // listing is empty.
        auto* home = new BrowserTreeItem(this);
        home->m_fileInfo = QFileInfo(QDir::homePath());
        home->m_canPopulate = true;
        home->m_category = CATEGORY_FILE_ENTRY;
        kids << home;
    }
    for (const QFileInfo& entry : info->entries) {
        auto* c = new BrowserTreeItem(this);
        c->m_fileInfo = entry;
        c->m_lastModified = entry.lastModified();
        c->m_category = CATEGORY_FOLDER;
        kids.append(c);
    }
    // The state is final before setChildren informs the views, so a view that asks about this node
    // during the exchange doesn't find it still waiting.
    m_populated = true;
    m_lastModified = info->lastModified;
    m_populating = false;
    setChildren(kids);
    if (!m_children.isEmpty())
        emit updateItemView();
    if (m_expandWhenPopulated) {
        // The request holds for one filling. It is cleared before the signal, so a slot that leads
        // back here doesn't expand the node twice.
        m_expandWhenPopulated = false;
        emit expandItemAfterPopulating(this);
    }
}

void BrowserTreeItem::iTunesLibLoaded()
{
    QList<BrowserTreeItem*> kids;
    // Without an importer the node ends up populated with no children.
    if (m_importer)
        for (const QString& name : m_importer->playlistNames()) {
            BrowserTreeItem* c = makeChild(name, CATEGORY_ITUNES_PLAYLIST, true, name);
            c->m_fileInfo.setCaching(true);
            kids.append(c);
        }
    // Here the marks change after the exchange. m_populating is still set meanwhile, so a populate
    // call made by a view in between returns at once.
    setChildren(kids);
    emit updateItemView();
    m_populated = true;
    m_populating = false;
    if (m_expandWhenPopulated) {
        m_expandWhenPopulated = false;
        emit expandItemAfterPopulating(this);
    }
}

TrackList BrowserTreeItem::getItunesTracks() const
{
    TrackList out;
    // The importer belongs to the iTunes node, and its playlist children borrow it. A node whose
    // parent has none gives an empty list.
    if (!m_parentItem || !m_parentItem->m_importer)
        return out;
    // The playlist is looked up by the label shown, so m_displayName has to stay as the importer
    // named it.
    out = m_parentItem->m_importer->playlistTracks(m_displayName);
    return out;
}

void BrowserTreeItem::directoriesChanged(QString path)
{
    qDebug() << "dir changed" << path << "me:" << m_fileInfo.absolutePath() << "file " << m_fileInfo.filePath();
    if (path == m_fileInfo.filePath()) {
        qDebug() << "in dir changed" << m_fileInfo.absolutePath();
        // With this cleared, the next listing rebuilds the children even if the folder's time
        // hasn't changed. The nodes already shown stay until then.
        m_populated = false;
    }
    emit updateItemView();
}

} // namespace dbase
} // namespace dj
