#include "dbase/ui/TrackListView.h"

#include "dbase/SearchTableModel.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/ui/TrackHeaderView.h"
#include "dbase/ui/TrackItemDelegate.h"

#include <QDebug>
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

TrackListView::TrackListView(QWidget* parent, int channel, bool changeableSkin)
    : QTableView(parent)
    , m_channel(channel)
{
    m_model = new SearchTableModel(this, channel);
    setModel(m_model);
    m_delegate = new TrackItemDelegate(this, -1, QColor(Qt::transparent), channel, changeableSkin);
    setItemDelegate(m_delegate);
    setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(false);
    setAlternatingRowColors(changeableSkin);
    auto* header = new TrackHeaderView(this, changeableSkin);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    setHorizontalHeader(header);
    verticalHeader()->hide();
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    connect(header, &QHeaderView::sectionClicked, this, &TrackListView::sortBySection);
    connect(header, &QHeaderView::sectionMoved, this, &TrackListView::OnHeaderSectionMoved);
    connect(m_model, &SearchTableModel::updateTable, this, &TrackListView::updateTotalTime);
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
        m_model->filterDir(path);
        break;
    case CATEGORY_HISTORY:
    case CATEGORY_ITUNES:
    case CATEGORY_PLAYLISTS:
    case CATEGORY_GENRES:
    case CATEGORY_SOUND_LIBRARIES:
    case CATEGORY_RECORDINGS:
    case CATEGORY_ARTISTS:
    case CATEGORY_EXPLORER:
        m_model->clearPlaylist();
        break;
    case CATEGORY_ITUNES_PLAYLIST:
        m_model->ReplaceTracks(value.value<TrackList>());
        break;
    case CATEGORY_PLAYLIST:
    case CATEGORY_PARTY_PLAYLIST:
        m_model->LoadPlaylist(path);
        break;
    case CATEGORY_MOST_PLAYED:
        m_model->filterMostPlayed();
        break;
    case CATEGORY_LAST_ADDED:
        m_model->filterRecentlyAdded();
        break;
    case CATEGORY_GENRE:
        m_model->filterGenres(path);
        break;
    case CATEGORY_HISTORY_PERIOD:
        m_model->filterHistory(path);
        break;
    case CATEGORY_ALL_SONGS:
        m_model->filterAllSongs();
        break;
    case CATEGORY_ALL_SAMPLES:
        m_model->filterAllSamples();
        break;
    case CATEGORY_ARTIST:
        m_model->filterArtists(path);
        break;
    case CATEGORY_MIX:
        m_model->filterRecordings();
        break;
    case CATEGORY_SAMPLES:
        m_model->filterLoopSamples();
        break;
    case CATEGORY_TOP_RATED:
        m_model->filterTopRated();
        break;
    default:
        qDebug() << "unhandeled category" << int(category);
        break;
    }
}

void TrackListView::SearchTrack(const QString& text, int mask)
{
    m_model->SearchTrack(text, mask);
}

void TrackListView::filterDir(const QString& path)
{
    m_model->filterDir(path);
}

void TrackListView::RemoveItem()
{
    QList<int> rows;
    for (const QModelIndex& index : selectedRows())
        rows << index.row();
    m_model->RemoveItem(rows, false);
}

void TrackListView::SmartAdvise(const QString& path, dj::UIChannelIdEnum channel)
{
    m_model->SmartAdvise(path, channel);
}

QModelIndexList TrackListView::selectedRows() const
{
    if (!selectionModel())
        return {};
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

QModelIndex TrackListView::GetTargetIndex(int row, bool up) const
{
    const int rows = m_model->rowCount();
    for (int r = up ? row - 1 : row + 1; r >= 0 && r < rows; r += up ? -1 : 1)
        if (!isRowHidden(r))
            return m_model->index(r, 0);
    return m_model->index(row, 0);
}

QModelIndex TrackListView::GetSongToMixIndex(dj::UIChannelIdEnum channel, bool)
{
    const int row = m_model->getBestTrackForMix(channel);
    if (row < 0 || row >= m_model->rowCount())
        return {};
    return m_model->index(row, 0);
}

bool TrackListView::moveRows(const QList<int>& rows, int targetRow)
{
    if (m_model->inSearchMode() || rows.isEmpty())
        return false;
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    TrackList list = db->m_playlistTracks.value(0);
    QList<int> sorted = QSet<int>(rows.begin(), rows.end()).values();
    std::sort(sorted.begin(), sorted.end());
    TrackList moving;
    for (int r : sorted)
        if (r >= 0 && r < list.size())
            moving << list.at(r);
    if (moving.isEmpty())
        return false;
    TrackList rest;
    for (int r = 0; r < list.size(); ++r)
        if (!std::binary_search(sorted.begin(), sorted.end(), r))
            rest << list.at(r);
    const int at = (targetRow < 0 || targetRow > rest.size()) ? int(rest.size()) : targetRow;
    TrackList result = rest.mid(0, at) + moving + rest.mid(at);
    if (result == list)
        return false;
    db->m_playlistTracks.insert(0, result);
    m_model->UpdateData();
    clearSelection();
    for (int i = 0; i < moving.size(); ++i)
        selectionModel()->select(m_model->index(at + i, 0),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    return true;
}

void TrackListView::sortBySection(int section)
{
    if (section == m_sortSection)
        m_sortOrder = m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    else
        m_sortOrder = Qt::AscendingOrder;
    m_sortSection = section;
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(section, m_sortOrder);
    m_model->SortTable(section, m_sortOrder);
}

void TrackListView::OnHeaderSectionMoved(int, int, int)
{
    // The column order is kept by the header; the library's stored layout follows it
    // when the settings are written.
}

void TrackListView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->source() == this) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    QTableView::dragEnterEvent(event);
}

void TrackListView::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->source() == this) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    QTableView::dragMoveEvent(event);
}

void TrackListView::dropEvent(QDropEvent* event)
{
    if (event->source() != this) {
        QTableView::dropEvent(event);
        return;
    }
    const QModelIndex target = indexAt(event->position().toPoint());
    QList<int> rows;
    for (const QModelIndex& index : selectedRows())
        rows << index.row();
    // A drop below the last row appends.
    moveRows(rows, target.isValid() ? target.row() : -1);
    event->setDropAction(Qt::IgnoreAction); // the rows moved here; the drag deletes nothing
    event->accept();
}

} // namespace view
} // namespace dj
