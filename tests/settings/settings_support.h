#pragma once
// Shared helpers of the settings tests: a fresh settings store over a temporary user
// folder with the real settings window, and an answerer for the modal dialogs the pages
// run (it acts on the next dialog that becomes modal while the page waits for it).

#include "app/settings_manager.h"
#include "testkit/modal_dialogs.h"
#include "testkit/testkit.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace st {

class Store {
public:
    Store();
    ~Store();
    dj::settings_manager* store() const { return dj::settings_manager::instance(); }
    QString home() const { return m_home->path(); }
    // Writes config.xml before the store is first used, then loads it.
    void reload(const QString& document);
    QString get(dj::SettingsCategory_enum category, const char* key) const;
    void set(dj::SettingsCategory_enum category, const char* key, const QString& value) const;

private:
    std::unique_ptr<kt::TempHome> m_home;
};

// Answers the next modal dialog: act runs on it once it is the active modal widget. The
// number of dialogs answered so far is counted.
class ModalAnswerer {
public:
    explicit ModalAnswerer(std::function<void(QWidget*)> act);
    ~ModalAnswerer();
    int answered() const;
    QStringList texts() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// Clicks the button of a dialog whose text is text (any kind of button, exact text).
bool clickButton(QWidget* dialog, const QString& text);
// Chooses a file in a file dialog and accepts it.
using kt::chooseFile;

} // namespace st
