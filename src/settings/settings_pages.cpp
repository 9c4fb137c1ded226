#include "settings/settings_pages.h"

#include "app/settings_manager.h"
#include "online/updateChecker.h"

namespace dj {

namespace {
int storedInt(SettingsCategory_enum category, const char* key, int fallback)
{
    bool ok = false;
    const int v = settings_manager::instance()->get_property(category, QLatin1String(key)).toInt(&ok);
    return ok ? v : fallback;
}
} // namespace

settings_general_ui::settings_general_ui(QWidget* parent) : settings_panel(parent)
{
    setObjectName(QStringLiteral("settings_general_ui"));
}

settings_mixer_ui::settings_mixer_ui(QWidget* parent) : settings_panel(parent)
{
    setObjectName(QStringLiteral("settings_mixer_ui"));
    m_values.crossfader_type = storedInt(SETTINGS_MIXER, "crossfader_type", 0);
    m_values.eq_type = storedInt(SETTINGS_MIXER, "eq_type", 0);
    m_values.autogain = storedInt(SETTINGS_MIXER, "autogain", 0) != 0;
    m_values.gain_lower_limit = storedInt(SETTINGS_MIXER, "gain_lower_limit", 0);
    m_values.gain_upper_limit = storedInt(SETTINGS_MIXER, "gain_upper_limit", 0);
}

settings_skin_ui::settings_skin_ui(QWidget* parent) : settings_panel(parent)
{
    setObjectName(QStringLiteral("settings_skin_ui"));
}

settings_browser::settings_browser(QWidget* parent) : settings_panel(parent)
{
    setObjectName(QStringLiteral("settings_browser"));
}

settings_keyboard_control::settings_keyboard_control(QWidget* parent) : settings_panel(parent)
{
    setObjectName(QStringLiteral("settings_keyboard_control"));
}

settings_about::settings_about(dj::common::updateChecker* checker, QWidget* parent)
    : settings_panel(parent), m_checker(checker)
{
    setObjectName(QStringLiteral("settings_about"));
}

void settings_about::get_update() {}
void settings_about::show_about_window() {}
void settings_about::show_update_button(QString version) { m_offered = version; }
void settings_about::hide_update_button() {}
void settings_about::update_progress_bar(qint64, qint64) {}
void settings_about::error_received(QString) {}

settings_hardware_control::settings_hardware_control(QWidget* parent) : settings_panel(parent)
{
    setObjectName(QStringLiteral("settings_hardware_control"));
}

void settings_hardware_control::update_midi_device_list()
{
    ++m_updates;
}

settings_mapping::settings_mapping(QWidget* parent) : settings_panel(parent)
{
    setObjectName(QStringLiteral("settings_mapping"));
}

} // namespace dj
