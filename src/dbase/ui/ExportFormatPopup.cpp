#include "dbase/ui/ExportFormatPopup.h"

#include "app/FileUtils.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace dj {
namespace view {

namespace {

const char* const kButtonStyle =
    "QPushButton {border-image:url(:/closeDialog/res/btn_normal.png);}"
    "QPushButton:normal {border-image:url(:/closeDialog/res/btn_normal.png);}"
    "QPushButton:disabled {border-image:url(:/closeDialog/res/btn_disabled.png);}"
    "QPushButton:hover {border-image:url(:/closeDialog/res/btn_hover.png);}"
    "QPushButton:pressed {border-image:url(:/closeDialog/res/btn_pressed.png);}"
    "QPushButton::menu-indicator{background: transparent;}"
    "QPushButton { height:23; width: 75;}";

const char* const kLineEditStyle =
    "QLineEdit {background:#666666; color:#E6E6E6; border: 1px solid #595959;}"
    "QLineEdit:disabled{background:#8C8C8C; color:#BFBFBF; border: 1px solid #595959;}";

} // namespace

ExportFormatPopup::ExportFormatPopup(QWidget* parent, QString kind)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , m_kind(std::move(kind))
{
    setStyleSheet(QStringLiteral("QDialog{ font-weight=bold;border-width: 4px;background:#1F1F1D;color:white;}"
                                 "QAbstractButton{font-weight: bold;text-align: center;color:#E6E6E6}"
                                 "QLabel{font-weight: bold;color:#E6E6E6}"));
    m_lineEdit = new QLineEdit(this);
    m_ok = new QPushButton(tr("Ok"), this);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_ok->setStyleSheet(QString::fromLatin1(kButtonStyle));
    m_cancel->setStyleSheet(QString::fromLatin1(kButtonStyle));
    m_lineEdit->setStyleSheet(QString::fromLatin1(kLineEditStyle));
    m_lineEdit->setValidator(&m_validator);
    m_lineEdit->setFixedWidth(200);

    auto* row = new QHBoxLayout(this);
    row->addWidget(m_lineEdit);
    row->addWidget(m_cancel);
    row->addWidget(m_ok);
    m_ok->setDefault(true);

    connect(m_ok, &QPushButton::clicked, this, &ExportFormatPopup::accept);
    connect(m_cancel, &QPushButton::clicked, this, &ExportFormatPopup::reject);
    setWindowTitle(tr(m_kind.toUtf8().constData()) + QStringLiteral(" Name"));
}

int ExportFormatPopup::runBox(QMessageBox& box)
{
    box.setStyleSheet(QStringLiteral("QDialog {background:#1F1F1D;color:white;}") + QString::fromLatin1(kButtonStyle));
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
        const QString candidate = m_fileName + QStringLiteral(".m3u");
        const QStringList present = QDir(get_user_directory() + QStringLiteral("/Playlist"))
                                        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        if (present.contains(candidate, Qt::CaseInsensitive)) {
            QMessageBox box(QMessageBox::NoIcon, title,
                            candidate + QStringLiteral(" already exists. Do you want to overwrite it?"),
                            QMessageBox::Yes | QMessageBox::No, this);
            box.setEscapeButton(QMessageBox::No);
            if (runBox(box) != QMessageBox::Yes)
                return;
        }
    } else if (m_kind == QLatin1String("History")) {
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
