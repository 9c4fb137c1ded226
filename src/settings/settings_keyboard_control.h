#pragma once
// The keyboard settings page: the runtime keyboard list as a two-column table (key, action
// text) with add, remove, key capture, typed action texts, learning an action from a skin
// control, the built-in shortcuts, import and export. Its constructor reads the keyboard
// map at start-up. After an accepted Ok it writes "keyboard.xml" (atomically, an empty
// list included) and announces the keyboard category; Cancel restores the list as it was
// opened or last stored. A write or import that fails is told and changes nothing; a list
// holding text a keyboard map cannot carry is told and not written, and the Ok goes on.

#include "app/bus/control_value.h"
#include "app/bus/settings_records.h"
#include "app/bus/ui_actions.h"
#include "app/settings_panel.h"

#include <QList>
#include <QPointer>

#include <memory>

class QFrame;
class QPushButton;
class QSaveFile;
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
    void close_settings() override;
    void cancel_settings() override;
    void withdraw_acceptance() override;

    void update_keyboard_table();
    // Appends the shortcuts of the file (the read path of the keyboard map when path is
    // empty) to the runtime list; false, with the list untouched, when the file cannot be
    // read or is no keyboard map.
    bool load_keyboard_map(const QString& path);
    // Writes the whole runtime list (the user's keyboard map when path is empty),
    // replacing the file atomically; false when it could not be written. A list that
    // holds text a keyboard map cannot carry is not written at all (unwritable then says
    // so): the file keeps what it held.
    bool save_keyboard_map(const QString& path, bool* unwritable = nullptr);
    // Puts each built-in shortcut the list lacks at its front.
    void addDefaultShortcuts();

    // The shortcuts a keyboard map file holds; false, with the reason in why, when it
    // cannot be read or is no well-formed map within the keyboard map's limits.
    static bool read_keyboard_map(const QString& path, QList<KeyboardShorcut>& shortcuts, QString* why = nullptr);
    // The keyboard map text of a list; null when the list cannot be written whole (a
    // text XML cannot carry, a document the reader would refuse).
    static QByteArray keyboard_map_text(const QList<KeyboardShorcut>& shortcuts);

    QTableWidget* table() const { return m_table; }
    bool learning() const { return m_learning; }

public slots:
    void on__addKeyboardMapPushButton_clicked();
    void on__delKeyboardMapPushButton_clicked();
    void on__factoryKeyboardMapPushButton_clicked();
    void on__ImportKeyboardMapPushButton_clicked();
    void on__ExportKeyboardMapPushButton_clicked();
    void on__learnKeyboardMapPushButton_clicked();
    void receive_keyboard_learn(dj::UIActionEnum action, int channel, dj::control_value value);
    void cancel_keyboard_learn();

private:
    void buildForm();
    void endLearning();
    void tell(const QString& text);
    void tellUnwritable(const QString& path);

    QList<KeyboardShorcut> m_snapshot;
    std::unique_ptr<QSaveFile> m_pendingWrite;
    bool m_acceptedUnwritten = false; // an Ok accepted a list that could not be written
    bool m_learning = false;
    QTableWidget* m_table = nullptr;
    KeyboardShortcutItemDelegate* m_delegate = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_factory = nullptr;
    QPushButton* m_import = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_learn = nullptr;
    QPointer<QFrame> m_learnPrompt;
};

} // namespace dj
