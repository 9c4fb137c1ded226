#pragma once
// The SoundCloud API client of the sign-in: builds the sign-in address, takes the access
// token out of the address the sign-in page redirects to, asks the API for the account's
// own record and its sharing connections (each with the token as "oauth_token"), and
// fetches the avatar picture. No address is written to a log.

#include "online/SoundCloudProfile.h"

#include <QMap>
#include <QPointer>
#include <QUrl>
#include <QVariant>

namespace dj::online {
class NetReply;
}

class SoundCloudManager : public QObject {
    Q_OBJECT
public:
    SoundCloudManager(QObject* parent, SoundCloudProfile* profile);
    ~SoundCloudManager() override;

    // The sign-in page's address.
    QUrl GetAuthentificationUrl();
    // The address the sign-in page sends the user back to (http, connect host, "/desktop").
    static QUrl redirectUrl();

    // Takes the token out of the redirect address, then requests the user record and the
    // connections.
    void SendRequestForProfile(QUrl redirect);
    void SendRequestForProfile(QString token);
    void SendRequestForConnections(QString token);
    // Downloads the avatar picture into the profile (https only).
    void SendRequestForAvatar(QUrl url);

    // The base, "?", and the parameters in key order as "key=value" joined by "&", as they
    // are (no percent-encoding), parsed in the tolerant mode.
    static QUrl BuildUrlWithParameters(QString base, QMap<QString, QString> parameters);

    void UpdateProfile();
    QList<QVariant> getJsonResult() const { return m_jsonResult; }
    void setJsonResult(QList<QVariant> result) { m_jsonResult = std::move(result); }
    SoundCloudProfile* GetCurrentProfile() const { return m_profile; }
    void SetCurrentProfile(SoundCloudProfile* profile) { m_profile = profile; }

signals:
    void ProfileUpdated();

private slots:
    void finishedSlot();
    void downloadAvatarFinished();

private:
    // Logs the certificate and TLS errors that failed a request.
    void sslErrorHandler(dj::online::NetReply* reply);
    dj::online::NetReply* apiGet(const QString& path, const QString& token);

    QList<QVariant> m_jsonResult;
    QPointer<SoundCloudProfile> m_profile;
    QPointer<dj::online::NetReply> m_userReply, m_connectionsReply, m_avatarReply;
};
