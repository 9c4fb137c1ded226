#include "dbase/ui/TrackHeaderView.h"

#include "dbase/ui/TrackItemDelegate.h"

#include <QPainter>

namespace dj {
namespace dbase {

TrackHeaderView::TrackHeaderView(QWidget* parent, bool changeableSkin)
    : QHeaderView(Qt::Horizontal, parent)
    , m_changeableSkin(changeableSkin)
{
}

void TrackHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    const QPen pen = painter->pen();
    painter->setPen(QPen(QColor(m_changeableSkin ? QStringLiteral("#515E67") : QStringLiteral("#698198")), 1));
    if (logicalIndex != TrackItemDelegate::rightMostVisibleColumn())
        painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->setPen(pen);
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
}

} // namespace dbase
} // namespace dj
