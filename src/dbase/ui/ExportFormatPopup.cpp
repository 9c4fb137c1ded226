/*
 * Asks for a name, checks it by the kind the dialog was built with and closes with result 1 once
 * the name can stand. The constructor sets up the entry row and keeps its widgets; accept() reads
 * the text into m_fileName, and its messages go through runBox(), so a runner set beforehand can
 * answer in place of the user. A refused name leaves the dialog open for another try.
 */
#include "dbase/ui/ExportFormatPopup.h"

#include "app/FileUtils.h"
#include "app/dialog_styles.h"
#include "dbase/ui/NameEntryRow.h"

#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace dj {
namespace view {

ExportFormatPopup::ExportFormatPopup(QWidget* parent, QString kind)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , m_kind(std::move(kind))
{
    setStyleSheet(QStringLiteral("QDialog{ font-weight=bold;border-width: 4px;background:#1F1F1D;color:white;}"
                                 "QAbstractButton{font-weight: bold;text-align: center;color:#E6E6E6}"
                                 "QLabel{font-weight: bold;color:#E6E6E6}"));
    const NameEntryRow row = addNameEntryRow(this, &m_validator, 200, tr("Ok"), tr("Cancel"));
    m_lineEdit = row.edit;
    m_ok = row.ok;
    m_cancel = row.cancel;
    setWindowTitle(tr(m_kind.toUtf8().constData()) + QStringLiteral(" Name"));
}

int ExportFormatPopup::runBox(QMessageBox& box)
{
    box.setStyleSheet(QStringLiteral("QDialog {background:#1F1F1D;color:white;}") + dialogButtonStyle());
    return m_runBox ? m_runBox(box) : box.exec();
}

void ExportFormatPopup::accept()
{
    m_format = 0;
    m_fileName = m_lineEdit->text();
    const QString title = tr("Export ") + m_kind;
    if (m_kind == QLatin1String("Playlist")) {
        if (m_fileName.isEmpty()) {
            QMessageBox box(QMessageBox::NoIcon, title, tr("Enter a valid file name first!"), QMessageBox::Ok, this);
            runBox(box);
            return;
        }
        // For "set" the file looked for is "set.m3u". m_fileName stays without the ending here,
        // while the history branch below puts it into the name itself.
        const QString candidate = m_fileName + QStringLiteral(".m3u");
        const QStringList present = QDir(get_user_directory() + QStringLiteral("/Playlist"))
                                        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // Case is ignored, so "SET.M3U" counts as present, and so does a folder of that name. A
        // missing directory gives an empty list and no question.
        if (present.contains(candidate, Qt::CaseInsensitive)) {
            QMessageBox box(QMessageBox::NoIcon, title,
                            candidate + QStringLiteral(" already exists. Do you want to overwrite it?"),
                            QMessageBox::Yes | QMessageBox::No, this);
            // Escape or closing the box counts as No, which keeps the dialog open with the typed
            // name.
            box.setEscapeButton(QMessageBox::No);
            if (runBox(box) != QMessageBox::Yes)
                return;
        }
    } else if (m_kind == QLatin1String("History")) {
        // An empty entry is allowed here and gets a default name; "mix" becomes "mix.m3u" and
        // "mix.M3U" stays as typed.
        if (m_fileName.isEmpty())
            m_fileName = QStringLiteral("history.m3u");
        else if (!m_fileName.endsWith(QStringLiteral(".m3u"), Qt::CaseInsensitive))
            m_fileName += QStringLiteral(".m3u");
    }
    done(1);
}

void ExportFormatPopup::reject()
{
    QDialog::reject();
}

} // namespace view
} // namespace dj
