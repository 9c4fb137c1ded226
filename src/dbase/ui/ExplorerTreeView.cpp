/*
 * Shows the browser's folders, playlists and library groups as a tree and turns the node the user
 * picks into a request for the track table. A change of the current node sets the library's
 * current playlist at once, while the table is told only after a short pause. Checks of folders
 * and of the library's lists run on pool threads, and their answers come back through future
 * watchers before a node is touched. A node's m_populated flag ties those answers to its next
 * opening: cleared, it has the node listed again. UpdateSettings hides the unwanted root rows
 * afresh after edits of the tree.
 */
#include "dbase/ui/ExplorerTreeView.h"

#include "app/FileUtils.h"
#include "app/app_settings.h"
#include "app/helpers.h"
#include "dbase/BrowserModel.h"
#include "dbase/BrowserTreeItem.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/library_types.h"
#include "dbase/playlist_text.h"
#include "dbase/ui/ExportFormatPopup.h"
#include "dbase/ui/RenameDlg.h"

#include <QAction>
#include <QCursor>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSaveFile>
#include <QScrollBar>
#include <QThread>
#include <QMutexLocker>
#include <QPainter>

#include <memory>

#include <QFutureWatcher>
#include <QHeaderView>
#include <QtConcurrent>
#include <QStandardPaths>

namespace dj {
namespace view {

using namespace dj::dbase;

// Draws the row as usual but from a copy of the option without the focus state, so the current
// node gets the selection's look and no focus frame around it.
void NoFocusDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem plain(option);
    plain.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, plain, index);
}

// The width comes from the content, the height is the fixed one given at construction. The view
// relies on this: with uniform row heights it measures one row and takes that height for the
// others.
QSize NoFocusDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), m_rowHeight);
}

namespace {

// The tree's looks: the main browser's panel colour behind the branches, another
// browser's tree on the skin's own background; the style flag picks the selection's
// gradient (and, for the main browser, the panel colour).
QString treeStyleSheet(bool styleFlag, int channel)
{
    QString sheet = channel != 0
        ? QStringLiteral(
              "QTreeView {border:0px solid transparent;}QTreeView::item {height: 16; margin-top: 2px;margin-right: 0px}"
              "QTreeView::item:selected {background:qradialgradient(cx:0, cy:1, radius:0.5, stop:0 #396068, "
              "stop:0.5 #6A6A69, stop:1 #396068) ; border:1px solid transparent;}"
              "QTreeView::branch:has-children:!has-siblings:closed, QTreeView::branch:closed:has-children:has-siblings "
              "{ border-image: none;image: url(:/sampler/arrow_closed.png);}"
              "QTreeView::branch:open:has-children:!has-siblings, QTreeView::branch:open:has-children:has-siblings "
              "{ border-image: none;image: url(:/sampler/arrow_open.png);}"
              "QHeaderView::section {border-image:url(:/sampler/header_bgnd.png)repeat;padding-left:4px;}"
              "QHeaderView{border-image:url(:/sampler/header_bgnd.png);}")
        : QStringLiteral(
              "QTreeView {border:0px solid transparent; background:#1F1F1D ;}"
              "QTreeView::item {height: 16; margin-top: 2px;margin-right: 0px}"
              "QTreeView::item:selected {background:qradialgradient(cx:0, cy:1, radius:0.5, stop:0 #396068, "
              "stop:0.5 #6A6A69, stop:1 #396068) ; border:1px solid transparent;}"
              "QTreeView::branch:!has-children {background :#1F1F1D;}"
              "QTreeView::branch:has-children:!has-siblings:closed, QTreeView::branch:closed:has-children:has-siblings "
              "{background: #1F1F1D; border-image: none;image: url(:/sampler/arrow_closed.png);}"
              "QTreeView::branch:open:has-children:!has-siblings, QTreeView::branch:open:has-children:has-siblings "
              "{background: #1F1F1D; border-image: none;image: url(:/sampler/arrow_open.png);}"
              "QHeaderView::section {border-image:url(:/sampler/header_bgnd.png)repeat;padding-left:4px;}"
              "QHeaderView{border-image:url(:/sampler/header_bgnd.png);}");
    // The replacement finds the gradient by its exact text. Changing a colour or a space in the
    // sheets above without changing it here leaves the first gradient in place, with no error.
    if (!styleFlag) {
        sheet.replace(QStringLiteral("stop:0 #396068, stop:0.5 #6A6A69, stop:1 #396068"),
                      QStringLiteral("stop:0 #1c1a1e, stop:1 #499eb5"));
        // Only the main browser's sheet, channel 0, names the panel colour; the other sheet has
        // nothing to replace.
        if (channel == 0)
            sheet.replace(QStringLiteral("#1F1F1D"), QStringLiteral("#000000"));
    }
    return sheet;
}

// Nodes that stand for a folder the library may watch.
bool isWatchedFolder(int category)
{
    // Both itemExpanded and itemCollapsed ask this, so a path put under watch when its node opens
    // is taken out again when the node closes. A kind added here is covered on both sides.
    return category == CATEGORY_FOLDER || category == CATEGORY_FAVORITE_FOLDER || category == CATEGORY_RESERVED_13;
}

} // namespace

