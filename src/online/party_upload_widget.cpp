/*
 * Publishes the track list as a party, or shows the party already published, through a chain of
 * requests of which one is followed at a time. The constructor builds the form and asks for the
 * credential; once that is known, and in upload mode the button has been pressed,
 * getServerPrivateID() starts the chain. send() issues a request and replyFinished() reads its
 * answer, with m_stage telling which step the answer belongs to, so the stage must be set before
 * the request goes out. The track source, the save-name asker, the stall time-out and a credential
 * without a keychain behind it are shared by all dialogs of the process.
 */
#include "online/party_upload_widget.h"

#include "app/helpers.h"
#include "app/qtjson.h"
#include "app/settings_manager.h"
#include "online/NetworkClient.h"
#include "online/online_messages.h"
#include "online/online_settings.h"
#include "online/QRWidget.h"
#include "online/SecretStore.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace dj {

namespace {

// Returns a reference so that setTrackSource() can assign through it. The function is empty until
// then, and uploadBody() tests for that before calling it.
party_upload_widget::TrackSource& trackSource()
{
    static party_upload_widget::TrackSource source;
    return source;
}

party_upload_widget::SaveNameAsker& saveNameAsker()
{
    static party_upload_widget::SaveNameAsker asker;
    return asker;
}

int g_stallTimeoutMs = 0; // none: a request runs until it ends or the user cancels it

// The credential of this run when no keychain keeps one.
QString& sessionPartyUid()
{
    static QString uid;
    return uid;
}
// Kept per process, not per dialog, so that opening the dialog again does not repeat the warning.
bool g_toldNoKeychain = false;

// The "#" selectors match the object names given in setupUi(); renaming a widget there drops its
// border here without any error.
const char* kStyle =
    "QDialog{ font-weight=bold;border-width: 4px; background:#1F1F1D;}"
    "QAbstractButton{font-weight: bold;text-align: center;color:#E6E6E6}"
    "QLabel{font-weight: bold;color:#E6E6E6}"
    "QPushButton {border-image:url(:/closeDialog/res/btn_normal.png); height:23; width:120;}"
    "QPushButton:normal {border-image:url(:/closeDialog/res/btn_normal.png);}"
    "QPushButton:disabled {border-image:url(:/closeDialog/res/btn_disabled.png);}"
    "QPushButton:hover {border-image:url(:/closeDialog/res/btn_hover.png);}"
    "QPushButton:pressed {border-image:url(:/closeDialog/res/btn_pressed.png);}"
    "QPushButton::menu-indicator{background: transparent;}"
    "QCheckBox::indicator{width:15px;height:15px;}"
    "QCheckBox::indicator:unchecked{image:url(:/sampler/checkbox_normal_settings.png);}"
    "QCheckBox::indicator:checked{image:url(:/sampler/checkbox_selected_settings.png);}"
    "QProgressBar{border: 1px solid grey; border-radius: 2px; text-align: center;}"
    "QProgressBar::chunk{background-color: #05B8CC; width: 10px;}"
    "QFrame#_windowFrame{border: 1px solid #4f4f4f; border-radius: 0px; padding: 2px;}"
    "QFrame#_line1, QFrame#_line2{border: 1px solid #4f4f4f; padding: 0px;}"
    "QLineEdit{color: white; background: darkgray; border: 2px solid darkgray; selection-background-color: blue;}";

// An identifier as one segment of a request path: every character but letters, digits,
// "-", ".", "_" and "~" percent-encoded, so that no "/", "?" or "#" of it shapes the address.
QString pathSegment(const QString& id)
{
    // For example, "a/b" becomes "a%2Fb" and stays one segment. Characters outside ASCII are
    // encoded as their UTF-8 bytes.
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// Reads a flag of the server's JSON, whether it comes as a boolean, a number or a string. An empty
// string, "0" and "false" in any case are false, and any other string is true, even "no". A key
// missing from the map gives an invalid QVariant, which toBool() reads as false.
bool truthy(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        return !(s.isEmpty() || s == QLatin1String("0") || s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
    }
    return v.toBool();
}

QFont boldFont()
{
    QFont f;
    f.setPointSize(11);
    f.setWeight(QFont::Bold);
    return f;
}

} // namespace

// Works on its own copy, so the caller's string keeps its NULs. The length stays the same and
// nothing is encoded here; the result is still a QString.
QString checkIfStringIsUnicodeAndReturnUTF8(QString text)
{
    text.replace(QChar(0), QLatin1Char(' '));
    return text;
}

// Builds the widget tree in code. The widgets get _windowFrame as their parent, and the frame gets
// the form, so Qt deletes them with the dialog and the member pointers own nothing.
void Ui_party_upload_widget::setupUi(QWidget* form)
{
    form->setObjectName(QStringLiteral("party_upload_widget"));
    form->resize(437, 316);
    auto* verticalLayout = new QVBoxLayout(form);
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    _windowFrame = new QFrame(form);
    _windowFrame->setObjectName(QStringLiteral("_windowFrame"));
    _windowFrame->setFrameShape(QFrame::Box);
    _windowFrame->setFrameShadow(QFrame::Plain);
    _windowFrame->setLineWidth(3);
    verticalLayout->addWidget(_windowFrame);

    auto* verticalLayout_3 = new QVBoxLayout(_windowFrame);
    verticalLayout_3->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto* horizontalLayout = new QHBoxLayout();
    _partyNameLabel = new QLabel(_windowFrame);
    _partyNameLabel->setObjectName(QStringLiteral("_partyNameLabel"));
    _partyNameLabel->setFont(boldFont());
    horizontalLayout->addWidget(_partyNameLabel, 0, Qt::AlignLeft);
    _partyNameLineEdit = new QLineEdit(_windowFrame);
    _partyNameLineEdit->setObjectName(QStringLiteral("_partyNameLineEdit"));
    // The limit also cuts text set by the program: in show mode, a name from the server longer
    // than 40 characters is shown, and later printed, cut to 40.
    _partyNameLineEdit->setMaxLength(40);
    horizontalLayout->addWidget(_partyNameLineEdit);
    _privateParty = new QCheckBox(_windowFrame);
    _privateParty->setObjectName(QStringLiteral("_privateParty"));
    horizontalLayout->addWidget(_privateParty);
    verticalLayout_3->addLayout(horizontalLayout);

    _statusLabel = new QLabel(_windowFrame);
    _statusLabel->setObjectName(QStringLiteral("_statusLabel"));
    _statusLabel->setFont(boldFont());
    // Plain text because the label shows the party name, which is typed by the user or sent by the
    // server; markup in it must appear as typed and not be rendered.
    _statusLabel->setTextFormat(Qt::PlainText);
    verticalLayout_3->addWidget(_statusLabel);
    auto makeLine = [this](const char* name) {
        auto* line = new QFrame(_windowFrame);
        line->setObjectName(QLatin1String(name));
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        line->setLineWidth(0);
        line->setMidLineWidth(1);
        line->setMaximumHeight(1);
        return line;
    };
    _line1 = makeLine("_line1");
    verticalLayout_3->addWidget(_line1);
    _uploadPartyProgressBar = new QProgressBar(_windowFrame);
    _uploadPartyProgressBar->setObjectName(QStringLiteral("_uploadPartyProgressBar"));
    // In upload mode the two lookups take the bar to 100 and 200, and the bytes sent fill the
    // remaining 800. The constructor lowers the maximum to 200 in show mode, where nothing is
    // uploaded.
    _uploadPartyProgressBar->setRange(0, 1000);
    _uploadPartyProgressBar->setValue(0);
    _uploadPartyProgressBar->setTextVisible(false);
    verticalLayout_3->addWidget(_uploadPartyProgressBar);

    auto* horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setSpacing(0);
    horizontalLayout_3->setContentsMargins(-1, 0, -1, -1);
    auto* verticalLayout_2 = new QVBoxLayout();
    verticalLayout_2->setSpacing(14);
    verticalLayout_2->setContentsMargins(-1, 7, 0, -1);
    _uploadSuccessLabel = new QLabel(_windowFrame);
    _uploadSuccessLabel->setObjectName(QStringLiteral("_uploadSuccessLabel"));
    _uploadSuccessLabel->setFont(boldFont());
    _uploadSuccessLabel->setAlignment(Qt::AlignCenter);
    _uploadSuccessLabel->setTextFormat(Qt::PlainText);
    verticalLayout_2->addWidget(_uploadSuccessLabel);
    _uploadURLLabel = new QLabel(_windowFrame);
    _uploadURLLabel->setObjectName(QStringLiteral("_uploadURLLabel"));
    QFont small;
    small.setPointSize(9);
    _uploadURLLabel->setFont(small);
    _uploadURLLabel->setAlignment(Qt::AlignCenter);
    // The label opens a clicked link by itself, without passing through this class, so the
    // decision about what may be opened has to be made when handleUploadSuccess() sets the text.
    _uploadURLLabel->setOpenExternalLinks(true);
    _uploadURLLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    verticalLayout_2->addWidget(_uploadURLLabel);
    _partyCodeLabel = new QLabel(_windowFrame);
    _partyCodeLabel->setObjectName(QStringLiteral("_partyCodeLabel"));
    _partyCodeLabel->setFont(boldFont());
    _partyCodeLabel->setTextFormat(Qt::PlainText);
    verticalLayout_2->addWidget(_partyCodeLabel);
    _masterCodeLabel = new QLabel(_windowFrame);
    _masterCodeLabel->setObjectName(QStringLiteral("_masterCodeLabel"));
    _masterCodeLabel->setFont(boldFont());
    _masterCodeLabel->setTextFormat(Qt::PlainText);
    verticalLayout_2->addWidget(_masterCodeLabel);
    verticalLayout_2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    horizontalLayout_3->addLayout(verticalLayout_2);
    horizontalLayout_3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    _QRWidget = new QRWidget(_windowFrame);
    _QRWidget->setObjectName(QStringLiteral("_QRWidget"));
    _QRWidget->setMinimumSize(150, 150);
    horizontalLayout_3->addWidget(_QRWidget);
    horizontalLayout_3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_3->addLayout(horizontalLayout_3);
    verticalLayout_3->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    _line2 = makeLine("_line2");
    verticalLayout_3->addWidget(_line2);

    auto* horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setContentsMargins(-1, 0, -1, -1);
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // Buttons appear in the order of the calls. Hidden ones take no room in the layout, so the
    // visible ones stay centred between the two expanding spacers.
    auto makeButton = [this, horizontalLayout_2](const char* name) {
        auto* b = new QPushButton(_windowFrame);
        b->setObjectName(QLatin1String(name));
        horizontalLayout_2->addWidget(b);
        return b;
    };
    _startUploadPushButton = makeButton("_startUploadPushButton");
    _cancelUploadPushButton = makeButton("_cancelUploadPushButton");
    _okPushButton = makeButton("_okPushButton");
    _printPushButton = makeButton("_printPushButton");
    _savePushButton = makeButton("_savePushButton");
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_3->addLayout(horizontalLayout_2);
    _uploadPartyProgressBar->raise();
    _line1->raise();
    _line2->raise();
    _statusLabel->raise();
    // Must come last, as it sets the text of widgets created above.
    retranslateUi(form);
}

// Fills in the fixed texts and placeholders. The link and both codes are overwritten by
// handleUploadSuccess(), so calling this again after a party is shown would wipe them.
void Ui_party_upload_widget::retranslateUi(QWidget* form)
{
    // This class is not a QObject and has no tr() of its own, so the translation context is named
    // explicitly.
    auto tr = [](const char* text) { return QCoreApplication::translate("party_upload_widget", text); };
    form->setWindowTitle(tr("Form"));
    _partyNameLabel->setText(tr("Party name:"));
    _privateParty->setText(tr("Private"));
    _statusLabel->setText(tr("Status "));
    _uploadSuccessLabel->setText(tr("Party successfully created."));
    _uploadURLLabel->setText(QString());
    _partyCodeLabel->setText(tr("Code:xxxx"));
    _masterCodeLabel->setText(tr("My MASTER code:xxxxxxx"));
    _startUploadPushButton->setText(tr("Upload"));
    _cancelUploadPushButton->setText(tr("Cancel"));
    _okPushButton->setText(tr("Ok"));
    _printPushButton->setText(tr("Print"));
    _savePushButton->setText(tr("Save"));
}

void party_upload_widget::setTrackSource(TrackSource source) { trackSource() = std::move(source); }
void party_upload_widget::setSaveNameAsker(SaveNameAsker asker) { saveNameAsker() = std::move(asker); }
// send() reads the value for each request, so a change applies from the next request on and not to
// one already running.
void party_upload_widget::setStallTimeoutMs(int ms) { g_stallTimeoutMs = ms; }

// The order matters: obtainPartyUserId() stays last because it can call partyUserIdKnown() before
// it returns, and in show mode that sends the first request at once. The form, the stage and the
// progress range must be ready by then. On that path partyUserIdReady is also emitted before a
// caller can connect to it, but partyUserId() already holds the value.
party_upload_widget::party_upload_widget(bool showExisting, QWidget* parent)
    : QDialog(parent), m_showExisting(showExisting)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    ui.setupUi(this);
    setStyleSheet(QString::fromLatin1(kStyle));
    connect(ui._startUploadPushButton, &QPushButton::clicked, this, &party_upload_widget::upload_button_clicked);
    connect(ui._cancelUploadPushButton, &QPushButton::clicked, this, &party_upload_widget::cancel_button_clicked);
    connect(ui._okPushButton, &QPushButton::clicked, this, &party_upload_widget::ok_button_clicked);
    connect(ui._printPushButton, &QPushButton::clicked, this, &party_upload_widget::qr_print_clicked);
    connect(ui._savePushButton, &QPushButton::clicked, this, &party_upload_widget::qr_save_clicked);
    m_stage = StageIdle;
    showUiBeforeUpload();
    // Set in show mode too, where the server's name replaces it once the party check has answered.
    ui._partyNameLineEdit->setText(tr("My Party"));
    if (m_showExisting) {
        ui._uploadPartyProgressBar->setMaximum(200);
        showUiDuringUpload();
    }
    obtainPartyUserId();
}

