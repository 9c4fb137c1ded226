#pragma once
// MINIMAL STAND-IN of the library browser panel: placed and scaled with the skin, no behaviour yet.

#include <QImage>
#include <QWidget>

#include "app/bus/audio_enum.h"
#include "app/bus/control_value.h"
#include "app/bus/error_enum.h"
#include "app/bus/ui_actions.h"

namespace dj::model {
class browser;
}

namespace dj::view {

class browser_view : public QWidget {
    Q_OBJECT
public:
    browser_view(QWidget* parent, const dj::model::browser* model, QImage* texture);

signals:
    void do_action(UIActionEnum action, int channel, control_value value);
    void send_error(DJErrorEnum error, int channel, QVariant value);

public slots:
    void resize_received(float x_scale, float y_scale);
    void received_audio_property_changed(AUDIOEnum, int, QVariant) {}
    void received_ui_action(UIActionEnum, int, control_value) {}

private:
    QSize skin_size;
    QPoint skin_pos;
};

} // namespace dj::view
