#pragma once
// MINIMAL STAND-IN of the jog zone: placed and scaled with the skin, no behaviour yet.

#include "view/standin_widget.h"

namespace dj::model {
class scratch;
}

namespace dj::view {

class scratch_view : public standin_widget {
    Q_OBJECT
public:
    scratch_view(QWidget* parent, const dj::model::scratch* model, QImage* texture);

signals:
    void do_action(UIActionEnum action, int channel, control_value value);

public slots:

};

} // namespace dj::view
