/*
 * Shows modal message boxes through one shared object and reports each outcome by the
 * message_box_closed signal, with the caller's id to tell requests apart. A replaceable runner can
 * answer a box in place of its modal loop. SendResult() emits the same signal without any box.
 */
#include "app/message_box_provider.h"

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
    // Created on first use and not deleted here; the test takes no lock.
    if (!m_instance)
        m_instance = new MessageBoxProvider();
    return m_instance;
}

void MessageBoxProvider::setRunner(Runner r)
{
    // An empty runner brings back exec().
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
    return QStringLiteral(
        "QDialog{background:#1F1F1D; }"
        "QAbstractButton{font-weight: bold;text-align: center;color:white;}"
        "QLabel{font-weight: bold;color:white;}"
        "QPushButton {border-image:url(:/closeDialog/res/btn_normal.png);}"
        "QPushButton:normal {border-image:url(:/closeDialog/res/btn_normal.png);}"
        "QPushButton:disabled {border-image:url(:/closeDialog/res/btn_disabled.png);}"
        "QPushButton:hover {border-image:url(:/closeDialog/res/btn_hover.png);}"
        "QPushButton:pressed {border-image:url(:/closeDialog/res/btn_pressed.png);}"
        "QPushButton::menu-indicator{background: transparent;}"
        "QPushButton { height:23; width: 75;}");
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
    // Stored before the signal, so that a directly connected slot runs with the new value in
    // place.
    m_result = result;
    emit message_box_closed(result, id);
    // The guard is null when the parent has already deleted the box, and deleting null does
    // nothing.
    delete box.data();
}

} // namespace dj
