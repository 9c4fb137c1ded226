#pragma once
// A plain widget by which the user drags the outermost window it lies in.
// Its user is the settings window, which derives from it once that window is built.

#include <QPointer>
#include <QWidget>

namespace dj::view {

class resizable_drag_zone : public QWidget {
public:
    explicit resizable_drag_zone(QWidget* parent = nullptr) : QWidget(parent) {}

    bool isDragging() const { return dragging; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool dragging = false;
    QPoint drag_position{0, 0};
    QPointer<QWidget> top_window;
};

} // namespace dj::view
