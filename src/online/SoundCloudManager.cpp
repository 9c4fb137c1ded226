/*
 * Turns a sign-in redirect into a filled profile. The token found in the address goes into the
 * profile, two API requests follow, and finishedSlot parses each reply into m_jsonResult, from
 * which UpdateProfile fills the profile and emits ProfileUpdated. A user record with an avatar
 * address starts a third request, whose picture goes to the profile on its own. One reply of each
 * kind is kept, and a new request deletes the one before it, so an outdated answer is not taken.
 */
#include "online/SoundCloudManager.h"

#include "app/qtjson.h"
#include "online/NetworkClient.h"
#include "online/online_settings.h"

#include <QDebug>
#include <QUrlQuery>

using dj::online::NetReply;
using dj::online::NetRequest;
using dj::online::NetworkClient;

SoundCloudManager::SoundCloudManager(QObject* parent, SoundCloudProfile* profile)
    : QObject(parent), m_profile(profile)
{
}

SoundCloudManager::~SoundCloudManager()
{
    // A reply that is already destroyed has left its QPointer null, and deleting null does
    // nothing.
    delete m_userReply.data();
    delete m_connectionsReply.data();
    delete m_avatarReply.data();
}

QUrl SoundCloudManager::redirectUrl()
{
    // The registered redirect address. The sign-in view hands it over and never loads it, so
    // the token in its fragment never travels.
    return QUrl(QStringLiteral("http://") + dj::online::soundCloudConnectHost() + QStringLiteral("/desktop"));
}

QUrl SoundCloudManager::BuildUrlWithParameters(QString base, QMap<QString, QString> parameters)
{
    if (parameters.isEmpty())
        return QUrl(base);
    // Keys and values go in as they are; the tolerant parse makes the address of the text.
    QString text = base + QLatin1Char('?');
    // Each pair leaves an "&" behind it, so a=1 and b=2 give "a=1&b=2&", and the last character is
    // cut off below.
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it)
        text += it.key() + QLatin1Char('=') + it.value() + QLatin1Char('&');
    text.chop(1);
    return QUrl(text, QUrl::TolerantMode);
}

QUrl SoundCloudManager::GetAuthentificationUrl()
{
    QMap<QString, QString> p;
    p[QStringLiteral("client_id")] = dj::online::soundCloudClientId();
    p[QStringLiteral("redirect_uri")] = redirectUrl().toString();
    p[QStringLiteral("response_type")] = QStringLiteral("code_and_token");
    p[QStringLiteral("scope")] = QStringLiteral("non-expiring");
    p[QStringLiteral("display")] = QStringLiteral("popup");
    return BuildUrlWithParameters(QStringLiteral("https://") + dj::online::soundCloudWebHost() + QStringLiteral("/connect"), p);
}

// Joins the fragment to the query so that one parse sees both: "/desktop?code=1#access_token=abc"
// becomes "/desktop?code=1&access_token=abc" and the token is abc. With no token in the address,
// the requests go out with the one the profile already holds.
void SoundCloudManager::SendRequestForProfile(QUrl redirect)
{
    if (!m_profile)
        return;
    QString text = redirect.toString(QUrl::FullyEncoded);
    text.replace(QLatin1Char('#'), QLatin1Char('&'));
    const QUrlQuery query{QUrl(text)};
    for (const auto& pair : query.queryItems(QUrl::FullyDecoded))
        if (pair.first.contains(QLatin1String("access_token"), Qt::CaseInsensitive))
            m_profile->setToken(pair.second);
    SendRequestForProfile(m_profile->getToken());
    SendRequestForConnections(m_profile->getToken());
}

// Both account requests end in finishedSlot. The caller stores the returned pointer, by which that
// slot recognises the reply.
NetReply* SoundCloudManager::apiGet(const QString& path, const QString& token)
{
    NetRequest r;
    QMap<QString, QString> parameters;
    parameters[QStringLiteral("oauth_token")] = token;
    r.url = BuildUrlWithParameters(QStringLiteral("https://") + dj::online::soundCloudApiHost() + path, parameters);
    r.stallTimeoutMs = 0;
    NetReply* reply = NetworkClient::send(r, this);
    connect(reply, &NetReply::finished, this, &SoundCloudManager::finishedSlot);
    return reply;
}

void SoundCloudManager::SendRequestForProfile(QString token)
{
    delete m_userReply.data();
    m_userReply = apiGet(QStringLiteral("/me.json"), token);
}

