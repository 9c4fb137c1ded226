#pragma once
// The mapping manager page: the user picks a connected controller, sees the mapping files that
// belong to it (the factory ones, then the user's own), chooses the one it uses, renames and
// describes the user's mappings, deletes and imports them, and (behind buttons built hidden)
// creates new and duplicated mappings and edits one in mapping mode.
//
// Files: only mappings in the user's "midi" folder are rewritten, renamed or deleted; a factory
// mapping is read-only whatever its permissions. Every rewrite replaces the file atomically; New
// and Duplicate never overwrite a file; Import copies the chosen file into the user's folder and
// lists the copy. A failed copy, rewrite or delete is said in a box.
//
// Apply switches the controller to the chosen mapping through its mapping table editor on the
// hardware page, announces a "midi" change and stores "midi-device-map-pairs".
//
// Threads: GUI thread; the folder scan runs in the finder thread.

#include "app/controller_types.h"
#include "app/settings_panel.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QVector>

class QFrame;
class QPushButton;
class QTableWidget;

namespace dj {

class MidiFinderThread;
class device_table_item_delegate;
class mapping_table_item_delegate;

struct Ui_settings_mapping {
    QFrame* device_selection_frame = nullptr;
    QTableWidget* _device_table = nullptr;
    QPushButton* _btnSelectOK = nullptr;
    QFrame* mapping_frame = nullptr;
    QTableWidget* _mapping_table = nullptr;
    QPushButton* _btnNew = nullptr;
    QPushButton* _btnDuplicate = nullptr;
    QPushButton* _btnDelete = nullptr;
    QPushButton* _btnImport = nullptr;
    QPushButton* _btnEdit = nullptr;

    void setupUi(QWidget* page);
};

class settings_mapping : public settings_panel {
    Q_OBJECT
public:
    explicit settings_mapping(QWidget* parent = nullptr);
    ~settings_mapping() override;

    // The header of one mapping file, served from the cache while the file's modification time
    // is the one it was read with. An empty path in the result: no mapping file can be read there.
    static ConsoleMapping get_mapping_from_path(const QString& path);
    static QHash<QString, ConsoleMapping> _mapping_cache;
    static QHash<QString, QDateTime> _date_mod_cache;

    // The number New ("Mapping") and Duplicate ("Duplicate") give a new mapping among these
    // names: one more than the largest read (three characters after the prefix), at least 1.
    static int newMappingNumber(const QList<ConsoleMapping>& mappings, const QString& prefix);

    void open_settings() override;
    void close_settings() override;
    // Always accepts (a switch that cannot be made is said).
    bool apply_settings() override;
    void cancel_settings() override;

    void update_mapping_table();
    // Writes "map-name", "description" and "version" into the file's root element; false (and
    // said) when the file is not the user's or could not be read or written.
    bool save_midi_map_info(ConsoleMapping header);
    static void save_settings();

    const console_id& currentController() const { return m_current; }
    const QList<ConsoleMapping>& mappingList() const;
    int inUseRow() const;
    const QList<console_id>& controllerList() const;
    MappingData* workingSet() const { return m_working; }
    Ui_settings_mapping* form() const { return m_form; }
    // Lists the mappings of a controller (the scan runs in the finder; a request during a scan
    // waits for it and replaces it).
    void listMappingsOf(const console_id& id);
    bool scanning() const;

public slots:
    void on__btnSelectOK_pressed();
    void midi_list_populate_finished(QList<ConsoleMapping> list);
    void mapping_table_cell_changed(int row, int column);
    void selection_changed();
    void on__btnNew_pressed();
    void on__btnDuplicate_pressed();
    void on__btnDelete_pressed();
    void on__btnImport_pressed();
    void on__btnEdit_pressed();
    void receivedMappingEditFinished(bool accepted);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void load_midi_config_data();
    bool save_midi_config_data();
    void writeChangedHeaders();
    void tell(const QString& text);
    // A free "<prefix> N" name in the user's folder (listed names and existing files count).
    bool newHeader(const QString& prefix, const QString& descriptionPrefix, ConsoleMapping& header);
    void appendRow(const ConsoleMapping& header);
    void selectLastRow();

    static QMutex s_cacheMutex;

    Ui_settings_mapping* m_form;
    MidiFinderThread* m_finder;
    console_id m_current;
    QVector<int> m_changed;
    device_table_item_delegate* m_deviceDelegate;
    mapping_table_item_delegate* m_mappingDelegate;
    MappingData* m_working = nullptr;
    int m_editedRow = -1;
    QString m_reselectPath;
    QString m_savedPath;
    bool m_scanPending = false;
    console_id m_pendingDevice;
};

} // namespace dj
