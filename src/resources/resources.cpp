#include "resources/resources.h"

#include <QtCore/qglobal.h>

static void initImages()
{
    Q_INIT_RESOURCE(kelvra_images);
    Q_INIT_RESOURCE(kelvra_browser_images);
    // The resource lists kept in this folder.
#include "resources_init.inc"
}

namespace kelvra {

void initResources()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    initImages();
}

} // namespace kelvra
