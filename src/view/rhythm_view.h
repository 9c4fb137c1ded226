#pragma once
// MINIMAL STAND-IN of the scrolling waveform: placed and scaled with the skin, no behaviour yet.

#include "view/standin_widget.h"

namespace dj::model {
class rhythm;
}

namespace dj::view {

class rhythm_view : public standin_widget {
    Q_OBJECT
public:
    rhythm_view(QWidget* parent, const dj::model::rhythm* model, QImage* texture);

signals:
    void do_action(UIActionEnum action, int channel, control_value value);

public slots:
    void received_private_ui_action(UIActionEnum, int, control_value) {}
    void received_audio_property_changed(AUDIOEnum, int, QVariant) {}
};

} // namespace dj::view
