#pragma once
// A plain widget by which the user drags the outermost window it lies in. The settings
// window derives from it (through settings_window_host), so presses on its backdrop move
// the skin window it covers.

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
