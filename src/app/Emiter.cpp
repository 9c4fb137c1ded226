#include "app/Emiter.h"

struct EmiterHolder {
    Emiter emiter;
};

// Constructed during static initialisation, so it belongs to the thread that runs main.
static EmiterHolder g_emiterHolder;

Emiter& Emiter::instance()
{
    return g_emiterHolder.emiter;
}

namespace dj {

void notifyDeviceListChanged()
{
    emit Emiter::instance().start_event_timer();
}

} // namespace dj
