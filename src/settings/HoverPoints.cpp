/*
 * Lays editable points over a widget by filtering its events. A left press grabs a point or
 * inserts one near a connecting segment, mouse moves drag it, and a right press removes it.
 * m_points and m_pins are kept at the same length, and m_currentIndex is the dragged point or -1.
 * Mouse edits end in firePointChange(), which sorts if asked and emits pointsChanged, and the
 * constructor ties that signal to the widget's repaint.
 */
#include "settings/HoverPoints.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace dj {

// Distance from p to the endless line through a and b: the cross product, cut to a whole number,
// over the length of ab. For a (0,0), b (100,0) and p (50,4.9) that is 490 / 100 = 4.9. The line
// has no ends here, so the caller checks separately that p lies between them. Equal a and b give 0
// / 0, a NaN that fails the caller's "< 5" test.
float distance(QPointF p, QPointF a, QPointF b)
{
    const double numerator = std::trunc((a.y() - p.y()) * (b.x() - a.x()) - (a.x() - p.x()) * (b.y() - a.y()));
    const double length = std::sqrt((b.x() - a.x()) * (b.x() - a.x()) + (b.y() - a.y()) * (b.y() - a.y()));
    return float(std::fabs(numerator) / length);
}

bool x_less_than(const QPointF& p1, const QPointF& p2)
{
    return p1.x() < p2.x();
}

bool y_less_than(const QPointF& p1, const QPointF& p2)
{
    return p1.y() < p2.y();
}

HoverPoints::HoverPoints(QWidget* widget, ChannelShape shape)
    : QObject(widget)
    , m_widget(widget)
    , m_shape(shape)
    , m_pointPen(QColor(255, 255, 255, 191), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin)
    , m_pointBrush(QColor(191, 191, 191, 127))
    , m_connectionPen(shape == ChannelA ? QColor(255, 0, 0, 220) : QColor(0, 0, 255, 220), 4.0, Qt::SolidLine,
                      Qt::SquareCap, Qt::BevelJoin)
{
    // The filter is what brings the widget's events here; the widget's own class needs no change.
    // As its QObject parent, the widget also deletes this object.
    widget->installEventFilter(this);
    widget->setAttribute(Qt::WA_AcceptTouchEvents, false);
    connect(this, &HoverPoints::pointsChanged, m_widget, qOverload<>(&QWidget::update));
}

QRectF HoverPoints::effectiveBounds() const
{
    // Bounds without an area mean the whole widget, read at each call so that it follows a resize.
    if (m_bounds.width() <= 0 || m_bounds.height() <= 0)
        return QRectF(m_widget->rect());
    return m_bounds;
}

// Clamps to the bounds, and a pinned side fixes its coordinate to that edge while the other axis
// stays free. With bounds from (0,0) to (200,100) and PinLeft, a drag to (50,30) gives (0,30).
QPointF HoverPoints::bound(const QPointF& point, unsigned int flags) const
{
    const QRectF r = effectiveBounds();
    const double left = r.left(), top = r.top(), right = r.left() + r.width(), bottom = r.top() + r.height();
    QPointF p = point;
    if (p.x() < left || (flags & PinLeft))
        p.setX(left);
    else if (p.x() > right || (flags & PinRight))
        p.setX(right);
    if (p.y() < top || (flags & PinTop))
        p.setY(top);
    else if (p.y() > bottom || (flags & PinBottom))
        p.setY(bottom);
    return p;
}

// Used for both drawing and hit testing, so the area that reacts to a click is the shape on
// screen.
QRectF HoverPoints::pointBox(const QPointF& centre) const
{
    return QRectF(centre.x() - m_pointSize.width() / 2, centre.y() - m_pointSize.height() / 2, m_pointSize.width(),
                  m_pointSize.height());
}

// Clears all pins, so pinPoint() has to be called after this. Nothing is emitted and no repaint is
// requested.
void HoverPoints::setPoints(const QPolygonF& points)
{
    m_points.clear();
    for (const QPointF& p : points)
        m_points << bound(p, 0);
    m_pins.fill(0, m_points.size());
}

// Only stores the flags: the point itself goes to the edge at its next movePoint(). Any non-zero
// flag also protects it from removal by right click.
void HoverPoints::pinPoint(int index, unsigned int flags)
{
    if (index >= 0 && index < m_pins.size())
        m_pins[index] = flags;
}

void HoverPoints::movePoint(int index, const QPointF& point, bool emitUpdate)
{
    if (index < 0 || index >= m_points.size())
        return;
    m_points[index] = bound(point, m_pins.value(index));
    if (emitUpdate)
        firePointChange();
}

void HoverPoints::firePointChange()
{
    if (m_sortOrder == SortNone) {
        emit pointsChanged(m_points);
        return;
    }
    // Sorting can change the dragged point's index, so it is found again by its coordinates.
    // Dragging the point at x 10 past one at x 20 moves it from index 0 to 1; without the update
    // the next mouse move would pull the other point.
    QPointF current;
    const bool following = m_currentIndex != -1 && m_currentIndex < m_points.size();
    if (following)
        current = m_points.at(m_currentIndex);
    std::sort(m_points.begin(), m_points.end(), m_sortOrder == SortByX ? x_less_than : y_less_than);
    if (following) {
        for (int i = 0; i < m_points.size(); ++i) {
            if (std::fabs(m_points.at(i).x() - current.x()) <= 1e-12
                && std::fabs(m_points.at(i).y() - current.y()) <= 1e-12) {
                m_currentIndex = i;
                break;
            }
        }
    }
    emit pointsChanged(m_points);
}