// The order matters in places: the model is set before the selection model is connected, because
// setModel gives the view a new selection model and connections made to an earlier one would not
// see the tree's changes.
ExplorerTreeView::ExplorerTreeView(const QFont& font, QWidget* parent, int channel, bool styleFlag)
    : QTreeView(parent)
    , m_channel(channel)
    , m_styleFlag(styleFlag)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setAutoFillBackground(true);
    setFont(font);
    header()->setFont(font);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setStyleSheet(treeStyleSheet(m_styleFlag, m_channel));

    m_model = new BrowserModel(this, channel);
    connect(m_model, &BrowserModel::showSavePlaylistDlg, this, &ExplorerTreeView::SavePlaylist);
    connect(m_model, &BrowserModel::selectIndex, this, &ExplorerTreeView::SelectIndex);
    connect(m_model, &BrowserModel::expandIndex, this, &ExplorerTreeView::expandIndex);
    // Collapsing a node reaches two slots in the order they were connected: itemCollapsed ends the
    // folder's watch, then SelectBrowserRowOnCollapse, connected further down, moves the
    // selection.
    connect(this, &QTreeView::expanded, this, &ExplorerTreeView::itemExpanded);
    connect(this, &QTreeView::collapsed, this, &ExplorerTreeView::itemCollapsed);
    setModel(m_model);
    setAnimated(false);
    setIndentation(20);
    setSortingEnabled(true);
    setUniformRowHeights(true);
    // Root rows count as shown until UpdateSettings applies the user's choices.
    for (int row = 0; row < m_model->rowCount(); ++row)
        m_rootVisibility.insert(row, true);
    setHeaderHidden(true);
    header()->setSortIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(true);

    // Rows 1.3 font heights high.
    const int h = QFontMetrics(font).height();
    // The height is cut to whole pixels: a font 15 high gives 15 + 4.5 = 19.5, so rows of 19. The
    // view does not take ownership of a delegate, and this one has no parent, so the destructor
    // deletes it.
    m_delegate = new NoFocusDelegate(int(double(h) + 0.3 * double(h)));
    setItemDelegate(m_delegate);

    verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    horizontalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QTreeView::collapsed, this, &ExplorerTreeView::SelectBrowserRowOnCollapse);
    // One change of the current node runs both overloads: the one with a single index also
    // prepares the table's request, the one with two indexes only scrolls sideways.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            qOverload<const QModelIndex&>(&ExplorerTreeView::SelectBrowserRow));
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            qOverload<const QModelIndex&, const QModelIndex&>(&ExplorerTreeView::SelectBrowserRow));
    connect(this, &QWidget::customContextMenuRequested, this, &ExplorerTreeView::treeContextMenu);

    connect(&m_volumesWatcher, &QFileSystemWatcher::directoryChanged, this, &ExplorerTreeView::MacVolumesChanged);
    connect(&m_volumesUpdate, &QFutureWatcher<void>::finished, this, &ExplorerTreeView::volumesUpdated);
    watchVolumes();

    m_listsTimer = new QTimer();
    connect(m_listsTimer, &QTimer::timeout, this, &ExplorerTreeView::updateGenresArtists);
    connect(&m_listsCheck, &QFutureWatcher<std::pair<bool, bool>>::finished, this, &ExplorerTreeView::listsChecked);
    // The first look at the library's artists and genres comes one interval after construction;
    // the timer then repeats until listsChecked stops it.
    m_listsTimer->start(kListsCheckMs);
    // Single shot, so one pause gives one table update; delayUpdateTracksTable starts it again for
    // each new choice.
    m_pause.setSingleShot(true);
    m_pause.setInterval(kSelectionPauseMs);
    connect(&m_pause, &QTimer::timeout, this, &ExplorerTreeView::timerUpdateTrackList);
}

// The pool jobs started here get copies of their arguments and no pointer to the tree, so the
// destructor neither cancels nor waits for one that is still running.
ExplorerTreeView::~ExplorerTreeView()
{
    delete m_delegate;
    m_delegate = nullptr;
    delete m_model;
    m_model = nullptr;
    delete m_listsTimer;
    m_listsTimer = nullptr;
}

// ----- removable volumes ----------------------------------------------------------------------

void ExplorerTreeView::watchVolumes()
{
    // Each volumes root, or while it does not exist yet its parent, so that the root's
    // first appearance (the first volume mounted) is seen too.
    const QStringList watched = m_volumesWatcher.directories();
    // A root that does not exist yet is replaced by its parent, unless that is "/" or missing too.
    // With /Volumes absent, for example, the parent is "/" and nothing is added; with
    // /run/media/user absent, /run/media is watched. Once the root appears, the resulting change
    // signal runs this again and adds the root itself.
    for (const QString& root : volumesRoots()) {
        QString folder = QDir::cleanPath(root);
        if (!QFileInfo(folder).isDir())
            folder = QFileInfo(folder).absolutePath();
        if (folder.isEmpty() || folder == QLatin1String("/") || !QFileInfo(folder).isDir()
            || watched.contains(folder))
            continue;
        m_volumesWatcher.addPath(folder);
    }
}

// Runs at most one update of the database map at a time. Changes that come while one is running
// are folded into a single flag, so five mounts in a row during an update cause one more update
// afterwards, not five.
void ExplorerTreeView::MacVolumesChanged(const QString&)
{
    if (m_volumesUpdate.isRunning()) {
        m_volumesAgain = true; // taken once the running update is done
        return;
    }
    // The watch list is renewed before the update, since a root whose parent was watched so far
    // may exist now.
    watchVolumes();
    // New volumes' databases are read on the library's workers; the tree is told when
    // they are in, never by waiting here.
    const QFuture<void> update = VPlaylistDatabase::getInstance()->UpdateDataBaseMap();
    // A future that has finished already is handled directly; otherwise the watcher calls
    // volumesUpdated when it ends. Either way the drives are refreshed once per update.
    if (update.isFinished())
        volumesUpdated();
    else
        m_volumesUpdate.setFuture(update);
}

void ExplorerTreeView::volumesUpdated()
{
    m_model->UpdateDrives(false);
    emit volumesChanged();
    // The flag is cleared before the new round starts, so that a change arriving during that round
    // can set it again and is not lost.
    if (m_volumesAgain) {
        m_volumesAgain = false;
        MacVolumesChanged(QString());
    }
}

// ----- root rows and the library's lists -----------------------------------------------------

void ExplorerTreeView::UpdateSettings()
{
    const cfg_browser& browser = global_settings.browser;
    const struct {
        int category;
        bool shown;
    } roots[] = {
        {CATEGORY_EXPLORER, browser.show_explorer},     {CATEGORY_SOUND_LIBRARIES, browser.show_sound_libraries},
        {CATEGORY_PLAYLISTS, browser.show_playlists},   {CATEGORY_RECORDINGS, browser.show_recordings},
        {CATEGORY_ITUNES, browser.show_itunes},         {CATEGORY_HISTORY, browser.show_history},
    };
    // Found by kind, not by their (translated) names, so a favourite folder named like a
    // root node is never taken for it.
    for (const auto& r : roots) {
        // A kind the model has no root node for gives -1, and then no row is hidden.
        const int row = rootRowOf(r.category);
        if (row >= 0)
            setRowHidden(row, QModelIndex(), !r.shown);
        m_rootVisibility.insert(row, r.shown);
    }
}

// Gives the first root row of the kind, or -1. That is enough for the fixed root nodes, which are
// told apart by kind; favourite folders share one kind and are looked up by id or path instead.
int ExplorerTreeView::rootRowOf(int category) const
{
    for (int i = 0; i < m_model->rowCount(); ++i)
        if (BrowserTreeItem* node = m_model->root()->child(i); node && node->m_category == category)
            return i;
    return -1;
}

