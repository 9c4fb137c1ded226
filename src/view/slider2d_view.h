#pragma once
// The two-axis pad: a thumb dragged in two dimensions, its horizontal position driving one
// UI action and its vertical position another (typically two parameters of a deck's
// effect). The thumb moves by the pointer's movement, not to the point clicked; the pointer
// hides while dragging. When the deck's effect list changes elsewhere the thumb follows the
// parameters it drives.

#include "app/bus/audio_enum.h"
#include "app/bus/control_value.h"
#include "app/bus/settings_categories.h"
#include "app/bus/ui_actions.h"
#include "model/control.h"

#include <QBitmap>
#include <QImage>
#include <QWidget>

namespace dj::model {
class slider2d;
}

namespace dj::view {

class slider2d_view : public QWidget {
    Q_OBJECT
public:
    slider2d_view(QWidget* parent, const dj::model::slider2d* model, QImage* texture);

    QPoint thumbPosition() const { return m_thumb; }
    bool isPressed() const { return m_pressed; }

signals:
    void do_action(UIActionEnum action, int channel, control_value value);

public slots:
    void resize_received(float x_scale, float y_scale);
    void received_audio_property_changed(AUDIOEnum property, int channel, QVariant value);
    void app_settings_changed(SettingsCategory_enum category);
    void received_private_ui_action(UIActionEnum action, int channel, control_value value);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateValues(QPoint eventPos);
    // The thumb coordinate (0 .. extent) for an effect parameter the record drives, or -1.
    int followedCoordinate(const action_binding& record, int channel, const QVariant& payload, bool vertical) const;

    QSize m_skinSize;
    QPoint m_skinPos;
    QImage m_background, m_currentBackground;
    QImage m_thumbImage, m_currentThumb;
    QBitmap m_windowMask;
    bool m_deckMask = false;
    action_binding m_horizontal, m_vertical;
    QPoint m_thumb;
    QPoint m_lastPointer;
    bool m_pressed = false;
    bool m_finalUpdate = false;
};

} // namespace dj::view