void SoundCloudManager::SendRequestForConnections(QString token)
{
    delete m_connectionsReply.data();
    m_connectionsReply = apiGet(QStringLiteral("/me/connections.json"), token);
}

void SoundCloudManager::SendRequestForAvatar(QUrl url)
{
    delete m_avatarReply.data();
    m_avatarReply = nullptr;
    NetRequest r;
    r.url = url;
    r.allowHttp = true;
    // A picture far larger than any avatar is not taken into memory.
    r.maxBodyBytes = 4 * 1024 * 1024;
    m_avatarReply = NetworkClient::send(r, this);
    connect(m_avatarReply.data(), &NetReply::finished, this, &SoundCloudManager::downloadAvatarFinished);
}

void SoundCloudManager::finishedSlot()
{
    auto* reply = qobject_cast<NetReply*>(sender());
    // Both account requests share this slot; a reply that is not one of the two current ones is
    // dropped.
    if (!reply || (reply != m_userReply && reply != m_connectionsReply))
        return;
    if (reply->error() == NetReply::TlsFailed)
        sslErrorHandler(reply);
    // A failed request leaves the profile untouched and emits nothing.
    if (reply->error() != NetReply::NoError) {
        qDebug() << int(reply->error());
        return;
    }
    bool ok = false;
    const QVariant parsed = QtJson::parse(reply->text(), ok);
    QList<QVariant> result;
    // A single object, such as the user record, is wrapped in a list of one, so that UpdateProfile
    // handles it in the same way as the array of connections.
    if (parsed.typeId() == QMetaType::QVariantMap && !parsed.toMap().isEmpty())
        result << parsed;
    else
        result = parsed.toList();
    if (!ok)
        qDebug() << "error parsing sjonResult ";
    m_jsonResult = result;
    UpdateProfile();
}

// Sorts the entries by "kind": connections are collected, and an entry of another kind is read as
// the user record, which counts as connected only if it has a username. Entries without a kind are
// skipped.
void SoundCloudManager::UpdateProfile()
{
    if (!m_profile)
        return;
    QList<SCloudShareCon> connections;
    for (const QVariant& element : m_jsonResult) {
        const QVariantMap map = element.toMap();
        if (!map.contains(QStringLiteral("kind")))
            continue;
        if (map.value(QStringLiteral("kind")).toString() == QLatin1String("connection")) {
            if (map.contains(QStringLiteral("id")) && map.contains(QStringLiteral("display_name"))
                && map.contains(QStringLiteral("type"))) {
                SCloudShareCon c;
                // Text that is no 32-bit integer gives an id of 0.
                c.id = map.value(QStringLiteral("id")).toString().toInt();
                c.displayName = map.value(QStringLiteral("display_name")).toString();
                c.type = map.value(QStringLiteral("type")).toString();
                connections << c;
            }
            continue;
        }
        if (map.contains(QStringLiteral("username"))) {
            m_profile->setUsername(map.value(QStringLiteral("username")).toString());
            m_profile->setIsConnected(true);
        } else {
            m_profile->setIsConnected(false);
        }
        if (map.contains(QStringLiteral("id")))
            m_profile->setId(map.value(QStringLiteral("id")).toULongLong());
        if (map.contains(QStringLiteral("avatar_url"))) {
            const QString avatar = map.value(QStringLiteral("avatar_url")).toString();
            SendRequestForAvatar(QUrl(avatar));
            m_profile->setAvatar(avatar);
        }
    }
    // A reply without connections, such as the user record, must not empty the list stored before.
    if (!connections.isEmpty())
        m_profile->setSharedConnections(connections);
    emit ProfileUpdated();
}

void SoundCloudManager::sslErrorHandler(NetReply* reply)
{
    qDebug() << "---ERROR in SoundCloudManager: sslErrorHandler: ";
    for (const QString& error : reply->tlsErrors())
        qDebug().noquote().nospace() << "ssl error: " << error;
}

void SoundCloudManager::downloadAvatarFinished()
{
    auto* reply = qobject_cast<NetReply*>(sender());
    if (reply && reply == m_avatarReply && reply->error() == NetReply::TlsFailed)
        sslErrorHandler(reply);
    // An answer to an earlier avatar request, or one that comes after the profile is gone, is not
    // used.
    if (!reply || reply != m_avatarReply || reply->error() != NetReply::NoError || !m_profile)
        return;
    m_profile->formAvatarPixmap(reply->body());
}