// The QPointer becomes null if the reply was destroyed elsewhere, so the delete then does nothing.
// Deleting a running reply here keeps its signals from reaching a half-destroyed dialog.
party_upload_widget::~party_upload_widget()
{
    delete m_reply.data();
}

void party_upload_widget::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
}

// Ends in a slash, so the paths given to send() start without one: "dj/42" becomes "/api/dj/42" on
// the host. The host is read from the settings on each call.
QString party_upload_widget::baseUrl()
{
    return QStringLiteral("https://") + dj::online::partyHost() + QStringLiteral("/api/");
}

// Finds the credential in order of preference: the one held for this run, the keychain's, the one
// in the settings document, and last a newly generated one. Each path ends in partyUserIdKnown().
void party_upload_widget::obtainPartyUserId()
{
    using dj::online::SecretStore;
    // Filled when the keychain was unavailable or refused the write. Without this check, the next
    // dialog of the same run could generate another credential and lose hold of the party made
    // with the first.
    if (!sessionPartyUid().isEmpty()) {
        partyUserIdKnown(sessionPartyUid());
        return;
    }
    SecretStore::read(QLatin1String(SecretStore::kPartyUid), this, [this](SecretStore::Result result, const QString& value) {
        if (result == SecretStore::Ok && !value.isEmpty()) {
            partyUserIdKnown(value);
            return;
        }
        // An older version kept the credential in the settings document.
        settings_manager* store = settings_manager::instance();
        const QString legacy = store->get_property(SETTINGS_GENERAL, QStringLiteral("party-uid")).trimmed();
        // The value was trimmed, so one made up of blanks counts as missing and a new credential
        // is generated.
        const QString uid = legacy.isEmpty() ? dj::generateUID4String() : legacy;
        if (result == SecretStore::Unavailable) {
            // Stored before the box is shown and the credential is used, so a later dialog of this
            // run finds the same one.
            sessionPartyUid() = uid;
            if (!g_toldNoKeychain) {
                g_toldNoKeychain = true;
                dj::online::showBox(this, QMessageBox::Warning, tr("Party"),
                                    tr("No keychain service is available, so your party key cannot be "
                                       "remembered: this party can be managed only until the program ends."));
            }
            partyUserIdKnown(uid);
            return;
        }
        // The credential is put to use without waiting for the keychain to store it, so a slow or
        // failing write does not hold up the first request.
        partyUserIdKnown(uid);
        // The copy in the settings document is removed only after the keychain has confirmed the
        // write; a failed write leaves it in place and keeps the credential for this run. The
        // lambda holds uid by value because it may run after this function has returned.
        SecretStore::write(QLatin1String(SecretStore::kPartyUid), uid, this, [uid](SecretStore::Result written) {
            if (written == SecretStore::Ok)
                dj::online::removeStoredKey(SETTINGS_GENERAL, QStringLiteral("party-uid"));
            else
                sessionPartyUid() = uid;
        });
    });
}

