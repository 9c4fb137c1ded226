#pragma once
// The message boxes of the online dialogs: plain text always (server texts never become
// markup), run modally unless a runner answers them (tests, unattended runs).

#include <QMessageBox>

#include <functional>

namespace dj::online {

// Replaces the modal run: gets the prepared box, returns the standard button that answers
// it (or clicks one of its buttons itself and returns anything). Empty restores exec().
using BoxRunner = std::function<int(QMessageBox&)>;
void setBoxRunner(BoxRunner runner);

// Runs a prepared box through the runner or modally; returns the runner's or exec()'s answer.
int runBox(QMessageBox& box);

// A box with a plain-text title and text, the given icon and buttons, over parent.
int showBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
            QMessageBox::StandardButtons buttons = QMessageBox::Ok);

} // namespace dj::online
