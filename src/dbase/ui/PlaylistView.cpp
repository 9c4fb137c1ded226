#include "dbase/ui/PlaylistView.h"

#include "app/nametables.h"
#include "dbase/PlaylistTableModel.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/ui/TrackItemDelegate.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <numeric>

namespace dj {
namespace view {

using dbase::PlaylistTableModel;
using dbase::TrackItemDelegate;
using dbase::VPlaylistDatabase;
using dbase::columnNames;
using dbase::kTrackColumnCount;

namespace {

constexpr int kAbsolutePathColumn = 18;

QString columnKey(int column)
{
    return QStringLiteral("SHOWTMPCOL%1").arg(column);
}

} // namespace

PlaylistView::PlaylistView(QWidget* parent) : QTableView(parent)
{
    setEditTriggers(QAbstractItemView::SelectedClicked);
    setState(QAbstractItemView::EditingState);
    setSortingEnabled(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(false);
    setAlternatingRowColors(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);

    QHeaderView* header = horizontalHeader();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this, &PlaylistView::OnClickHeader);
    connect(header, &QHeaderView::sectionClicked, this, &PlaylistView::sortByColumn);

    m_model = new PlaylistTableModel(this);
    setModel(m_model);
    resizeRowsToContents();
    verticalHeader()->hide();
    setDragEnabled(true);

    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    for (int i = 0; i < kTrackColumnCount; ++i)
        m_columnFlags.append(db->GetSettingsKeyValue(columnKey(i)).toInt());
    showhideAllcolumns();

    for (int i = 0; i < kTrackColumnCount && i < columnNames.size(); ++i) {
        QAction* a = m_headerMenu.addAction(QCoreApplication::translate("ActionString", qPrintable(columnNames.at(i))));
        a->setCheckable(true);
        a->setData(i);
        a->setChecked(m_columnFlags.value(i) != 0);
        connect(a, &QAction::triggered, this, &PlaylistView::showhidecolumn);
    }
    m_headerMenu.addSeparator();
    m_headerMenu.addAction(tr("Order..."));
    m_autoRemove = false;
    m_control = false;
}

PlaylistView::~PlaylistView() = default;

void PlaylistView::showhideAllcolumns()
{
    auto apply = [this] {
        horizontalHeader()->setStretchLastSection(true);
        clearSpans();
    };
    for (int i = 0; i < m_columnFlags.size(); ++i)
        setColumnHidden(i, m_columnFlags.at(i) == 0);
    apply();
    if (std::accumulate(m_columnFlags.begin(), m_columnFlags.end(), 0) == 0) {
        setColumnHidden(kAbsolutePathColumn, false);
        apply();
    }
}

void PlaylistView::showhidecolumn()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    const int column = action->data().toInt();
    if (column < 0 || column >= m_columnFlags.size())
        return;
    const int shown = std::accumulate(m_columnFlags.begin(), m_columnFlags.end(), 0);
    if (shown < 2 && m_columnFlags.at(column) == 1) {
        action->setChecked(true); // the only shown column stays
        return;
    }
    const int flag = m_columnFlags.at(column) ? 0 : 1;
    m_columnFlags[column] = flag;
    VPlaylistDatabase::getInstance()->SetSettingsKeyValues(columnKey(column), flag ? QStringLiteral("1") : QStringLiteral("0"),
                                                          QStringLiteral("BROWSER"));
    setColumnHidden(column, flag == 0);
    action->setChecked(flag != 0);
}

void PlaylistView::OnClickHeader(const QPoint&)
{
    m_headerMenu.exec(QCursor::pos() - QPoint(10, 100));
    resizeRowsToContents();
}

void PlaylistView::sortByColumn(int column)
{
    m_model->SortTable(column, horizontalHeader()->sortIndicatorOrder());
    resizeRowsToContents();
}

void PlaylistView::shuffle()
{
    m_model->shuffle();
    resizeRowsToContents();
}

void PlaylistView::clear()
{
    m_model->clear();
    resizeRowsToContents();
}

void PlaylistView::RemoveDuplicateItems()
{
    m_model->RemoveDuplicateItems();
    resizeRowsToContents();
}

void PlaylistView::RemovedPlayedItems()
{
    m_model->RemovePlayedTracks();
    resizeRowsToContents();
}

void PlaylistView::RemoveItem()
{
    QList<int> rows;
    const QModelIndexList selected = selectionModel()->selectedRows(0);
    for (const QModelIndex& index : selected)
        rows.append(index.row());
    m_model->RemoveItem(rows, m_control);
    resizeRowsToContents();
}

QModelIndex PlaylistView::GetSongToMixIndex() const
{
    return selectionModel()->currentIndex();
}

void PlaylistView::installHighlight(int row, const QColor& colour)
{
    QAbstractItemDelegate* old = itemDelegate();
    // The view always keeps a delegate: the new one is set before the old one goes.
    setItemDelegate(new TrackItemDelegate(this, row, colour, 0, false));
    if (old && old->parent() == this)
        delete old;
    m_highlightRow = row;
}

void PlaylistView::HighlightPlayingTrack(const QString& path)
{
    int row = -1;
    if (!path.isEmpty()) {
        for (int r = 0; r < m_model->rowCount(); ++r) {
            if (m_model->index(r, 0).data(Qt::UserRole + 1).toString() == path) {
                row = r;
                break;
            }
        }
    }
    installHighlight(row, row < 0 ? QColor(Qt::transparent) : QColor(16, 78, 139));
}

int PlaylistView::sizeHintForRow(int) const
{
    return font().pointSize() + 2;
}

void PlaylistView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragStart = event->position().toPoint();
    QTableView::mousePressEvent(event);
}

void PlaylistView::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() != Qt::LeftButton)
        return;
    if ((event->position().toPoint() - m_dragStart).manhattanLength() <= QApplication::startDragDistance())
        return;
    QList<QUrl> urls;
    const QModelIndexList selected = selectionModel()->selectedRows(0);
    for (const QModelIndex& index : selected)
        urls.append(QUrl::fromLocalFile(index.data(Qt::UserRole + 1).toString()));
    auto* mime = new QMimeData;
    mime->setUrls(urls);
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction);
}

void PlaylistView::keyPressEvent(QKeyEvent* event)
{
    m_control = event->key() == Qt::Key_Control;
}

bool PlaylistView::fromHere(const QDropEvent* event) const
{
    return event->source() == this || event->source() == viewport();
}

void PlaylistView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void PlaylistView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->setDropAction(fromHere(event) ? Qt::MoveAction : Qt::CopyAction);
    event->accept();
}

void PlaylistView::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->accept();
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!urls.isEmpty()) {
        if (fromHere(event))
            m_model->AddTempTrack(urls, true, rowAt(event->position().toPoint().y()));
        else
            m_model->AddTempTrack(urls, false, -1);
    }
    resizeRowsToContents();
    event->setDropAction(Qt::MoveAction);
}

void PlaylistView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return; // outside the rows: no track to mark
    const int row = index.row();
    m_model->ManagePlayedTracks(row);
    m_model->m_playingRow = row;
    emit doubleClicked(index);
    if (m_autoRemove)
        m_model->AutoRemoveTrack(row);
    installHighlight(row, QColor(16, 78, 139));
}

} // namespace view
} // namespace dj
