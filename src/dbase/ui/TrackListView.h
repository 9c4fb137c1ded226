#pragma once
// The library browser's track table: a table view over its own SearchTableModel, with the
// library's row delegate and header, header clicks that sort, a drag within the table that
// reorders the current track list, and the category views of the browser tree. GUI thread.

#include "app/Track.h"
#include "app/bus/browser_categories.h"
#include "app/bus/ui_actions.h"

#include <QList>
#include <QModelIndex>
#include <QTableView>
#include <QVariant>

namespace dj {
namespace dbase {
class SearchTableModel;
class TrackItemDelegate;
} // namespace dbase

namespace view {

class TrackListView : public QTableView {
    Q_OBJECT
public:
    TrackListView(QWidget* parent, int channel, bool changeableSkin);

    dj::dbase::SearchTableModel* searchModel() const { return m_model; }
    dj::dbase::TrackItemDelegate* GetTrackItemDelagate() const { return m_delegate; }

    // Rows are read again from the channel's current track list.
    void UpdateData();
    void UpdateData(const dj::dbase::TrackList& tracks);
    // Fills the table for a chosen tree node (see the category list in the .cpp).
    void UpdateView(const QString& path, dj::dbase::CATEGORY category, const QVariant& value);
    void SearchTrack(const QString& text, int mask);
    void filterDir(const QString& path);
    // Takes the selected rows out of the current track list.
    void RemoveItem();
    void SmartAdvise(const QString& path, dj::UIChannelIdEnum channel);

    // The selected rows (column 0), in the selection model's order.
    QModelIndexList selectedRows() const;
    QModelIndexList GetSelectedIndexes() const { return selectedRows(); }
    // Column-0 index of every row that is not hidden, in row order.
    QModelIndexList GetVisibleIndexes() const;
    // The nearest visible row above (up) or below a row, or the row itself.
    QModelIndex GetTargetIndex(int row, bool up) const;
    // The row the table model rates best for mixing with a deck (invalid when none).
    QModelIndex GetSongToMixIndex(dj::UIChannelIdEnum channel, bool flag);

    // Moves the listed rows of the current track list so that the first of them lands at
    // `targetRow` of the remaining rows; a target past the end appends. Search hits are
    // not reordered. True when the list changed.
    bool moveRows(const QList<int>& rows, int targetRow);
    // Sorts by a header section: a second click on the same section reverses the order.
    void sortBySection(int section);

signals:
    void updateTotalTime();

public slots:
    void OnHeaderSectionMoved(int logical, int oldVisual, int newVisual);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    dj::dbase::SearchTableModel* m_model = nullptr;
    dj::dbase::TrackItemDelegate* m_delegate = nullptr;
    int m_channel = 0;
    int m_sortSection = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

} // namespace view
} // namespace dj
