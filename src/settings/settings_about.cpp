/*
 * Builds the About page and moves it between three states: the check button, the offer of a newer
 * version, and a running download with its progress bar. The newest version known is held in
 * m_latest, which starts as the program's own version and is replaced through show_update_button.
 * A check only compares the two; the download starts after the user agrees, and the progress,
 * completion and error slots take the page on from there. Applying or cancelling the settings
 * brings back the check button.
 */
#include "settings/settings_about.h"

#include "app/settings_manager.h"
#include "app/settings_window_host.h"
#include "app/version.h"
#include "online/googleAnalytics.h"
#include "online/online_messages.h"
#include "online/updateChecker.h"
#include "settings/settings_styles.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace dj {

namespace {

// Looks texts up under the plain context settings_about. The tr calls in the class use the class
// name with its namespace instead, so moving a text from one to the other changes where its
// translation is sought.
QString formText(const char* text)
{
    return QCoreApplication::translate("settings_about", text);
}

QString programVersion()
{
    return QString::fromLatin1(kApplicationVersion);
}

} // namespace

// The checker is not owned here and has to outlive the page. It may be null: the page then still
// shows its texts, while checking and updating do nothing.
settings_about::settings_about(dj::common::updateChecker* checker, QWidget* parent)
    : settings_panel(SETTINGS_ABOUT, parent), m_checker(checker)
{
    setObjectName(QStringLiteral("settings_about"));
    setWindowTitle(QStringLiteral("Form"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(3);

    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("labelImage"));
    m_image->setMinimumSize(80, 40);
    m_image->setMaximumSize(200, 100);
    m_image->setScaledContents(true);
    m_image->setPixmap(QPixmap(QStringLiteral(":/about/res/logo.png")));
    layout->addWidget(m_image, 0, Qt::AlignHCenter);

    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("labelVersion"));
    m_version->setStyleSheet(QStringLiteral("QLabel{font-weight: normal;}"));
    m_version->setText(formText("Version: %1").arg(programVersion()));
    layout->addWidget(m_version, 0, Qt::AlignHCenter);

    m_logo = new QWidget(this);
    m_logo->setObjectName(QStringLiteral("logo_widget"));
    m_logo->setAttribute(Qt::WA_StyledBackground);
    m_logo->setStyleSheet(QStringLiteral("#logo_widget{border-image: url(:/about/res/bg-logo.png);}"));
    auto* logoLayout = new QVBoxLayout(m_logo);
    m_checkButton = new QPushButton(formText("CHECK\nFOR\nUPDATE"), m_logo);
    m_checkButton->setObjectName(QStringLiteral("check_update_button"));
    m_checkButton->setFixedSize(135, 135);
    m_checkButton->setStyleSheet(QStringLiteral(
        "QPushButton {border-image:url(:/sampler/btn_cancel2_nornal_settings.png);}"
        "QPushButton:hover {border-image:url(:/sampler/btn_cancel2_over_settings.png);}"
        "QPushButton:pressed {border-image:url(:/sampler/btn_cancel2_pressed_settings.png); color:#68E8FF;}"));
    m_updateButton = new QPushButton(formText("New version available"), m_logo);
    m_updateButton->setObjectName(QStringLiteral("updateButton"));
    m_updateButton->setFixedSize(195, 30);
    m_updateButton->setStyleSheet(QStringLiteral(
        "QPushButton {border-radius: 9px; border-image:url(:/closeDialog/res/btn_normal.png);}"
        "QPushButton:disabled {border-image:url(:/closeDialog/res/btn_disabled.png);}"
        "QPushButton:hover {border-image:url(:/closeDialog/res/btn_hover.png);}"
        "QPushButton:pressed {border-image:url(:/closeDialog/res/btn_pressed.png);}"));
    m_progress = new QProgressBar(m_logo);
    m_progress->setObjectName(QStringLiteral("progress_download"));
    // The range matches the percentage that update_progress_bar computes, so its value goes in
    // unscaled.
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->setStyleSheet(QStringLiteral(
        "QProgressBar {border: 1px solid gray; border-radius: 3px; background: white; padding: 1px;}"));
    logoLayout->addWidget(m_checkButton, 0, Qt::AlignHCenter);
    logoLayout->addWidget(m_updateButton, 0, Qt::AlignHCenter);
    logoLayout->addWidget(m_progress);
    layout->addWidget(m_logo);

    m_copyright = new QLabel(formText("Copyright (c) KELVRA. All rights reserved."), this);
    m_copyright->setObjectName(QStringLiteral("labelCopyright"));
    layout->addWidget(m_copyright, 0, Qt::AlignHCenter);
    m_about = new QLabel(formText("About KELVRA"), this);
    m_about->setObjectName(QStringLiteral("labelAbout"));
    QFont small = m_about->font();
    small.setPointSize(7);
    m_about->setFont(small);
    layout->addWidget(m_about, 0, Qt::AlignHCenter);
    m_thirdParty = new QLabel(this);
    m_thirdParty->setObjectName(QStringLiteral("labelThirdParty"));
    m_thirdParty->setAlignment(Qt::AlignCenter);
    m_thirdParty->setOpenExternalLinks(true);
    m_thirdParty->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // Full encoding keeps the path intact inside the quoted href: a folder named "Program Files"
    // is written as "Program%20Files".
    const QString licences = QUrl::fromLocalFile(QDir(QCoreApplication::applicationDirPath()).absolutePath()
                                                 + QStringLiteral("/ThirdPartiesSoftware.rtf"))
                                 .toString(QUrl::FullyEncoded);
    m_thirdParty->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(licences, formText("Third Parties Softwares")));
    layout->addWidget(m_thirdParty);
    layout->addStretch(1);

    // The page starts in its checking state; the offer and the progress bar share the logo area
    // with the check button and stay hidden until needed.
    m_updateButton->hide();
    m_progress->hide();
    connect(m_updateButton, &QPushButton::released, this, &settings_about::get_update);
    connect(m_checkButton, &QPushButton::released, this, &settings_about::check_update);
    connect(this, &settings_about::logAction, googleAnalytics::getInstance(), &googleAnalytics::setNotification);

    m_dialogStyle = settings_styles::messageBox() + QStringLiteral("QDialog{border-width: 4px;}");
    // Starting from the running version makes check_update report no update until another version
    // has been handed in.
    m_latest = programVersion();
}

