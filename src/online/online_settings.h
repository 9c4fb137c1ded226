#pragma once
// The settings of the online services: the services' hosts, the application's identifiers
// at those services, the update addresses and the user's consent to usage analytics. Each
// is read from the settings document, with its default when the document has none.

#include "app/bus/settings_categories.h"

#include <QString>

namespace dj::online {

// Category "connect".
QString partyHost();            // "party-host"
QString soundCloudWebHost();    // "SC-web-host": the sign-in pages
QString soundCloudConnectHost();// "SC-connect-host": the sign-in's redirect address
QString soundCloudApiHost();    // "SC-api-host"
QString soundCloudClientId();   // "SC-client-id": 32 lower-case hexadecimal digits
QString analyticsHost();        // "analytics-host"
QString analyticsPropertyId();  // "analytics-property-id"
// The key of the cipher the Connect page stores the account's name, id and avatar address
// with ("cipher-key", decimal; the same for reading and writing). Older versions stored the
// token with it too; such a token is moved into the keychain once.
quint64 connectCipherKey();

// Category "about".
QString updateVersionUrl();     // "update-version-url": the version file
QString updateSetupBaseUrl();   // "update-setup-url": the folder the setup names are taken from
QString updateLoginUser();      // "update-login-user"; anonymous when empty
QString updateLoginPassword();  // "update-login-password"


// The product text the online requests identify themselves with.
QString productAgent();

} // namespace dj::online

namespace dj::online {
// Removes a key from the settings document (each of its elements; an attribute of that
// name is overridden with an empty value).
void removeStoredKey(SettingsCategory_enum category, const QString& key);
} // namespace dj::online
