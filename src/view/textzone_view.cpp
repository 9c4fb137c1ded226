#include "view/textzone_view.h"

#include "model/textzone.h"

namespace dj::view {

textzone_view::textzone_view(QWidget* parent, const dj::model::textzone* model, QImage*)
    : standin_widget(parent, model)
{
}

} // namespace dj::view
