#include "settings/settings_pages.h"

#include "midi/ControllerConfiguration.h"

namespace dj {

settings_hardware_control::settings_hardware_control(QWidget* parent) : settings_panel(SETTINGS_MIDI, parent)
{
    setObjectName(QStringLiteral("settings_hardware_control"));
    // The least form of this page: the configured controllers and their mappings, read once.
    dj::midi::loadConfiguredControllers();
}

void settings_hardware_control::update_midi_device_list()
{
    ++m_updates;
}

settings_mapping::settings_mapping(QWidget* parent) : settings_panel(SETTINGS_MAPPING, parent)
{
    setObjectName(QStringLiteral("settings_mapping"));
}

} // namespace dj
