/*
 * Keeps one shared set of browser services, empty until install replaces it whole.
 */
#include "dbase/ui/BrowserServices.h"

namespace dj::view {

BrowserServices& BrowserServices::instance()
{
    static BrowserServices services;
    return services;
}

void BrowserServices::install(BrowserServices services)
{
    instance() = std::move(services);
}

} // namespace dj::view
