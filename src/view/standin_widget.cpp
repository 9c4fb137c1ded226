/*
 * Gives a bare widget the place and size held by its model, and on a resize scales from those kept
 * values, not from the current geometry.
 */
#include "view/standin_widget.h"

#include "model/control.h"
#include "view/skin_geometry.h"

namespace dj::view {

standin_widget::standin_widget(QWidget* parent, const dj::model::control* model)
    : QWidget(parent)
{
    if (model) {
        skin_pos = skin_relative_pos(parent, model->pos);
        skin_size = model->size;
    }
    setGeometry(QRect(skin_pos, skin_size));
}

void standin_widget::resize_received(float x_scale, float y_scale)
{
    setGeometry(skin_scaled_rect(skin_pos, skin_size, x_scale, y_scale));
}

} // namespace dj::view
