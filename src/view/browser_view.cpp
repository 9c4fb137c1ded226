/*
 * Puts the library browser panel at the skin element's rectangle and, on every resize, scales that
 * unscaled rectangle afresh. The look comes from a static helper because the base class needs it
 * before this object's own members exist.
 */
#include "view/browser_view.h"

#include "model/browser.h"
#include "view/skin_geometry.h"

namespace dj::view {

BrowserLook browser_view::lookOf(QWidget* parent, const dj::model::browser* element)
{
    BrowserLook look;
    if (element) {
        look.deckBrowser = element->deck_browser;
        look.channel = element->chann;
        look.mainFont = element->main_font;
        look.selectedOptionsColor = element->options_font_color_selected;
        look.thumbWidth = element->thumb_width;
        look.thumbHeight = element->thumb_height;
    }
    if (parent)
        look.parentName = parent->objectName();
    return look;
}

browser_view::browser_view(QWidget* parent, const dj::model::browser* element, QImage*)
    : LibraryBrowser(parent, lookOf(parent, element))
{
    // Without an element the position stays (0, 0) and the size stays unset.
    if (element) {
        m_basePos = skin_relative_pos(parent, element->pos);
        m_baseSize = element->size;
    }
    setGeometry(QRect(m_basePos, m_baseSize));
}

void browser_view::resize_received(float x_scale, float y_scale)
{
    setGeometry(skin_scaled_rect(m_basePos, m_baseSize, x_scale, y_scale));
}

} // namespace dj::view
