#pragma once
// The in-place editor of a track table's Rating cell: shows the stars of its painter,
// follows the pointer to choose a star count and finishes on a click.

#include "dbase/TrackItemPainter.h"

#include <QModelIndex>
#include <QWidget>

namespace dj {
namespace dbase {

class TrackItemEditor : public QWidget {
    Q_OBJECT
public:
    TrackItemEditor(QWidget* parent, const QModelIndex& index);

    QSize sizeHint() const override;
    // The star number under a horizontal position; -1 beyond the places.
    int starAtPosition(int x) const;

    void setPainter(const TrackItemPainter& painter) { m_painter = painter; }
    TrackItemPainter painter() const { return m_painter; }
    QModelIndex index() const { return m_index; }

signals:
    void editingFinished();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QModelIndex m_index;
    TrackItemPainter m_painter;
};

} // namespace dbase
} // namespace dj
