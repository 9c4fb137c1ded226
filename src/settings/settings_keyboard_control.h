#pragma once
// The keyboard settings page: the runtime keyboard list as a two-column table (key, action
// text) with add, remove, key capture, typed action texts, learning an action from a skin
// control, the built-in shortcuts, import and export. Its constructor reads the keyboard
// map at start-up; a user's map it cannot read is kept aside as
// "keyboard.xml.broken-<date>-<time>" (startNotice() says so) and the built-in shortcuts
// are used. Ok writes "keyboard.xml" (atomically; an empty list writes nothing) and
// announces the keyboard category; Cancel restores the list as it was opened or last
// applied. A map that cannot be written, or holds text a keyboard map cannot carry, is
// told and the file keeps what it held; the Ok goes on.

#include "app/bus/control_value.h"
#include "app/bus/settings_records.h"
#include "app/bus/ui_actions.h"
#include "app/settings_panel.h"

#include <QList>

class QPushButton;
class QTableWidget;

namespace dj {

class KeyboardShortcutItemDelegate;

class settings_keyboard_control : public settings_panel {
    Q_OBJECT
public:
    explicit settings_keyboard_control(QWidget* parent = nullptr);
    ~settings_keyboard_control() override;

    void open_settings() override;
    bool apply_settings() override;
    void cancel_settings() override;

    void update_keyboard_table();
    // Appends the shortcuts of the file (the read path of the keyboard map when path is
    // empty) to the runtime list; false, with the list untouched and the reason in why,
    // when the file cannot be read or is no keyboard map.
    bool load_keyboard_map(const QString& path, QString* why = nullptr);
    // Writes the whole runtime list (the user's keyboard map when path is empty),
    // replacing the file atomically; false when it could not be written. An empty list
    // writes nothing and succeeds. A list that holds text a keyboard map cannot carry is
    // not written at all (unwritable then says so): the file keeps what it held.
    bool save_keyboard_map(const QString& path, bool* unwritable = nullptr);
    // Puts each built-in shortcut the list lacks at its front.
    void addDefaultShortcuts();

    // The shortcuts a keyboard map file holds; false, with the reason in why, when it
    // cannot be read or is no well-formed map within the keyboard map's limits.
    static bool read_keyboard_map(const QString& path, QList<KeyboardShorcut>& shortcuts, QString* why = nullptr);
    // Moves the file aside as "<path>.broken-<date>-<time>" (a copy where it cannot be
    // moved); the name it is kept under, empty when it could not be kept.
    static QString keep_aside(const QString& path);
    // The keyboard map text of a list; null when the list cannot be written whole (a
    // text XML cannot carry, a document the reader would refuse).
    static QByteArray keyboard_map_text(const QList<KeyboardShorcut>& shortcuts);

    QTableWidget* table() const { return m_table; }
    bool learning() const { return m_learning; }
    // What the user is to be told about the start-up read (a map kept aside); empty
    // when there is nothing to tell.
    QString startNotice() const { return m_startNotice; }

public slots:
    void on__addKeyboardMapPushButton_clicked();
    void on__delKeyboardMapPushButton_clicked();
    void on__factoryKeyboardMapPushButton_clicked();
    void on__ImportKeyboardMapPushButton_clicked();
    void on__ExportKeyboardMapPushButton_clicked();
    void on__learnKeyboardMapPushButton_clicked();
    void receive_keyboard_learn(dj::UIActionEnum action, int channel, dj::control_value value);

private:
    void buildForm();
    void loadAtStart();
    void tell(const QString& text);
    void tellWriteFailed(const QString& path, bool unwritable);

    QList<KeyboardShorcut> m_snapshot;
    QString m_startNotice;
    bool m_learning = false;
    QTableWidget* m_table = nullptr;
    KeyboardShortcutItemDelegate* m_delegate = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_factory = nullptr;
    QPushButton* m_import = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_learn = nullptr;
};

} // namespace dj
