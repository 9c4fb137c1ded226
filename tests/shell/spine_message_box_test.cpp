/*
 * Checks how MessageBoxProvider answers questions: show_message_box, called directly or through a
 * queued signal, hands the box to the runner, and the runner's return value comes back in
 * message_box_closed with the id of the question. RunnerScope installs a lambda as the runner, so
 * no box waits for a user. The provider is one shared instance, so each test ties its connection
 * to a local receiver and resets the runner on leaving.
 */
#include <gtest/gtest.h>

#include "app/MessageBoxProvider.h"
#include "testkit/testkit.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QThread>

using dj::MessageBoxProvider;
using kt::waitFor;

namespace {
struct Answer {
    int result;
    int id;
};

// Stands for the engine: emits its questions from a thread of its own.
class Asker : public QObject {
    Q_OBJECT
signals:
    void show_messageBox(QMessageBox::Icon, QString, QString, QMessageBox::StandardButtons, int);
};

// Installs a runner for the life of the scope and an empty one at its end. The test lambdas
// capture locals by reference, so a runner that stayed installed would refer to variables that are
// gone.
struct RunnerScope {
    explicit RunnerScope(MessageBoxProvider::Runner r) { MessageBoxProvider::setRunner(std::move(r)); }
    ~RunnerScope() { MessageBoxProvider::setRunner({}); }
};
} // namespace

TEST(SpineMessageBoxes, QuestionsFromAnotherThreadAreShownInTheGuiThreadAndAnsweredById)
{
    // A queued signal stores its arguments by meta type, so both types are registered before the
    // first question crosses threads.
    qRegisterMetaType<QMessageBox::Icon>("QMessageBox::Icon");
    qRegisterMetaType<QMessageBox::StandardButtons>("QMessageBox::StandardButtons");
    MessageBoxProvider* provider = MessageBoxProvider::instance();
    EXPECT_EQ(provider, MessageBoxProvider::instance());

    QList<QString> shown;
    QList<QThread*> threads;
    QList<QWidget*> parents;
    RunnerScope scope([&](QMessageBox& box) {
        shown << box.text();
        threads << QThread::currentThread();
        parents << box.parentWidget();
        EXPECT_EQ(box.styleSheet(), MessageBoxProvider::styleSheet());
        EXPECT_EQ(box.standardButtons(), QMessageBox::Yes | QMessageBox::No);
        // Different answers show that each result stays with its own question: "first?" with id 7
        // gets No, "second?" with id 8 gets Yes.
        return box.text() == QStringLiteral("first?") ? int(QMessageBox::No) : int(QMessageBox::Yes);
    });

    QList<Answer> answers;
    QObject receiver; // ends the connection with the test
    QObject::connect(provider, &MessageBoxProvider::message_box_closed, &receiver,
                     [&](int r, int id) { answers << Answer{r, id}; });

    QThread engineThread;
    Asker asker;
    // With asker in engineThread, the lambda given to invokeMethod below runs there, and the
    // automatic connection to the provider turns into a queued one.
    asker.moveToThread(&engineThread);
    QObject::connect(&asker, &Asker::show_messageBox, provider, &MessageBoxProvider::show_message_box);
    engineThread.start();
    QMetaObject::invokeMethod(&asker, [&] {
        emit asker.show_messageBox(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("first?"),
                                   QMessageBox::Yes | QMessageBox::No, 7);
        emit asker.show_messageBox(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("second?"),
                                   QMessageBox::Yes | QMessageBox::No, 8);
    });
    ASSERT_TRUE(waitFor([&] { return answers.size() == 2; }, 3000));
    // The thread must have finished before engineThread is destroyed, since Qt does not allow a
    // running QThread to be deleted.
    engineThread.quit();
    engineThread.wait();

    EXPECT_EQ(answers[0].result, int(QMessageBox::No));
    EXPECT_EQ(answers[0].id, 7);
    EXPECT_EQ(answers[1].result, int(QMessageBox::Yes));
    EXPECT_EQ(answers[1].id, 8);
    EXPECT_EQ(shown, (QList<QString>{QStringLiteral("first?"), QStringLiteral("second?")}));
    for (QThread* t : threads)
        EXPECT_EQ(t, QCoreApplication::instance()->thread());
    for (QWidget* p : parents)
        EXPECT_EQ(p, nullptr); // no parent set: placed by the window system
    // The provider keeps the result of the latest box, here the Yes given to "second?".
    EXPECT_EQ(provider->GetResult(), int(QMessageBox::Yes));
}

TEST(SpineMessageBoxes, SendResultAnswersWithoutABoxAndSetParentIsUsed)
{
    MessageBoxProvider* provider = MessageBoxProvider::instance();
    int boxes = 0;
    QWidget* parentSeen = nullptr;
    RunnerScope scope([&](QMessageBox& box) {
        ++boxes;
        parentSeen = box.parentWidget();
        return int(QMessageBox::Ok);
    });
    QList<Answer> answers;
    QObject receiver;
    QObject::connect(provider, &MessageBoxProvider::message_box_closed, &receiver,
                     [&](int r, int id) { answers << Answer{r, id}; });
    // The answer is checked without processing events, so the signal has to arrive before
    // SendResult returns.
    provider->SendResult(int(QMessageBox::Cancel), 42);
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].result, int(QMessageBox::Cancel));
    EXPECT_EQ(answers[0].id, 42);
    EXPECT_EQ(boxes, 0);

    {
        QMainWindow window;
        // The window dies at the end of this block with no further SetParent call, so the provider
        // itself has to notice that its parent is gone.
        provider->SetParent(&window);
        provider->show_message_box(QMessageBox::Warning, QString(), QStringLiteral("x"), QMessageBox::Ok, 1);
        EXPECT_EQ(parentSeen, &window);
    }
    // A parent that went away is not used any more.
    provider->show_message_box(QMessageBox::Warning, QString(), QStringLiteral("y"), QMessageBox::Ok, 2);
    // parentSeen held the window's address until now, so null proves that the second box ran, and
    // ran without a parent.
    EXPECT_EQ(parentSeen, nullptr);
}

#include "spine_message_box_test.moc"
