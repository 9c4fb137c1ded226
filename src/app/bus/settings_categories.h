#pragma once
// Settings categories: the element names of the settings document and the values that
// the runtime settings' change notices carry.

#include <QMetaType>

namespace dj {

enum SettingsCategory_enum : int {
    SETTINGS_AUDIO = 0,
    SETTINGS_CONNECT = 1,
    SETTINGS_EFFECTS = 2,
    SETTINGS_SKIN = 3,
    SETTINGS_MIDI = 4,
    SETTINGS_MAPPING = 5,
    SETTINGS_KEYBOARD = 6,
    SETTINGS_DB = 7,
    SETTINGS_RECORD = 8,
    SETTINGS_EDITOR = 9,
    SETTINGS_GENERAL = 10,
    SETTINGS_MIXER = 11,
    SETTINGS_BROWSER = 12,
    SETTINGS_ABOUT = 13,
    // Notices only: no document category and no settings page.
    SETTINGS_EQ_ENABLED = 14,
    SETTINGS_EQ_KILL = 15,
    SETTINGS_LIMITER = 16,
    SETTINGS_WAVEFORM_COLORS = 17,
    SETTINGS_HP_ENABLED = 18,
    SETTINGS_EQ_CHOICE_OFF = 19,
};

// Number of document categories (0 to 13) and of page slots (0 to 19).
inline constexpr int kSettingsCategoryCount = 14;
inline constexpr int kSettingsSlotCount = 20;

// Element names of the document categories, indexed by category.
inline constexpr const char* SettingsCategories[kSettingsCategoryCount] = {
    "audio", "connect", "effects", "skin", "midi", "mapping", "keyboard",
    "db", "record", "editor", "general", "mixer", "browser", "about",
};

} // namespace dj

Q_DECLARE_METATYPE(dj::SettingsCategory_enum)
