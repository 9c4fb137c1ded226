/*
 * Collects title, tags, licence, sharing and cover for one track and uploads it to SoundCloud. If
 * the Connect page has an account the dialog shows itself; otherwise it hides, opens that page and
 * waits for its signal. Upload packs the form into a CommandLineInfo, which a TrackUploader reads;
 * progress swaps the form for the bar, and the final link or failure text lands in the link label.
 * The page is not owned and may go away, so it is reached through a guarded pointer. A new upload
 * replaces both uploader and bag.
 */
#include "online/UploadDialog.h"

#include "app/settings_manager.h"
#include "online/online_messages.h"
#include "online/SoundCloudProfile.h"
#include "online/SoundCloudWidget.h"
#include "online/track_upload.h"
#include "app/settings_panel.h"
#include "app/settings_window_host.h"
#include "online/SoundCloudAccountSource.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDebug>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Empty until setCoverAsker fills it; getCoverFilePath then calls it in place of the file dialog.
// The reference lets the setter assign to the one static object.
UploadDialog::CoverAsker& coverAsker()
{
    static UploadDialog::CoverAsker asker;
    return asker;
}

const char* kStyle =
    "QDialog{background:#1F1F1D;}"
    "QPushButton, QLabel, QGroupBox, QRadioButton{font-weight:bold;color:#E6E6E6;}"
    "QComboBox{background:qradialgradient(cx:0.5, cy:0.5, radius:1, fx:0.5, fy:0.5, stop:0 #3a3a3a, stop:1 #1a1a1a);"
    "color:white;}"
    "QComboBox::down-arrow{image:url(:/sampler/arrow_combo_settings.png);}"
    "QComboBox QAbstractItemView{alternate-background-color:#2a2a2a;background:#1F1F1D;color:white;}"
    "QScrollBar:vertical{background-image:url(:/sampler/scroll_bgnd.png);}"
    "QScrollBar::handle:vertical{border-image:url(:/sampler/scroll_thumb.png);}"
    "QTextEdit, QLineEdit{background:#666666;color:#E6E6E6;border:1px solid #595959;}"
    "QTextEdit:disabled, QLineEdit:disabled{background:#8C8C8C;color:#BFBFBF;}"
    "QPushButton{border-image:url(:/closeDialog/res/btn_normal.png);}"
    "QPushButton:hover{border-image:url(:/closeDialog/res/btn_hover.png);}"
    "QPushButton:pressed{border-image:url(:/closeDialog/res/btn_pressed.png);}"
    "QPushButton:disabled{border-image:url(:/closeDialog/res/btn_disabled.png);}";

} // namespace

// The combo box shows these in this order, and the chosen index is looked up in dataValues. The
// two lists must keep the same length and order: index 3 is "Creative Commons BY" here and "cc-by"
// there. Entry 0 is the prompt, not a licence.
const QStringList& UploadDialog::displayValues()
{
    static const QStringList v = {
        QStringLiteral("Select your license"),       QStringLiteral("No rights reserved"),
        QStringLiteral("All rights reserved"),       QStringLiteral("Creative Commons BY"),
        QStringLiteral("Creative Commons BY-NC"),    QStringLiteral("Creative Commons BY-ND"),
        QStringLiteral("Creative Commons BY-SA"),    QStringLiteral("Creative Commons BY-NC-ND"),
        QStringLiteral("Creative Commons BY-NC-SA")};
    return v;
}

// Inserting a licence in one list alone would shift the later ones, and tracks would go out under
// the wrong licence.
const QStringList& UploadDialog::dataValues()
{
    static const QStringList v = {QString(),
                                  QStringLiteral("no-rights-reserved"),
                                  QStringLiteral("all-rights-reserved"),
                                  QStringLiteral("cc-by"),
                                  QStringLiteral("cc-by-nc"),
                                  QStringLiteral("cc-by-nd"),
                                  QStringLiteral("cc-by-sa"),
                                  QStringLiteral("cc-by-nc-nd"),
                                  QStringLiteral("cc-by-nc-sa")};
    return v;
}

// Holds for every dialog of the process, and an empty function brings the file dialog back.
void UploadDialog::setCoverAsker(CoverAsker asker) { coverAsker() = std::move(asker); }

