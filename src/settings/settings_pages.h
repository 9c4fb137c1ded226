#pragma once
// The settings pages of other areas that the start-up creates and registers, until those
// areas build them.
// MINIMAL STAND-INS of the recording page and the controller hardware and mapping pages:
// empty pages with the signals and slots the start-up wires.

#include "app/settings_panel.h"

#include <QString>

namespace dj {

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
