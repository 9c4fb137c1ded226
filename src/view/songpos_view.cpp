#include "view/songpos_view.h"

#include "model/songpos.h"

namespace dj::view {

songpos_view::songpos_view(QWidget* parent, const dj::model::songpos* model, QImage*)
    : standin_widget(parent, model)
{
}

} // namespace dj::view
