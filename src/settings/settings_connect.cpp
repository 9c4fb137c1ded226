#include "settings/settings_connect.h"

namespace dj {

settings_connect::settings_connect(QWidget* parent)
    : settings_panel(parent)
{
    setObjectName(QStringLiteral("settings_connect"));
}

} // namespace dj
