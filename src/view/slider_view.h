#pragma once
// The skin's fader and knob: horizontal and vertical faders with a thumb, a rotating
// knob, a knob drawn from a strip of frames, a progress bar and a two-thumb fader. It
// sends its value on the scale 0 .. 32766 and shows the engine's value, with a dimmed
// shadow thumb for a controller position the engine has not taken over yet.

#include <QAbstractSlider>
#include <QBitmap>
#include <QImage>
#include <QList>
#include <QPoint>

#include <optional>

#include "app/bus/audio_enum.h"
#include "app/bus/control_value.h"
#include "app/bus/settings_categories.h"
#include "app/bus/ui_actions.h"
#include "model/control.h"

namespace dj::model {
class slider;
}

namespace dj::view {

class slider_view : public QAbstractSlider {
    Q_OBJECT
public:
    slider_view(QWidget* parent, const dj::model::slider* model, QImage* texture);
    // Built from resource pictures named in a ";"-separated descriptor. Nothing in the
    // program builds a slider this way; a host that names an ancestor "resizable_skin"
    // and supplies the pictures does.
    slider_view(QWidget* parent, QString descriptor);
    ~slider_view() override;

    void update_thumb_rect();
    void update_shadow_thumb_rect();
    // Puts in a value from outside; with shadow the value only moves the shadow thumb.
    void handle_audio_prop(int value, bool shadow);

    int engineValue() const { return engine_value; }
    int shadowValue() const { return shadow_value; }
    QRect thumbRect() const { return thumb_rect; }
    int lowValue() const { return low_value; }
    int highValue() const { return high_value; }
    QRect highThumbRect() const { return high_thumb_rect; }
    QRect shadowThumbRect() const { return shadow_thumb_rect; }
    float sensibilityFactor() const { return sensibility; }
    int frameCount() const { return int(frames_normal.size()); }
    UIActionEnum getDefaultAction() const { return action_default.action; }
    int channel() const { return action_default.chann; }
    int pitchRangeIndex() const { return pitch_range_index; }

signals:
    void do_action(UIActionEnum action, int channel, control_value value);

public slots:
    void resize_received(float sx, float sy);
    void receive_value_changed(int value);
    void received_audio_property_changed(AUDIOEnum property, int channel, QVariant payload);
    void received_private_ui_action(UIActionEnum action, int channel, control_value value);
    void app_settings_changed(SettingsCategory_enum category);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    void handleClick(QMouseEvent* event, bool double_click);
    void update_value(QMouseEvent* event, bool press);
    // Engine reports of effect parameters, sampler volumes and effect limits.
    bool take_effect_report(AUDIOEnum property, int channel, const QVariant& payload);

private:
    action_binding* drag_binding();
    action_binding* send_binding();
    // Ends a drag whose release will not come (window deactivated): sends the release.
    void abandon_press();
    // The zoom slider's start value, sent once (first show of the window or first paint).
    void send_start_zoom();
    void finish_press(int button);
    // The pointer during a drag: hidden from the press (the application's override cursor)
    // until the release, moved to a widget point at the wraps and releases. place_pointer
    // returns where the pointer is afterwards: the point, or `fallback` where the system
    // does not let a program move the pointer.
    void hide_pointer();
    void show_pointer();
    QPoint place_pointer(QPoint widget_point, QPoint fallback);
    QRect fader_thumb_rect(int v) const;
    // Whether this press is the second click of a double click whose first click's release
    // put the pointer back on the thumb (the toolkit took that move for one of the user's).
    bool completes_double_click(const QMouseEvent* event) const;

    QSize skin_size;
    QPoint skin_pos;
    bool relative = false;
    int last_value = 0;
    int shadow_value = -1;
    bool zoom_sent = false;
    QImage image_normal;
    QImage image_selected;
    QList<QImage> frames_normal;
    QList<QImage> frames_hover;
    QList<QImage> frames_shadow;
    QImage deck_colour_image;
    QBitmap deck_mask;
    QSize thumb_size{-1, -1};
    QImage thumb_normal;
    QImage thumb_hover;
    QImage thumb_pushed;
    QImage thumb_shadow;
    float sensibility = 1.0f;
    action_binding action_default;
    action_binding action_leftclick;
    action_binding action_rightclick;
    action_binding action_dblclick;
    int pressed_button = 0;
    bool pressed = false;
    bool double_clicked = false;
    int orientation = 0;
    int direction = 0;
    bool thumb_grabbed = false;
    bool thumb_hovered = false;
    QRect thumb_rect;
    QRect shadow_thumb_rect{0, 0, 0, 0};
    QRect high_thumb_rect{0, 0, 0, 0};
    QRect* active_thumb_rect = &thumb_rect;
    int* active_value = &low_value;
    int low_value = 0;
    int high_value = 32766;
    int engine_value = 0;
    bool engine_update = false;
    int angle_min = 0;
    int angle_max = 0;
    QBitmap clip_mask;
    // Pointer position of the previous drag step. Drags are measured from the pointer's
    // own movement, so they work where the system does not let a program move the pointer.
    QPoint last_mouse_pos{-1, -1};
    // Where the pointer goes back at the release (global); the press position.
    QPoint saved_cursor_pos{-100000, -100000};
    bool pointer_hidden = false;
    // The last click (a press let go where it was pressed): its button, the time and place
    // of its press, and where its release put the pointer (global; none when it moved it
    // nowhere).
    Qt::MouseButton click_button = Qt::NoButton;
    quint64 click_time = 0;
    QPoint click_at;
    std::optional<QPoint> click_pointer_put;
    bool click_moved = false; // the press went farther than the double-click distance
    bool completed_double_click = false; // the last press was taken as a double click's second
    double pitch_bend = 0;
    double pitch_level = 0;
    int pitch_range_index = 0;
    bool centre_detent = false;
};

} // namespace dj::view
