#pragma once
// The widget of the skin's browser element: the library browser panel placed and scaled
// with the skin. A deck browser (the element's "deck-browser" flag) is the small track list
// beside one deck; otherwise it is the full browser of channel 0.

#include "dbase/ui/LibraryBrowser.h"

#include <QImage>
#include <QPoint>
#include <QSize>

namespace dj::model {
class browser;
}

namespace dj::view {

class browser_view : public LibraryBrowser {
    Q_OBJECT
public:
    browser_view(QWidget* parent, const dj::model::browser* element, QImage* texture);

    // What the skin element says of the panel's kind and look.
    static BrowserLook lookOf(QWidget* parent, const dj::model::browser* element);

public slots:
    void resize_received(float x_scale, float y_scale);

private:
    QSize m_baseSize;
    QPoint m_basePos;
};

} // namespace dj::view
