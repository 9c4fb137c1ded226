/*
 * Gives a settings test a fresh store and hands-free modal dialogs. The store under test is the
 * program-wide singleton, so a fixture releases what an earlier test left, resets the global
 * settings and creates a new instance over its temporary home, then undoes this at its end. Reads
 * and writes go through whatever instance is current. The answerer keeps its state on the heap,
 * where a watch calls back into it for each modal dialog.
 */
#include "settings_support.h"

#include "app/app_settings.h"
#include "resources/resources.h"
#include "settings/settings_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>

namespace st {

// The temporary home is made in the initializer list, before the old store is released and the new
// one created. As a member it also outlives the destructor's body, so the final release still
// finds the folder.
Store::Store() : m_home(std::make_unique<kt::TempHome>())
{
    kelvra::initResources();
    if (dj::settings_manager::exists())
        dj::settings_manager::instance()->release();
    dj::global_settings.resetToDefaults();
    dj::settings_window::install();
    dj::settings_manager::instance();
}

Store::~Store()
{
    if (dj::settings_manager::exists())
        dj::settings_manager::instance()->release();
    dj::global_settings.resetToDefaults();
}

void Store::reload(const QString& document)
{
    // The current instance has to go before the file is written: the document is read by the
    // instance created on the last line, and a live one would keep its old values.
    if (dj::settings_manager::exists())
        dj::settings_manager::instance()->release();
    QFile f(dj::settings_manager::documentPath());
    f.open(QIODevice::WriteOnly);
    f.write(document.toUtf8());
    f.close();
    dj::settings_manager::instance();
}

QString Store::get(dj::SettingsCategory_enum category, const char* key) const
{
    return store()->get_property(category, QLatin1String(key));
}

void Store::set(dj::SettingsCategory_enum category, const char* key, const QString& value) const
{
    store()->set_property(category, QLatin1String(key), value);
}

struct ModalAnswerer::State {
    std::function<void(QWidget*)> act;
    int answered = 0;
    QStringList texts;
    std::unique_ptr<kt::ModalWatch> watch;
};

ModalAnswerer::ModalAnswerer(std::function<void(QWidget*)> act) : m_state(std::make_shared<State>())
{
    m_state->act = std::move(act);
    // A raw pointer, because the state owns the watch: a shared_ptr captured here would form a
    // cycle and neither would ever be freed.
    State* s = m_state.get();
    m_state->watch = std::make_unique<kt::ModalWatch>([s](QWidget* modal) -> kt::ModalWatch::Answer {
        // Counted for any modal widget, while a text is kept for message boxes alone, so texts()
        // can be shorter than answered().
        ++s->answered;
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            s->texts << box->text();
        return s->act;
    });
}

ModalAnswerer::~ModalAnswerer()
{
    // Ends the watch first, while the state its callback points to is still whole.
    m_state->watch.reset();
}

int ModalAnswerer::answered() const
{
    return m_state->answered;
}

QStringList ModalAnswerer::texts() const
{
    return m_state->texts;
}

bool clickButton(QWidget* dialog, const QString& text)
{
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        if (b->text() == text) {
            // Returns right after the click, since the click may close the dialog and the buttons
            // still in the loop with it. True means the button was found; Qt ignores a click on a
            // disabled one.
            b->click();
            return true;
        }
    return false;
}

} // namespace st
