#include "settings/settings_pages.h"

#include "app/global_settings.h"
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
} // namespace

settings_general_ui::settings_general_ui(QWidget* parent) : settings_panel(parent)
{
    setObjectName(QStringLiteral("settings_general_ui"));
    // The general options reach the runtime settings at construction, so the decks and
    // the engine work with the user's values (or the factory ones) from the start.
    app_settings_values v = global_settings.snapshot();
    v.max_file_size_decompression = generalInt("max-file-size-decompression", 15);
    v.skin_resizing_fast = generalInt("skin-resizing-fast", 0) != 0;
    v.pitch_reset = generalInt("pitch-reset", 1) != 0;
    v.eq_reset = generalInt("EQ-reset", 1) != 0;
    v.fx_reset = generalInt("FX-reset", 0) != 0;
    v.auto_pitch_matching = generalInt("auto-pitch-matching", 0) != 0;
    v.auto_cue_first_beat = generalInt("auto_cue_first_beat", 1) != 0;
    v.magic_fade_pitch_reset = generalInt("magic_fade_pitch_reset", 1) != 0;
    v.sequencer_auto_sync = generalInt("sequencer_auto_sync", 1) != 0;
    v.auto_headphones = generalInt("auto-headphones", 1) != 0;
    v.cpu_optimization = generalInt("cpu-optimization", 1) != 0;
    v.song_end_alert = generalInt("song-end-alert", 30);
    v.tonality_standard_notation = generalInt("tonality-standard-notation", 1) != 0;
    v.jog_pitch_bend_sensitivity = generalInt("jog-pitch-bend-sensitivity", 22);
    v.scratch_sensitivity = generalInt("scratch-sensitivity", 50);
    v.cue_sensitivity = generalInt("cue-sensitivity", 50);
    global_settings.update([&](app_settings_values& s) {
        s.max_file_size_decompression = v.max_file_size_decompression;
        s.skin_resizing_fast = v.skin_resizing_fast;
        s.pitch_reset = v.pitch_reset;
        s.eq_reset = v.eq_reset;
        s.fx_reset = v.fx_reset;
        s.auto_pitch_matching = v.auto_pitch_matching;
        s.auto_cue_first_beat = v.auto_cue_first_beat;
        s.magic_fade_pitch_reset = v.magic_fade_pitch_reset;
        s.sequencer_auto_sync = v.sequencer_auto_sync;
        s.auto_headphones = v.auto_headphones;
        s.cpu_optimization = v.cpu_optimization;
        s.song_end_alert = v.song_end_alert;
        s.tonality_standard_notation = v.tonality_standard_notation;
        s.jog_pitch_bend_sensitivity = v.jog_pitch_bend_sensitivity;
        s.scratch_sensitivity = v.scratch_sensitivity;
        s.cue_sensitivity = v.cue_sensitivity;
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
