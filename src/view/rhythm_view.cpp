#include "view/rhythm_view.h"

#include "model/rhythm.h"

namespace dj::view {

rhythm_view::rhythm_view(QWidget* parent, const dj::model::rhythm* model, QImage*)
    : standin_widget(parent, model)
{
}

} // namespace dj::view
