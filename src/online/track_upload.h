#pragma once
// Sends one audio file to SoundCloud as a new track of the connected account: the field
// bag the upload dialog fills, the multipart request built from it, its progress and the
// track's link taken from the reply.

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

namespace dj::online {
class NetReply;
}

// The form-field names of the upload, and the two sharing values.
inline constexpr const char* OAUTH_TOKEN = "oauth_token";
inline constexpr const char* ASSET_DATA = "track[asset_data]";
inline constexpr const char* ARTWORK_DATA = "track[artwork_data]";
inline constexpr const char* TRACK_TITLE = "track[title]";
inline constexpr const char* TRACK_TAGS = "track[tag_list]";
inline constexpr const char* TRACK_SHARING = "track[sharing]";
inline constexpr const char* TRACK_LICENSE = "track[license]";
inline constexpr const char* PRIVATE = "private";
inline constexpr const char* PUBLIC = "public";

class CommandLineInfo : public QObject {
    Q_OBJECT
public:
    explicit CommandLineInfo(QObject* parent) : QObject(parent) {}
    void setProperty(QString key, QString value) { m_values.insert(key, value); }
    QString getProperty(QString key) const { return m_values.value(key); }

private:
    QMap<QString, QString> m_values;
};

class UploadManager : public QObject {
    Q_OBJECT
public:
    UploadManager(QObject* parent, CommandLineInfo* info);
    ~UploadManager() override;

    void UploadFile();
    void CancelUpload();
    // The tracks endpoint, with the client identifier.
    static QString serverUrl();
    // A reply's link: the permalink, with "/" and the secret token for a private track;
    // "Link not found" when the reply has no permalink.
    static QString linkOf(const QVariantMap& reply, bool isPrivate);

signals:
    void uploadProgress(qint64 sent, qint64 total);
    // ok true: text is the track's link, or "Link not found". ok false: text is empty.
    void uploadFinished(bool ok, QString text);

private slots:
    void finishedSlot();

private:
    // Logs the certificate and TLS errors that failed the request.
    void sslErrorHandler(dj::online::NetReply* reply);

    QPointer<dj::online::NetReply> m_reply;
    CommandLineInfo* m_info;
};

class TrackUploader : public QObject {
    Q_OBJECT
public:
    TrackUploader(QObject* parent, CommandLineInfo* info);
    ~TrackUploader() override;

    void UploadTrack();
    void CancelUpload();

signals:
    void uploadProgress(qint64 sent, qint64 total);
    void uploadFinished(bool ok, QString text);

private:
    CommandLineInfo* m_info;
    UploadManager* m_manager;
};
