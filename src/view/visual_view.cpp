#include "view/visual_view.h"

#include "model/visual.h"

namespace dj::view {

visual_view::visual_view(QWidget* parent, const dj::model::visual* model, QImage*)
    : standin_widget(parent, model)
{
}

} // namespace dj::view
