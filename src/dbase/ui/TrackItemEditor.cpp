/*
 * Turns pointer movement into a star rating and draws it while the choice is open. Each move maps
 * the x position to a star count kept in the painter, and a press only announces that the choice
 * is final. The widget writes nothing to a model: the count is read back through painter().
 */
#include "dbase/ui/TrackItemEditor.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

namespace dj {
namespace dbase {

TrackItemEditor::TrackItemEditor(QWidget* parent, const QModelIndex& index)
    : QWidget(parent)
    , m_index(index)
{
    setAttribute(Qt::WA_MouseTracking, true);
    setMouseTracking(true);
    QRadialGradient gradient(0, 0, 0.8);
    gradient.setSpread(QGradient::PadSpread);
    gradient.setColorAt(0.5, QColor(64, 64, 63));
    gradient.setColorAt(1.0, QColor(47, 86, 94));
    QPalette p = palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setBrush(g, QPalette::Window, QBrush(gradient));
    setPalette(p);
    setAutoFillBackground(true);
}

QSize TrackItemEditor::sizeHint() const
{
    return m_painter.sizeHint();
}

int TrackItemEditor::starAtPosition(int x) const
{
    // Only x 0 itself gives zero stars, which is how a rating is cleared.
    if (x == 0)
        return 0;
    const int places = m_painter.maxStarCount();
    if (places <= 0)
        return -1;
    const int step = m_painter.sizeHint().width() / places;
    if (step <= 0)
        return -1;
    // With a width of 100 and 5 places a step is 20: x 19 gives 1, x 20 gives 2, and x 100 gives
    // 6, refused as -1.
    const int n = x / step + 1;
    if (n < 0 || n > places)
        return -1;
    return n;
}

void TrackItemEditor::mouseMoveEvent(QMouseEvent* event)
{
    const int n = starAtPosition(int(event->position().x()));
    // Off the stars the last count stays, and an unchanged count causes no repaint.
    if (n != -1 && n != m_painter.starCount()) {
        m_painter.setStarCount(n);
        update();
    }
    event->accept();
}

void TrackItemEditor::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    emit editingFinished();
}

void TrackItemEditor::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void TrackItemEditor::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect r(0, 0, width(), height());
    painter.fillRect(r, palette().brush(QPalette::Window));
    m_painter.paint(&painter, r, palette(), TrackItemPainter::Stars);
}

} // namespace dbase
} // namespace dj
