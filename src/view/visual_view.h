#pragma once
// MINIMAL STAND-IN of the visual indicator: placed and scaled with the skin, no behaviour yet.

#include "view/standin_widget.h"

namespace dj::model {
class visual;
}

namespace dj::view {

class visual_view : public standin_widget {
    Q_OBJECT
public:
    visual_view(QWidget* parent, const dj::model::visual* model, QImage* texture);

signals:


public slots:
    void received_audio_property_changed(AUDIOEnum, int, QVariant) {}
};

} // namespace dj::view
