/*
 * Shows a start-up picture whose optional parent is set without losing window flags.
 */
#include "app/SplashScreen.h"

namespace dj::common {

SplashScreen::SplashScreen(QWidget* parent, const QPixmap& pixmap, Qt::WindowFlags flags)
    : QSplashScreen(pixmap, flags)
{
    if (parent)
        setParent(parent, windowFlags());
}

} // namespace dj::common
