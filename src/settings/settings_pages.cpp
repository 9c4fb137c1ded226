#include "settings/settings_pages.h"

#include "app/app_settings.h"
#include "app/settings_manager.h"
#include "midi/ControllerConfiguration.h"
#include "online/updateChecker.h"

#include <iterator>

namespace dj {

namespace {
int storedInt(SettingsCategory_enum category, const char* key, int fallback)
{
    bool ok = false;
    const int v = settings_manager::instance()->get_property(category, QLatin1String(key)).toInt(&ok);
    return ok ? v : fallback;
}
// A general value as a base-10 integer; a missing, empty or non-numeric value takes its
// factory default, which is written back in its stored form.
int generalInt(const char* key, int factory)
{
    auto* store = settings_manager::instance();
    bool ok = false;
    const int v = store->get_property(SETTINGS_GENERAL, QLatin1String(key)).toInt(&ok, 10);
    if (ok)
        return v;
    store->set_property(SETTINGS_GENERAL, QLatin1String(key), QString::number(factory));
    return factory;
}

// A general option: its key, factory value and runtime field (a number or a switch).
struct GeneralOption {
    const char* key;
    int factory;
    int app_settings_values::*number = nullptr;
    bool app_settings_values::*flag = nullptr;
};
const GeneralOption kGeneralOptions[] = {
    {"max-file-size-decompression", 15, &app_settings_values::max_file_size_decompression},
    {"skin-resizing-fast", 0, nullptr, &app_settings_values::skin_resizing_fast},
    {"pitch-reset", 1, nullptr, &app_settings_values::pitch_reset},
    {"EQ-reset", 1, nullptr, &app_settings_values::eq_reset},
    {"FX-reset", 0, nullptr, &app_settings_values::fx_reset},
    {"auto-pitch-matching", 0, nullptr, &app_settings_values::auto_pitch_matching},
    {"auto_cue_first_beat", 1, nullptr, &app_settings_values::auto_cue_first_beat},
    {"magic_fade_pitch_reset", 1, nullptr, &app_settings_values::magic_fade_pitch_reset},
    {"sequencer_auto_sync", 1, nullptr, &app_settings_values::sequencer_auto_sync},
    {"auto-headphones", 1, nullptr, &app_settings_values::auto_headphones},
    {"cpu-optimization", 1, nullptr, &app_settings_values::cpu_optimization},
    {"song-end-alert", 30, &app_settings_values::song_end_alert},
    {"tonality-standard-notation", 1, nullptr, &app_settings_values::tonality_standard_notation},
    {"jog-pitch-bend-sensitivity", 22, &app_settings_values::jog_pitch_bend_sensitivity},
    {"scratch-sensitivity", 50, &app_settings_values::scratch_sensitivity},
    {"cue-sensitivity", 50, &app_settings_values::cue_sensitivity},
};
} // namespace

settings_general_ui::settings_general_ui(QWidget* parent) : settings_panel(parent)
{
    setObjectName(QStringLiteral("settings_general_ui"));
    // The general options reach the runtime settings at construction, so the decks and
    // the engine work with the user's values (or the factory ones) from the start. The
    // store is read (and repaired) before the runtime settings are locked.
    int values[std::size(kGeneralOptions)];
    for (size_t i = 0; i < std::size(kGeneralOptions); ++i)
        values[i] = generalInt(kGeneralOptions[i].key, kGeneralOptions[i].factory);
    global_settings.update([&](app_settings_values& s) {
        for (size_t i = 0; i < std::size(kGeneralOptions); ++i) {
            const GeneralOption& o = kGeneralOptions[i];
            if (o.number)
                s.*o.number = values[i];
            else
                s.*o.flag = values[i] != 0;
        }
    });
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

void settings_about::get_update()
{
    // Until the About page is built: the accepted update starts the setup download.
    if (m_checker)
        m_checker->get_setup();
}
void settings_about::show_about_window() {}
void settings_about::show_update_button(QString version) { m_offered = version; }
void settings_about::hide_update_button() {}
void settings_about::update_progress_bar(qint64, qint64) {}
void settings_about::error_received(QString) {}

settings_hardware_control::settings_hardware_control(QWidget* parent) : settings_panel(parent)
{
    setObjectName(QStringLiteral("settings_hardware_control"));
    // The least form of this page: the configured controllers and their mappings, read once.
    dj::midi::loadConfiguredControllers();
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
