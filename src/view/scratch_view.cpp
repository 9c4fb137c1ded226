/*
 * Turns a pointer circling inside a skin zone into relative jog actions. Outside learn mode a left
 * press sends a held zero; each move while pressed sends the turn since the previous pointer
 * position, and the release sends a zero with the hold flag off. The press flag and the last
 * position carry the gesture between the handlers.
 */
#include "view/scratch_view.h"

#include "app/app_settings.h"
#include "model/zones.h"
#include "view/skin_geometry.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVector2D>

#include <cmath>

namespace dj::view {

scratch_view::scratch_view(QWidget* parent, const dj::model::scratch* model, QImage* texture)
    : QWidget(parent)
{
    if (model) {
        m_skinSize = model->size;
        m_skinPos = skin_relative_pos(parent, model->pos);
        m_channel = model->chann;
        const QImage mask = cut_picture(texture, model->mask, model->size);
        if (!mask.isNull())
            m_mask = QBitmap::fromImage(mask.convertToFormat(QImage::Format_Mono));
        // A default QRect has its right edge one less than its left, so it fails this test and
        // adds no shape.
        const QRect r = model->mask_rect;
        if (r.left() <= r.right() && r.top() <= r.bottom() && !r.isNull())
            add_mask_shape(m_mask, m_skinSize, r, model->elliptic);
    }
    setGeometry(QRect(m_skinPos, m_skinSize));
    raise();
    // With tracking on, moves arrive with no button down too, hence the m_pressed test in
    // mouseMoveEvent.
    setMouseTracking(true);
    setObjectName(QStringLiteral("scratch") + QString::number(m_channel));
}

void scratch_view::resize_received(float sx, float sy)
{
    setGeometry(skin_scaled_rect(m_skinPos, m_skinSize, sx, sy));
    if (!m_mask.isNull())
        setMask(scaled_mask(m_mask, size()));
}

void scratch_view::send(UIValueEnum kind, double number, bool held)
{
    control_value v;
    v.kind = kind;
    v.number = number;
    v.pressed = held;
    emit do_action(UI_scratch, m_channel, v);
}

double scratch_view::turnBetween(QPoint from, QPoint to, QSize size)
{
    const QPoint m(size.width() / 2, size.height() / 2);
    // y grows downward, so a growing angle is a clockwise turn: in a 100 by 100 zone, (100, 50) to
    // (50, 100) is 0 to pi/2, or 8191.5 units. A pointer on the midpoint reads as angle 0.
    const QVector2D a = QVector2D(from - m).normalized();
    const QVector2D b = QVector2D(to - m).normalized();
    const float alpha = std::atan2(a.y(), a.x());
    const float beta = std::atan2(b.y(), b.x());
    const float pi = float(M_PI);
    float d = (beta - alpha) / pi * 16383.0f;
    // From 3.0 to -3.0 radians the plain difference is about -31289, but the short way across the
    // left is 0.283 radians, so the result becomes about +1477.
    if ((alpha < 0) != (beta < 0)) {
        const float apart = (2 * pi - std::fabs(beta) - std::fabs(alpha)) / pi * 16383.0f;
        const float through = (std::fabs(alpha) + std::fabs(beta)) / pi * 16383.0f;
        if (d > 2048.0f)
            d = -apart;
        else if (d < -2048.0f)
            d = apart;
        else if (beta < 0)
            d = -through;
        else if (beta > 0)
            d = through;
    }
    return double(d);
}

void scratch_view::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setCursor(Qt::ClosedHandCursor);
    m_pressed = true;
    m_lastPointer = event->position().toPoint();
    if (learn_mode_on()) {
        control_value v;
        v.kind = VALUE_auto;
        v.pressed = true;
        emit global_settings.control_learned(UI_scratch, m_channel, v);
        return;
    }
    send(VALUE_set, 0, true);
}

void scratch_view::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    const QPoint at = event->position().toPoint();
    const double d = turnBetween(m_lastPointer, at, size());
    m_lastPointer = at;
    // The kind carries the direction and the number the size, so a move without any turn goes out
    // as an increment of 0.
    send(d < 0 ? VALUE_decrement : VALUE_increment, std::fabs(d), true);
}

void scratch_view::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    releaseMouse();
    if (rect().contains(event->position().toPoint()))
        setCursor(Qt::OpenHandCursor);
    else
        unsetCursor();
    m_pressed = false;
    send(VALUE_set, 0, false);
}

void scratch_view::enterEvent(QEnterEvent*)
{
    setCursor(Qt::OpenHandCursor);
}

void scratch_view::leaveEvent(QEvent*)
{
    unsetCursor();
}

void scratch_view::paintEvent(QPaintEvent*)
{
    if (!learn_mode_on())
        return;
    raise();
    QPainter p(this);
    p.fillRect(rect(), QColor(255, 255, 0, 100));
}

} // namespace dj::view
