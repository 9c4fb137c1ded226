/*
 * Turns a question from another thread into a modal box and sends the clicked button back as a
 * signal. A question arrives at ask through a connection made by serve or through the question
 * sink; show_message_box then runs the box, stores the result and emits message_box_closed with
 * the caller's id.
 */
#include "app/MessageBoxProvider.h"

#include "app/dialog_styles.h"

#include <QPointer>

namespace dj {

MessageBoxProvider* MessageBoxProvider::m_instance = nullptr;

namespace {
MessageBoxProvider::Runner& runner()
{
    static MessageBoxProvider::Runner r;
    return r;
}
} // namespace

MessageBoxProvider* MessageBoxProvider::instance()
{
    if (!m_instance)
        m_instance = new MessageBoxProvider();
    return m_instance;
}

void MessageBoxProvider::setRunner(Runner r)
{
    runner() = std::move(r);
}

void MessageBoxProvider::SendResult(int result, int id)
{
    emit message_box_closed(result, id);
}

void MessageBoxProvider::SetParent(QWidget* parent)
{
    m_parent = parent;
}

QString MessageBoxProvider::styleSheet()
{
    return QStringLiteral("QDialog{background:#1F1F1D; }"
                          "QAbstractButton{font-weight: bold;text-align: center;color:white;}"
                          "QLabel{font-weight: bold;color:white;}")
        + dialogButtonStyle();
}

void MessageBoxProvider::show_message_box(QMessageBox::Icon icon, QString title, QString text,
                                          QMessageBox::StandardButtons buttons, int id)
{
    // Held by a guard: a box can outlive its parent when the main window goes away
    // while the modal loop still runs.
    QPointer<QMessageBox> box = new QMessageBox(icon, title, text, buttons, m_parent.data(),
                                                Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box->setStyleSheet(styleSheet());
    int result = runner() ? runner()(*box) : box->exec();
    m_result = result;
    emit message_box_closed(result, id);
    // A parent destroyed during the loop has deleted the box already; the guard is then null, and
    // deleting null does nothing.
    delete box.data();
}

void MessageBoxProvider::ask(dj::UserQuestion question)
{
    show_message_box(QMessageBox::Icon(question.icon), question.title, question.text,
                     QMessageBox::StandardButtons(question.buttons), question.id);
}

void MessageBoxProvider::serve(QObject* asker)
{
    // Runs once per process: the type must be registered before a queued call can carry a
    // question.
    static const bool registered = [] {
        qRegisterMetaType<dj::UserQuestion>("dj::UserQuestion");
        setQuestionSink([](const dj::UserQuestion& question) {
            QMetaObject::invokeMethod(MessageBoxProvider::instance(), "ask", Qt::QueuedConnection,
                                      Q_ARG(dj::UserQuestion, question));
        });
        return true;
    }();
    Q_UNUSED(registered);
    if (!asker)
        return;
    // Serving the same object again adds no second connection, so a question is not shown twice.
    connect(asker, SIGNAL(show_messageBox(dj::UserQuestion)), this, SLOT(ask(dj::UserQuestion)),
            Qt::UniqueConnection);
    // The answer goes to each served object, so a receiver has to tell its own questions by the
    // id.
    connect(this, SIGNAL(message_box_closed(int,int)), asker, SLOT(receive_messageBox_res(int,int)),
            Qt::UniqueConnection);
}

} // namespace dj
