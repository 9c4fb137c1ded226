#pragma once
// The audio settings page and the recording settings page.
// MINIMAL STAND-INS, to be replaced when the engine's and the recorder's pages are built:
// empty pages with the signals and slots the start-up wires.

#include "settings/settings_panel.h"

namespace dj::audio {

class settings_audio : public settings_panel {
    Q_OBJECT
public:
    explicit settings_audio(QWidget* parent = nullptr);
    int overridesApplied() const { return m_overrides; }

public slots:
    void applySettingsOverride();

signals:
    void settings_audio_changed();

private:
    int m_overrides = 0;
};

class settings_record_ui : public settings_panel {
    Q_OBJECT
public:
    explicit settings_record_ui(QWidget* parent = nullptr);
};

} // namespace dj::audio
