#pragma once
// The "Share on SoundCloud" window for one recording: the connected account, a form
// (title, tags, licence, cover picture, private or public), the upload's progress and the
// resulting link with a button that copies it. Without a connected account it stays
// hidden and sends the user to the Connect page, and shows itself once the page reports
// an account.

#include <QDialog>
#include <QPixmap>
#include <QPointer>

#include <functional>

class CommandLineInfo;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTextEdit;
class TrackUploader;

class SoundCloudAccountSource;

class Ui_UploadDialogClass {
public:
    void setupUi(QDialog* dialog);
    QLabel* avatarLabel = nullptr;
    QLabel* userNameLabel = nullptr;
    QPushButton* logoutButton = nullptr;
    QFrame* progressFrame = nullptr;
    QProgressBar* progressBar = nullptr;
    QLabel* infoLabel = nullptr;
    QLabel* linkLabel = nullptr;
    QPushButton* copyLinkButton = nullptr;
    QFrame* uploadFrame = nullptr;
    QLineEdit* titleEdit = nullptr;
    QTextEdit* tagsEdit = nullptr;
    QComboBox* licenceComboBox = nullptr;
    QPushButton* pushButton_5 = nullptr;
    QLabel* coverLabel = nullptr;
    QPushButton* openDialogButton = nullptr;
    QRadioButton* radioPublic = nullptr;
    QRadioButton* radioPrivat = nullptr;
    QLabel* label_info_share1 = nullptr;
    QLabel* label_info_share2 = nullptr;
    QPushButton* uploadButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QStatusBar* statusBar = nullptr;
};

class UploadDialog : public QDialog {
    Q_OBJECT
public:
    UploadDialog(QString path, QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~UploadDialog() override;

    void setPath(QString path) { m_path = std::move(path); }
    QString path() const { return m_path; }
    void reset();
    void SkinDialog();

    // The licence list: shown texts and sent values, row by row.
    static const QStringList& displayValues();
    static const QStringList& dataValues();

    // The file chooser's answer for the cover (tests, unattended runs).
    using CoverAsker = std::function<QString(QWidget* parent)>;
    static void setCoverAsker(CoverAsker asker);

    const Ui_UploadDialogClass& form() const { return ui; }
    QString link() const { return m_link; }
    CommandLineInfo* fields() const;

signals:
    void updateProgress(int percent);
    void scLink(QString text);

public slots:
    void uploadButtonSlot();
    void onCancel();
    void onLogOut();
    void privatePublic();
    void getCoverFilePath();
    void copyLinkToClipboard();
    void setLink(QString text);
    void setUpdatedProgress(int percent);
    void updateUploadProgress(qint64 sent, qint64 total);
    void uploadFinished(bool ok, QString text);
    void setAvatarAndVisible(bool visible);
    void setAvatarLabel(QPixmap picture);
    void setConnToken(QString token) { m_token = std::move(token); }
    void setUserLabel(QString name);

private slots:
    void accountStepOnce();

private:
    void accountStep();
    void followPage(bool follow);
    SoundCloudAccountSource* account() const;
    void openConnectPage();

    Ui_UploadDialogClass ui;
    QPointer<TrackUploader> m_uploader;
    QPointer<CommandLineInfo> m_info;
    QString m_coverPath;
    QPointer<QWidget> m_page;                    // the Connect page, from the settings store
    SoundCloudAccountSource* m_connect = nullptr; // the same page, as the account's keeper
    QString m_token;
    QString m_path;
    QString m_link;
};
