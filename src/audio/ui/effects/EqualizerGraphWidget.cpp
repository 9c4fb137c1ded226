/*
 * Paints a stored curve by setting the painter's window to the curve's own coordinates, so that
 * the path is drawn unscaled by hand. drawGraph() only stores the data and asks for a repaint;
 * paintEvent() derives the scale, the guide lines and the caption from the curve's bounding box.
 */
#include "audio/ui/effects/EqualizerGraphWidget.h"

#include <QPainter>

#include <cmath>

namespace dj::audio {

EqualizerGraphWidget::EqualizerGraphWidget(QWidget* parent) : QWidget(parent), m_brush(Qt::red)
{
    // Qt then skips erasing the background, so paintEvent() has to fill the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumHeight(50);
}

void EqualizerGraphWidget::drawGraph(const QPainterPath& curve, float marker)
{
    m_curve = curve;
    m_marker = marker;
    update();
}

void EqualizerGraphWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    const QRectF b = m_curve.boundingRect();
    double m = 0;
    m_caption.clear();
    if (b.height() == 0) {
        // A flat curve has no height to scale by, so a window 2 units high is centred on it.
        p.setWindow(int(b.x()), int(b.y() - 1), int(b.width()), 2);
    } else {
        m = std::max(std::fabs(b.y()), std::fabs(b.y() + b.height()));
        // Shows at least 24 dB either way, more with a 20% margin: a peak of 10 gives -24, a peak
        // of 30 gives -36 and a window 72 high.
        const double top = -1.2 * m < -24 ? std::trunc(-1.2 * m) : -24;
        p.setWindow(int(b.x()), int(top), int(b.width()), int(2 * std::fabs(top)));
        p.setPen(QPen(Qt::blue, 0));
        p.drawLine(QPointF(int(b.x()), int(-m)), QPointF(int(b.x()) + 1000, int(-m)));
        p.drawLine(QPointF(int(b.x()), int(m)), QPointF(int(b.x()) + 1000, int(m)));
        if (m_marker > 0) {
            p.setPen(QPen(Qt::green, 0));
            p.drawLine(QPointF(int(m_marker), int(-m)), QPointF(int(m_marker), int(m)));
        }
    }
    p.setPen(QPen(Qt::black, 0));
    p.drawLine(QPointF(b.x(), 0), QPointF(b.x() + b.width(), 0));
    QPen curvePen(m_brush, 0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    curvePen.setCosmetic(true);
    p.setPen(curvePen);
    p.drawPath(m_curve);
    // Back to widget coordinates, so that the caption's position is in pixels and its text is not
    // scaled.
    p.setWindow(rect());
    if (m != 0) {
        m_caption = QStringLiteral("green line represents Fc blue lines mean +/-") + QString::number(m, 'f', 2) +
                    QStringLiteral(" dB");
        p.setPen(Qt::black);
        p.drawText(30, 10, m_caption);
    }
}

} // namespace dj::audio
