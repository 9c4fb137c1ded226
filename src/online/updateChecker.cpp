#include "online/updateChecker.h"

namespace dj::common {

updateChecker::updateChecker() = default;
updateChecker::~updateChecker() = default;

void updateChecker::get_new_version()
{
    ++m_checks;
}

void updateChecker::download_setup(const QString&)
{
}

} // namespace dj::common
