#include "view/logo_view.h"

#include "model/zones.h"
#include "view/skin_geometry.h"

#include <QPainter>

namespace dj::view {

logo_view::logo_view(QWidget* parent, const dj::model::logo* model, QImage* texture)
    : standin_widget(parent, model)
{
    if (model)
        picture = cut_picture(texture, model->graph_pos, model->size);
}

void logo_view::paintEvent(QPaintEvent*)
{
    if (picture.isNull())
        return;
    QPainter p(this);
    // Scaled skin pictures stay legible below their native size.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(rect(), picture);
}

} // namespace dj::view
