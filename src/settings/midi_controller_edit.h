#pragma once
// The mapping table editor of one controller: the mapping's header (name, description, USB ids,
// version) read-only, and its map entries as a two-column table (which control triggers which
// UI action). Its buttons add and delete entries, learn an entry from the controller and the
// skin, open the MIDI debug window, go back to the factory mapping, and import and export
// mapping files.
//
// The editor works on the controller's runtime map entries, which the controller engine
// matches input against; every change replaces the list whole (mapping::setRuntimeEntries).
// apply() takes a new snapshot and writes the mapping file when the mapping differs from what the
// file holds (only a user mapping is written: any other, a factory one included, is saved as the
// user's copy of it); cancel() puts the snapshot back.
//
// Learning: the learn button opens the entry's command cell in its waiting look; the next
// message of this controller becomes the entry's control; then the settings window hides and
// the next skin control used gives the entry its action (a HID controller learns only the
// action). Closing the cell before the controller spoke, or cancel(), end learning, and every
// connection made for it goes with it.
//
// Threads: GUI thread.

#include "app/bus/control_value.h"
#include "app/bus/ui_actions.h"
#include "app/controller_types.h"

#include <QAbstractItemDelegate>
#include <QHash>
#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace dj {

class MidiActionItemDelegate;

struct Ui_midi_controller_edit {
    QLineEdit* _mappingNameLineEdit = nullptr;
    QLineEdit* _mappingDescriptionLineEdit = nullptr;
    QWidget* _hidWidget = nullptr;
    QSpinBox* _hidReportSizeSpinBox = nullptr;
    QLineEdit* _VIDLineEdit = nullptr;
    QLineEdit* _PIDLineEdit = nullptr;
    QLabel* _versionLabel = nullptr;
    QLineEdit* _versionLineEdit = nullptr;
    QTableWidget* _midi_table_widget = nullptr;
    QPushButton* _addMIDIMapPushButton = nullptr;
    QPushButton* _delMIDIMapPushButton = nullptr;
    QPushButton* _debugPushButton = nullptr;
    QPushButton* _learnMIDIMapPushButton = nullptr;
    QPushButton* _factoryMIDIMapPushButton = nullptr;
    QPushButton* _ImportMIDIMapPushButton = nullptr;
    QPushButton* _ExportMIDIMapPushButton = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

class midi_controller_edit : public QWidget {
    Q_OBJECT
public:
    midi_controller_edit(console_id id, QString mappingPath, QWidget* parent = nullptr);
    ~midi_controller_edit() override;

    const console_id& consoleId() const { return _consoleId; }
    QString picture() const { return _picture; }
    QString mappingPath() const { return _mappingPath; }
    const QHash<QString, ConsoleControl>& controls() const { return _controls; }
    void setControls(const QHash<QString, ConsoleControl>& controls) { _controls = controls; }
    Ui_midi_controller_edit* form() const { return ui; }
    bool isLearning() const { return m_learning; }

    // Loads a mapping file into the editor and the controller's runtime settings and takes a new
    // snapshot; the table is not rebuilt (update_midi_table). A path that names no file falls
    // back to the controller's own mapping file. False when no file could be read.
    bool load_midi_device(QString path, bool withHeader);
    void update_midi_table();
    // Writes the mapping; true when written, and when there is nothing to write (no controls).
    bool save_midi_device(QString path, ConsoleMapping* header);
    // Writes an empty mapping for the same controller at the header's path (never over a file).
    bool save_new_mapping(QString path, ConsoleMapping* header);
    // Takes a new snapshot and writes the mapping when it differs from what its file holds;
    // false when the write failed (the user is told; the next apply writes again).
    bool apply();
    // Puts the snapshot back and ends learning.
    void cancel();
    bool isControlInActionList(const ConsoleControl& control) const;

public slots:
    void on__addMIDIMapPushButton_clicked();
    void on__delMIDIMapPushButton_clicked();
    void on__factoryMIDIMapPushButton_clicked();
    void on__learnMIDIMapPushButton_clicked();
    void receive_control_learn(UIActionEnum action, int channel, control_value value);
    void receive_midi_control_learn(console_id id, qint32 message);
    void receive_closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint);
    void on__debugPushButton_clicked();
    void on__ExportMIDIMapPushButton_clicked();
    void on__ImportMIDIMapPushButton_clicked();

signals:
    void consoleConnected(QString deviceName, QString picture);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void takeSnapshot();
    QByteArray document(const QList<ConsoleAction>& entries, const QHash<QString, ConsoleControl>& controls) const;
    QString writableTarget() const;
    void endLearning();
    void hideSettingsWindow();
    void showSettingsWindow();
    void tell(const QString& text);

    console_id _consoleId;
    QString _picture;
    QStringList _onStartMessages;
    QStringList _onExitMessages;
    bool _keepLearnMode = false;
    Ui_midi_controller_edit* ui;
    QHash<QString, ConsoleControl> _controls;
    int _learnRow = -1;
    bool _midiLearned = false;
    QList<ConsoleAction> _savedActions;
    QHash<QString, ConsoleControl> _savedControls;
    QString _mappingPath;
    QString _sysex;

    MidiActionItemDelegate* m_delegate = nullptr;
    QByteArray m_writtenDocument; // the mapping as its file holds it (last load or write)
    bool m_learning = false;
};

} // namespace dj
