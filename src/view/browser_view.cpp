#include "view/browser_view.h"

#include "model/browser.h"
#include "view/skin_geometry.h"

namespace dj::view {

browser_view::browser_view(QWidget* parent, const dj::model::browser* model, QImage*)
    : QWidget(parent)
{
    if (model) {
        skin_pos = skin_relative_pos(parent, model->pos);
        skin_size = model->size;
    }
    setGeometry(QRect(skin_pos, skin_size));
}

void browser_view::resize_received(float x_scale, float y_scale)
{
    setGeometry(skin_scaled_rect(skin_pos, skin_size, x_scale, y_scale));
}

} // namespace dj::view
