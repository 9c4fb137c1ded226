#pragma once
// The hardware-controller page: the controllers the user works with, one mapping table editor
// (midi_controller_edit) per configured controller that is connected, as a tab of its own, and
// the runtime controller list that tells the controller engine which controllers to connect.
// It also loads the shared "Master" mapping and passes the editors' controller-connected notice
// on.
//
// The page is created at every start; the settings window shows it only with "-debug". At start
// the configured controllers are the factory identities; the ones stored under "midi-devices"
// are merged in by a Cancel of the settings window. "midi-device-map-pairs" names the mapping
// file of each controller.
//
// Settings values (category "midi"), percent-encoded over their UTF-8 bytes:
//   "midi-devices"            every identity's console id text followed by ";"
//   "midi-device-map-pairs"   "<console id text>;<mapping file>" items joined by "|"
//
// Threads: GUI thread.

#include "app/controller_types.h"
#include "app/settings_panel.h"

#include <QList>
#include <QString>

class QPushButton;
class QTabWidget;

namespace dj {

class midi_controller_edit;

struct Ui_settings_hardware_control {
    QPushButton* _buttonAddMidi = nullptr;
    QTabWidget* _midiTabWidget = nullptr;

    void setupUi(QWidget* page);
};

class settings_hardware_control : public settings_panel {
    Q_OBJECT
public:
    static constexpr int kMaxTabs = 5;
    static constexpr int kMaxAdded = 4;

    explicit settings_hardware_control(QWidget* parent = nullptr);
    ~settings_hardware_control() override;

    // The editors shown now, in tab order.
    static QList<midi_controller_edit*> _midi_device_list_in_use;
    // The first editor whose controller matches `id`, or null.
    static midi_controller_edit* editorFor(const console_id& id);

    // The nine identity-reply patterns of the factory controllers.
    static QList<console_id> factoryDeviceList();
    // The codec of the two settings values.
    static QString encodeSetting(const QString& plain);
    static QString decodeSetting(const QString& stored);
    static QString deviceListText(const QList<console_id>& devices);
    static QList<console_id> readDeviceList(const QString& text);
    static QString mapPairsText(const SlowMap<console_id, ConsoleMapping>& headers);

    void load_settings(bool factory);
    void save_settings();
    const QList<console_id>& deviceList() const { return m_devices; }
    const SlowMap<console_id, QString>& mappingPaths() const { return m_mappingPaths; }
    // Adds a controller to the configured ones (the add menu's choice) and refreshes.
    void addDevice(const console_id& id);
    Ui_settings_hardware_control* form() const { return m_form; }

    void open_settings() override;
    void close_settings() override;
    bool apply_settings() override;
    void cancel_settings() override;

public slots:
    void delDevice(int index);
    void on__buttonAddMidi_clicked();
    void update_midi_device_list();
    void receiveConsoleConnected(QString name, QString picture);

signals:
    void consoleConnected(QString name, QString picture);

private:
    void refresh();
    void loadMaster();

    QList<console_id> m_devices;
    Ui_settings_hardware_control* m_form;
    QList<console_id> m_present;
    SlowMap<console_id, QString> m_mappingPaths;
    bool m_refreshing = false;
    bool m_refreshAgain = false;
};

} // namespace dj
