/*
 * Holds one account in memory: its identity, token, picture and sharing connections.
 * SoundCloudManager fills it from the API replies, and the upload dialog reads it. The setters
 * only store and emit no signal; listeners learn of new account data from
 * SoundCloudManager::ProfileUpdated.
 */
#pragma once
// The SoundCloud account as the program knows it, and one of its sharing connections.

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QString>

struct SCloudShareCon {
    qint32 id = 0;
    QString displayName;
    QString type;
};

class SoundCloudProfile : public QObject {
    Q_OBJECT
public:
    SoundCloudProfile() = default;
    explicit SoundCloudProfile(QString token) : m_token(std::move(token)) {}

    unsigned long long getId() const { return m_id; }
    void setId(unsigned long long id) { m_id = id; }
    QString getUsername() const { return m_userName; }
    void setUsername(QString name) { m_userName = std::move(name); }
    QString getToken() const { return m_token; }
    // Does not touch the connected flag, which SoundCloudManager::UpdateProfile sets once the API
    // has answered.
    void setToken(QString token) { m_token = std::move(token); }
    QString getAvatar() const { return m_avatar; }
    void setAvatar(QString url) { m_avatar = std::move(url); }
    // Null until formAvatarPixmap has loaded an image, which happens after the account's other
    // data has arrived.
    QPixmap getAvatarPixmap() const { return m_avatarPixmap; }
    // Replaces the picture by the image in data (format detected from the data).
    void formAvatarPixmap(const QByteArray& data) { m_avatarPixmap.loadFromData(data); }
    QList<SCloudShareCon> getShareConnections() const { return m_connections; }
    void setSharedConnections(QList<SCloudShareCon> connections) { m_connections = std::move(connections); }
    bool IsConnected() const { return m_connected; }
    void setIsConnected(bool connected) { m_connected = connected; }

private:
    unsigned long long m_id = 0;
    QString m_userName;
    QString m_token;
    QString m_avatar;
    QPixmap m_avatarPixmap;
    QList<SCloudShareCon> m_connections;
    bool m_connected = false;
};