// Builds the widgets and layouts; the dialog owns them through the parent chain, so the raw
// pointers need no deleting. The progress frame and the form share one column, and the dialog
// shows one of them at a time. Labels with texts such as "TextLabel" are filled later.
void Ui_UploadDialogClass::setupUi(QDialog* dialog)
{
    auto tr = [](const char* t) { return QCoreApplication::translate("UploadDialogClass", t); };
    dialog->setObjectName(QStringLiteral("UploadDialogClass"));
    dialog->setWindowTitle(tr("Share on SoundCloud"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->resize(565, 300);
    auto* outer = new QVBoxLayout(dialog);

    auto* accountRow = new QHBoxLayout();
    avatarLabel = new QLabel(tr("TextLabel"), dialog);
    avatarLabel->setObjectName(QStringLiteral("avatarLabel"));
    avatarLabel->setFixedSize(40, 40);
    accountRow->addWidget(avatarLabel, 0, Qt::AlignLeft | Qt::AlignVCenter);
    userNameLabel = new QLabel(tr("TextLabel"), dialog);
    userNameLabel->setObjectName(QStringLiteral("userNameLabel"));
    // The name comes from the service; marks in it must appear as text and not be taken as rich
    // text.
    userNameLabel->setTextFormat(Qt::PlainText);
    accountRow->addWidget(userNameLabel, 1);
    logoutButton = new QPushButton(tr("Settings"), dialog);
    logoutButton->setObjectName(QStringLiteral("logoutButton"));
    logoutButton->setMinimumSize(100, 30);
    accountRow->addWidget(logoutButton);
    outer->addLayout(accountRow);

    progressFrame = new QFrame(dialog);
    progressFrame->setObjectName(QStringLiteral("progressFrame"));
    progressFrame->setMaximumHeight(150);
    auto* progressLayout = new QVBoxLayout(progressFrame);
    progressBar = new QProgressBar(progressFrame);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setMinimumSize(44, 30);
    progressBar->setMaximumHeight(50);
    progressBar->setAlignment(Qt::AlignCenter);
    progressBar->setRange(0, 100);
    progressLayout->addWidget(progressBar);
    infoLabel = new QLabel(tr("InfoLabel"), progressFrame);
    infoLabel->setObjectName(QStringLiteral("infoLabel"));
    infoLabel->setFixedWidth(540);
    infoLabel->setMaximumHeight(30);
    infoLabel->setAlignment(Qt::AlignCenter);
    infoLabel->setWordWrap(true);
    infoLabel->setTextFormat(Qt::PlainText);
    progressLayout->addWidget(infoLabel);
    linkLabel = new QLabel(tr("TextLabel"), progressFrame);
    linkLabel->setObjectName(QStringLiteral("linkLabel"));
    linkLabel->setAlignment(Qt::AlignCenter);
    linkLabel->setWordWrap(true);
    progressLayout->addWidget(linkLabel);
    auto* copyRow = new QHBoxLayout();
    copyRow->addStretch();
    copyLinkButton = new QPushButton(tr("Copy Link"), progressFrame);
    copyLinkButton->setObjectName(QStringLiteral("copyLinkButton"));
    copyLinkButton->setMinimumSize(100, 30);
    copyRow->addWidget(copyLinkButton);
    copyRow->addStretch();
    progressLayout->addLayout(copyRow);
    outer->addWidget(progressFrame);

    uploadFrame = new QFrame(dialog);
    uploadFrame->setObjectName(QStringLiteral("uploadFrame"));
    uploadFrame->setFrameShape(QFrame::StyledPanel);
    uploadFrame->setMaximumHeight(200);
    auto* uploadRow = new QHBoxLayout(uploadFrame);
    auto* grid = new QGridLayout();
    auto named = [](QLabel* l, const char* name) {
        l->setObjectName(QLatin1String(name));
        return l;
    };
    grid->addWidget(named(new QLabel(tr("Title:"), uploadFrame), "label"), 0, 0);
    titleEdit = new QLineEdit(uploadFrame);
    titleEdit->setObjectName(QStringLiteral("titleEdit"));
    grid->addWidget(titleEdit, 0, 1, 1, 2);
    grid->addWidget(named(new QLabel(tr("Tags:"), uploadFrame), "label_2"), 1, 0);
    tagsEdit = new QTextEdit(uploadFrame);
    tagsEdit->setObjectName(QStringLiteral("tagsEdit"));
    tagsEdit->setMinimumSize(20, 20);
    tagsEdit->setMaximumSize(300, 40);
    tagsEdit->setAcceptRichText(false);
    grid->addWidget(tagsEdit, 1, 1, 1, 2);
    grid->addWidget(named(new QLabel(tr("License:"), uploadFrame), "label_3"), 2, 0);
    licenceComboBox = new QComboBox(uploadFrame);
    licenceComboBox->setObjectName(QStringLiteral("licenceComboBox"));
    grid->addWidget(licenceComboBox, 2, 1);
    pushButton_5 = new QPushButton(tr("PushButton"), uploadFrame);
    pushButton_5->setObjectName(QStringLiteral("pushButton_5"));
    grid->addWidget(pushButton_5, 2, 2);
    coverLabel = new QLabel(uploadFrame);
    coverLabel->setObjectName(QStringLiteral("coverLabel"));
    coverLabel->setFixedSize(80, 80);
    coverLabel->setStyleSheet(QStringLiteral("background:#666666; color:#E6E6E6; border: 1px solid #595959;"));
    grid->addWidget(coverLabel, 3, 1);
    auto* coverColumn = new QVBoxLayout();
    coverColumn->addWidget(named(new QLabel(tr("Upload a picture for your sound"), uploadFrame), "label_4"));
    openDialogButton = new QPushButton(tr("Choose..."), uploadFrame);
    openDialogButton->setObjectName(QStringLiteral("openDialogButton"));
    openDialogButton->setMinimumSize(100, 30);
    coverColumn->addWidget(openDialogButton);
    grid->addLayout(coverColumn, 3, 2);
    uploadRow->addLayout(grid);
    auto* line = new QFrame(uploadFrame);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    uploadRow->addWidget(line);
    auto* sharing = new QVBoxLayout();
    auto* radios = new QHBoxLayout();
    // Both radio buttons have the same parent, which makes them exclusive: checking one unchecks
    // the other.
    radioPublic = new QRadioButton(tr("Public"), uploadFrame);
    radioPublic->setObjectName(QStringLiteral("radioPublic"));
    radioPrivat = new QRadioButton(tr("Private"), uploadFrame);
    radioPrivat->setObjectName(QStringLiteral("radioPrivat"));
    radioPrivat->setChecked(true);
    radios->addWidget(radioPublic);
    radios->addWidget(radioPrivat);
    sharing->addLayout(radios);
    auto* privatFrame = new QFrame(uploadFrame);
    privatFrame->setObjectName(QStringLiteral("privatFrame"));
    auto* notes = new QVBoxLayout(privatFrame);
    label_info_share1 = new QLabel(tr("Upload as \"Private\" to get a secret link to share"), privatFrame);
    label_info_share1->setObjectName(QStringLiteral("label_info_share1"));
    label_info_share1->setWordWrap(true);
    notes->addWidget(label_info_share1);
    label_info_share2 = new QLabel(tr("Private sounds are not shared to your network"), privatFrame);
    label_info_share2->setObjectName(QStringLiteral("label_info_share2"));
    label_info_share2->setWordWrap(true);
    notes->addWidget(label_info_share2);
    sharing->addWidget(privatFrame);
    uploadRow->addLayout(sharing, 1);
    outer->addWidget(uploadFrame);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    uploadButton = new QPushButton(tr("Upload"), dialog);
    uploadButton->setObjectName(QStringLiteral("uploadButton"));
    uploadButton->setMinimumSize(100, 30);
    uploadButton->setDefault(true);
    buttons->addWidget(uploadButton);
    cancelButton = new QPushButton(tr("Cancel"), dialog);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setMinimumSize(100, 30);
    buttons->addWidget(cancelButton);
    outer->addLayout(buttons);
    statusBar = new QStatusBar(dialog);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    outer->addWidget(statusBar);
}

// The order matters: the widgets exist before they are filled, the signals are connected before
// the account is looked at, and the account step comes last because it shows or hides the finished
// dialog. If the page is still loading, that step waits for its signal.
UploadDialog::UploadDialog(QString path, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), m_path(std::move(path))
{
    ui.setupUi(this);
    ui.progressFrame->hide();
    ui.radioPrivat->setChecked(true);
    ui.progressBar->setRange(0, 100);
    // setWindowFlags hides a visible window, so it comes before accountStep may show the dialog.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowIcon(QIcon(QStringLiteral(":/sampler/res/sc-upload.ico")));
    SkinDialog();
    ui.licenceComboBox->addItems(displayValues());
    ui.licenceComboBox->setCurrentIndex(0);
    connect(ui.uploadButton, &QPushButton::clicked, this, &UploadDialog::uploadButtonSlot);
    connect(this, &UploadDialog::updateProgress, this, &UploadDialog::setUpdatedProgress);
    connect(ui.cancelButton, &QPushButton::clicked, this, &UploadDialog::onCancel);
    connect(ui.radioPublic, &QRadioButton::toggled, this, &UploadDialog::privatePublic);
    connect(ui.radioPrivat, &QRadioButton::toggled, this, &UploadDialog::privatePublic);
    connect(ui.openDialogButton, &QPushButton::clicked, this, &UploadDialog::getCoverFilePath);
    connect(ui.copyLinkButton, &QPushButton::clicked, this, &UploadDialog::copyLinkToClipboard);
    connect(ui.logoutButton, &QPushButton::clicked, this, &UploadDialog::onLogOut);
    connect(this, &UploadDialog::scLink, this, &UploadDialog::setLink);
    m_page = dj::settings_manager::instance()->getSettingsPannel(dj::SETTINGS_CONNECT);
    // A sideways cast from the page's class to the account interface, null if there is no page or
    // it does not implement the interface.
    m_connect = dynamic_cast<SoundCloudAccountSource*>(m_page.data());
    ui.coverLabel->clear();
    ui.tagsEdit->setPlainText(QStringLiteral("KELVRA"));
    ui.pushButton_5->hide();
    followPage(true);
    for (QPushButton* b : {ui.pushButton_5, ui.cancelButton, ui.logoutButton, ui.uploadButton, ui.copyLinkButton,
                           ui.openDialogButton})
        b->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    if (m_connect && !m_connect->loaded()) {
        // The page is still reading the stored account from the keychain.
        connect(m_page.data(), SIGNAL(connectionLoaded()), this, SLOT(accountStepOnce()));
    } else {
        accountStep();
    }
}

UploadDialog::~UploadDialog()
{
    delete m_uploader.data(); // stops a request still running
    delete m_info.data();
}

void UploadDialog::SkinDialog()
{
    setStyleSheet(QString::fromLatin1(kStyle));
    setFixedSize(size());
}

void UploadDialog::reset()
{
    ui.progressFrame->hide();
    ui.radioPrivat->setChecked(true);
    ui.progressBar->setRange(0, 100);
    accountStep();
}

// Serves the first connectionLoaded only: it disconnects itself, so a later emission does not show
// or hide the dialog again.
void UploadDialog::accountStepOnce()
{
    disconnect(m_page.data(), SIGNAL(connectionLoaded()), this, SLOT(accountStepOnce()));
    accountStep();
}

// Starts or stops listening to the page's sign-in signal. The connection is made by name because
// SoundCloudAccountSource is no QObject and cannot declare the signal. A repeated call with true
// makes no second connection. A dialog being closed must stop listening, or the next sign-in would
// show it again.
void UploadDialog::followPage(bool follow)
{
    if (!m_page || !m_connect)
        return;
    if (follow)
        connect(m_page.data(), SIGNAL(setUpdateVisible(bool)), this, SLOT(setAvatarAndVisible(bool)), Qt::UniqueConnection);
    else
        disconnect(m_page.data(), SIGNAL(setUpdateVisible(bool)), this, SLOT(setAvatarAndVisible(bool)));
}

// m_connect is a plain pointer into the object that m_page guards. When the page is destroyed
// m_page turns null but m_connect does not, so read m_connect through here or test m_page first.
SoundCloudAccountSource* UploadDialog::account() const
{
    return m_page ? m_connect : nullptr;
}

// Decides what the user sees. With a connected account the avatar, token and name are taken before
// the dialog appears; without one, or without a page, it hides and the settings open. A source
// that reports a connection must also have a profile, since it is used untested.
void UploadDialog::accountStep()
{
    SoundCloudAccountSource* keeper = account();
    if (keeper && keeper->isConnected()) {
        SoundCloudProfile* profile = keeper->getSoundCloudProfile();
        setAvatarLabel(profile->getAvatarPixmap());
        setConnToken(profile->getToken());
        setUserLabel(profile->getUsername());
        show();
    } else {
        hide();
        openConnectPage();
    }
}

void UploadDialog::openConnectPage()
{
    dj::settings_manager* store = dj::settings_manager::instance();
    store->show_settings_window(true);
    // The window shows its pages as tabs; the Connect page becomes the current one.
    if (dj::settings_window_host* window = store->window())
        if (m_page)
            window->enableWindow(m_page);
}

void UploadDialog::setUserLabel(QString name)
{
    ui.userNameLabel->setText(name);
}

void UploadDialog::setAvatarLabel(QPixmap picture)
{
    if (picture.isNull()) {
        ui.avatarLabel->setPixmap(picture); // no avatar (yet): the label shows nothing
        return;
    }
    // The ratio is kept through both steps. With the 40 by 40 label, a 100 by 100 picture becomes
    // 40 by 40, and a 100 by 50 one goes through 80 by 40 to 40 by 20.
    ui.avatarLabel->setPixmap(picture.scaledToHeight(ui.avatarLabel->height()).scaledToWidth(ui.avatarLabel->width()));
}

// Answers the page's setUpdateVisible signal. The labels and token are refreshed only when the
// page has both a widget and a profile; the visibility follows the argument in either case.
void UploadDialog::setAvatarAndVisible(bool visible)
{
    SoundCloudAccountSource* keeper = account();
    if (visible && keeper && keeper->getSoundCloudWidget() && keeper->getSoundCloudProfile()) {
        SoundCloudProfile* profile = keeper->getSoundCloudProfile();
        setAvatarLabel(profile->getAvatarPixmap());
        setConnToken(profile->getToken());
        setUserLabel(profile->getUsername());
    }
    setVisible(visible);
}

void UploadDialog::uploadButtonSlot()
{
    // A press while an upload that has not reported progress yet still runs replaces it
    // (each press started one more upload of the same track). The uploader goes before
    // the bag it reads.
    delete m_uploader.data();
    delete m_info.data();
    // Each upload gets a new bag, so tags or a cover from an earlier attempt cannot remain in it.
    m_info = new CommandLineInfo(this);
    m_info->setProperty(QLatin1String(OAUTH_TOKEN), m_token);
    m_info->setProperty(QLatin1String(ASSET_DATA), m_path);
    // value() gives an empty string for an index outside the list, such as -1 when nothing is
    // selected.
    m_info->setProperty(QLatin1String(TRACK_LICENSE), dataValues().value(ui.licenceComboBox->currentIndex()));
    const QString title = ui.titleEdit->text().isEmpty() ? QStringLiteral("No Title") : ui.titleEdit->text();
    m_info->setProperty(QLatin1String(TRACK_TITLE), title);
    // Only the shown title is shortened; the upload gets all of it. The label sits in the progress
    // frame, so its text is not seen until progress opens that frame.
    const QString shown = ui.infoLabel->fontMetrics().elidedText(title, Qt::ElideRight, ui.infoLabel->width());
    ui.infoLabel->setText(QLatin1Char('"') + shown + QStringLiteral("\"\n is now available at"));
    const QString tags = ui.tagsEdit->toPlainText();
    if (!tags.isEmpty())
        m_info->setProperty(QLatin1String(TRACK_TAGS), tags);
    m_info->setProperty(QLatin1String(TRACK_SHARING), QLatin1String(ui.radioPublic->isChecked() ? PUBLIC : PRIVATE));
    if (!m_coverPath.isEmpty())
        m_info->setProperty(QLatin1String(ARTWORK_DATA), m_coverPath);
    m_uploader = new TrackUploader(this, m_info);
    // Connected before UploadTrack, so that a signal sent during that call is not missed.
    connect(m_uploader.data(), &TrackUploader::uploadProgress, this, &UploadDialog::updateUploadProgress);
    connect(m_uploader.data(), &TrackUploader::uploadFinished, this, &UploadDialog::uploadFinished);
    m_uploader->UploadTrack();
}

// Turns bytes into whole percent, rounded down: 512 of 2048 gives 0.25 and then 25, and 1 of 3
// gives 33. With a total of 0 the float division yields infinity or not-a-number, which is only
// logged; the test on total keeps it from being converted to int.
void UploadDialog::updateUploadProgress(qint64 sent, qint64 total)
{
    const float fraction = float(sent) / float(total);
    qDebug() << fraction;
    // No size given (a total of 0 or below): a value the bar does not take.
    emit updateProgress(total > 0 ? int(fraction * 100) : -1);
}

// Takes -1 as progress of unknown size: the bar keeps its value, but the first report of any kind
// still swaps the form for the progress frame. The swap runs once, as the frame is no longer
// hidden afterwards.
void UploadDialog::setUpdatedProgress(int percent)
{
    if (percent >= 0 && percent <= 100)
        ui.progressBar->setValue(percent);
    if (ui.progressFrame->isHidden()) {
        ui.progressFrame->show();
        ui.uploadFrame->hide();
        ui.uploadButton->hide();
        setFixedSize(width(), 220);
    }
}

// On success text is what the uploader reports as the link; on failure it is dropped for a fixed
// message. The button changes only its caption and still runs onCancel, which clears up the
// finished upload.
void UploadDialog::uploadFinished(bool ok, QString text)
{
    ui.cancelButton->setText(tr("Close"));
    emit scLink(ok ? text : tr("Upload failed"));
}

void UploadDialog::setLink(QString text)
{
    m_link = text;
    const QUrl url(text);
    if (url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))) {
        ui.linkLabel->setTextFormat(Qt::RichText);
        // Escaping keeps a quote or "&" in the link from ending the attribute or changing the
        // markup.
        ui.linkLabel->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(text.toHtmlEscaped()));
    } else {
        // Not a web address ("Link not found", "Upload failed"): shown as text, never handed
        // to the system to open.
        ui.linkLabel->setTextFormat(Qt::PlainText);
        ui.linkLabel->setText(text);
    }
    ui.linkLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                                          | Qt::LinksAccessibleByKeyboard);
    ui.linkLabel->setOpenExternalLinks(true);
}

