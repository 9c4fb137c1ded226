#pragma once
// The skin window: builds one widget per element of a loaded skin, wires each to the
// hub, paints the skin's background, scales everything with the window and drags the
// frameless window by the skin's grab zones.

#include "view/GUIView.h"

#include <QImage>
#include <QPixmap>

namespace dj::model {
class skin;
class element_node;
} // namespace dj::model

namespace dj::view {

class skin_view : public GUIView {
    Q_OBJECT
public:
    explicit skin_view(dj::model::skin* skin, QWidget* parent = nullptr);
    ~skin_view() override;

    void create_element(const dj::model::element_node* node, QWidget* parent, QImage* texture, int group);

    double xScale() const { return x_scale; }
    double yScale() const { return y_scale; }
    QSize skinSize() const { return skin_size; }
    bool isDragging() const { return dragging; }
    // Whether a skin pixel lies inside a grab zone.
    bool inGrabZone(const QPoint& skinPixel) const;

signals:
    void send_resize(float x_scale, float y_scale);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPoint drag_position;
    bool dragging = false;
    QPixmap background;
    QPixmap scaled_background;
    int group_count = 0;
    double x_scale = 1.0;
    double y_scale = 1.0;
    QImage grab_mask;  // skin-size, black inside the grab zones
};

} // namespace dj::view