// Joins two events that can come in either order, the credential's arrival and the click on the
// upload button. If the click came first, m_uploadPending starts the chain here; otherwise
// upload_button_clicked() starts it. In show mode there is no click to wait for.
void party_upload_widget::partyUserIdKnown(const QString& uid)
{
    m_partyUserId = uid;
    emit partyUserIdReady();
    if (m_showExisting || m_uploadPending) {
        // Cleared before the request, so one click starts the chain once.
        m_uploadPending = false;
        getServerPrivateID();
    }
}

// Like its two siblings, sets the visibility of every widget inside the frame, so it does not
// depend on which view was shown before. A new widget needs a line in all three.
void party_upload_widget::showUiBeforeUpload()
{
    ui._partyNameLabel->show();
    ui._partyNameLineEdit->show();
    ui._partyNameLineEdit->setReadOnly(false);
    ui._privateParty->hide();
    ui._statusLabel->hide();
    ui._line1->hide();
    ui._line2->hide();
    ui._uploadPartyProgressBar->hide();
    ui._uploadSuccessLabel->hide();
    ui._uploadURLLabel->hide();
    ui._partyCodeLabel->hide();
    ui._masterCodeLabel->hide();
    ui._QRWidget->hide();
    ui._startUploadPushButton->show();
    ui._cancelUploadPushButton->show();
    ui._okPushButton->hide();
    ui._printPushButton->hide();
    ui._savePushButton->hide();
}

