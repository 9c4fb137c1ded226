#pragma once
// Answering the program's own modal dialogs as a user would, for the tests of the windows
// and pages that open them.

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace kt {

// Watches for modal dialogs: each dialog that becomes the active modal widget is handed to
// `seen` once while it lives, from the watch's timer. The answer `seen` gives back runs on
// the dialog from a call of its own (a dialog the answer opens in turn runs its own event
// loop, in which the watch goes on), while the watch lives and the dialog is still shown.
class ModalWatch {
public:
    using Answer = std::function<void(QWidget* dialog)>;
    explicit ModalWatch(std::function<Answer(QWidget* dialog)> seen);
    ~ModalWatch();
    ModalWatch(const ModalWatch&) = delete;
    ModalWatch& operator=(const ModalWatch&) = delete;
    // Hands a dialog that is still open to `seen` once more (it refused its answer).
    void again(QWidget* dialog);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// Chooses a file in a file dialog by typing its path into the name field, as a user would
// (the dialog takes a full path there), and accepts.
void chooseFile(QWidget* dialog, const QString& path);

} // namespace kt
