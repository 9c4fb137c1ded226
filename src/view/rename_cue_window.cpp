/*
 * Lays out a fixed-size dialog by hand, a text field holding the current name beside one button,
 * and closes it as accepted once that button goes down; the edited text stays readable through
 * nameField().
 */
#include "view/rename_cue_window.h"

#include <QLineEdit>
#include <QPushButton>

namespace dj::view {

rename_cue_window::rename_cue_window(QWidget* parent, const QString& name)
    : QDialog(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowTitle(tr("Rename Cue"));
    // The field (columns 0 to 299) and the button (300 to 362) exactly fill these 363 by 28
    // pixels, so change all three together.
    setMaximumSize(363, 28);
    m_name = new QLineEdit(name, this);
    m_name->setGeometry(0, 0, 300, 28);
    m_done = new QPushButton(this);
    m_done->setGeometry(300, 0, 63, 28);
    m_name->setStyleSheet(QStringLiteral(
        "QLineEdit {background:#666666; color:#E6E6E6; border: 1px solid #595959;}"
        "QLineEdit:disabled{background:#8C8C8C; color:#BFBFBF; border: 1px solid #595959;}"));
    m_done->setStyleSheet(QStringLiteral(
        "QPushButton {border-image:url(:/closeDialog/res/btn_normal.png);}"
        "QPushButton:normal {border-image:url(:/closeDialog/res/btn_normal.png);}"
        "QPushButton:disabled {border-image:url(:/closeDialog/res/btn_disabled.png);}"
        "QPushButton:hover {border-image:url(:/closeDialog/res/btn_hover.png);}"
        "QPushButton:pressed {border-image:url(:/closeDialog/res/btn_pressed.png);}"
        "QPushButton::menu-indicator{background: transparent;}"));
    setStyleSheet(QStringLiteral(
        "QDialog{ font-weight=bold;border-width: 4px; background:#1F1F1D;}"
        "QAbstractButton{font-weight: bold;text-align: center;color:#E6E6E6}"
        "QLabel{font-weight: bold;color:#E6E6E6}"));
    m_done->setText(tr("Done"));
    // Return in the field clicks an auto-default button, and such a click emits pressed too, so
    // the key also ends in done().
    m_done->setAutoDefault(true);
    m_name->selectAll();
    connect(m_done, &QPushButton::pressed, this, &rename_cue_window::done);
}

void rename_cue_window::done()
{
    accept();
}

} // namespace dj::view