void party_upload_widget::showUiDuringUpload()
{
    ui._partyNameLabel->hide();
    ui._partyNameLineEdit->hide();
    ui._partyNameLineEdit->setReadOnly(true);
    ui._privateParty->hide();
    ui._statusLabel->show();
    // In show mode the name field still holds the default name here, so no name is shown until the
    // server has given the real one.
    ui._statusLabel->setText(m_showExisting ? QString()
                                            : tr("Uploading %1 to server.").arg(ui._partyNameLineEdit->text()));
    ui._line1->hide();
    ui._line2->hide();
    ui._uploadPartyProgressBar->show();
    ui._uploadSuccessLabel->hide();
    ui._uploadURLLabel->hide();
    ui._partyCodeLabel->hide();
    ui._masterCodeLabel->hide();
    ui._QRWidget->hide();
    ui._startUploadPushButton->hide();
    ui._cancelUploadPushButton->show();
    ui._okPushButton->hide();
    ui._printPushButton->hide();
    ui._savePushButton->hide();
}

void party_upload_widget::showUiAfterUpload()
{
    // The hidden name field remains the source of the party's name, for this view as well as for
    // printing. In show mode replyFinished() therefore sets it before this view is built.
    const QString name = ui._partyNameLineEdit->text();
    ui._partyNameLabel->hide();
    ui._partyNameLineEdit->hide();
    ui._partyNameLineEdit->setReadOnly(true);
    ui._privateParty->hide();
    ui._statusLabel->show();
    ui._statusLabel->setText(tr("%1 with KELVRA Master.").arg(name));
    ui._line1->show();
    ui._line2->show();
    ui._uploadPartyProgressBar->hide();
    ui._uploadSuccessLabel->show();
    ui._uploadSuccessLabel->setText(tr("%1 successfully created.").arg(name));
    ui._uploadURLLabel->show();
    ui._partyCodeLabel->show();
    ui._masterCodeLabel->show();
    ui._QRWidget->show();
    ui._startUploadPushButton->hide();
    ui._cancelUploadPushButton->hide();
    ui._okPushButton->show();
    ui._printPushButton->show();
    ui._savePushButton->show();
}

