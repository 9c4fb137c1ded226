#include "online/googleAnalytics.h"

#include "app/helpers.h"
#include "app/settings_manager.h"
#include "online/NetworkClient.h"
#include "online/online_settings.h"

#include <QDebug>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QSysInfo>
#include <QUrl>

namespace dj {

googleAnalytics* googleAnalytics::m_instance = nullptr;

namespace {

googleAnalytics::HitObserver& hitObserver()
{
    static googleAnalytics::HitObserver observer;
    return observer;
}

QString screenSize()
{
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
        ? QGuiApplication::primaryScreen()
        : nullptr;
    const QSize s = screen ? screen->availableGeometry().size() : QSize();
    return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
}

QString pair(const char* key, const QString& value)
{
    return QLatin1Char('&') + QLatin1String(key) + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

void googleAnalytics::setHitObserver(HitObserver observer)
{
    hitObserver() = std::move(observer);
}

void googleAnalytics::observe(const QString& hit)
{
    if (hitObserver())
        hitObserver()(hit);
}

googleAnalytics* googleAnalytics::getInstance()
{
    if (!m_instance)
        m_instance = new googleAnalytics();
    return m_instance;
}

void googleAnalytics::release()
{
    delete m_instance;
    m_instance = nullptr;
}

googleAnalytics::googleAnalytics()
{
    // An identifier of the analytics alone, kept in the settings document.
    settings_manager* store = settings_manager::instance();
    m_clientId = store->get_property(SETTINGS_GENERAL, QStringLiteral("analytics-id")).trimmed();
    if (m_clientId.isEmpty()) {
        m_clientId = dj::generateUID4String();
        store->set_property(SETTINGS_GENERAL, QStringLiteral("analytics-id"), m_clientId);
    }
    m_userAgent = getUserAgent();
}

googleAnalytics::~googleAnalytics()
{
    delete m_reply.data();
    m_pendingPaths.clear();
    m_pendingBodies.clear();
}

QString googleAnalytics::getUserAgent() const
{
    return QStringLiteral("KELVRA/1.0") + QStringLiteral(" (") + QStringLiteral("X11") + QStringLiteral(";  ")
        + QSysInfo::prettyProductName() + QStringLiteral(", ") + screenSize() + QStringLiteral(", ")
        + QLocale::system().name() + QStringLiteral(" )");
}

QString googleAnalytics::screenBody(const QString& screen) const
{
    return QStringLiteral("v=1") + pair("tid", dj::online::analyticsPropertyId()) + pair("cid", m_clientId)
        + pair("t", QStringLiteral("screenview")) + pair("an", QStringLiteral("KELVRA18"))
        + pair("av", QStringLiteral("1.0.104")) + pair("aid", QStringLiteral("com.kelvra.18"))
        + pair("aiid", QStringLiteral("com.brumwater.kelvra")) + pair("cd", screen) + pair("sr", screenSize())
        + pair("ds", QStringLiteral("app"))
        + pair("ul", settings_manager::instance()->get_property(SETTINGS_GENERAL, QStringLiteral("lang-file-sufix")));
}

QString googleAnalytics::eventBody(const QString& category, const QString& action, const QString& label,
                                   int value) const
{
    QString body = QStringLiteral("v=1") + pair("tid", dj::online::analyticsPropertyId()) + pair("cid", m_clientId)
        + pair("t", QStringLiteral("event")) + pair("ec", category) + pair("ea", action);
    if (!label.isEmpty())
        body += pair("el", label);
    body += pair("ev", QString::number(value)) + pair("ds", QStringLiteral("app"));
    if (!m_currentScreen.isEmpty())
        body += pair("cd", m_currentScreen);
    return body;
}

QString googleAnalytics::exceptionBody(const QString& description, bool fatal) const
{
    QString body = QStringLiteral("v=1") + pair("tid", dj::online::analyticsPropertyId()) + pair("cid", m_clientId)
        + pair("t", QStringLiteral("exception")) + pair("exd", description)
        + pair("exf", fatal ? QStringLiteral("1") : QStringLiteral("0")) + pair("ds", QStringLiteral("app"));
    if (!m_currentScreen.isEmpty())
        body += pair("cd", m_currentScreen);
    return body;
}

void googleAnalytics::setScreen(QString screen)
{
    observe(QStringLiteral("screen:") + screen);
    m_currentScreen = screen;
    sendRequest(QStringLiteral("collect"), screenBody(screen));
}

void googleAnalytics::setNotification(QString action)
{
    observe(QStringLiteral("notification:") + action);
    trackEvent(QStringLiteral("notification"), action, QString(), 0);
}

void googleAnalytics::setNotificationWithLabel(QString action, QString label)
{
    observe(QStringLiteral("notification:") + action + QLatin1Char(':') + label);
    trackEvent(QStringLiteral("notification"), action, label, 0);
}

void googleAnalytics::setException(QString description, bool fatal)
{
    observe(QStringLiteral("exception:") + description);
    sendRequest(QStringLiteral("collect"), exceptionBody(description, fatal));
}

void googleAnalytics::trackEvent(QString category, QString action, QString label, int value)
{
    sendRequest(QStringLiteral("collect"), eventBody(category, action, label, value));
}

void googleAnalytics::sendRequest(const QString& path, const QString& body)
{
    if (m_reply) {
        m_pendingPaths << path;
        m_pendingBodies << body;
        return;
    }
    dj::online::NetRequest r;
    r.method = dj::online::NetRequest::Post;
    r.url = QUrl(QStringLiteral("https://") + dj::online::analyticsHost() + QLatin1Char('/') + path);
    r.headers << qMakePair(QByteArray("User-Agent"), m_userAgent.toUtf8())
              << qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    r.body = body.toUtf8();
    r.stallTimeoutMs = 0; // a hit waits for its reply however long it takes
    r.maxBodyBytes = 64 * 1024;
    m_reply = dj::online::NetworkClient::send(r, this);
    connect(m_reply.data(), &dj::online::NetReply::finished, this, &googleAnalytics::finishedSlot);
}

void googleAnalytics::finishedSlot()
{
    dj::online::NetReply* reply = dj::online::takeFinishedReply(sender(), m_reply);
    if (!reply)
        return;
    if (reply->error() == dj::online::NetReply::TlsFailed) {
        qDebug() << "---ERROR: sslErrorHandler: ";
        for (const QString& error : reply->tlsErrors())
            qDebug().noquote().nospace() << "ssl error: " << error;
    }
    if (reply->error() != dj::online::NetReply::NoError)
        qDebug() << "googleAnalytics reply: " << int(reply->error());
    if (!m_pendingBodies.isEmpty()) {
        const QString path = m_pendingPaths.takeFirst();
        const QString body = m_pendingBodies.takeFirst();
        sendRequest(path, body);
    }
}

} // namespace dj

namespace dj {
bool googleAnalytics::busy() const
{
    return !m_reply.isNull();
}
} // namespace dj