namespace {

// Whether the records hold an artist, and a genre. Stops at the first of each: only a list
// without any is walked whole.
std::pair<bool, bool> hasArtistsAndGenres(const QHash<QString, TrackPtr>& records)
{
    bool artist = false;
    bool genre = false;
    for (const TrackPtr& t : records) {
        if (!t)
            continue;
        // Each record is locked only while its two columns are read, so code that holds a track's
        // mutex delays the walk by that track alone. If the first record has an artist and the
        // third a genre, the walk ends at the third.
        QMutexLocker lock(&t->mutex);
        artist = artist || !t->columns[Artist].isEmpty();
        genre = genre || !t->columns[Genre].isEmpty();
        if (artist && genre)
            break;
    }
    return {artist, genre};
}

} // namespace

void ExplorerTreeView::updateGenresArtists()
{
    // The walk over a large library runs on a pool thread, over the records as they are
    // now: the GUI thread never waits for it. A walk still running is not started again.
    if (m_listsCheck.isRunning())
        return;
    m_listsCheck.setFuture(QtConcurrent::run(hasArtistsAndGenres, VPlaylistDatabase::getInstance()->m_allTracksSnapshot()));
}

void ExplorerTreeView::listsChecked()
{
    // Takes the finished walk's answer on the tree's own thread, where nodes may be changed.
    // Without a "Sound Libraries" root the search below finds no node and only the timer is dealt
    // with.
    const auto [hasArtists, hasGenres] = m_listsCheck.result();
    const int row = rootRowOf(CATEGORY_SOUND_LIBRARIES);
    BrowserTreeItem* sound = row >= 0 ? m_model->root()->child(row) : nullptr;
    const struct {
        int category;
        bool hasContent;
        std::atomic<bool>& repopulate;
    } groups[] = {
        {CATEGORY_ARTISTS, hasArtists, BrowserTreeItem::repopulate_artists},
        {CATEGORY_GENRES, hasGenres, BrowserTreeItem::repopulate_genres},
    };
    for (const auto& g : groups) {
        BrowserTreeItem* node = nullptr;
        for (int i = 0; sound && i < sound->ChildrenCount() && !node; ++i)
            if (sound->child(i)->m_category == g.category)
                node = sound->child(i);
        if (!node)
            continue;
        if (!g.hasContent) {
            // Listed afresh whenever it is opened while the library has none.
            node->m_populated = false;
            // The request to list again is withdrawn, because the cleared m_populated has the same
            // effect already; left set, it would cause a second listing at the opening after that.
            g.repopulate = false;
        }
    }
    // Once both an artist and a genre were seen, there is nothing left to wait for and the
    // periodic walk ends. One of the two alone keeps it going.
    if (hasArtists && hasGenres)
        m_listsTimer->stop();
}

void ExplorerTreeView::reloadFromLibrary()
{
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    // The old nodes go first, so that a second call does not list the favourites twice.
    ClearFavoriteFolders();
    const QStringList favourites = db->GetFavoriteFolderList();
    // The list holds three entries per favourite: id, path, display name. An incomplete group at
    // the end is passed over: of 7 entries, the first 6 give two favourites.
    for (int i = 0; i + 2 < favourites.size(); i += 3) {
        m_model->AppendFavoriteFolder(favourites.at(i + 1));
        // The stored display name, as the user renamed it.
        const QModelIndex added = m_model->index(m_model->rowCount() - 1, 0);
        if (!favourites.at(i + 2).isEmpty())
            m_model->RenameFavoriteFolder(favourites.at(i + 2), added, true);
        m_rootVisibility.insert(added.row(), true);
    }
    ClearPlaylistFiles();
    const QStringList stored = db->GetPlayLists();
    // Here too the entries come in threes, and the third is passed on as the playlist's file.
    for (int i = 0; i + 2 < stored.size(); i += 3)
        AddImportedPlaylistFile(stored.at(i + 2));
    UpdateSettings();
}

