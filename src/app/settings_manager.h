#pragma once
// The persistent store of user settings: the settings document "config.xml" in the user
// folder, read and written by category and key, plus the registry of settings pages and
// the settings window that shows them.
//
// Every document operation is serialised by one mutex, so the engine, the recorder and
// other threads may read and write values. The page registry and the window hooks belong
// to the GUI thread.

#include "app/bus/settings_categories.h"

#include <QDomDocument>
#include <QDomElement>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <memory>

namespace dj {

class settings_panel;
class settings_window_host;

class settings_manager : public QObject {
    Q_OBJECT
public:
    // The store, created (and the document loaded) on first call.
    static settings_manager* instance();
    // True while a store exists (it is released at shutdown).
    static bool exists();

    // Path of the settings document: the user folder + "/config.xml" (the user folder
    // follows HOME at the time of the call; a store keeps the path it loaded from).
    static QString documentPath();

    // Plain values. A category outside the document categories reads empty and is not
    // written.
    QString get_property(SettingsCategory_enum category, const QString& key);
    void set_property(SettingsCategory_enum category, const QString& key, const QString& value);

    // Structured values: attribute form (listForm false) or list form (items named
    // itemTag, the map value in attribute itemAttribute, the map key as the item's text).
    QMap<QString, QString> get_advanced_property(SettingsCategory_enum category, const QString& name,
                                                 bool listForm, const QString& itemTag,
                                                 const QString& itemAttribute);
    void set_advanced_property(SettingsCategory_enum category, const QString& name,
                               const QMap<QString, QString>& map, bool listForm,
                               const QString& itemTag, const QString& itemAttribute);
    // Sets one attribute of an attribute-form value, keeping its other attributes.
    void set_advanced_property(SettingsCategory_enum category, const QString& name,
                               const QString& attribute, const QString& value);
    void delete_advanced_property(SettingsCategory_enum category, const QString& name);

    // The "effects" element, created when missing; edit it on the GUI thread only.
    QDomElement get_effects_settings();
    void set_effects_settings(const QDomElement& element);

    // Writes the document now (atomically). True on success.
    bool save();
    // Writes the document, destroys the pages and the store. The pointer is dangling
    // afterwards; instance() creates a fresh store.
    void release();

    // A document that could not be read at load time: the text the load showed the user
    // (empty when the document loaded or did not exist), and where the unreadable file
    // was kept.
    bool hadLoadError() const { return !m_loadError.isEmpty(); }
    QString loadErrorMessage() const { return m_loadError; }
    QString keptBrokenPath() const { return m_keptBrokenPath; }

    // Page registry (category slots 0 to 19). The store owns the pages.
    void register_settings_panel(SettingsCategory_enum category, settings_panel* panel);
    void unregister_settings_panel(SettingsCategory_enum category);
    settings_panel* getSettingsPannel(SettingsCategory_enum category) const;

    // Settings window hooks.
    void show_settings_window(bool rebuild);
    void hide_settings_window(bool close);
    void set_main_window(QWidget* expected, QWidget* newHost);
    void translateSettingsWindow();
    settings_window_host* window();
    // How the window is made; the settings area installs it before the window is first shown.
    static void set_window_factory(std::function<settings_window_host*()> factory);

    // The whole document as the store would write it (for tests and diagnostics).
    QString documentText();

private:
    settings_manager();
    ~settings_manager() override;

    void load();
    void tellLoadError();
    void keepAside(const QString& path);
    bool writeDocument();
    QDomElement categoryElement(SettingsCategory_enum category, bool create);
    QMap<QString, QString> readAdvanced(SettingsCategory_enum category, const QString& name,
                                        bool listForm, const QString& itemTag,
                                        const QString& itemAttribute);
    void writeAdvanced(SettingsCategory_enum category, const QString& name,
                       const QMap<QString, QString>& map, bool listForm,
                       const QString& itemTag, const QString& itemAttribute);

    static settings_manager* _instance;

    QMutex m_mutex;
    QDomDocument m_document;
    QDomElement m_root;
    std::array<settings_panel*, kSettingsSlotCount> m_panels{};
    // Held by guarded pointer: a host window that is destroyed takes its children along.
    QPointer<settings_window_host> m_window;
    QPointer<QWidget> m_mainWindow;
    QString m_path;  // where the document was loaded from and is written to
    QString m_loadError;
    QString m_keptBrokenPath;
};

} // namespace dj
