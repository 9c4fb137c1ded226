/*
 * Minimal recording page that only sets its category and object name.
 */
#include "settings/settings_pages.h"

namespace dj::audio {

settings_record_ui::settings_record_ui(QWidget* parent) : settings_panel(SETTINGS_RECORD, parent)
{
    setObjectName(QStringLiteral("settings_record_ui"));
}

} // namespace dj::audio