void ExplorerTreeView::mousePressEvent(QMouseEvent* event)
{
    // The node is prepared before the base class sees the press, because addIndexToBeExpanded does
    // nothing for a node that is open already.
    const QPoint at = event->position().toPoint();
    const QModelIndex node = indexAt(at);
    if (node.isValid()) {
        // The expand arrow: one indentation left of the node's own rectangle.
        const int left = visualRect(node).left() - visualRect(rootIndex()).left();
        // With an indentation of 20 and a node starting at 40, presses from 21 to 39 count as on
        // the arrow. An open node is left out, since the press would close it.
        if (at.x() > left - indentation() && at.x() < left && !isExpanded(node))
            addIndexToBeExpanded(node);
    }
    if (event->button() == Qt::RightButton) {
        // A right press only remembers its node for the menu and is kept from the base class, so
        // opening the menu neither selects the node nor changes the track table. Outside the nodes
        // an invalid index is stored.
        m_contextIndex = node;
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void ExplorerTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // As with the arrow, the node is prepared first and the base class opens it afterwards.
    addIndexToBeExpanded(indexAt(event->position().toPoint()));
    QTreeView::mouseDoubleClickEvent(event);
}

// Returns a new menu that the caller must delete, or null for kinds without one. The actions work
// on m_contextIndex, not on the current node, so they act on the node that was pressed.
QMenu* ExplorerTreeView::contextMenuFor(int category)
{
    switch (category) {
    case CATEGORY_COMPUTER:
    case CATEGORY_DESKTOP:
    case CATEGORY_FOLDER: {
        auto* menu = new QMenu(this);
        connect(menu->addAction(tr("Import to Song Library")), &QAction::triggered, this, &ExplorerTreeView::importFiles);
        connect(menu->addAction(tr("Import to Library and Analyze")), &QAction::triggered, this,
                &ExplorerTreeView::AnalyzeFolder);
        return menu;
    }
    case CATEGORY_HISTORY: {
        auto* menu = new QMenu(this);
        menu->setStyleSheet(QStringLiteral(
            "QMenu {background:#1f1c1e;color:white;border: 2px solid white;}QMenu::item{background:#1f1c1e;color:white;}"
            "QMenu::item:selected{background:qlineargradient(x1:0,y1:1,x2:1, y2:1, stop:0 #1f1c1e, stop:1 #b3b3b3);}"
            "QMenu::item:disabled{background:gray;}"));
        connect(menu->addAction(tr("Export to M3U file")), &QAction::triggered, this, &ExplorerTreeView::ExportHistoryM3U);
        return menu;
    }
    default:
        return nullptr;
    }
}

void ExplorerTreeView::treeContextMenu(const QPoint&)
{
    // The position is not needed: mousePressEvent stored the node before this signal came. A press
    // on the empty area stored an invalid index and so brings no menu.
    if (!m_contextIndex.isValid())
        return;
    // The menu is a child of the tree as well, but is deleted here after each use; otherwise one
    // would pile up per right click until the tree goes.
    std::unique_ptr<QMenu> menu(contextMenuFor(m_contextIndex.data(BrowserModel::BrowserCategoryRole).toInt()));
    if (menu)
        menu->exec(QCursor::pos());
}

void ExplorerTreeView::importFiles()
{
    const QString path = m_contextIndex.data(BrowserModel::BrowserFilePathRole).toString();
    // The flag is all that tells the two menu actions apart: true for importing only, false in
    // GetAllFilesInPath for importing with analysis.
    if (!path.isEmpty())
        VPlaylistDatabase::getInstance()->PopulateFilesInDirs(path, true);
}

void ExplorerTreeView::AnalyzeFolder()
{
    GetAllFilesInPath(m_contextIndex.data(BrowserModel::BrowserFilePathRole).toString());
}

void ExplorerTreeView::GetAllFilesInPath(const QString& path)
{
    if (!path.isEmpty())
        VPlaylistDatabase::getInstance()->PopulateFilesInDirs(path, false);
}

namespace {

// One asker is shared by the trees of the whole process. It is created at its first use, so it
// does not depend on the order in which static objects are set up.
ExplorerTreeView::NameAsker& nameAsker()
{
    static ExplorerTreeView::NameAsker asker;
    return asker;
}

// Gives the chosen name and format, or nothing when the user cancelled. An installed asker
// replaces the dialog entirely.
std::optional<std::pair<QString, int>> askName(QWidget* parent, const QString& kind)
{
    if (nameAsker())
        return nameAsker()(parent, kind);
    ExportFormatPopup dialog(parent, kind);
    if (dialog.exec() != 1)
        return std::nullopt;
    return std::make_pair(dialog.GetFileName(), dialog.GetFormat());
}

} // namespace

void ExplorerTreeView::setNameAsker(NameAsker asker)
{
    nameAsker() = std::move(asker);
}

void ExplorerTreeView::SavePlaylist()
{
    // A cancelled dialog leaves the model's name and format as they were.
    if (const auto chosen = askName(this, QStringLiteral("Playlist"))) {
        m_model->m_playlistName = chosen->first;
        m_model->m_playlistFormat = chosen->second;
    }
}

void ExplorerTreeView::ExportHistoryM3U()
{
    const auto chosen = askName(this, QStringLiteral("History"));
    if (!chosen)
        return;
    const QString* name = &chosen->first;
    TrackList played;
    int total = 0;
    const QDateTime now = QDateTime::currentDateTime();
    // The period runs from a hundred years ago to now, which in practice takes in the whole play
    // history; the empty text adds no search words.
    VPlaylistDatabase::getInstance()->m_allTracksSelectAccordingToDate(played, total, now.addYears(-100), now,
                                                                       SEARCH_PLAYED, QString());
    writeHistoryM3U(*name, played);
}

// Returns the path written, or an empty string when the file could not be opened, written or put
// in place. A relative name is taken from the user directory, an absolute one stays as it is, and
// missing folders are made first.
QString ExplorerTreeView::writeHistoryM3U(const QString& name, const TrackList& tracks)
{
    QString fileName = name;
    // A name without a file part gets a default one: "" becomes "history.m3u" and "lists/" becomes
    // "lists/history.m3u". Other names are kept as typed, without a suffix being added.
    if (QFileInfo(fileName).fileName().isEmpty())
        fileName += QStringLiteral("history.m3u");
    const QString path = QDir::isRelativePath(fileName) ? QDir(get_user_directory()).filePath(fileName) : fileName;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written aside and renamed: a crash or a full disk leaves the old file or the new one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug() << "Unable to export history to file " << path << file.error();
        return QString();
    }
    QByteArray out("#EXTM3U\n");
    for (const TrackPtr& t : tracks) {
        if (!t)
            continue;
        bool ok = false;
        const double seconds = t->columns[Length].toDouble(&ok);
        // The playlist writers' rule: a tag cannot add a line, a path goes in a form that reads back.
        const QByteArray entry = playlistEntryText(t->getFilename().filePath());
        // A track without a usable path is left out before its #EXTINF line is written, since that
        // line would otherwise describe the next track's path.
        if (entry.isEmpty())
            continue;
        // The length is cut to whole seconds and text that is no number counts as 0: 185.7 gives
        // "#EXTINF:185, Artist - Title", followed by the path on its own line.
        out += "\n#EXTINF:" + QByteArray::number(ok ? qint64(seconds) : 0) + ", " + oneLine(t->getArtist()).toUtf8()
            + " - " + oneLine(t->getTitle()).toUtf8() + "\n" + entry + "\n";
    }
    // A short write skips commit, so the file aside is dropped and an earlier export stays
    // untouched.
    if (file.write(out) != out.size() || !file.commit()) {
        qDebug() << "Unable to export history to file " << path << file.error();
        return QString();
    }
    return path;
}

void ExplorerTreeView::SelectBrowserRow(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    // Scrolling and the library's current playlist follow at once, through this call and
    // requestFor; only the table's update waits for the pause.
    SelectBrowserRow(index, QModelIndex());
    const Request request = requestFor(index);
    delayUpdateTracksTable(request.path, request.category, request.value);
}

void ExplorerTreeView::SelectBrowserRow(const QModelIndex& current, const QModelIndex&)
{
    // The node's left edge in the tree's own coordinates, whatever the view shows now: one
    // change of the current node comes here twice (currentChanged, then currentRowChanged),
    // and the second call, taking the left as the scrolled view shows it, scrolled back.
    if (current.isValid())
        horizontalScrollBar()->setValue(visualRect(current).left() + horizontalOffset());
}

