// Without a keychain service: the user is told that the account cannot be remembered, and
// no secret is written anywhere in its place.
#include "online/SecretStore.h"
#include "online/SimpleCrypt.h"
#include "online/SoundCloudManager.h"
#include "online/SoundCloudWidget.h"
#include "online/party_upload_widget.h"
#include "settings/settings_connect.h"
#include "online_support.h"

#include "app/settings_manager.h"
#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

// Before anything reaches the session bus: a bus that is not there.
const bool g_noBus = [] {
    // The initialiser of a namespace-scope variable runs before main, so both environment changes
    // are in place before a test or the application object can open a bus connection. Set later, a
    // connection already made would keep the real bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kelvra-no-bus");
    qunsetenv("DISPLAY");
    return true;
}();

TEST(NoKeychain, TheUserIsToldAndNothingSecretIsWritten)
{
    ASSERT_TRUE(g_noBus);
    kt::TempHome home;
    auto* store = dj::settings_manager::instance();
    ot::FakeService& service = ot::sharedService();
    ASSERT_GT(service.port(), 0);
    // All four host settings name the one local service, so its two routes answer the account
    // requests and nothing leaves the machine for a public host.
    for (const char* key : {"SC-web-host", "SC-connect-host", "SC-api-host", "party-host"})
        store->set_property(dj::SETTINGS_CONNECT, QLatin1String(key), service.host());
    service.setRoutes({ot::route("GET", "/me.json", 200, "{\"kind\": \"user\", \"id\": 1, \"username\": \"dj\"}"),
                       ot::route("GET", "/me/connections.json", 200, "[]")});
    // Starts as true because readSecret writes it only from its callback. If the callback never
    // came, the value would stay true and the assertion below would stop the test.
    bool available = true;
    ot::readSecret(QLatin1String(dj::online::SecretStore::kToken), &available);
    ASSERT_FALSE(available) << "the keychain must be unreachable here";

    ot::BoxRecorder boxes;
    {
        // An account stored earlier: without a keychain it is not known, and what is stored stays.
        SimpleCrypt crypt(Q_UINT64_C(0x0c2ad4a4acb9f023));
        // The encrypted text is kept in a variable because the later check compares the stored
        // text itself, not the decrypted name.
        const QString name = crypt.encryptToString(QStringLiteral("kept name"));
        store->set_property(dj::SETTINGS_CONNECT, QStringLiteral("SC-userName"), name);
        store->set_property(dj::SETTINGS_CONNECT, QStringLiteral("SC-ID"), crypt.encryptToString(QStringLiteral("5")));
        dj::settings_connect page;
        ASSERT_TRUE(ot::waitFor([&] { return page.loaded(); }));
        EXPECT_FALSE(page.isConnected());
        EXPECT_EQ(store->get_property(dj::SETTINGS_CONNECT, QStringLiteral("SC-userName")), name);
        EXPECT_TRUE(boxes.boxes.isEmpty()) << "nothing to tell before an account is signed in";
        page.Connect();
        SoundCloudWidget* widget = page.getSoundCloudWidget();
        // The redirect carries a code in its query and the token in its fragment. The token text
        // is distinctive so that the search of the settings file at the end can find it.
        QUrl redirect(service.url("/desktop"));
        redirect.setQuery("code=1");
        redirect.setFragment("access_token=secret-token-value");
        widget->ReceivedCallBackLogin(redirect);
        ASSERT_TRUE(ot::waitFor([&] { return page.isConnected(); }));
        page.apply_settings();
        page.close_settings();
        ASSERT_TRUE(ot::waitFor([&] { return !boxes.boxes.isEmpty(); }));
        EXPECT_TRUE(boxes.boxes[0].text.contains("cannot be remembered"));
        EXPECT_TRUE(page.isConnected()) << "connected for this run";
    }
    {
        dj::party_upload_widget dialog(false);
        ASSERT_TRUE(ot::waitFor([&] { return !dialog.partyUserId().isEmpty(); }));
        // The recorder spans both blocks, so two means one box from the settings page and one from
        // this dialog.
        EXPECT_EQ(boxes.boxes.size(), 2);
        EXPECT_TRUE(boxes.boxes.last().text.contains("cannot be"));
    }
    // Saving first puts the current settings on disk; without it the searches below could pass on
    // an outdated file.
    ASSERT_TRUE(store->save());
    QFile config(dj::settings_manager::documentPath());
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    const QByteArray text = config.readAll();
    // The token is searched for by value, and both secrets by their key names as well, because an
    // encrypted value would not show up as plain text.
    EXPECT_FALSE(text.contains("secret-token-value"));
    EXPECT_FALSE(text.contains("SC-token"));
    EXPECT_FALSE(text.contains("party-uid"));
    store->release();
}

} // namespace
