#include "audio/settings_audio.h"

namespace dj::audio {

settings_audio::settings_audio(QWidget* parent)
    : settings_panel(parent)
{
    setObjectName(QStringLiteral("settings_audio"));
}

void settings_audio::applySettingsOverride()
{
    ++m_overrides;
}

settings_record_ui::settings_record_ui(QWidget* parent)
    : settings_panel(parent)
{
    setObjectName(QStringLiteral("settings_record_ui"));
}

} // namespace dj::audio
