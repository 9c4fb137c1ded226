#pragma once
// Shows questions of threads that may not touch widgets (the audio engine) as modal
// message boxes in the GUI thread and hands the clicked button back with the caller's id.

#include "app/bus/user_question.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <functional>

namespace dj {

class MessageBoxProvider : public QObject {
    Q_OBJECT
public:
    // The single instance, created on first use in the calling thread (the GUI thread).
    static MessageBoxProvider* instance();

    // Emits message_box_closed(result, id) without showing anything.
    void SendResult(int result, int id);
    // Parent of the boxes shown from now on; null places them as top-level windows.
    void SetParent(QWidget* parent);
    int GetResult() const { return m_result; }

    // The style sheet every box gets (dark background, the dialog button images).
    static QString styleSheet();

    // Replaces the modal run of a box (tests, or a run without a user): the function gets the
    // prepared box and returns the standard button that answers it. Empty restores exec().
    using Runner = std::function<int(QMessageBox&)>;
    static void setRunner(Runner runner);

    // Answers the questions of an object without widgets: its signal
    // show_messageBox(dj::UserQuestion) is shown here and the answer reaches its slot
    // receive_messageBox_res(int result, int id). Also takes the questions sent by askUser.
    void serve(QObject* asker);

public slots:
    void ask(dj::UserQuestion question);
    void show_message_box(QMessageBox::Icon icon, QString title, QString text,
                          QMessageBox::StandardButtons buttons, int id);

signals:
    void message_box_closed(int result, int id);

private:
    MessageBoxProvider() = default;
    static MessageBoxProvider* m_instance;
    int m_result = 0;
    QPointer<QWidget> m_parent;
};

} // namespace dj
