/*
 * Draws a table cell in three layers: a background chosen by row parity, a grid line at the right
 * edge, and the standard item content on top. The plain variant leaves out the background and uses
 * another line colour.
 */
#include "app/sampleTableViewItemDelegate.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

namespace dj {

sampleTableViewItemDelegate::sampleTableViewItemDelegate() = default;

sampleTableViewItemDelegate::sampleTableViewItemDelegate(bool plain)
    : m_plain(plain)
{
}

void sampleTableViewItemDelegate::setColor(QString colour)
{
    m_colour = colour;
}

void sampleTableViewItemDelegate::setIntensity(float intensity)
{
    m_intensity = intensity;
}

// Brightens each channel by the given fraction: 31 at 0.15 gives 35.65, cut to 35, and 240 gives
// 276, limited to 255.
QColor sampleTableViewItemDelegate::gradientStart(const QColor& base, float intensity)
{
    auto up = [intensity](int c) {
        const int v = int(float(c) + float(c) * intensity); // truncated toward zero
        return std::clamp(v, 0, 255);
    };
    return QColor(up(base.red()), up(base.green()), up(base.blue()));
}

// Blue is darkened least, so the gradient runs towards blue: 35, 35, 35 becomes 13, 12, 25.
QColor sampleTableViewItemDelegate::gradientEnd(const QColor& s)
{
    return QColor(int(s.red() / 2.6), int(s.green() / 2.7), int(s.blue() / 1.4));
}

void sampleTableViewItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    painter->save();
    QStyleOptionViewItem opt(option);
    const QRect cell = opt.rect;
    const QColor base(m_colour);

    if (!m_plain) {
        if (index.row() % 2 == 0) {
            painter->fillRect(cell, base);
        } else {
            const QColor first = gradientStart(base, m_intensity);
            QLinearGradient g(QPointF(0.0, 0.5), QPointF(1.0, 0.5));
            // Coordinates from 0 to 1 span the filled rectangle, so each cell shows the whole
            // gradient.
            g.setCoordinateMode(QGradient::ObjectMode);
            g.setColorAt(0.0, first);
            g.setColorAt(1.0, gradientEnd(first));
            painter->fillRect(cell, g);
        }
    }

    const QPen previous = painter->pen();
    painter->setPen(QPen(QColor(QLatin1String(m_plain ? kPlainGridColour : kGridColour)), 1));
    // The extra 1000 pixels carry the line on below the cell, as far as the painter's clipping
    // lets it show.
    painter->drawLine(cell.right(), cell.top(), cell.right(), cell.bottom() + 1000);
    painter->setPen(previous);

    QStyledItemDelegate::paint(painter, opt, index);
    painter->restore();
}

QSize sampleTableViewItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return QStyledItemDelegate::sizeHint(option, index);
}

} // namespace dj
