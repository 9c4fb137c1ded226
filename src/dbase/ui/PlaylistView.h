#pragma once
// A track table for a temporary playlist: filled by dropping library files on it,
// reordered by dragging rows inside it, sorted, shuffled, cleared; a double click marks
// the track being played. Its shown columns are stored under "SHOWTMPCOL%1", apart from
// the main track table's. GUI thread.

#include <QList>
#include <QMenu>
#include <QPoint>
#include <QTableView>

namespace dj {
namespace dbase {
class PlaylistTableModel;
class TrackItemDelegate;
} // namespace dbase

namespace view {

class PlaylistView : public QTableView {
    Q_OBJECT
public:
    explicit PlaylistView(QWidget* parent);
    ~PlaylistView() override;

    dbase::PlaylistTableModel* playlistModel() const { return m_model; }
    QMenu* headerMenu() { return &m_headerMenu; }
    const QList<int>& columnFlags() const { return m_columnFlags; }
    bool controlFlag() const { return m_control; }
    bool autoRemove() const { return m_autoRemove; }
    void setAutoRemove(bool on) { m_autoRemove = on; }
    // The row the current delegate fills, -1 when none.
    int highlightedRow() const { return m_highlightRow; }

    void showhideAllcolumns();
    void shuffle();
    void clear();
    void RemoveDuplicateItems();
    void RemovedPlayedItems();
    void RemoveItem();
    QModelIndex GetSongToMixIndex() const;
    // Fills the row of the track at path; an empty path fills none.
    void HighlightPlayingTrack(const QString& path);
    int sizeHintForRow(int row) const override;

public slots:
    void OnClickHeader(const QPoint& pos);
    void showhidecolumn();
    void sortByColumn(int column);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void installHighlight(int row, const QColor& colour);
    bool fromHere(const QDropEvent* event) const;

    dbase::PlaylistTableModel* m_model = nullptr;
    bool m_autoRemove = false;
    QMenu m_headerMenu;
    QList<int> m_columnFlags;
    QPoint m_dragStart;
    bool m_control = false;
    int m_highlightRow = -1;
};

} // namespace view
} // namespace dj
