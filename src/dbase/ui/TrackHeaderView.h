#pragma once
// The column header of a library track table: the standard sections with the same thin
// separators as the rows, none at the right-most visible column.

#include <QHeaderView>

namespace dj {
namespace dbase {

class TrackHeaderView : public QHeaderView {
    Q_OBJECT
public:
    TrackHeaderView(QWidget* parent, bool changeableSkin);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    bool m_changeableSkin = false;
};

} // namespace dbase
} // namespace dj
