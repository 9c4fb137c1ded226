#pragma once
// The settings pages of other areas that the start-up creates and registers, until those
// areas build them.
// MINIMAL STAND-IN of the recording page: an empty page. The controller pages are
// settings_hardware_control.h and settings_mapping.h.

#include "app/settings_panel.h"

#include <QString>

namespace dj::audio {

class settings_record_ui : public settings_panel {
    Q_OBJECT
public:
    explicit settings_record_ui(QWidget* parent = nullptr);
};

} // namespace dj::audio
