/*
 * Moves the outermost window along with the mouse while the left button is held. A press looks up
 * that window and stores the global mouse position, each move shifts the window by the distance
 * since the stored position, and a release ends the drag.
 */
#include "app/resizable_drag_zone.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

namespace dj::view {

void resizable_drag_zone::mousePressEvent(QMouseEvent* event)
{
    QWidget* top = parentWidget();
    while (top && top->parentWidget())
        top = top->parentWidget();
    top_window = top;
    if (event->button() == Qt::LeftButton) {
        dragging = true;
        drag_position = event->globalPosition().toPoint();
        event->accept();
    } else {
        event->ignore();
    }
}

void resizable_drag_zone::mouseMoveEvent(QMouseEvent* event)
{
    if (!top_window) {
        event->ignore();
        return;
    }
    QScreen* screen = top_window->screen() ? top_window->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect sg = screen->geometry();
        // A window that exactly fills a screen at the origin stays put.
        if (sg.topLeft() == QPoint(0, 0) && top_window->size() == sg.size() && top_window->pos() == QPoint(0, 0)) {
            event->ignore();
            return;
        }
    }
    if (!dragging) {
        event->ignore();
        return;
    }
    const QPoint g = event->globalPosition().toPoint();
    QPoint target = top_window->pos() + (g - drag_position);
    // Keeps the window's top at 22 or lower on the screen: a target y of 10 becomes 22.
    if (target.y() < 22)
        target.setY(22);
    top_window->move(target);
    drag_position = g;
    event->accept();
}

void resizable_drag_zone::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        dragging = false;
        event->accept();
    }
}

} // namespace dj::view