bool HoverPoints::eventFilter(QObject* object, QEvent* event)
{
    // m_widget is null while the paint case below passes an event on, which lets that event
    // through to the widget.
    if (!m_widget || object != m_widget || !m_enabled)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        const QPointF clicked(me->position().toPoint());
        // The first point whose shape holds the click wins if several overlap. For ChannelA the
        // shape is an ellipse, so the corners of its box do not count.
        int index = -1;
        for (int i = 0; i < m_points.size(); ++i) {
            QPainterPath box;
            if (m_shape == ChannelA)
                box.addEllipse(pointBox(m_points.at(i)));
            else
                box.addRect(pointBox(m_points.at(i)));
            if (box.contains(clicked)) {
                index = i;
                break;
            }
        }
        if (me->button() == Qt::LeftButton) {
            if (index != -1) {
                m_currentIndex = index;
                return true;
            }
            if (!m_editable)
                return false;
            int pos = 0;
            // The new point goes before the first one with a larger x: with points at 0, 50 and
            // 100, a click at 60 gives position 2.
            if (m_sortOrder == SortByX) {
                pos = int(m_points.size());
                for (int i = 0; i < m_points.size(); ++i)
                    if (m_points.at(i).x() > clicked.x()) {
                        pos = i;
                        break;
                    }
                if (pos == m_points.size())
                    pos = 0;
            } else if (m_sortOrder == SortByY) {
                pos = int(m_points.size());
                for (int i = 0; i < m_points.size(); ++i)
                    if (m_points.at(i).y() > clicked.y()) {
                        pos = i;
                        break;
                    }
                if (pos == m_points.size())
                    pos = 0;
            }
            bool accepted = false;
            for (int k = 0; k + 1 < m_points.size(); ++k) {
                const QPointF a = m_points.at(k), b = m_points.at(k + 1);
                // A click adds a point only if it is less than 5 pixels from the straight line
                // between two neighbours and strictly between them in x.
                if (distance(clicked, a, b) < 5.0f && clicked.x() > a.x() && b.x() > clicked.x()) {
                    accepted = true;
                    break;
                }
            }
            if (!accepted)
                return false;
            // Both lists grow at the same position, and the new point starts unpinned. It becomes
            // the current one before firePointChange(), so the index follows the sort and the same
            // press can carry on as a drag.
            m_points.insert(pos, clicked);
            m_pins.insert(pos, 0);
            m_currentIndex = pos;
            firePointChange();
            return true;
        }
        if (me->button() == Qt::RightButton && index != -1 && m_editable) {
            // A pinned point stays, but the click is still consumed and the change still
            // announced.
            if (m_pins.value(index) == 0) {
                m_pins.remove(index);
                m_points.remove(index);
            }
            firePointChange();
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonRelease:
        // Ends the drag; the release itself still reaches the widget.
        m_currentIndex = -1;
        return false;
    case QEvent::MouseMove:
        if (!m_editable || m_currentIndex == -1)
            return false;
        movePoint(m_currentIndex, QPointF(static_cast<QMouseEvent*>(event)->position().toPoint()), true);
        return false;
    case QEvent::Paint: {
        // The widget paints itself first, underneath the points.
        QWidget* widget = m_widget;
        // sendEvent() runs this filter again for the same event. With m_widget null the filter
        // steps aside and the widget paints; otherwise it would call itself without end. The
        // pointer must be back before paintPoints(), and returning true stops a second widget
        // paint from covering the points.
        m_widget = nullptr;
        QCoreApplication::sendEvent(widget, event);
        m_widget = widget;
        paintPoints();
        return true;
    }
    default:
        return false;
    }
}

void HoverPoints::paintPoints()
{
    QPainter p(m_widget);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_connectionPen.style() != Qt::NoPen && m_connection != ConnectNone) {
        p.setPen(m_connectionPen);
        if (m_connection == ConnectCurve) {
            if (!m_points.isEmpty()) {
                QPainterPath path;
                path.moveTo(m_points.at(0));
                for (int i = 1; i < m_points.size(); ++i) {
                    const QPointF p1 = m_points.at(i - 1), p2 = m_points.at(i);
                    const double dx = p2.x() - p1.x();
                    // Both control points lie halfway along in x, each at the height of its own
                    // end, so the curve leaves and enters every point horizontally. From (0,0) to
                    // (100,40) they are (50,0) and (50,40).
                    path.cubicTo(p1.x() + dx * 0.5, p1.y(), p1.x() + dx * 0.5, p2.y(), p2.x(), p2.y());
                }
                p.drawPath(path);
            }
        } else {
            p.drawPolyline(m_points);
        }
    }
    // Points are drawn after the connection so that they lie on top of it.
    p.setPen(m_pointPen);
    p.setBrush(m_pointBrush);
    for (const QPointF& point : m_points) {
        const QRectF box = pointBox(point);
        if (m_shape == ChannelA)
            p.drawEllipse(box);
        else
            p.drawRect(box);
    }
}

void HoverPoints::Update()
{
    m_widget->update();
}

// While disabled, eventFilter() lets everything pass, paint events included, so the points
// disappear as well as stop reacting. The repaint makes that visible at once.
void HoverPoints::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    m_widget->update();
}

} // namespace dj
