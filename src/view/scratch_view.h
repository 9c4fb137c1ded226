#pragma once
// The jog zone: an invisible zone of the skin that turns circling the pointer around its
// midpoint into "scratch" actions for its deck. Grabbing it holds the platter, circling
// turns it, letting go releases it. In learn mode it shows as a translucent yellow area
// and a press offers the "scratch" action to the mapping editor instead of holding the
// platter.

#include "app/bus/control_value.h"
#include "app/bus/ui_actions.h"

#include <QBitmap>
#include <QImage>
#include <QWidget>

namespace dj::model {
class scratch;
}

namespace dj::view {

class scratch_view : public QWidget {
    Q_OBJECT
public:
    scratch_view(QWidget* parent, const dj::model::scratch* model, QImage* texture);

    int channel() const { return m_channel; }
    bool isPressed() const { return m_pressed; }
    // The turn between two pointer positions about the midpoint of a zone of that size,
    // in jog units (16383 a half turn), clockwise positive. A move across the left of the
    // midpoint (where the angle jumps between +pi and -pi) counts along the shorter arc;
    // one across its right (through angle 0) counts directly up to 2048 units, and a
    // longer one as if it had gone the other way about the midpoint.
    static double turnBetween(QPoint from, QPoint to, QSize size);

signals:
    void do_action(UIActionEnum action, int channel, control_value value);

public slots:
    void resize_received(float x_scale, float y_scale);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void send(UIValueEnum kind, double number, bool held);

    QSize m_skinSize;
    QPoint m_skinPos;
    int m_channel = 0;
    QBitmap m_mask;
    bool m_pressed = false;
    QPoint m_lastPointer;
};

} // namespace dj::view
