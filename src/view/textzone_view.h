#pragma once
// MINIMAL STAND-IN of the text zone: placed and scaled with the skin, no behaviour yet.

#include "view/standin_widget.h"

namespace dj::model {
class textzone;
}

namespace dj::view {

class textzone_view : public standin_widget {
    Q_OBJECT
public:
    textzone_view(QWidget* parent, const dj::model::textzone* model, QImage* texture);
    textzone_view(QWidget* parent, QString descriptor) : standin_widget(parent, nullptr) { Q_UNUSED(descriptor) }

signals:
    void do_action(UIActionEnum action, int channel, control_value value);

public slots:
    void received_audio_property_changed(AUDIOEnum, int, QVariant) {}
    void received_error(DJErrorEnum, int, QVariant) {}
    void received_ui_action(UIActionEnum, int, control_value) {}
};

} // namespace dj::view
