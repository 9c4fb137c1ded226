#pragma once
// A question or notice for the user from a part of the program that has no widgets (the
// engine, its decks and effects). The skin window's message-box provider turns it into a
// box in the GUI thread and answers with the button clicked and the question's id.
// Icon and button values equal those of QMessageBox, so the window converts by cast.

#include <QMetaType>
#include <QString>

namespace dj {

struct UserQuestion {
    enum Icon : int { NoIcon = 0, Information = 1, Warning = 2, Critical = 3, Question = 4 };
    enum Button : int {
        Ok = 0x00000400,
        Yes = 0x00004000,
        No = 0x00010000,
        Cancel = 0x00400000,
    };

    int id = 0;
    Icon icon = Information;
    QString title;
    QString text;
    int buttons = Ok;   // Button values or'ed together
};

// Where questions go that no signal carries: the provider installs itself here. Without a
// sink a question is dropped (a run without a window).
using QuestionSink = void (*)(const UserQuestion& question);
void setQuestionSink(QuestionSink sink);
void askUser(const UserQuestion& question);

} // namespace dj

Q_DECLARE_METATYPE(dj::UserQuestion)
