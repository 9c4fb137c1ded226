#include "view/scratch_view.h"

#include "model/zones.h"

namespace dj::view {

scratch_view::scratch_view(QWidget* parent, const dj::model::scratch* model, QImage*)
    : standin_widget(parent, model)
{
}

} // namespace dj::view