// QUrl turns the scheme into lower case, so "HTTPS" passes as well. A file address, a text without
// a scheme and an address without a host all fail.
bool party_upload_widget::isWebLink(const QString& url)
{
    const QUrl u(url);
    return u.isValid() && (u.scheme() == QLatin1String("https") || u.scheme() == QLatin1String("http"))
        && !u.host().isEmpty();
}

// Used by both modes. The view is switched last, so the placeholder texts are not seen. The QR
// picture is made from the url as received, whether or not it passes as a web link.
void party_upload_widget::handleUploadSuccess(QString url, QString code, QString masterCode)
{
    if (isWebLink(url)) {
        // Escaping turns quotes, angle brackets and ampersands into entities, so the address
        // cannot end the href attribute or add markup of its own. The single arg() call fills both
        // places of the link.
        const QString escaped = url.toHtmlEscaped();
        ui._uploadURLLabel->setTextFormat(Qt::RichText);
        ui._uploadURLLabel->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(escaped));
    } else {
        // Not a web address: shown as text, never handed to the system to open.
        ui._uploadURLLabel->setTextFormat(Qt::PlainText);
        ui._uploadURLLabel->setText(url);
    }
    ui._partyCodeLabel->setText(tr("Party code: %1").arg(code));
    ui._masterCodeLabel->setText(tr("My MASTER code: %1").arg(masterCode));
    ui._QRWidget->GenerateQRImage(url);
    showUiAfterUpload();
}

