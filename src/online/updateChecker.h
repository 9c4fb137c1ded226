#pragma once
// The update check: at start-up it fetches the version file from the update address and
// compares the version it names with the program's own; on the user's request it fetches
// the setup that file names into the Downloads folder (under a name that replaces no
// file), checks it against the detached signature beside it on the server with the public
// key the build carries, and only then reports it. A setup that fails the check is deleted
// and the failure reported. Everything runs off the GUI thread and reports through signals.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QTemporaryFile;
class QWidget;

class QTimer;

namespace dj::online {
class NetReply;
}

namespace dj::common {

class updateChecker : public QObject {
    Q_OBJECT
public:
    enum Status { NotRun = 0, FetchingVersion = 1, Checked = 2, FetchingSetup = 3, SetupReady = 4, TimedOut = 5, Failed = -1 };
    enum Comparison { UpToDate, Newer, Malformed };

    updateChecker();
    ~updateChecker() override;

    int get_status() const { return m_status; }
    QString get_setup_name() const { return m_setupName; }
    QString version_text() const { return m_version; }
    // Where the last version file was fetched to (removed once read).
    QString version_file_path() const { return m_versionFilePath; }
    // How often a check was started.
    int checksStarted() const { return m_checks; }

    // Starts the setup download; false when there is nothing to fetch or no file to write.
    bool get_setup();

    // The part-wise comparison of the program's version (with "build" read as ".")
    // against a remote version.
    static Comparison compareVersions(const QString& local, const QString& remote);
    // The words of a version file: the remote version and the setup name ("" when none).
    // False when the file ends right after the version.
    static bool parseVersionFile(const QByteArray& text, QString* remoteVersion, QString* setupName);
    // True when the file's signature (DER, SHA-256) verifies with the public key (PEM).
    static bool verifySignature(const QString& path, const QByteArray& signature, const QByteArray& publicKeyPem);

    // The public key setups are checked with; a test replaces the build's own.
    static void setTrustedKeyForTesting(const QByteArray& pem);
    // Milliseconds without progress after which a download is given up (60000).
    static void setTimeoutForTesting(int ms);

    // Hands a checked setup to the desktop's opener, detached from the program. True when
    // the opener took it.
    static bool installSetup(const QString& path);
    using Opener = std::function<bool(const QString& path)>;
    static void setOpener(Opener opener);

public slots:
    void get_new_version();
    void cancel_commands();

signals:
    void new_version_found(QString version);
    void setup_downloaded(QString path);
    void transfer_progress(qint64 done, qint64 total);
    void send_error(QString text);

private slots:
    void versionFetched();
    void setupFetched();
    void signatureFetched();
    void data_transfer_progress(qint64 done, qint64 total);
    void failedDownloadTimedOut();

private:
    void readVersionFile();
    void failSetup(const QString& text, int newStatus);
    void keepPartialSetup();
    void removeSetupFile();

    QPointer<dj::online::NetReply> m_reply;
    // Armed when a setup download failed: the failure is told as the time-out once it expires.
    QTimer* m_failTimer = nullptr;
    std::unique_ptr<QTemporaryFile> m_versionFile;
    QString m_version;
    QString m_versionFilePath;
    QString m_setupPath;
    QString m_setupName;
    QString m_setupUrl;
    // The file a cancelled setup download left, and the setup file name it was made for.
    QString m_partialSetupPath;
    QString m_partialSetupFor;
    int m_status = NotRun;
    int m_progressCount = 0;
    int m_checks = 0;
};

} // namespace dj::common
