#include "view/browser_view.h"

#include "model/browser.h"

namespace dj::view {

browser_view::browser_view(QWidget* parent, const dj::model::browser* model, QImage*)
    : standin_widget(parent, model)
{
}

} // namespace dj::view