void ExplorerTreeView::SelectBrowserRowOnCollapse(const QModelIndex& index)
{
    // Without a selection the collapse is left alone, so that folding nodes in a tree with nothing
    // chosen does not choose one.
    if (!index.isValid() || !selectionModel()->hasSelection())
        return;
    // The collapsed node alone is drawn selected: a node selected before is not left
    // highlighted beside it.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ExplorerTreeView::SelectIndex(const QModelIndex& index, bool)
{
    // An index of another model is refused, because its row and node would mean nothing in this
    // tree.
    if (!index.isValid() || index.model() != m_model)
        return;
    // The node becomes the only selected one: after the model's layout changed (a drop,
    // a new or deleted playlist), a selection added to the old one would leave two nodes
    // highlighted.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Also when the node was current already: its tracks may have changed.
    SelectBrowserRow(index);
}

void ExplorerTreeView::delayUpdateTracksTable(const QString& path, CATEGORY category, const QVariant& value)
{
    // The newest choice overwrites the waiting one and the pause starts over. Three quick presses
    // of an arrow key thus give one updateTracksTable, for the third node.
    m_pendingPath = path;
    m_pendingCategory = category;
    m_pendingValue = value;
    m_pause.stop();
    m_pause.start();
}

void ExplorerTreeView::timerUpdateTrackList()
{
    emit updateTracksTable(m_pendingPath, m_pendingCategory, m_pendingValue);
}

void ExplorerTreeView::expandIndex(const QModelIndex& index)
{
    if (index.isValid())
        expand(index);
}

void ExplorerTreeView::keyPressEvent(QKeyEvent* event)
{
    if (!event->matches(QKeySequence::Delete)) {
        QTreeView::keyPressEvent(event);
        return;
    }
    const QModelIndex current = currentIndex();
    switch (current.data(BrowserModel::BrowserCategoryRole).toInt()) {
    case CATEGORY_PLAYLIST:
        // A playlist is deleted after a question and together with its stored copy; a favourite
        // folder is taken out without asking.
        DeletePlaylist(current, false);
        break;
    case CATEGORY_FAVORITE_FOLDER:
        DeleteFavoriteFolder(current);
        break;
    default:
        break; // other nodes ignore the key
    }
    event->accept();
}

// Not a plain lookup: it also changes the library's current playlist, so call it only for a node
// that is really being chosen. GetItemPath and GetCurrentInfo read the current node without that
// effect.
ExplorerTreeView::Request ExplorerTreeView::requestFor(const QModelIndex& index)
{
    Request request;
    request.category = CATEGORY(index.data(BrowserModel::BrowserCategoryRole).toInt());
    // The library's current playlist is the playlist node chosen, or none: automix plays
    // it, and the table's sorts and reorders are stored into it.
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    // Cleared before the switch, so that the kinds below that set no playlist leave none behind
    // from the node chosen before.
    db->SetPlaylist(QString(), false);
    switch (int(request.category)) {
    case CATEGORY_COMPUTER:
    case CATEGORY_DESKTOP:
        request.path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        break;
    case CATEGORY_ITUNES_PLAYLIST: {
        // The tracks themselves travel in the request's value, and its path stays empty.
        TrackList tracks;
        m_model->GetCurrentItunesTrackList(index, tracks);
        request.value = QVariant::fromValue(tracks);
        break;
    }
    case CATEGORY_PLAYLIST:
        request.path = index.data(BrowserModel::BrowserFilePathRole).toString();
        db->SetPlaylist(request.path, true);
        break;
    case CATEGORY_FOLDER:
    case CATEGORY_FAVORITE_FOLDER:
    case CATEGORY_RESERVED_13:
        request.path = index.data(BrowserModel::BrowserFilePathRole).toString();
        break;
    case CATEGORY_GENRE:
    case CATEGORY_HISTORY_PERIOD:
    case CATEGORY_ARTIST:
        // The genre, the artist or the period itself: the table selects by it.
        request.path = index.data(BrowserModel::BrowserFileNameRole).toString();
        break;
    case CATEGORY_PARTY_PLAYLIST:
        // The table shows the party playlist's own file, whatever path the node carries.
        request.path = index.data(BrowserModel::BrowserFilePathRole).toString();
        db->SetPlaylist(get_party_playlist_path(), true);
        break;
    default:
        // Told apart by the category alone.
        qDebug() << "unhandeled category" << int(request.category);
        break;
    }
    return request;
}

// Tells the table at once instead of after the pause. Stopping the timer keeps an older waiting
// request from arriving later and replacing this one; with an invalid index the waiting request is
// dropped and nothing is sent.
void ExplorerTreeView::sendSelection(const QModelIndex& index)
{
    m_pause.stop();
    if (!index.isValid())
        return;
    const Request request = requestFor(index);
    // The pending fields are set as well, so they keep describing the request the table was given
    // last.
    m_pendingPath = request.path;
    m_pendingCategory = request.category;
    m_pendingValue = request.value;
    emit updateTracksTable(request.path, request.category, request.value);
}

QString ExplorerTreeView::GetItemPath() const
{
    const QModelIndex index = currentIndex();
    if (!index.isValid())
        return {};
    // The same file that requestFor makes current for this node, so both name one playlist.
    if (index.data(BrowserModel::BrowserCategoryRole).toInt() == CATEGORY_PARTY_PLAYLIST)
        return get_party_playlist_path();
    return index.data(BrowserModel::BrowserFilePathRole).toString();
}

// The caller's category decides which of the current node's values is read; it is not compared
// with the node's own kind. Unlike requestFor, this gives a computer node no path.
QString ExplorerTreeView::GetCurrentInfo(CATEGORY category) const
{
    const QModelIndex index = currentIndex();
    if (!index.isValid())
        return {};
    switch (int(category)) {
    case CATEGORY_DESKTOP:
        return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    case CATEGORY_PLAYLIST:
    case CATEGORY_FOLDER:
    case CATEGORY_FAVORITE_FOLDER:
    case CATEGORY_RESERVED_13:
        return index.data(BrowserModel::BrowserFilePathRole).toString();
    case CATEGORY_GENRE:
    case CATEGORY_HISTORY_PERIOD:
    case CATEGORY_ARTIST:
        return index.data(BrowserModel::BrowserFileNameRole).toString();
    case CATEGORY_COMPUTER:
    case CATEGORY_ITUNES_PLAYLIST:
        return {};
    default:
        qDebug() << "unhandeled category" << int(category);
        return {};
    }
}

int ExplorerTreeView::GetCurrentCategory() const
{
    const QModelIndex index = currentIndex();
    return index.isValid() ? index.data(BrowserModel::BrowserCategoryRole).toInt() : 0;
}

// Called before a node opens, to find out whether its listing can be shown as it is. A node still
// being listed is queued to open later, a folder is checked against the disk, and an artists or
// genres group is marked for listing if the library asked for it.
void ExplorerTreeView::addIndexToBeExpanded(const QModelIndex& index)
{
    BrowserTreeItem* node = m_model->nodeOf(index);
    if (!node || isExpanded(index))
        return;
    if (node->m_populating) {
        // Repeated clicks on a loading node are harmless: the connection is unique and the queue
        // holds one entry per node. The stored index is persistent, so it follows the node when
        // rows move before the listing ends.
        node->m_expandWhenPopulated = true;
        connect(node, &BrowserTreeItem::expandItemAfterPopulating, this, &ExplorerTreeView::expandIndexofItem,
                Qt::UniqueConnection);
        m_expandQueue.insert(node, QPersistentModelIndex(index));
        m_model->UpdateLayout(); // "(Loading)" after its name
        qDebug() << "Added item to expand queue";
    }
    if (!node->m_path.isEmpty())
        checkFolder(index);
    // The kind is tested first, so that opening another node does not use up the request. Reading
    // and clearing the flag in one step gives one new listing per request.
    if (node->m_category == CATEGORY_ARTISTS && BrowserTreeItem::repopulate_artists.exchange(false))
        node->m_populated = false;
    if (node->m_category == CATEGORY_GENRES && BrowserTreeItem::repopulate_genres.exchange(false))
        node->m_populated = false;
}

// Runs on a pool thread and works on copies of the path and time, never on the node, which the
// model may delete meanwhile. Any difference from the stored time counts as a change, an earlier
// time too.
FutureResult ExplorerTreeView::concurentCheckToPopulate(const QString& path, const QDateTime& stored)
{
    // A folder that is gone (no folder) keeps its listing.
    const QFileInfo folder(path);
    return FutureResult{path, folder.isDir() && folder.lastModified() != stored};
}

void ExplorerTreeView::checkFolder(const QModelIndex& index)
{
    BrowserTreeItem* node = m_model->nodeOf(index);
    if (!node)
        return;
    // Each check has a watcher of its own, so that every answer is taken: with one watcher
    // following the newest check only, a folder checked just before another one (two quick
    // arrow presses) lost its answer and a changed folder opened with its old listing.
    FolderCheck& entry = m_folderChecks[node->m_path];
    entry.node = node;
    ++entry.running;
    auto* watcher = new QFutureWatcher<FutureResult>(this);
    // Connected before the future is set, so that a check that ends very quickly still delivers
    // its answer.
    connect(watcher, &QFutureWatcher<FutureResult>::resultReadyAt, this, &ExplorerTreeView::result_ready);
    connect(watcher, &QFutureWatcher<FutureResult>::finished, watcher, &QObject::deleteLater);
    watcher->setFuture(QtConcurrent::run(&ExplorerTreeView::concurentCheckToPopulate, node->m_path,
                                         node->m_lastModified));
}

void ExplorerTreeView::result_ready(int i)
{
    // The watcher is found through sender(), so this slot works only when called by a watcher's
    // signal, not directly.
    auto* watcher = static_cast<QFutureWatcher<FutureResult>*>(sender());
    const FutureResult result = watcher->resultAt(i);
    const auto entry = m_folderChecks.find(result.path);
    if (entry == m_folderChecks.end())
        return;
    if (result.needsRepopulating) {
        // A node the model removed while its folder was checked is not there any more.
        BrowserTreeItem* node = entry->node;
        // A listing under way is left to finish; clearing its flag now would not stop it.
        if (node && !node->m_populating)
            node->m_populated = false;
    }
    if (--entry->running <= 0)
        m_folderChecks.erase(entry);
    m_model->UpdateLayout();
}

// The answer to a queued opening. The connection is undone at once, because each opening queues
// and connects anew.
void ExplorerTreeView::expandIndexofItem(BrowserTreeItem* item)
{
    disconnect(item, &BrowserTreeItem::expandItemAfterPopulating, this, &ExplorerTreeView::expandIndexofItem);
    const auto it = m_expandQueue.find(item);
    if (it == m_expandQueue.end())
        return;
    const QPersistentModelIndex index = it.value();
    // The entry is removed before expand, whose signal runs itemExpanded; with the entry gone,
    // that slot has nothing left to tidy up.
    m_expandQueue.erase(it);
    // A node the model dropped meanwhile is not there to open.
    if (index.isValid() && m_model->nodeOf(index) == item)
        expand(index);
    m_model->UpdateLayout();
    qDebug() << "Removed item from expand queue";
}

void ExplorerTreeView::itemExpanded(const QModelIndex& index)
{
    // An open folder is watched for changes until it is collapsed.
    BrowserTreeItem* node = m_model->nodeOf(index);
    if (!node)
        return;
    if (isWatchedFolder(node->m_category)) {
        const QString path = index.data(BrowserModel::BrowserFilePathRole).toString();
        qDebug() << "add path" << path;
        // The watcher belongs to the library and is no object for use from several threads, so it
        // is touched only from the thread it lives in.
        QFileSystemWatcher& watcher = VPlaylistDatabase::getInstance()->m_folderWatcher;
        if (!path.isEmpty() && watcher.thread() == QThread::currentThread())
            watcher.addPath(path);
    }
    // Opened some other way before its listing ended.
    if (m_expandQueue.remove(node) > 0) {
        // The node is open now, so the end of its listing must not open it a second time, after
        // the user may have closed it.
        disconnect(node, &BrowserTreeItem::expandItemAfterPopulating, this, &ExplorerTreeView::expandIndexofItem);
        qDebug() << "Removed item from expand queue";
    }
}

void ExplorerTreeView::itemCollapsed(const QModelIndex& index)
{
    // The counterpart of itemExpanded, with the same test of kind and thread.
    if (!isWatchedFolder(index.data(BrowserModel::BrowserCategoryRole).toInt()))
        return;
    const QString path = index.data(BrowserModel::BrowserFilePathRole).toString();
    qDebug() << "remove path" << path;
    QFileSystemWatcher& watcher = VPlaylistDatabase::getInstance()->m_folderWatcher;
    if (!path.isEmpty() && watcher.thread() == QThread::currentThread())
        watcher.removePath(path);
}

// Searches from the row beside the given one, without wrapping round. With rows 1 and 2 hidden,
// going down from 0 gives 3 and going up from 0 gives -1.
int ExplorerTreeView::GetNextVisibleIndex(int row, bool up) const
{
    const int rows = m_model->rowCount();
    for (int r = up ? row - 1 : row + 1; r >= 0 && r < rows; r += up ? -1 : 1)
        if (!isRowHidden(r, QModelIndex()))
            return r;
    return -1;
}

QModelIndex ExplorerTreeView::GetIndexForRow(int row) const
{
    // A row of -1, as the row searches return it for "none", becomes an invalid index.
    return row < 0 ? QModelIndex() : m_model->index(row, 0);
}

QModelIndex ExplorerTreeView::favoriteIndex(const QString& folderId) const
{
    // An empty id finds nothing, so it cannot match a favourite that carries no id.
    if (folderId.isEmpty())
        return {};
    for (int r = 0; r < m_model->rowCount(); ++r) {
        BrowserTreeItem* node = m_model->root()->child(r);
        if (node && node->m_category == CATEGORY_FAVORITE_FOLDER && node->m_id == folderId)
            return m_model->index(r, 0);
    }
    return {};
}

bool ExplorerTreeView::AddFavoriteFolder(const QModelIndex& index)
{
    // An invalid index stands for the current node. Only a plain folder node can become a
    // favourite; its path is brought to the common separators first, as favoriteOf expects.
    const QModelIndex node = index.isValid() ? index : currentIndex();
    bool added = false;
    if (node.isValid() && node.data(BrowserModel::BrowserCategoryRole).toInt() == CATEGORY_FOLDER) {
        const QString folder = dj::toUniversalSeparators(node.data(BrowserModel::BrowserFilePathRole).toString());
        if (!favoriteOf(folder)) {
            m_model->AppendFavoriteFolder(folder);
            added = true;
        }
    }
    m_rootVisibility.insert(m_model->rowCount() - 1, true);
    UpdateSettings();
    return added;
}

void ExplorerTreeView::SelectFavoriteFolder()
{
    // The reset forgets which nodes are open and which rows are hidden. UpdateSettings at the end
    // hides the unwanted root rows again; without it they would all reappear.
    reset();
    scrollToBottom();
    const QModelIndex last = m_model->index(m_model->rowCount() - 1, 0);
    if (last.isValid()) {
        selectionModel()->setCurrentIndex(last, QItemSelectionModel::SelectCurrent | QItemSelectionModel::Rows);
        SelectBrowserRow(last);
    }
    UpdateSettings();
}

BrowserTreeItem* ExplorerTreeView::favoriteOf(const QString& folder) const
{
    // Only the node's side is converted here, so the folder must come with universal separators
    // already, or a favourite that exists is not found.
    for (int r = 0; r < m_model->rowCount(); ++r) {
        BrowserTreeItem* node = m_model->root()->child(r);
        if (node && node->m_category == CATEGORY_FAVORITE_FOLDER
            && dj::toUniversalSeparators(node->m_fileInfo.absoluteFilePath()) == folder)
            return node;
    }
    return nullptr;
}

bool ExplorerTreeView::AddFavoriteFolder(const QString& path)
{
    // A path typed or dropped from elsewhere has no node to vouch for it, so the disk is asked
    // whether it is a folder.
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return false;
    const QString folder = dj::toUniversalSeparators(path);
    if (favoriteOf(folder))
        return false; // already a favourite here
    m_model->AppendFavoriteFolder(folder);
    m_rootVisibility.insert(m_model->rowCount() - 1, true);
    UpdateSettings();
    return true;
}

bool ExplorerTreeView::DeleteFavoriteFolder(const QString& folderId)
{
    // Ids are turned into an index at the moment of use, since the rows of favourites shift when
    // one before them goes.
    const QModelIndex index = favoriteIndex(folderId);
    if (!index.isValid())
        return false;
    m_model->RemoveFavoriteFolder(index);
    UpdateSettings();
    return true;
}

bool ExplorerTreeView::DeleteFavoriteFolder(const QModelIndex& index)
{
    // An invalid index means the current node here too.
    const QModelIndex node = index.isValid() ? index : currentIndex();
    if (!node.isValid())
        return false;
    m_model->RemoveFavoriteFolder(node);
    UpdateSettings();
    return true;
}

bool ExplorerTreeView::RenameFavoriteFolder(const QString& folderId, const QString& displayName)
{
    const QModelIndex index = favoriteIndex(folderId);
    if (!index.isValid() || displayName.isEmpty())
        return false;
    // The last argument is true for a name handed in from outside the tree and false where the
    // user typed it in the tree's own dialog.
    m_model->RenameFavoriteFolder(displayName, index, true);
    return true;
}

// Asks a question with two buttons and returns false only when the second one was chosen. The text
// is shown as rich text, so "<" and "&" in it are read as markup.
bool ExplorerTreeView::ShowWarningMessageBox(const QString& text, const QString& title, const QString& acceptText,
                                             const QString& rejectText)
{
    const QString buttonStyle = QStringLiteral(
        "QPushButton {border-image:url(:/closeDialog/res/btn_normal.png);}"
        "QPushButton:normal {border-image:url(:/closeDialog/res/btn_normal.png);}"
        "QPushButton:disabled {border-image:url(:/closeDialog/res/btn_disabled.png);}"
        "QPushButton:hover {border-image:url(:/closeDialog/res/btn_hover.png);}"
        "QPushButton:pressed {border-image:url(:/closeDialog/res/btn_pressed.png);}");
    const QSize buttonSize = QPixmap(QStringLiteral(":/closeDialog/res/btn_normal.png")).size();
    auto* accept = new QPushButton(acceptText);
    auto* reject = new QPushButton(rejectText);
    for (QPushButton* b : {accept, reject}) {
        b->setStyleSheet(buttonStyle);
        b->setMinimumSize(buttonSize);
    }
    QMessageBox box(this);
    box.setWindowTitle(title);
    box.setTextFormat(Qt::RichText);
    box.setText(QStringLiteral("<center style =\"font-weight: bold;color : #E6E6E6 \">") + text
                + QStringLiteral("</center>"));
    // The message box takes ownership of both buttons from here on, so they are not deleted by
    // hand.
    box.addButton(accept, QMessageBox::AcceptRole);
    box.addButton(reject, QMessageBox::RejectRole);
    box.setDefaultButton(accept);
    // Escape counts as pressing the reject button, while Enter takes the default one and accepts.
    box.setEscapeButton(reject);
    box.setIconPixmap(QPixmap(QStringLiteral(":/closeDialog/res/warning_sign.png")));
    box.setStyleSheet(QStringLiteral("QMessageBox{ font-weight=bold;border-width: 4px;background:#1F1F1D;}"
                                     "QAbstractButton{font-weight: bold;text-align: center;color:#E6E6E6}"));
    box.exec();
    // With buttons of one's own, the value exec returns does not tell them apart, so the clicked
    // button is compared instead.
    return box.clickedButton() != reject;
}

QModelIndex ExplorerTreeView::playlistsIndex() const
{
    // Looked up at each call, because a stored row number could go out of date.
    const int row = rootRowOf(CATEGORY_PLAYLISTS);
    return row < 0 ? QModelIndex() : m_model->index(row, 0);
}

QModelIndex ExplorerTreeView::playlistIndex(const QString& path) const
{
    const QModelIndex playlists = playlistsIndex();
    if (path.isEmpty() || !playlists.isValid())
        return {};
    // The playlists are the children of "Playlists" alone: walking the whole tree would
    // list folder after folder of the disk.
    for (int r = 0; r < m_model->rowCount(playlists); ++r) {
        const QModelIndex node = m_model->index(r, 0, playlists);
        if (node.data(BrowserModel::BrowserCategoryRole).toInt() == CATEGORY_PLAYLIST
            && node.data(BrowserModel::BrowserFilePathRole).toString() == path)
            return node;
    }
    return {};
}

bool ExplorerTreeView::DeletePlaylist(const QModelIndex& index, bool keepStored)
{
    // The question comes first, before the node is settled; without a valid index the first
    // selected node is used. False means cancelled, or no playlist node to delete.
    if (!ShowWarningMessageBox(tr("Are you sure you want to delete the selected playlist?"), tr("KELVRA"), tr("Delete"),
                               tr("Cancel")))
        return false;
    QModelIndex node = index;
    if (!node.isValid()) {
        const QModelIndexList selected = selectionModel()->selectedIndexes();
        if (selected.isEmpty())
            return false;
        node = selected.first();
    }
    if (node.data(BrowserModel::BrowserCategoryRole).toInt() != CATEGORY_PLAYLIST)
        return false;
    // The stored playlist is found by its file: another playlist of the same name stays.
    if (!keepStored)
        VPlaylistDatabase::getInstance()->DeletePlaylist(node.data(BrowserModel::BrowserFilePathRole).toString());
    // The stored copy is deleted before this, while the node can still give its path. Then the
    // node goes, and the selection moves up to "Playlists" rather than staying on a removed row.
    const QModelIndex playlists = playlistsIndex();
    m_model->DeletePlaylistFile(node.parent(), node);
    SelectIndex(playlists, false);
    expand(playlists);
    UpdateSettings();
    return true;
}

QModelIndex ExplorerTreeView::AddPlaylist(const QString& path, bool quiet)
{
    const QModelIndex playlists = playlistsIndex();
    // Collapsing an open "Playlists" node also selects it, through SelectBrowserRowOnCollapse.
    collapse(playlists);
    QModelIndex added;
    if (playlists.isValid() && !path.isEmpty()) {
        m_model->ClearPlaylistFiles(path);
        added = m_model->AppendNewPlaylistFile(path, playlists);
        // A quiet add stops here: the new node is neither selected nor shown, and "Playlists"
        // stays collapsed.
        if (quiet)
            return added;
        if (added.isValid()) {
            expand(playlists);
            SelectIndex(added, true);
        }
    }
    UpdateSettings();
    return added;
}

// Works in two ways. From the library, the node given takes the name the library has stored
// already; otherwise the selected node is used, the user is asked, and the file itself is renamed.
bool ExplorerTreeView::RenamePlaylist(const QModelIndex& index, bool fromLibrary)
{
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    if (fromLibrary) {
        // The stored list runs id, name, description per playlist: the entry after the
        // node's key. A key the list lacks renames nothing.
        const QStringList stored = db->GetPlayLists();
        const int at = int(stored.indexOf(index.data(BrowserModel::BrowserNodeIdRole).toString()));
        const bool renamed = index.isValid() && at >= 0 && at + 1 < stored.size();
        if (renamed)
            m_model->RenamePlaylistFile(index.parent(), index, stored.at(at + 1));
        UpdateSettings();
        return renamed;
    }
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return false;
    // Kept as a persistent index, because the tree can change while the dialog is open; the node
    // is tested again afterwards.
    const QPersistentModelIndex node = selected.first();
    if (node.data(BrowserModel::BrowserCategoryRole).toInt() != CATEGORY_PLAYLIST)
        return false;
    const QString path = node.data(BrowserModel::BrowserFilePathRole).toString();
    const QFileInfo file(path);
    // The name up to its first dot is offered.
    RenameDlg dialog(TrackPtr(), nullptr, tr("Rename Playlist"), file.baseName());
    dialog.exec();
    const QString typed = dialog.GetNewName();
    bool renamed = false;
    if (!typed.isEmpty() && node.isValid()) {
        // The playlist keeps its kind: the suffix stays.
        const QString newFile = file.suffix().isEmpty() ? typed : typed + QLatin1Char('.') + file.suffix();
        // For "set.a.m3u" the dialog offers "set" and the suffix is "m3u", so typing "live" gives
        // "live.m3u" in the same folder.
        const QString newPath = file.absolutePath() + QLatin1Char('/') + newFile;
        if (newFile == file.fileName()) {
            // the name it has
        } else if (QFileInfo::exists(newPath)) {
            emit playlistRenameRefused(tr("A playlist named %1 exists already.").arg(newFile));
        } else if (!db->RenamePlaylist(path, newFile)) {
            // The node follows the file only once the file was renamed.
            emit playlistRenameRefused(tr("The playlist %1 could not be renamed to %2.").arg(file.fileName(), newFile));
        } else {
            // Reached only after the library has renamed the file. The signal then carries the
            // full old and new paths, so that listeners can replace the one by the other.
            m_model->RenamePlaylistFile(node.parent(), node, newFile);
            renamed = true;
            emit playlistRenamed(path, newPath);
        }
    }
    UpdateSettings();
    return renamed;
}

// Returns the name that was set, or an empty string when nothing was renamed. Only the shown name
// changes; the folder on disk is not touched here.
QString ExplorerTreeView::RenameFavoriteFolder(const QModelIndex& index, bool fromLibrary)
{
    QString name;
    if (fromLibrary) {
        // The stored list runs id, path, display name per favourite: the entry after the
        // node's path. A path the list lacks renames nothing.
        const QStringList stored = VPlaylistDatabase::getInstance()->GetFavoriteFolderList();
        const int at = int(stored.indexOf(index.data(BrowserModel::BrowserFilePathRole).toString()));
        if (index.isValid() && at >= 0 && at + 1 < stored.size()) {
            name = stored.at(at + 1);
            m_model->RenameFavoriteFolder(name, index, true);
        }
    } else {
        // Persistent for the same reason as in RenamePlaylist: the dialog lets other events run.
        const QPersistentModelIndex current = currentIndex();
        BrowserTreeItem* node = m_model->nodeOf(current);
        if (node && node->m_category == CATEGORY_FAVORITE_FOLDER) {
            RenameDlg dialog(TrackPtr(), nullptr, tr("Rename Favorite Folder"), QString());
            dialog.exec();
            name = dialog.GetNewName();
            node = m_model->nodeOf(current); // the tree may have changed meanwhile
            if (!node || name == node->m_displayName)
                name.clear();
            if (!name.isEmpty())
                m_model->RenameFavoriteFolder(name, current, false);
        }
    }
    UpdateSettings();
    return name;
}

void ExplorerTreeView::ClearFavoriteFolders()
{
    m_model->ClearFavoriteFolders();
}

void ExplorerTreeView::ClearPlaylistFiles()
{
    // An empty path stands for the whole list of playlists, where AddPlaylist passes a single one.
    m_model->ClearPlaylistFiles(QString());
}

QModelIndex ExplorerTreeView::AddImportedPlaylistFile(const QString& path)
{
    // Adds the node without opening or selecting anything, which suits filling the list in one go.
    // Without a "Playlists" root it returns an invalid index.
    const QModelIndex playlists = playlistsIndex();
    return playlists.isValid() ? m_model->AppendNewPlaylistFile(path, playlists) : QModelIndex();
}

} // namespace view
} // namespace dj
