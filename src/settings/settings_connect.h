#pragma once
// The connection page for the upload service account.
// MINIMAL STAND-IN, to be replaced by the online services: an empty page.

#include "app/settings_panel.h"

namespace dj {

class settings_connect : public settings_panel {
    Q_OBJECT
public:
    explicit settings_connect(QWidget* parent = nullptr);
};

} // namespace dj
