#include "dbase/ui/RenameDlg.h"

#include "app/dialog_styles.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/ui/NameEntryRow.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

namespace dj {
namespace view {

namespace {

// What the validator leaves of a text (the characters of a plain file name).
QString validated(const QValidator& validator, QString text)
{
    int position = int(text.size());
    validator.validate(text, position);
    return text;
}

} // namespace

RenameDlg::RenameDlg(dj::dbase::TrackPtr track, QWidget* parent, const QString& title, const QString& name)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , m_track(std::move(track))
{
    setStyleSheet(QStringLiteral("QDialog{ font-weight=bold;border-width: 4px; background:#1F1F1D;}"
                                 "QAbstractButton{font-weight: bold;text-align: center;color:#E6E6E6}"
                                 "QLabel{font-weight: bold;color:#E6E6E6}QGroupBox{font-weight: bold;color:#E6E6E6}"));
    m_lineEdit = addNameEntryRow(this, &m_validator, 300, tr("Ok"), tr("Cancel")).edit;

    QString shown;
    if (m_track) {
        QMutexLocker lock(&m_track->mutex);
        shown = QFileInfo(m_track->columns[dj::dbase::AbsolutePath]).completeBaseName();
    } else {
        setWindowTitle(title);
        shown = name;
    }
    // setText does not pass the validator: the shown text is cleaned the same way.
    m_lineEdit->setText(validated(m_validator, shown));
    m_lineEdit->selectAll();
}

void RenameDlg::accept()
{
    const QString text = m_lineEdit->text();
    if (m_track) {
        if (dj::dbase::VPlaylistDatabase::getInstance()->RenameTrack(m_track, text)) {
            m_renamed = true;
            QDialog::accept();
            return;
        }
        QMessageBox box(QMessageBox::NoIcon, QString(), tr("The file cannot be renamed"), QMessageBox::Ok, this);
        box.setStyleSheet(QStringLiteral(
            "QPushButton {border-image:url(:/closeDialog/res/btn_normal.png);}QPushButton:disabled "
            "{border-image:url(:/closeDialog/res/btn_disabled.png);}QPushButton:hover "
            "{border-image:url(:/closeDialog/res/btn_hover.png);}QPushButton:pressed "
            "{border-image:url(:/closeDialog/res/btn_pressed.png);}QPushButton::menu-indicator{background: "
            "transparent;}QPushButton { height:23; width: 75;}"));
        box.exec();
        m_lineEdit->selectAll();
        return;
    }
    if (text.isEmpty()) {
        QMessageBox box(QMessageBox::NoIcon, tr("Rename Playlist"), tr("Please enter a name!"), QMessageBox::Ok, this);
        box.setStyleSheet(QStringLiteral("QDialog {background:#1F1F1D;color:white;}") + dialogButtonStyle());
        box.exec();
        return;
    }
    m_newName = text;
    QDialog::accept();
}

} // namespace view
} // namespace dj
