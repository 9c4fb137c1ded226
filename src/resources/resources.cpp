#include "resources/resources.h"

#include <QtCore/qglobal.h>
#include <QDir>

static void initImages()
{
    Q_INIT_RESOURCE(kelvra_images);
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