void UploadDialog::copyLinkToClipboard()
{
    QApplication::clipboard()->setText(m_link);
}

void UploadDialog::privatePublic()
{
    const bool isPublic = ui.radioPublic->isChecked();
    ui.label_info_share1->setVisible(!isPublic);
    ui.label_info_share2->setVisible(!isPublic);
}

// Asks for a picture and keeps its path. The upload gets the path; the image is read here only to
// check it and to draw the preview. Path and preview change together, so the user sees what will
// be sent.
void UploadDialog::getCoverFilePath()
{
    const QString path = coverAsker() ? coverAsker()(this)
                                      : QFileDialog::getOpenFileName(this, tr("Open Image"), QString(),
                                                                     tr("Image Files (*.png *.jpg *.bmp)"));
    if (path.isEmpty())
        return; // cancelling keeps the cover chosen before, as its preview shows
    const QImage image(path);
    if (image.isNull()) {
        dj::online::showBox(this, QMessageBox::Information, tr("Cover Image"), tr("Cannot load %1.").arg(path));
        m_coverPath.clear();
        ui.coverLabel->clear();
        return;
    }
    m_coverPath = path;
    // Scaled in the same two steps as the avatar, here to 80: a 400 by 200 picture goes through
    // 160 by 80 to 80 by 40.
    ui.coverLabel->setPixmap(QPixmap::fromImage(image)
                                 .scaledToHeight(ui.coverLabel->height())
                                 .scaledToWidth(ui.coverLabel->width()));
}

// Leads to the settings page and signs nobody out. Following stops before the dialog closes, so
// the next sign-in on that page does not bring this one back.
void UploadDialog::onLogOut()
{
    openConnectPage();
    followPage(false);
    close();
}

// Serves Cancel during an upload and Close after one. It also works before the first upload, when
// both pointers are null.
void UploadDialog::onCancel()
{
    if (m_uploader) {
        m_uploader->CancelUpload();
        m_uploader->deleteLater();
        // deleteLater destroys the uploader only when control is back in the event loop; until
        // then the QPointer would still point to it, so it is cleared by hand.
        m_uploader = nullptr;
    }
    if (m_info) {
        delete m_info.data();
        m_info = nullptr;
    }
    followPage(false);
    close();
}

// Null before the first upload and after onCancel. The dialog keeps ownership, and the next press
// of Upload deletes the bag, so callers should not hold on to the pointer.
CommandLineInfo* UploadDialog::fields() const
{
    return m_info.data();
}
