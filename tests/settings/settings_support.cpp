#include "settings_support.h"

#include "app/app_settings.h"
#include "resources/resources.h"
#include "settings/settings_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace st {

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
    QTimer timer;
    QList<QPointer<QWidget>> done; // every dialog answered, while it exists
    int answered = 0;
    QStringList texts;
};

ModalAnswerer::ModalAnswerer(std::function<void(QWidget*)> act) : m_state(std::make_shared<State>())
{
    m_state->act = std::move(act);
    m_state->timer.setInterval(5);
    State* s = m_state.get();
    std::weak_ptr<State> weak = m_state;
    QObject::connect(&m_state->timer, &QTimer::timeout, [s, weak] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        for (const QPointer<QWidget>& d : std::as_const(s->done))
            if (d == modal)
                return;
        s->done << modal;
        ++s->answered;
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            s->texts << box->text();
        // Acted on from a call of its own: a dialog the answer opens in turn runs its own
        // event loop, in which this timer must fire again.
        QPointer<QWidget> target = modal;
        QTimer::singleShot(0, modal, [weak, target] {
            if (auto state = weak.lock(); state && target && target->isVisible())
                state->act(target);
        });
    });
    m_state->timer.start();
}

ModalAnswerer::~ModalAnswerer()
{
    m_state->timer.stop();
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
            b->click();
            return true;
        }
    return false;
}

void chooseFile(QWidget* dialog, const QString& path)
{
    auto* files = qobject_cast<QFileDialog*>(dialog);
    if (!files)
        return;
    // Typed into the name field, as a user would; the dialog takes a full path there.
    if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setText(path);
    static_cast<QDialog*>(files)->accept();
}

} // namespace st
