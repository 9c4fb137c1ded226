#include "online/online_messages.h"

namespace dj::online {

namespace {
BoxRunner& runnerSlot()
{
    static BoxRunner runner;
    return runner;
}
} // namespace

void setBoxRunner(BoxRunner runner) { runnerSlot() = std::move(runner); }

int runBox(QMessageBox& box)
{
    box.setTextFormat(Qt::PlainText);
    if (runnerSlot())
        return runnerSlot()(box);
    return box.exec();
}

int showBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
            QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, title, text, buttons, parent);
    return runBox(box);
}

} // namespace dj::online