settings_about::~settings_about() = default;

int settings_about::show_message(const QString& title, const QString& text, int kind)
{
    // An unknown kind shows no box and gives 0, the same answer as No.
    if (kind != 0 && kind != 1)
        return 0;
    QMessageBox box(this);
    box.setStyleSheet(m_dialogStyle);
    box.setIconPixmap(QPixmap(QStringLiteral(":/closeDialog/res/warning_sign.png")));
    box.setWindowTitle(title);
    // The update server's texts are shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    if (kind == 1) {
        QPushButton* yes = box.addButton(tr("Yes"), QMessageBox::YesRole);
        box.addButton(tr("No"), QMessageBox::NoRole);
        dj::online::runBox(box);
        // Only a click on Yes gives 1, so dismissing the box another way counts as a refusal.
        return box.clickedButton() == yes ? 1 : 0;
    }
    box.addButton(tr("Ok"), QMessageBox::AcceptRole);
    dj::online::runBox(box);
    return 0;
}

// Only remembers the version; the button itself appears when check_update finds that it differs
// from the running one.
void settings_about::show_update_button(QString version)
{
    m_latest = version;
}

void settings_about::check_update()
{
    if (!m_checker)
        return;
    // Any difference counts as an update, since the strings are compared for equality and not by
    // order.
    if (m_latest != programVersion()) {
        m_checkButton->hide();
        m_updateButton->show();
        return;
    }
    show_message(tr("KELVRA"), tr("No new updates available."), 0);
}

// Asks first, then starts the download. The progress bar and the disabled buttons come only after
// get_setup has reported success, so a refusal or a failed start leaves the page as it was.
void settings_about::get_update()
{
    if (!m_checker)
        return;
    if (show_message(tr("KELVRA"), tr("Are you sure you want to update to version %1 ?").arg(m_latest), 1) != 1) {
        emit logAction(QStringLiteral("Update refused"));
        return;
    }
    if (!m_checker->get_setup())
        return;
    m_progress->show();
    m_updateButton->setEnabled(false);
    // Signals that Ok should be disabled while the download runs, because applying the settings
    // goes through resetControls, which cancels the checker's commands.
    emit set_apply_button_enable(false);
    emit logAction(QStringLiteral("Update accepted"));
}

void settings_about::update_progress_bar(qint64 done, qint64 total)
{
    // Reports count only while a download is shown. isVisibleTo ignores whether the page itself is
    // on screen, so progress is still followed while another page is open.
    if (!m_progress->isVisibleTo(this))
        return;
    const double percent = double(done) / double(total) * 100.0;
    // A total of 0 divides to infinity or not-a-number and is dropped here, as is a share outside
    // 0 to 100. With 50 of 200 bytes the bar goes to 25; fractions are cut off, so 2 of 3 gives
    // 66.
    if (!std::isfinite(percent) || percent < 0 || percent > 100)
        return;
    m_progress->setValue(int(percent));
}

// Ends the offer by showing m_latest as the version on the label, so that member must still hold
// the version that was fetched.
void settings_about::hide_update_button()
{
    m_version->setText(formText("Version: %1").arg(m_latest));
    m_updateButton->hide();
    m_progress->hide();
    m_checkButton->show();
}

// Restores the controls and the window's Ok before the message, because the box is modal and holds
// this method until it is closed. An empty text resets the page silently.
void settings_about::error_received(QString text)
{
    if (m_progress->isVisibleTo(this)) {
        m_progress->setValue(0);
        m_progress->hide();
    }
    m_checkButton->show();
    m_updateButton->setEnabled(true);
    m_updateButton->hide();
    emit set_apply_button_enable(true);
    if (!text.isEmpty())
        show_message(tr("Error"), text, 0);
}

void settings_about::show_about_window()
{
    // The offer is put in place before the window opens, so the page is never seen with the check
    // button first.
    m_checkButton->hide();
    m_updateButton->show();
    settings_manager* store = settings_manager::instance();
    store->show_settings_window(true);
    // The window is asked for only after show_settings_window, and may still be null.
    if (settings_window_host* window = store->window())
        window->enableWindow(this);
}

// Cancels the checker's commands before the controls change, then leaves the update button enabled
// but hidden, ready for the next offer.
void settings_about::resetControls()
{
    if (m_checker)
        m_checker->cancel_commands();
    m_updateButton->setEnabled(true);
    m_updateButton->hide();
    m_checkButton->show();
    m_progress->hide();
}

bool settings_about::apply_settings()
{
    resetControls();
    return true;
}

void settings_about::cancel_settings()
{
    resetControls();
    emit set_apply_button_enable(true);
}

} // namespace dj
