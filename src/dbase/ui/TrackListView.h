#pragma once
// The library browser's track table: a table view over its own SearchTableModel, with the
// library's row delegate and header, header clicks that sort, a drag within the table that
// reorders the current track list, and the category views of the browser tree. GUI thread.

#include "app/Track.h"
#include "app/bus/browser_categories.h"
#include "app/bus/ui_actions.h"

#include <QList>
#include <QMenu>
#include <QModelIndex>
#include <QTableView>
#include <QVariant>

class QMimeData;

namespace dj {
namespace dbase {
class SearchTableModel;
class TrackItemDelegate;
} // namespace dbase

namespace view {

// One column's stored layout: "SHOWCOL<n>" = "<shown> <position> <width>".
struct ColumnLayout {
    int flag = 0;
    int position = 0;
    int width = 100;
};
ColumnLayout parseColumnLayout(const QString& value, int column);
QString columnLayoutText(const ColumnLayout& layout);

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
    // Empties the table.
    void updateTableView();
    void filterDir(const QString& path);
    // The model's operations of the same names; those that fill the table show the columns
    // after their stored flags again.
    void filterArtists(const QString& artist);
    void filterGenres(const QString& genre);
    void filterHistory(const QString& period);
    void filterAllSongs();
    void filterAllSamples();
    void filterRecordings();
    void filterLoopSamples();
    void filterRecentlyAdded();
    void filterMostPlayed();
    void filterTopRated();
    void filterPlaylist(const QString& playlistId);
    void LoadPlaylist(const QString& path);
    void ReplaceTracks(const dj::dbase::TrackList& tracks);
    void RemoveDuplicateItems();
    void shuffle();
    void clearPlaylist();
    bool renamePlaylist(const QString& path, const QString& newName);
    void deletePlaylist(const QString& path);
    // A playlist of the selected rows, or of every row shown (allRows); its path.
    QString createPlaylist(const QString& name, int format, bool allRows);
    // Takes the selected rows out of the current track list (every row, for RemoveAllItems),
    // with the Control flag.
    void RemoveItem();
    void RemoveAllItems();
    // Whether the last key pressed in the table was the Control key.
    bool controlFlag() const { return m_control; }
    int sizeHintForRow(int row) const override;
    void SmartAdvise(const QString& path, dj::UIChannelIdEnum channel);
    // Puts a new row delegate in place of the current one: for an empty path it marks no
    // row; for a path in the table it marks that track's row.
    void HighlightPlayingTrack(const QString& path);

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
    // `targetRow` of the remaining rows; a target of -1 or past the end appends. Search hits are
    // not reordered. The list is stored back and what follows it refreshed also when
    // nothing moved. True when the list changed.
    bool moveRows(const QList<int>& rows, int targetRow);
    // Sorts by a header section: a second click on the same section reverses the order.
    void sortBySection(int section);

    // Shows the columns whose stored flag is set and hides the others.
    void showhideAllcolumns();
    QList<int> columnFlags() const { return m_columnFlags; }
    // Shows or hides one column from the header menu; the last shown column stays.
    void setColumnShown(int column, bool shown);
    // The header's column menu: one checkable entry per column.
    QMenu* headerMenu() { return &m_headerMenu; }
    // The drag's data for the selected rows: their files as URLs and the first one's base
    // name as text; null when no selected row has a file. The caller owns it.
    QMimeData* mimeForSelection() const;
    // Makes the smallest selected row the current one (the Delete key).
    void removeSelection();

signals:
    void updateTotalTime();

public slots:
    void OnHeaderSectionMoved(int logical, int oldVisual, int newVisual);
    void OnHeaderSectionResized(int column, int oldSize, int newSize);
    void commitItemDelegateData(QWidget* editor);
    void OnClickHeader(const QPoint& point);
    // The model's list changed: the panel shows the count and total time again.
    void updateRowsCount();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions) override {}
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    dj::dbase::SearchTableModel* m_model = nullptr;
    dj::dbase::TrackItemDelegate* m_delegate = nullptr;
    void restoreColumns();
    void storeColumn(int column);

    int m_channel = 0;
    QList<int> m_columnFlags;
    QMenu m_headerMenu;
    bool m_control = false;
    QPoint m_dragStart;
    int m_sortSection = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

} // namespace view
} // namespace dj
