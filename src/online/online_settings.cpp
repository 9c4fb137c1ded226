#include "online/online_settings.h"

#include "app/settings_manager.h"
#include "app/version.h"

namespace dj::online {

namespace {
QString stored(SettingsCategory_enum category, const char* key, const char* fallback)
{
    const QString value = settings_manager::instance()->get_property(category, QLatin1String(key)).trimmed();
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}
} // namespace

QString partyHost() { return stored(SETTINGS_CONNECT, "party-host", "party.brumwater.com"); }
QString soundCloudWebHost() { return stored(SETTINGS_CONNECT, "SC-web-host", "soundcloud.com"); }
QString soundCloudConnectHost() { return stored(SETTINGS_CONNECT, "SC-connect-host", "connect.soundcloud.com"); }
QString soundCloudApiHost() { return stored(SETTINGS_CONNECT, "SC-api-host", "api.soundcloud.com"); }
QString soundCloudClientId()
{
    return stored(SETTINGS_CONNECT, "SC-client-id", "5c6ac0a6d3b4c7a4e0f1b2c3d4e5f6a7");
}
QString analyticsHost() { return stored(SETTINGS_CONNECT, "analytics-host", "www.google-analytics.com"); }
QString analyticsPropertyId() { return stored(SETTINGS_CONNECT, "analytics-property-id", "UA-47381926-1"); }

quint64 connectCipherKey()
{
    bool ok = false;
    const quint64 key = stored(SETTINGS_CONNECT, "cipher-key", "0").toULongLong(&ok, 10);
    return ok && key != 0 ? key : Q_UINT64_C(0x0c2ad4a4acb9f023);
}

QString updateVersionUrl()
{
    return stored(SETTINGS_ABOUT, "update-version-url", "ftp://update.brumwater.com/pub/webupdate/KELVRA18/kelvra_mac.txt");
}
QString updateSetupBaseUrl()
{
    return stored(SETTINGS_ABOUT, "update-setup-url", "ftp://update.brumwater.com/pub/webupdate/KELVRA18/");
}
QString updateLoginUser()
{
    return settings_manager::instance()->get_property(SETTINGS_ABOUT, QStringLiteral("update-login-user"));
}
QString updateLoginPassword()
{
    return settings_manager::instance()->get_property(SETTINGS_ABOUT, QStringLiteral("update-login-password"));
}

QString productAgent()
{
    return QStringLiteral("KELVRA 18 ") + QString::fromLatin1(dj::kApplicationVersion);
}

} // namespace dj::online

namespace dj::online {
void removeStoredKey(SettingsCategory_enum category, const QString& key)
{
    settings_manager* store = settings_manager::instance();
    // A hand-edited document may hold the key more than once.
    for (int round = 0; round < 64 && !store->get_property(category, key).isEmpty(); ++round)
        store->delete_advanced_property(category, key);
    if (!store->get_property(category, key).isEmpty())
        store->set_property(category, key, QString());
}
} // namespace dj::online
