#pragma once
// The settings pages the start-up creates and registers.
// MINIMAL STAND-INS, to be replaced when the settings window's pages and the controller
// pages are built: empty pages with the signals and slots the start-up wires; the mixer
// page reads the stored mixer values.

#include "app/settings_panel.h"
#include "app/bus/settings_types.h"

#include <QString>

namespace dj::common {
class updateChecker;
}

namespace dj {

class settings_general_ui : public settings_panel {
    Q_OBJECT
public:
    explicit settings_general_ui(QWidget* parent = nullptr);
};

class settings_mixer_ui : public settings_panel {
    Q_OBJECT
public:
    explicit settings_mixer_ui(QWidget* parent = nullptr);
    const cfg_mixer& values() const { return m_values; }
    // Sends the values read at construction once more (the engine takes them over).
    void emitMixerValues() { emit MixerValuesChanged(m_values); }

signals:
    void MixerValuesChanged(cfg_mixer values);

private:
    cfg_mixer m_values;
};

class settings_skin_ui : public settings_panel {
    Q_OBJECT
public:
    explicit settings_skin_ui(QWidget* parent = nullptr);

signals:
    void skin_changed(QString path);
};

class settings_browser : public settings_panel {
    Q_OBJECT
public:
    explicit settings_browser(QWidget* parent = nullptr);
};

class settings_keyboard_control : public settings_panel {
    Q_OBJECT
public:
    explicit settings_keyboard_control(QWidget* parent = nullptr);
};

class settings_about : public settings_panel {
    Q_OBJECT
public:
    settings_about(dj::common::updateChecker* checker, QWidget* parent = nullptr);
    dj::common::updateChecker* checker() const { return m_checker; }
    QString offeredVersion() const { return m_offered; }

public slots:
    void get_update();
    void show_about_window();
    void show_update_button(QString version);
    void hide_update_button();
    void update_progress_bar(qint64 done, qint64 total);
    void error_received(QString text);

signals:
    void set_apply_button_enable(bool enable);

private:
    dj::common::updateChecker* m_checker;
    QString m_offered;
};

class settings_hardware_control : public settings_panel {
    Q_OBJECT
public:
    explicit settings_hardware_control(QWidget* parent = nullptr);
    int deviceListUpdates() const { return m_updates; }

public slots:
    void update_midi_device_list();

signals:
    void consoleConnected(QString name, QString picture);

private:
    int m_updates = 0;
};

class settings_mapping : public settings_panel {
    Q_OBJECT
public:
    explicit settings_mapping(QWidget* parent = nullptr);
};

} // namespace dj
