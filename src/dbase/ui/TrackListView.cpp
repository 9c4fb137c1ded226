/*
 * Shows a track list as a table and turns clicks, keys and drags into operations on it. The
 * content comes from the view's own SearchTableModel: the filter and load calls are passed on to
 * it, and most then apply the column flags again. Whether a column is shown is kept here, while
 * the column positions live in the VPlaylistDatabase singleton, and both are written to the
 * settings whenever the header changes. Reordering and sorting also go through to the stored
 * playlist, so they change more than the display. The row delegate is replaced while the view
 * runs, so its connections are made anew each time.
 */
#include "dbase/ui/TrackListView.h"

#include "dbase/SearchTableModel.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/ui/TrackHeaderView.h"
#include "dbase/ui/TrackItemDelegate.h"

#include "app/FileUtils.h"
#include "app/formats.h"
#include "app/helpers.h"
#include "app/nametables.h"
#include "app/trace.h"
#include "dbase/TrackItemPainter.h"
#include "dbase/ui/TrackItemEditor.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QDebug>
#include <QDrag>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QUrl>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QScrollBar>
#include <QSet>

#include <algorithm>

namespace dj {
namespace view {

using namespace dj::dbase;

// Missing parts get defaults. "1 3 120" gives flag 1, position 3 and width 120; "1 3" gives width
// 100; an empty value gives a hidden column at its own index with width 100.
ColumnLayout parseColumnLayout(const QString& value, int column)
{
    const QStringList parts = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ColumnLayout out;
    out.flag = parts.isEmpty() ? 0 : parts.at(0).toInt();
    out.position = parts.size() >= 2 ? parts.at(1).toInt() : column;
    // The width counts only when there are exactly three parts. A stored 0, which storeColumn()
    // writes for a hidden column, becomes 100, so a column shown again never comes back with no
    // width.
    const int width = parts.size() == 3 ? parts.at(2).toInt() : 0;
    out.width = width != 0 ? width : 100;
    return out;
}

QString columnLayoutText(const ColumnLayout& layout)
{
    return QStringLiteral("%1 %2 %3").arg(layout.flag).arg(layout.position).arg(layout.width);
}

// The order matters: the model is set before the header is filled, the header's signals are
// connected before the columns are restored, and the column menu is built last because its check
// marks read the restored flags.
TrackListView::TrackListView(QWidget* parent, int channel, bool changeableSkin)
    : QTableView(parent)
    , m_channel(channel)
{
    m_model = new SearchTableModel(this, channel);
    setModel(m_model);
    m_delegate = new TrackItemDelegate(this, -1, QColor(Qt::transparent), channel, changeableSkin);
    setItemDelegate(m_delegate);
    // An editor is asked for when the current cell changes or a selected cell is clicked; the
    // delegate's createEditor() decides which cells really get one.
    setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(false);
    setAlternatingRowColors(changeableSkin);
    setAcceptDrops(true);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // A row is one line high: a text too wide for its cell ends in an ellipsis on that line
    // rather than breaking onto a second one that the row would cut.
    setWordWrap(false);
    auto* header = new TrackHeaderView(this, changeableSkin);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    header->setHighlightSections(false); // a selected row must not light every section
    setHorizontalHeader(header);
    verticalHeader()->hide();
    // Although dragging is enabled, startDrag() is overridden to do nothing. The drag is started
    // by mouseMoveEvent(), with the files of the selected rows as its data.
    setDragEnabled(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    // All rows share this one height: a font 16 pixels high gives rows of 20.
    verticalHeader()->setDefaultSectionSize(verticalHeader()->fontMetrics().height() + 4);
    connect(m_delegate, &QAbstractItemDelegate::commitData, this, &TrackListView::commitItemDelegateData);
    connect(header, &QHeaderView::sectionClicked, this, &TrackListView::sortBySection);
    connect(header, &QHeaderView::sectionMoved, this, &TrackListView::OnHeaderSectionMoved);
    connect(header, &QHeaderView::sectionResized, this, &TrackListView::OnHeaderSectionResized);
    restoreColumns();
    for (int i = 0; i < kTrackColumnCount && i < columnNames.size(); ++i) {
        QAction* a = new QAction(QCoreApplication::translate("ActionString", qPrintable(columnNames.at(i))), this);
        m_headerMenu.addAction(a);
        a->setCheckable(true);
        a->setChecked(m_columnFlags.value(i) != 0);
        a->setData(i);
        connect(a, &QAction::triggered, this, [this, a] {
            const int column = a->data().toInt();
            // The stored flag decides the direction, not the check mark, which Qt has already
            // flipped when triggered arrives.
            setColumnShown(column, m_columnFlags.value(column) == 0);
            a->setChecked(m_columnFlags.value(column) != 0); // the last shown column stays checked
        });
    }
    m_headerMenu.setStyleSheet(QStringLiteral(
        "QMenu {background:#1f1c1e;color:white;}QMenu::item{background:#1f1c1e;color:white;}"
        "QMenu::item:selected{background:qlineargradient(x1:0,y1:1,x2:1, y2:1, stop:0 #1f1c1e, stop:1 #b3b3b3);}"
        "QMenu::item:disabled{background:gray;}"
        "QMenu::indicator:non-exclusive:unchecked {image: url(:/sampler/checkbox_normal_settings.png);\t}"
        "QMenu::indicator:non-exclusive:unchecked:selected {image: url(:/sampler/checkbox_normal_settings.png);}"
        "QMenu::indicator:non-exclusive:checked {image: url(:/sampler/checkbox_selected_settings.png);}"
        "QMenu::indicator:non-exclusive:checked:selected {image: url(:/sampler/checkbox_selected_settings.png);}"));
    m_control = false;
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this, &TrackListView::OnClickHeader);
    // Both a reported table change and a model reset end in updateTotalTime, so a listener needs
    // only that one signal.
    connect(m_model, &SearchTableModel::updateTable, this, &TrackListView::updateRowsCount);
    connect(m_model, &QAbstractItemModel::modelReset, this, &TrackListView::updateTotalTime);
}

void TrackListView::UpdateData()
{
    m_model->UpdateData();
}

void TrackListView::UpdateData(const TrackList& tracks)
{
    m_model->UpdateData(tracks);
}

// Maps the kind of tree node to one fill operation. What path means depends on the category: a
// folder, a playlist file, a genre, an artist or a history period. Several categories ignore it.
void TrackListView::UpdateView(const QString& path, CATEGORY category, const QVariant& value)
{
    scrollToTop();
    switch (int(category)) {
    case CATEGORY_COMPUTER:
    case CATEGORY_DESKTOP:
    case CATEGORY_FOLDER:
    case CATEGORY_FAVORITE_FOLDER:
    case CATEGORY_RESERVED_13:
    case CATEGORY_RESERVED_24:
        filterDir(path);
        // Called here because filterDir(), unlike the other filters of this class, does not apply
        // the column flags itself.
        showhideAllcolumns();
        return;
    case CATEGORY_HISTORY:
    case CATEGORY_ITUNES:
    case CATEGORY_PLAYLISTS:
    case CATEGORY_GENRES:
    case CATEGORY_SOUND_LIBRARIES:
    case CATEGORY_RECORDINGS:
    case CATEGORY_ARTISTS:
    case CATEGORY_EXPLORER:
        // A group node shows nothing (a folder scan still running for the node before no
        // longer fills the table); a list automix plays stays as it is.
        m_model->clear();
        return;
    case CATEGORY_ITUNES_PLAYLIST:
        // A variant that holds no track list converts to an empty one, so the table is then filled
        // with nothing.
        ReplaceTracks(value.value<TrackList>());
        return;
    case CATEGORY_PLAYLIST:
        LoadPlaylist(path);
        return;
    case CATEGORY_PARTY_PLAYLIST:
        LoadPlaylist(get_party_playlist_path());
        return;
    case CATEGORY_MOST_PLAYED:
        filterMostPlayed();
        return;
    case CATEGORY_LAST_ADDED:
        filterRecentlyAdded();
        return;
    case CATEGORY_GENRE:
        filterGenres(path);
        return;
    case CATEGORY_HISTORY_PERIOD:
        filterHistory(path);
        return;
    case CATEGORY_ALL_SONGS:
        filterAllSongs();
        return;
    case CATEGORY_ALL_SAMPLES:
        filterAllSamples();
        return;
    case CATEGORY_ARTIST:
        filterArtists(path);
        return;
    case CATEGORY_MIX:
        filterRecordings();
        return;
    case CATEGORY_SAMPLES:
        filterLoopSamples();
        return;
    case CATEGORY_TOP_RATED:
        filterTopRated();
        return;
    default:
        qDebug() << "unhandeled category" << int(category);
        return;
    }
}

void TrackListView::updateTableView()
{
    m_model->updateTableView();
    showhideAllcolumns();
}

void TrackListView::SearchTrack(const QString& text, int mask)
{
    m_model->SearchTrack(text, mask);
}

void TrackListView::filterDir(const QString& path)
{
    Block trace("void dj::view::TrackListView::filterDir(QString)");
    m_model->filterDir(path);
}

void TrackListView::filterArtists(const QString& artist)
{
    Block trace("void dj::view::TrackListView::filterArtists(QString)");
    m_model->filterArtists(artist);
    showhideAllcolumns();
}

void TrackListView::filterGenres(const QString& genre)
{
    Block trace("void dj::view::TrackListView::filterGenres(QString)");
    m_model->filterGenres(genre);
    showhideAllcolumns();
}

void TrackListView::filterHistory(const QString& period)
{
    Block trace("void dj::view::TrackListView::filterHistory(QString)");
    m_model->filterHistory(period);
    showhideAllcolumns();
}

void TrackListView::filterAllSongs()
{
    Block trace("void dj::view::TrackListView::filterAllSongs()");
    m_model->filterAllSongs();
    showhideAllcolumns();
}

void TrackListView::filterAllSamples()
{
    Block trace("void dj::view::TrackListView::filterAllSamples()");
    m_model->filterAllSamples();
    showhideAllcolumns();
}

void TrackListView::filterRecordings()
{
    Block trace("void dj::view::TrackListView::filterRecordings()");
    m_model->filterRecordings();
    showhideAllcolumns();
}

void TrackListView::filterLoopSamples()
{
    Block trace("void dj::view::TrackListView::filterLoopSamples()");
    m_model->filterLoopSamples();
    showhideAllcolumns();
}

void TrackListView::filterRecentlyAdded()
{
    Block trace("void dj::view::TrackListView::filterRecentlyAdded()");
    m_model->filterRecentlyAdded();
    showhideAllcolumns();
}

void TrackListView::filterMostPlayed()
{
    Block trace("void dj::view::TrackListView::filterMostPlayed()");
    m_model->filterMostPlayed();
    showhideAllcolumns();
}

void TrackListView::filterTopRated()
{
    m_model->filterTopRated();
    showhideAllcolumns();
}

void TrackListView::filterPlaylist(const QString& playlistId)
{
    m_model->filterPlaylist(playlistId);
    showhideAllcolumns();
}

void TrackListView::LoadPlaylist(const QString& path)
{
    Block trace("void dj::view::TrackListView::LoadPlaylist(QString)");
    m_model->LoadPlaylist(path);
    showhideAllcolumns();
}

void TrackListView::ReplaceTracks(const TrackList& tracks)
{
    Block trace("void dj::view::TrackListView::ReplaceTracks(dj::dbase::TrackList&)");
    m_model->ReplaceTracks(tracks);
    showhideAllcolumns();
}

void TrackListView::RemoveDuplicateItems()
{
    m_model->RemoveDuplicateItems();
}

void TrackListView::shuffle()
{
    m_model->shuffle();
}

void TrackListView::clearPlaylist()
{
    m_model->clearPlaylist();
}

bool TrackListView::renamePlaylist(const QString& path, const QString& newName)
{
    return m_model->renamePlaylist(path, newName);
}

void TrackListView::deletePlaylist(const QString& path)
{
    m_model->deletePlaylist(path);
}

// The rows are passed as column-0 indexes: those not hidden, in table order, or the selected ones,
// in the order of the selection model.
QString TrackListView::createPlaylist(const QString& name, int format, bool allRows)
{
    return m_model->createPlaylist(name, format, allRows ? GetVisibleIndexes() : selectedRows());
}

// Only row numbers go to the model, collected in full before the call, since removing rows would
// make the indexes stale. The Control flag is passed along as it stands after the last key press.
void TrackListView::RemoveItem()
{
    QList<int> rows;
    for (const QModelIndex& index : selectedRows())
        rows << index.row();
    m_model->RemoveItem(rows, m_control);
}

void TrackListView::RemoveAllItems()
{
    // Hidden rows are included too, unlike in GetVisibleIndexes().
    QList<int> rows;
    for (int r = 0; r < m_model->rowCount(); ++r)
        rows << r;
    m_model->RemoveItem(rows, m_control);
}

// The answer is the same for every row and comes from the font alone, without asking the delegate:
// a 9 point font gives 11.
int TrackListView::sizeHintForRow(int) const
{
    return QFontInfo(font()).pointSize() + 2;
}

void TrackListView::updateRowsCount()
{
    emit updateTotalTime();
}

void TrackListView::SmartAdvise(const QString& path, dj::UIChannelIdEnum channel)
{
    m_model->SmartAdvise(path, channel);
}

QModelIndexList TrackListView::selectedRows() const
{
    if (!selectionModel())
        return {};
    // A row counts as selected only when all its columns are, which the row selection behaviour
    // set in the constructor provides.
    return selectionModel()->selectedRows(0);
}

QModelIndexList TrackListView::GetVisibleIndexes() const
{
    QModelIndexList out;
    for (int r = 0; r < m_model->rowCount(); ++r)
        if (!isRowHidden(r))
            out << m_model->index(r, 0);
    return out;
}

// With rows 0, 2 and 5 visible, row 2 leads up to 0 and down to 5, while row 0 going up and row 5
// going down return themselves.
QModelIndex TrackListView::GetTargetIndex(int row, bool up) const
{
    const QModelIndex start = m_model->index(row, 0);
    const QModelIndexList visible = GetVisibleIndexes();
    const qsizetype at = visible.indexOf(start);
    if (up)
        return at >= 1 ? visible.at(at - 1) : start;
    // A hidden start gives -1 for its place. With no visible row at all the limit is -1 as well,
    // so the start is returned instead of reading an empty list.
    if (at >= visible.size() - 1)
        return start;
    return visible.at(at + 1); // the first visible row when the start is hidden
}

// Without smart the answer is the current cell, in whatever column it lies; with smart it is
// always a column-0 index. Both can be invalid, so callers have to check.
QModelIndex TrackListView::GetSongToMixIndex(dj::UIChannelIdEnum channel, bool smart)
{
    if (!smart)
        return selectionModel() ? selectionModel()->currentIndex() : QModelIndex();
    const int row = m_model->getBestTrackForMix(channel);
    if (row < 0 || row >= m_model->rowCount())
        return {};
    return m_model->index(row, 0);
}

// The list is split into the moved rows and the rest, then joined again with the moved ones
// inserted. Moved rows keep their order relative to each other, whatever order they were passed
// in.
bool TrackListView::moveRows(const QList<int>& rows, int targetRow)
{
    if (m_model->inSearchMode())
        return false;
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    // The rows this table shows are the ones moved, whatever another table stored since.
    const TrackList list = m_model->shownTracks();
    // The set drops rows listed twice, which would otherwise put a track into the result twice.
    // The sorting is needed for the binary search below.
    QList<int> sorted = QSet<int>(rows.begin(), rows.end()).values();
    std::sort(sorted.begin(), sorted.end());
    TrackList moving;
    for (int r : sorted)
        if (r >= 0 && r < list.size())
            moving << list.at(r);
    TrackList rest;
    for (int r = 0; r < list.size(); ++r)
        if (!std::binary_search(sorted.begin(), sorted.end(), r))
            rest << list.at(r);
    // The target counts in the remaining rows, not in the old list. Moving row 0 of A B C D to
    // target 2 leaves B C D and gives B C A D; moving row 1 to target 1 changes nothing.
    const int at = (targetRow < 0 || targetRow > rest.size()) ? int(rest.size()) : targetRow;
    // A drop that moves nothing still stores the list back and refreshes what follows it.
    const TrackList result = rest.mid(0, at) + moving + rest.mid(at);
    // Storing comes first: UpdateData() at the end reads the rows again from the current list, and
    // would bring back the old order if the new one were not there yet.
    SearchTableModel::storeCurrentList(result, m_model->shownPlaylist());
    db->UpdateAutomixTracks(0);
    m_model->storeCurrentPlaylist();
    m_model->UpdateData();
    return result != list;
}

void TrackListView::sortBySection(int section)
{
    // The section starts as -1, so the first click on any header sorts ascending; clicking a
    // different section starts at ascending again.
    if (section == m_sortSection)
        m_sortOrder = m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    else
        m_sortOrder = Qt::AscendingOrder;
    m_sortSection = section;
    // The indicator is only display here. The view's own sorting is not switched on, so the rows
    // change order through SortTable() below.
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(section, m_sortOrder);
    // A chosen playlist is stored in the order it is shown in.
    if (!VPlaylistDatabase::getInstance()->m_columnPositions.isEmpty()) {
        m_model->SortTable(section, m_sortOrder);
        m_model->storeCurrentPlaylist();
    }
}

void TrackListView::OnClickHeader(const QPoint&)
{
    // The menu opens relative to the mouse pointer, 10 pixels to the left and 100 above, and the
    // position sent with the signal is not used.
    m_headerMenu.exec(QCursor::pos() - QPoint(10, 100));
}

// Works in four passes: read all settings, move the sections, set the widths, then hide what is
// not shown.
void TrackListView::restoreColumns()
{
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    db->m_columnPositions.clear();
    m_columnFlags.clear();
    QList<ColumnLayout> layouts;
    for (int i = 0; i < kTrackColumnCount; ++i) {
        // All layouts are read into a local list before the first move. Each move triggers
        // OnHeaderSectionMoved(), which rewrites the shared positions and stores every column, so
        // a later read would no longer find the saved values.
        const ColumnLayout l = parseColumnLayout(db->GetSettingsKeyValue(QStringLiteral("SHOWCOL%1").arg(i)), i);
        layouts << l;
        m_columnFlags << l.flag;
        db->m_columnPositions << l.position;
    }
    // Placing the columns in the order of their stored positions gives each its place
    // (earlier moves would otherwise shift the columns already placed).
    QHeaderView* header = horizontalHeader();
    QList<int> order;
    for (int i = 0; i < layouts.size(); ++i)
        order << i;
    // Stored positions 2, 0, 1 for columns 0, 1, 2 give the order 1, 2, 0. Column 1 moves to place
    // 0, column 2 to place 1, and column 0 is then already at place 2. Columns with equal
    // positions stay in index order.
    std::stable_sort(order.begin(), order.end(),
                     [&](int x, int y) { return layouts.at(x).position < layouts.at(y).position; });
    for (int i : order) {
        const int from = header->visualIndex(i);
        const int to = layouts.at(i).position;
        // A position outside the header, as damaged settings could hold, leaves the column where
        // it is.
        if (from >= 0 && to >= 0 && to < header->count() && from != to)
            header->moveSection(from, to);
    }
    // Setting a width stores the column again through OnHeaderSectionResized(), which puts back
    // the real widths after the moves stored the header's sizes of that moment.
    for (int i = 0; i < layouts.size(); ++i)
        setColumnWidth(i, layouts.at(i).width);
    showhideAllcolumns();
}

void TrackListView::showhideAllcolumns()
{
    const int n = int(VPlaylistDatabase::getInstance()->m_columnPositions.size());
    // Limited by both lists, as the positions belong to the shared database object and their
    // number can differ from that of this view's flags.
    for (int i = 0; i < n && i < m_columnFlags.size(); ++i)
        setColumnHidden(i, m_columnFlags.at(i) == 0);
    clearSpans();
}

// Finds the row by comparing the path each row holds under Qt::UserRole + 1 and takes the first
// match. A path that is not in the table marks no row, just like an empty one. A pointer obtained
// earlier from GetTrackItemDelagate() is dangling after this call and must be fetched again.
void TrackListView::HighlightPlayingTrack(const QString& path)
{
    int row = -1;
    if (!path.isEmpty())
        for (int r = 0; r < m_model->rowCount(); ++r)
            if (m_model->index(r, 0).data(Qt::UserRole + 1).toString() == path) {
                row = r;
                break;
            }
    // The new delegate is set before the old one goes (a view is never without one); the
    // view, its parent, deletes it with itself. Ratings edited through it are stored as
    // through the first.
    TrackItemDelegate* old = m_delegate;
    m_delegate = new TrackItemDelegate(this, row, row < 0 ? QColor(Qt::transparent) : QColor(16, 78, 139), 0, false);
    connect(m_delegate, &QAbstractItemDelegate::commitData, this, &TrackListView::commitItemDelegateData);
    setItemDelegate(m_delegate);
    delete old;
}

// Writes one column as "<flag> <position> <width>", for example "1 3 120". The flag comes from
// this view and the position from the shared list, so both must be up to date before the call.
void TrackListView::storeColumn(int column)
{
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    if (column < 0 || column >= m_columnFlags.size() || column >= db->m_columnPositions.size())
        return;
    ColumnLayout l;
    l.flag = m_columnFlags.at(column);
    l.position = db->m_columnPositions.at(column);
    // A hidden column is written with width 0, which reads back as the default of 100.
    l.width = isColumnHidden(column) ? 0 : columnWidth(column);
    db->SetSettingsKeyValues(QStringLiteral("SHOWCOL%1").arg(column), columnLayoutText(l), QStringLiteral("BROWSER"));
}

void TrackListView::setColumnShown(int column, bool shown)
{
    if (column < 0 || column >= m_columnFlags.size())
        return;
    int visible = 0;
    for (int f : m_columnFlags)
        visible += f != 0;
    // With flags 0 1 0, hiding column 1 is refused. Hiding a column that is already hidden passes,
    // since it takes nothing away.
    if (!shown && visible < 2 && m_columnFlags.at(column) != 0)
        return; // the only shown column stays
    m_columnFlags[column] = shown ? 1 : 0;
    // Stored before the visibility changes. When hiding, the column still has its real width at
    // this point; when showing, the 0 written here is replaced at once, because the section
    // growing from 0 sends a resize that stores it again.
    storeColumn(column);
    setColumnHidden(column, !shown);
}

// Moving one section shifts those between its old and new place, so all positions are read again,
// not just the moved one. They are completed first and stored afterwards.
void TrackListView::OnHeaderSectionMoved(int, int, int)
{
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    for (int i = 0; i < db->m_columnPositions.size(); ++i)
        db->m_columnPositions[i] = horizontalHeader()->visualIndex(i);
    for (int i = 0; i < db->m_columnPositions.size(); ++i)
        storeColumn(i);
    m_model->UpdateData();
}

void TrackListView::OnHeaderSectionResized(int column, int, int newSize)
{
    // Every width the header takes is stored, the restored ones too, except a hidden
    // column's 0: the column keeps the width it had, for when it is shown again.
    if (newSize == 0)
        return;
    storeColumn(column);
}

// Saves a chosen rating in the library's track, which is looked up by the path in column 0 of the
// edited row. Other editors, rows without a path and files not in the library are ignored.
void TrackListView::commitItemDelegateData(QWidget* editor)
{
    auto* starEditor = qobject_cast<TrackItemEditor*>(editor);
    if (!starEditor)
        return;
    const QModelIndex index = starEditor->index();
    const QString path = index.model() ? index.sibling(index.row(), 0).data(Qt::UserRole + 1).toString() : QString();
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    const TrackPtr track = path.isEmpty() ? TrackPtr() : db->m_allTracksValue(path);
    if (!track)
        return;
    // The rating is kept as text: four stars become "4".
    track->columns[Rating] = QString::number(starEditor->painter().starCount());
    db->UpdateTracksToSave({track});
}

// Takes nothing out of the track list, despite its name; RemoveItem() does that. It reduces a
// selection of several rows to one.
void TrackListView::removeSelection()
{
    const QModelIndexList rows = selectedRows();
    if (rows.isEmpty())
        return;
    // The selection model does not promise row order, so the smallest is searched for: rows 7, 3
    // and 5 give 3. It is then limited to the last row of the model.
    int target = rows.first().row();
    for (const QModelIndex& r : rows)
        target = std::min(target, r.row());
    if (m_model->rowCount() <= target)
        target = std::max(0, m_model->rowCount() - 1);
    const QModelIndex index = m_model->index(target, 0);
    setCurrentIndex(index);
    selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TrackListView::keyPressEvent(QKeyEvent* event)
{
    // Each key press sets the flag anew and releasing a key does not touch it, so it stays set
    // after Control is let go, until another key is pressed.
    m_control = event->key() == Qt::Key_Control;
    if (event->matches(QKeySequence::Delete)) {
        removeSelection();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return) {
        event->accept(); // no editor opens; loading by key goes through the browser controls
        return;
    }
    QTableView::keyPressEvent(event);
}

void TrackListView::mousePressEvent(QMouseEvent* event)
{
    // The press position is only remembered here; mouseMoveEvent() measures from it. The base
    // class still has to see the press, as it does the selecting.
    if (event->button() == Qt::LeftButton)
        m_dragStart = event->position().toPoint();
    QTableView::mousePressEvent(event);
}

// The base handler is not called, so a double click opens no editor. Below the last row the signal
// carries an invalid index, which receivers have to check.
void TrackListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    emit doubleClicked(indexAt(event->position().toPoint()));
}

QMimeData* TrackListView::mimeForSelection() const
{
    QList<QUrl> urls;
    QString first;
    for (const QModelIndex& r : selectedRows()) {
        const QString path = r.data(Qt::UserRole + 1).toString();
        // Rows without a path are left out, so there can be fewer URLs than selected rows.
        if (path.isEmpty())
            continue;
        urls << QUrl::fromLocalFile(path);
        if (first.isEmpty())
            first = path;
    }
    if (urls.isEmpty())
        return nullptr;
    auto* mime = new QMimeData;
    mime->setUrls(urls);
    // baseName() stops at the first dot: "song.live.mp3" gives "song".
    mime->setText(QFileInfo(first).baseName());
    return mime;
}

// Starts the drag once the pointer, over a cell and with only the left button down, has gone
// further than the platform's drag distance. With a distance of 10, going from (10, 10) to (16,
// 15) counts 11 and starts it. The base class never sees moves, so dragging does not extend the
// selection.
void TrackListView::mouseMoveEvent(QMouseEvent* event)
{
    if (!indexAt(event->position().toPoint()).isValid() || event->buttons() != Qt::LeftButton
        || (event->position().toPoint() - m_dragStart).manhattanLength() <= QApplication::startDragDistance())
        return;
    QMimeData* mime = mimeForSelection();
    if (!mime)
        return;
    auto* drag = new QDrag(this);
    // The drag object takes ownership of the data, and exec() returns only when the drag has
    // ended. Its result is not used, because dropEvent() has already done the move.
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction);
}

// Drops only reorder the table's own rows: a drag from anywhere else is not taken.
void TrackListView::dragEnterEvent(QDragEnterEvent* event)
{
    // The source is null for a drag from another application, so the comparison turns those away
    // as well.
    if (event->mimeData()->hasUrls() && event->source() == this) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    event->ignore();
}

void TrackListView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    // Accepted at any point of the table without asking the base class, so the empty area below
    // the last row is a valid target too.
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void TrackListView::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->accept();
}

void TrackListView::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->accept();
    // Only the table's own drag goes on from here.
    if (event->source() != this || event->mimeData()->urls().isEmpty())
        return;
    // The row under the drop point, also right of the last column (where no cell is).
    const int target = rowAt(event->position().toPoint().y());
    QList<int> rows;
    const TrackList list = m_model->shownTracks();
    for (const QUrl& url : event->mimeData()->urls()) {
        // The path is brought to the library's separator form first, since it serves as the key
        // for the track lookup.
        const QString path = dj::toUniversalSeparators(url.toLocalFile());
        if (!dj::dbase::isTrack(path))
            continue;
        const TrackPtr t = VPlaylistDatabase::getInstance()->m_allTracksValue(path);
        // The row comes from the list the table shows, not from the selection. A file the library
        // does not know, or one that is not in this list, is passed over.
        const qsizetype at = t ? list.indexOf(t) : -1;
        if (at >= 0)
            rows << int(at);
    }
    // A drop below the last row appends.
    moveRows(rows, target);
    event->setDropAction(Qt::IgnoreAction); // the rows moved here; the drag deletes nothing
}

} // namespace view
} // namespace dj
