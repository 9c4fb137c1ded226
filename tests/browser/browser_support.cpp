#include "browser_support.h"

#include "app/app_settings.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/ui/TrackListView.h"
#include "resources/resources.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

namespace bt {

using namespace dj;
using namespace dj::dbase;

Recorder::Recorder(view::LibraryBrowser* panel)
{
    QObject::connect(panel, &view::LibraryBrowser::do_action, this,
                     [this](UIActionEnum a, int c, control_value v) { sent << Sent{a, c, v}; });
    QObject::connect(panel, &view::LibraryBrowser::send_error, this,
                     [this](DJErrorEnum, int, QVariant v) { errors << v; });
    // Learned controls come from the global settings rather than from the panel, so those of
    // another panel would be recorded here too.
    QObject::connect(&global_settings, &app_settings::control_learned, this,
                     [this](UIActionEnum a, int c, control_value v) { learned << Sent{a, c, v}; });
}

QList<Sent> Recorder::of(UIActionEnum action) const
{
    QList<Sent> out;
    for (const Sent& s : sent)
        if (s.action == action)
            out << s;
    return out;
}

void Recorder::clear()
{
    sent.clear();
    learned.clear();
    errors.clear();
}

Fixture::Fixture()
{
    kelvra::initResources();
    registerTrackTypes();
    m_lib = std::make_unique<lt::Library>();
    m_lib->start();
    // Learn mode is kept in a global that outlives the fixture, so it is switched off at both ends
    // and one test can't leave it on for the next.
    global_settings.setLearnMode(false);
}

Fixture::~Fixture()
{
    global_settings.setLearnMode(false);
    m_lib.reset();
}

TrackPtr Fixture::addTrack(const QString& relativePath, int size)
{
    const QString path = QDir(m_lib->music()).filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    lt::makeFile(path, size);
    TrackPtr t(new Track(QFileInfo(path), false, false));
    t->columns[Title] = QFileInfo(path).completeBaseName();
    // The key is the path as the record itself holds it, not the relative path passed in.
    m_lib->db()->m_allTracksInsert(t->columns[AbsolutePath], t);
    return t;
}

void Fixture::show(view::LibraryBrowser* panel, const TrackList& tracks)
{
    // Stored before the update is requested, so that the table finds the new list. The list
    // belongs to the library, not to one panel.
    m_lib->db()->m_playlistTracks.insert(0, tracks);
    panel->trackTable()->UpdateData();
}

struct ModalAnswers::State {
    QList<Step> steps;
    QStringList titles;
    QStringList texts;
    int unexpected = 0;
    std::unique_ptr<kt::ModalWatch> watch;
};

ModalAnswers::ModalAnswers(QList<Step> steps) : m_state(std::make_shared<State>())
{
    m_state->steps = std::move(steps);
    State* s = m_state.get();
    // The state owns the watch and the watch owns this callback, so a shared pointer captured here
    // would form a cycle that is never freed. The answer returned below may outlive the state and
    // therefore checks the weak pointer.
    std::weak_ptr<State> weak = m_state;
    m_state->watch = std::make_unique<kt::ModalWatch>([s, weak](QWidget* modal) -> kt::ModalWatch::Answer {
        s->titles << modal->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            s->texts << box->text();
        // Stays empty when no step is left, which makes the answer reject the dialog.
        Step step;
        if (!s->steps.isEmpty())
            step = s->steps.takeFirst();
        else
            ++s->unexpected;
        return [weak, step](QWidget* dialog) {
            // Turns null if the step destroys the dialog, so the visibility check below never
            // touches a deleted widget.
            QPointer<QWidget> target = dialog;
            if (step)
                step(dialog);
            else if (auto* box = qobject_cast<QDialog*>(dialog))
                box->reject();
            // A dialog that stays open after its answer (it refused it) takes the next one.
            if (auto state = weak.lock(); state && state->watch && target && target->isVisible())
                state->watch->again(target);
        };
    });
}

ModalAnswers::~ModalAnswers()
{
    // An answer in progress may hold the state alive for a moment; dropping the watch explicitly
    // ends the watching now.
    m_state->watch.reset();
}

void ModalAnswers::add(Step step)
{
    m_state->steps << std::move(step);
}

QStringList ModalAnswers::titles() const
{
    return m_state->titles;
}

QStringList ModalAnswers::texts() const
{
    return m_state->texts;
}

int ModalAnswers::unexpected() const
{
    return m_state->unexpected;
}

// A step leaves the queue when a dialog takes it, before it runs, so 0 means that every step has
// found its dialog.
int ModalAnswers::pending() const
{
    return int(m_state->steps.size());
}

bool clickButton(QWidget* dialog, const QString& text)
{
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        if (b->text().remove(QLatin1Char('&')) == text) {
            b->click();
            return true;
        }
    return false;
}

void typeAndClick(QWidget* dialog, const QString& text, const QString& button)
{
    if (auto* edit = dialog->findChild<QLineEdit*>()) {
        edit->setFocus();
        edit->selectAll();
        // Clears the selected text separately, so the field ends up empty even when `text` is
        // empty and no key follows.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
    clickButton(dialog, button);
}

view::BrowserLook fullLook()
{
    view::BrowserLook look;
    look.channel = 0;
    return look;
}

view::BrowserLook deckLook(int deck)
{
    view::BrowserLook look;
    look.channel = deck;
    look.deckBrowser = true;
    return look;
}

} // namespace bt
