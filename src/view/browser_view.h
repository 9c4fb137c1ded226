#pragma once
// MINIMAL STAND-IN of the library browser panel: placed and scaled with the skin, no behaviour yet.

#include "view/standin_widget.h"

namespace dj::model {
class browser;
}

namespace dj::view {

class browser_view : public standin_widget {
    Q_OBJECT
public:
    browser_view(QWidget* parent, const dj::model::browser* model, QImage* texture);

signals:
    void do_action(UIActionEnum action, int channel, control_value value);
    void send_error(DJErrorEnum error, int channel, QVariant value);

public slots:
    void received_audio_property_changed(AUDIOEnum, int, QVariant) {}
    void received_ui_action(UIActionEnum, int, control_value) {}
};

} // namespace dj::view
