#pragma once
// The settings window as the settings store drives it. The window itself belongs to the
// settings area; the store only holds pages and shows them through this interface, and
// the window is made by the factory that area installs (settings_manager::set_window_factory).
// It is a drag strip: presses on the window outside its pages move the window it lies in.

#include "app/resizable_drag_zone.h"

#include <QString>

namespace dj {

class settings_panel;

class settings_window_host : public view::resizable_drag_zone {
public:
    explicit settings_window_host(QWidget* parent = nullptr) : view::resizable_drag_zone(parent) {}
    ~settings_window_host() override = default;

    virtual void add_panel(const QString& panelTitle, settings_panel* page) = 0;
    // Removes every tab; the pages themselves stay alive (the store owns them).
    virtual void remove_all_panels() = 0;
    virtual int panelCount() const = 0;
    virtual QString panelTitle(int i) const = 0;
    virtual settings_panel* panel(int i) const = 0;
    virtual void show_settings(bool open) = 0;
    virtual void hide_settings(bool close) = 0;
    virtual void applyStyles() = 0;
    virtual void translateWidget() = 0;
    virtual void receive_apply_button_enable(bool enable) = 0;
    // Makes the page's tab the current one; false (nothing changed) when it is no tab.
    virtual bool enableWindow(QWidget* page) = 0;
};

} // namespace dj
