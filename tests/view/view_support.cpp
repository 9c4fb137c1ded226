/*
 * Builds the shared inputs of the widget tests: a picture texture, mouse events, control values
 * and button models. The texture and the button looks both take their positions from slot(), so a
 * look and its square always line up. A test can then compare a painted pixel with colourAt() of
 * the expected slot.
 */
#include "view_support.h"

#include <QApplication>
#include <QPainter>

namespace view_test {

QColor colourAt(int column, int row)
{
    // The modulo keeps the hue valid: column 7, row 3 gives 550, so hue 190.
    return QColor::fromHsv((column * 40 + row * 90) % 360, 200, 100 + 30 * row);
}

QPoint slot(int column, int row)
{
    return QPoint(column * 64, row * 64);
}

QImage texture()
{
    QImage img(512, 256, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c)
            p.fillRect(QRect(slot(c, r), QSize(64, 64)), colourAt(c, r));
    return img;
}

void mouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, buttons, Qt::NoModifier);
    // sendEvent delivers before it returns, so the event may live on the stack.
    QApplication::sendEvent(w, &e);
}

dj::control_value temporaryValue(double number)
{
    dj::control_value v;
    v.kind = dj::VALUE_set;
    v.number = number;
    v.temporary = true;
    return v;
}

std::unique_ptr<dj::model::button> buttonModel(dj::UIActionEnum action, int channel, dj::control_value value)
{
    auto m = std::make_unique<dj::model::button>();
    m->pos = QPoint(10, 10);
    m->size = QSize(40, 20);
    m->action = action;
    m->chann = channel;
    m->value = value;
    m->leftclick = m->rightclick = m->dblclick = {action, channel, value};
    m->normal = slot(0, 0);
    m->hover = slot(1, 0);
    m->pressed = slot(2, 0);
    return m;
}

} // namespace view_test
