/*
 * Polls for the active modal widget every 5 ms and passes each new dialog to the test's callback,
 * then runs the returned answer from a separate zero timer. The poll handler thus returns first,
 * and polling can go on inside an event loop that the answer starts.
 */
#include "modal_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace kt {

struct ModalWatch::State {
    std::function<Answer(QWidget*)> seen;
    QTimer timer;
    // A QPointer turns null when its dialog is destroyed, so a later dialog at the same address
    // counts as new.
    QList<QPointer<QWidget>> done; // every dialog handed on, while it exists
};

ModalWatch::ModalWatch(std::function<Answer(QWidget*)> seen) : m_state(std::make_shared<State>())
{
    m_state->seen = std::move(seen);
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
        Answer answer = s->seen(modal);
        QPointer<QWidget> target = modal;
        QTimer::singleShot(0, modal, [weak, target, answer] {
            if (auto state = weak.lock(); state && target && target->isVisible() && answer)
                answer(target);
        });
    });
    m_state->timer.start();
}

ModalWatch::~ModalWatch()
{
    m_state->timer.stop();
}

void ModalWatch::again(QWidget* dialog)
{
    m_state->done.removeAll(dialog);
}

void chooseFile(QWidget* dialog, const QString& path)
{
    auto* files = qobject_cast<QFileDialog*>(dialog);
    if (!files)
        return;
    if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setText(path);
    // accept() is protected in QFileDialog but public in QDialog; the virtual call still reaches
    // the file dialog's own version.
    static_cast<QDialog*>(files)->accept();
}

} // namespace kt
