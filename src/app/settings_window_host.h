#pragma once
// The settings window as the settings store drives it. The window itself belongs to the
// settings area; the store only holds pages and shows them through this interface, and
// the window is made by the factory that area installs (settings_manager::set_window_factory).

#include <QString>
#include <QWidget>

namespace dj {

class settings_panel;

class settings_window_host : public QWidget {
public:
    explicit settings_window_host(QWidget* parent = nullptr) : QWidget(parent) {}
    ~settings_window_host() override = default;

    virtual void add_panel(const QString& panelTitle, settings_panel* page) = 0;
    // Removes every tab; the pages themselves stay alive (the store owns them).
    virtual void remove_all_panels() = 0;
    virtual int panelCount() const = 0;
    virtual QString panelTitle(int i) const = 0;
    virtual void show_settings(bool open) = 0;
    virtual void hide_settings(bool close) = 0;
    virtual void applyStyles() = 0;
    virtual void translateWidget() = 0;
    virtual void receive_apply_button_enable(bool enable) = 0;
};

} // namespace dj
