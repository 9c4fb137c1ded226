#pragma once
// The party dialog: publishes the party playlist to the party service (upload mode) or
// shows the party already published (show mode), with the guests' party code, the DJ's
// master code, the guests' link and its QR code, which it prints or saves.
//
// The exchange: the installation's party credential (kept in the keychain) gives the
// server id; the party check tells whether a party exists; the upload sends the track list
// as JSON. Every request goes over https and runs until it ends or the user cancels it;
// every failure is told in a box over the dialog, which then closes.

#include "app/Track.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRWidget;

namespace dj::online {
class NetReply;
}

namespace dj {

class Ui_party_upload_widget {
public:
    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);

    QFrame* _windowFrame = nullptr;
    QLabel* _partyNameLabel = nullptr;
    QLineEdit* _partyNameLineEdit = nullptr;
    QCheckBox* _privateParty = nullptr;
    QLabel* _statusLabel = nullptr;
    QFrame* _line1 = nullptr;
    QProgressBar* _uploadPartyProgressBar = nullptr;
    QLabel* _uploadSuccessLabel = nullptr;
    QLabel* _uploadURLLabel = nullptr;
    QLabel* _partyCodeLabel = nullptr;
    QLabel* _masterCodeLabel = nullptr;
    QRWidget* _QRWidget = nullptr;
    QFrame* _line2 = nullptr;
    QPushButton* _startUploadPushButton = nullptr;
    QPushButton* _cancelUploadPushButton = nullptr;
    QPushButton* _okPushButton = nullptr;
    QPushButton* _printPushButton = nullptr;
    QPushButton* _savePushButton = nullptr;
};

// Text cleaning of the upload body: every NUL character becomes a space.
QString checkIfStringIsUnicodeAndReturnUTF8(QString text);

class party_upload_widget : public QDialog {
    Q_OBJECT
public:
    enum Stage { StageServerId = 0, StageCheck = 1, StageUpload = 2, StageFailed = 3, StageCancelled = 5, StageIdle = 6 };

    // Where the tracks to publish come from: the library's current track list. The shell
    // installs it; without one the party is empty.
    using TrackSource = std::function<dj::dbase::TrackList()>;
    static void setTrackSource(TrackSource source);

    // The save dialog's answer (tests, unattended runs): returns the chosen file name.
    using SaveNameAsker = std::function<QString(QWidget* parent, const QString& proposal)>;
    static void setSaveNameAsker(SaveNameAsker asker);

    party_upload_widget(bool showExisting, QWidget* parent = nullptr);
    ~party_upload_widget() override;

    void showUiBeforeUpload();
    void showUiDuringUpload();
    void showUiAfterUpload();
    void handleUploadSuccess(QString url, QString code, QString masterCode);

    void getServerPrivateID();
    void checkIfUserHasValidPlaylist();
    void uploadPlaylist();
    void handleError(QString title, QString text);
    bool shouldCancelIfUserAllreadyHasAValidPlaylist();

    int stage() const { return m_stage; }
    QString partyUserId() const { return m_partyUserId; }
    QString serverId() const { return m_serverId; }
    const Ui_party_upload_widget& form() const { return ui; }
    // The upload body as it would be sent now.
    QByteArray uploadBody() const;
    // The time text of a length in seconds: hours, minutes and seconds, two digits at least.
    static QString timeText(const QString& length);
    // The link is shown as a link only when it is a web address (http or https).
    static bool isWebLink(const QString& url);
    // Saves the QR picture under name, in the format its last three characters name ("bmp",
    // "jpg" or "png"); any other name writes nothing. Returns the path written, empty when
    // nothing was written.
    QString saveQrImage(const QString& name);

    // Stall time-out of the requests (none unless set; tests set one).
    static void setStallTimeoutMs(int ms);

signals:
    // The party credential is known (read from the keychain, or made).
    void partyUserIdReady();

public slots:
    void upload_button_clicked();
    void cancel_button_clicked();
    void ok_button_clicked();
    void qr_print_clicked();
    void qr_save_clicked();
    void replyFinished();
    void receiveUploadProgress(qint64 bytesSent, qint64 bytesTotal);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void obtainPartyUserId();
    void partyUserIdKnown(const QString& uid);
    void send(int method, const QString& path, const QByteArray& body);
    static QString baseUrl();

    Ui_party_upload_widget ui;
    int m_stage = StageIdle;
    QString m_partyUserId;
    QString m_serverId;
    bool m_showExisting = false;
    bool m_uploadPending = false;
    QPointer<dj::online::NetReply> m_reply;
};

} // namespace dj
