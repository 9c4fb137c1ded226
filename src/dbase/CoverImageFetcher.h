#pragma once
// The name of an album's cover file in the user's cover folder, and a client that looks an
// album up on the web cover service and saves its picture under that name. Nothing in the
// program starts the client; it takes the service's endpoint and key from the settings
// ("cover-service-endpoint" and "cover-service-key" of the "connect" category).
//
// The client speaks HTTPS only (the album request and the picture), verifies the peer,
// gives up on a reply after its time-out or past 5 MB, and never logs the key or a URL
// that carries it.

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

namespace dj {

class CoverImageFetcher : public QObject {
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 2000;
    static constexpr qint64 kMaxReplyBytes = 5 * 1024 * 1024;

    // 32 lower-case hex digits: MD5 of the lower-cased album followed by the lower-cased
    // artist, as Latin-1 bytes (as UTF-8 when a character lies outside Latin-1). The path
    // does not enter the name.
    static QString getCoverFilename(QString album, QString artist, QString path);

    CoverImageFetcher();
    ~CoverImageFetcher() override;

    void init(QString artist, QString album, QString coverFolder, QString trackPath);
    // Sends the album request to the endpoint of the settings with their key, and waits for
    // it; true when it had not finished in time. An endpoint that is no https URL, or an
    // empty key, sends nothing.
    bool startCoverDownload();
    // Waits up to `ms` for the object's signal; true when it came.
    bool waitForSignal(QObject* object, const char* signal, int ms);
    // TLS settings of the requests (a private certificate authority, for instance).
    void setSslConfiguration(const QSslConfiguration& configuration) { m_ssl = configuration; }

    // The path of the saved picture, empty until one was saved.
    QString savedPath() const { return m_saved; }
    int lastNetworkError() const { return m_lastError; }

public slots:
    void onReplyFinished();
    void onError(QNetworkReply::NetworkError code);
    void setCover(QString url);
    void onFinishedCover();
    void gotData(QNetworkReply* reply);
    void gotCover(QNetworkReply* reply);

private:
    QNetworkReply* get(const QUrl& url);
    void saveCover(const QByteArray& bytes);
    QString pictureUrl(const QString& xml, bool largeToo) const;

    QString m_artist;
    QString m_album;
    QString m_coverFolder;
    QString m_trackPath;
    QString m_replyText;
    QByteArray m_picture;
    int m_lastError = 0;
    QString m_saved;
    QSslConfiguration m_ssl = QSslConfiguration::defaultConfiguration();
    QPointer<QNetworkAccessManager> m_manager;
};

} // namespace dj
