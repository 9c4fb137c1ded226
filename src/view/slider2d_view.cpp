#include "view/slider2d_view.h"

#include "model/slider2d.h"

namespace dj::view {

slider2d_view::slider2d_view(QWidget* parent, const dj::model::slider2d* model, QImage*)
    : standin_widget(parent, model)
{
}

} // namespace dj::view