void party_upload_widget::upload_button_clicked()
{
    showUiDuringUpload();
    // Paints the progress view at once, before the work of starting the request.
    repaint();
    if (m_partyUserId.isEmpty()) {
        m_uploadPending = true; // starts once the credential is read
        return;
    }
    getServerPrivateID();
}

void party_upload_widget::ok_button_clicked()
{
    done(QDialog::Accepted);
}

// Callers set m_stage first and pass a path whose variable parts went through pathSegment(). The
// body is used for Put only and ignored for other methods.
void party_upload_widget::send(int method, const QString& path, const QByteArray& body)
{
    dj::online::NetRequest request;
    request.method = dj::online::NetRequest::Method(method);
    // Strict mode makes a malformed address an invalid QUrl where the default mode would try to
    // repair it.
    request.url = QUrl(baseUrl() + path, QUrl::StrictMode);
    const QByteArray agent = dj::online::productAgent().toUtf8();
    request.headers << qMakePair(QByteArray("User-Agent"), agent) << qMakePair(QByteArray("X-Custom-User-Agent"), agent);
    if (method == dj::online::NetRequest::Put) {
        // The length is that of the serialised bytes, not the number of characters in the text.
        request.headers << qMakePair(QByteArray("Content-Type"), QByteArray("application/json"))
                        << qMakePair(QByteArray("Content-Length"), QByteArray::number(body.size()));
        request.body = body;
    }
    request.stallTimeoutMs = g_stallTimeoutMs;
    // Destroys a reply still being followed before m_reply takes the new one; otherwise its late
    // signals would be read as the answer for the new stage.
    delete m_reply.data();
    m_reply = dj::online::NetworkClient::send(request, this);
    connect(m_reply.data(), &dj::online::NetReply::finished, this, &party_upload_widget::replyFinished);
    connect(m_reply.data(), &dj::online::NetReply::uploadProgress, this, &party_upload_widget::receiveUploadProgress);
}

// First step, common to both modes: exchanges the credential for the server id that the later
// paths are built from.
void party_upload_widget::getServerPrivateID()
{
    m_stage = StageServerId;
    send(dj::online::NetRequest::Get, QStringLiteral("dj/") + pathSegment(m_partyUserId), QByteArray());
}

void party_upload_widget::checkIfUserHasValidPlaylist()
{
    // A tenth of the bar in upload mode, and half of it in show mode, where the maximum is 200.
    ui._uploadPartyProgressBar->setValue(100);
    m_stage = StageCheck;
    send(dj::online::NetRequest::Get, pathSegment(m_serverId) + QStringLiteral("/playlist/"), QByteArray());
}

