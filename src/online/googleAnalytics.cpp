#include "online/googleAnalytics.h"

namespace dj {

googleAnalytics* googleAnalytics::s_instance = nullptr;

googleAnalytics* googleAnalytics::getInstance()
{
    if (!s_instance)
        s_instance = new googleAnalytics();
    return s_instance;
}

void googleAnalytics::release()
{
    delete s_instance;
    s_instance = nullptr;
}

void googleAnalytics::setScreen(QString screen)
{
    m_hits << QStringLiteral("screen:") + screen;
}

void googleAnalytics::setNotification(QString action)
{
    m_hits << QStringLiteral("notification:") + action;
}

void googleAnalytics::setNotificationWithLabel(QString action, QString label)
{
    m_hits << QStringLiteral("notification:") + action + QLatin1Char(':') + label;
}

} // namespace dj
