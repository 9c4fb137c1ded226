#pragma once
// MINIMAL STAND-IN of the song-position display: placed and scaled with the skin, no behaviour yet.

#include "view/standin_widget.h"

namespace dj::model {
class songpos;
}

namespace dj::view {

class songpos_view : public standin_widget {
    Q_OBJECT
public:
    songpos_view(QWidget* parent, const dj::model::songpos* model, QImage* texture);

signals:
    void do_action(UIActionEnum action, int channel, control_value value);

public slots:
    void received_audio_property_changed(AUDIOEnum, int, QVariant) {}
};

} // namespace dj::view