// Drops the fraction of a second: "3725.9" gives 3725, which is 1 hour, 2 minutes and 5 seconds,
// so "01:02:05". Text that is not a number counts as 0 and gives "00:00:00". Hours do not wrap
// into days: 360000 seconds give "100:00:00".
QString party_upload_widget::timeText(const QString& length)
{
    const qint64 total = qint64(length.toDouble());
    return QStringLiteral("%1:%2:%3")
        .arg(total / 3600, 2, 10, QLatin1Char('0'))
        .arg((total / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

QByteArray party_upload_widget::uploadBody() const
{
    // The first call tests whether a source is installed, the doubled parentheses call it. The
    // list is fetched anew for each body, so it reflects the library at that moment.
    const dj::dbase::TrackList tracks = trackSource() ? trackSource()() : dj::dbase::TrackList();
    QVariantMap top;
    top[QStringLiteral("name")] = checkIfStringIsUnicodeAndReturnUTF8(ui._partyNameLineEdit->text());
    top[QStringLiteral("nb_piste")] = int(tracks.size());
    top[QStringLiteral("is_private")] = ui._privateParty->isChecked();
    QVariantList pistes;
    for (const auto& track : tracks) {
        if (!track)
            continue;
        QVariantMap t;
        // The track's file path serves as its identifier, so the path on this computer is part of
        // what is sent.
        t[QStringLiteral("id_piste")] = checkIfStringIsUnicodeAndReturnUTF8(track->columns.value(dj::dbase::AbsolutePath));
        t[QStringLiteral("album")] = checkIfStringIsUnicodeAndReturnUTF8(track->columns.value(dj::dbase::Album));
        t[QStringLiteral("artist")] = checkIfStringIsUnicodeAndReturnUTF8(track->columns.value(dj::dbase::Artist));
        t[QStringLiteral("title")] = checkIfStringIsUnicodeAndReturnUTF8(track->columns.value(dj::dbase::Title));
        t[QStringLiteral("time")] = timeText(track->columns.value(dj::dbase::Length));
        pistes << t;
    }
    top[QStringLiteral("pistes")] = pistes;
    bool ok = true;
    return QtJson::serialize(top, ok);
}

// Last step, reached only when no active party exists or the user agreed to replace it. Sends the
// body, built at this moment, to the server id's playlist.
void party_upload_widget::uploadPlaylist()
{
    ui._uploadPartyProgressBar->setValue(200);
    m_stage = StageUpload;
    send(dj::online::NetRequest::Put,
         pathSegment(m_serverId) + QStringLiteral("/playlist/upload"), uploadBody());
}

// Moves the chain on: server id, then party check, then upload or display. It relies on sender(),
// so it has to be reached through a reply's signal and not by a direct call.
void party_upload_widget::replyFinished()
{
    dj::online::NetReply* reply = dj::online::takeFinishedReply(sender(), m_reply);
    if (!reply)
        return;
    // After a cancel the dialog is already closing, so the aborted request must not bring up an
    // error box.
    if (m_stage == StageCancelled)
        return;
    if (reply->error() != dj::online::NetReply::NoError) {
        handleError(tr("The server returned error "), reply->errorString());
        return;
    }
    const QString text = reply->text();
    bool ok = false;
    const QVariant parsed = QtJson::parse(text, ok);
    // The reply's whole text goes into the box, so the user sees what the server sent in place of
    // JSON.
    if (!ok) {
        handleError(tr("Could not parse server reply"), text);
        return;
    }
    qDebug() << "upload stage: " << m_stage;
    // JSON that is not an object gives an empty map; absent keys then read as empty text or as a
    // false flag.
    const QVariantMap map = parsed.toMap();
    switch (m_stage) {
    case StageServerId: {
        // Kept before the next step because the check and the upload put it in their paths; it is
        // also what the dialog shows as the master code.
        m_serverId = map.value(QStringLiteral("uniq_code")).toString();
        checkIfUserHasValidPlaylist();
        break;
    }
    case StageCheck:
        if (m_showExisting) {
            if (truthy(map.value(QStringLiteral("is_actived")))) {
                // Must precede handleUploadSuccess(), which reads the name back from this field
                // for its texts.
                ui._partyNameLineEdit->setText(map.value(QStringLiteral("name")).toString());
                handleUploadSuccess(map.value(QStringLiteral("short_url")).toString(),
                                    map.value(QStringLiteral("code")).toString(), m_serverId);
            } else {
                handleError(tr("No playlist"), tr("No playlist uploaded to server"));
            }
        } else if (truthy(map.value(QStringLiteral("is_actived"))) && shouldCancelIfUserAllreadyHasAValidPlaylist()) {
            // The user kept the existing party. No Put request has been sent yet, so the server
            // still holds it unchanged.
            m_stage = StageIdle;
            done(QDialog::Rejected);
        } else {
            uploadPlaylist();
        }
        break;
    case StageUpload:
        handleUploadSuccess(map.value(QStringLiteral("short_url")).toString(), map.value(QStringLiteral("code")).toString(),
                            m_serverId);
        break;
    default:
        break;
    }
}

// Common end of the failure paths: after the box, no further request is sent and the dialog closes
// as rejected.
void party_upload_widget::handleError(QString title, QString text)
{
    dj::online::showBox(this, QMessageBox::Critical, title, text);
    m_stage = StageFailed;
    done(QDialog::Rejected);
}

// Anything but Yes counts as cancelling, so dismissing the box leaves the existing party alone.
bool party_upload_widget::shouldCancelIfUserAllreadyHasAValidPlaylist()
{
    QMessageBox box(QMessageBox::Question, tr("Playlist exists"), tr("You have already a Party. Replace it?"),
                    QMessageBox::Yes | QMessageBox::Cancel, this);
    return dj::online::runBox(box) != QMessageBox::Yes;
}

// Maps the bytes sent onto 200 to 1000, the part of the bar left after the two lookups: 50 of 100
// bytes give 200 + 400 = 600. A total of 0 is skipped, as there is nothing to divide by.
void party_upload_widget::receiveUploadProgress(qint64 bytesSent, qint64 bytesTotal)
{
    if (bytesTotal == 0)
        return;
    ui._uploadPartyProgressBar->setValue(int(200 + 800.0 * double(bytesSent) / double(bytesTotal)));
}

void party_upload_widget::cancel_button_clicked()
{
    // Set before abort(), so that if aborting reports the reply as finished, replyFinished() sees
    // the cancelled stage and returns without an error box.
    m_stage = StageCancelled;
    if (m_reply)
        m_reply->abort();
    done(QDialog::Rejected);
}

void party_upload_widget::qr_print_clicked()
{
    // At screen resolution the coordinates and the picture's pixels come out at about their size
    // on screen; at a printer's high resolution they would shrink to a fraction of it.
    QPrinter printer(QPrinter::ScreenResolution);
    auto* dialog = new QPrintDialog(&printer, this);
    if (dialog->exec() == QDialog::Accepted) {
        QPainter painter;
        if (painter.begin(&printer)) {
            painter.drawText(20, 20, tr("%1 with KELVRA Master.").arg(ui._partyNameLineEdit->text()));
            const QImage image = ui._QRWidget->getImage();
            // Without a picture, the page still carries the line of text.
            if (!image.isNull())
                painter.drawImage(20, 40, image);
            painter.end();
        }
    }
    // The dialog holds a pointer to the local printer, so it is deleted while the printer still
    // exists.
    delete dialog;
}

// Only the last three characters count, and no dot is required: "party.PNG" is saved as PNG, while
// "party.jpeg" ends in "peg" and is refused.
QString party_upload_widget::saveQrImage(const QString& name)
{
    const QImage image = ui._QRWidget->getImage();
    if (image.isNull() || name.size() < 3)
        return QString();
    // The format is the name's last three characters; any other ending writes nothing.
    const QString format = name.right(3).toLower();
    if (format != QLatin1String("bmp") && format != QLatin1String("jpg") && format != QLatin1String("png"))
        return QString();
    // Writes to a temporary file that replaces the target only on commit(), so a failed save
    // leaves an existing file of that name untouched.
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // The format is passed explicitly because QImage cannot derive it from a device. commit() runs
    // only if encoding succeeded; otherwise the temporary file is discarded.
    if (!image.save(&file, format.toLatin1().constData()) || !file.commit())
        return QString();
    return name;
}

void party_upload_widget::qr_save_clicked()
{
    const QString proposal = QStringLiteral("KELVRA_Party");
    // An installed asker answers in place of the file dialog, so the slot can run without a user.
    const QString name = saveNameAsker()
        ? saveNameAsker()(this, proposal)
        : QFileDialog::getSaveFileName(this, tr("Save"), proposal, tr("(*.bmp);; (*.jpg);;(*.png)"));
    // An empty name means the user cancelled the choice.
    if (name.isEmpty())
        return;
    saveQrImage(name); // saving fails silently, as printing does
}

} // namespace dj
