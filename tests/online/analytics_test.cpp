// Usage analytics: every hit slot sends one hit, the bodies in order, one at a time, with
// an identifier of their own, waiting without bound behind a silent one; a refused
// certificate is logged and the queue goes on.
#include "online/SecretStore.h"
#include "online/googleAnalytics.h"
#include "online_support.h"

#include "app/settings_manager.h"
#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUrlQuery>

using dj::googleAnalytics;

namespace {

// The tests share one local HTTPS service, while the analytics object and the settings are single
// instances for the whole process. SetUp therefore clears the request log and writes the settings
// before a test asks for the analytics object, and TearDown releases both instances.
class Analytics : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Port 0 would mean that the service did not start; stopping here gives a clearer failure
        // than a later time-out.
        ASSERT_GT(service().port(), 0);
        service().setRoutes({ot::route("POST", "/collect", 200, "")});
        service().clearLog();
        store()->set_property(dj::SETTINGS_CONNECT, QStringLiteral("analytics-host"), service().host());
        store()->set_property(dj::SETTINGS_CONNECT, QStringLiteral("analytics-property-id"), QStringLiteral("UA-12345678-9"));
        store()->set_property(dj::SETTINGS_GENERAL, QStringLiteral("lang-file-sufix"), QStringLiteral("fr"));
    }
    void TearDown() override
    {
        // Released after every test, so the next one gets an object that starts without a screen
        // name, waiting hits or the previous host.
        googleAnalytics::release();
        dj::settings_manager::instance()->release();
    }
    static ot::FakeService& service() { return ot::sharedService(); }
    static dj::settings_manager* store() { return dj::settings_manager::instance(); }
    // A member is built before SetUp and destroyed after TearDown, so the temporary home is there
    // for all use of the settings.
    kt::TempHome home;
};

TEST_F(Analytics, EveryHitGoesOutInOrderWithItsExactBody)
{
    // Plants a recognisable credential in the secret store, so that the check on the bodies would
    // notice if it were ever used as the identifier.
    ot::writeSecret(QLatin1String(dj::online::SecretStore::kPartyUid), QStringLiteral("party-secret-uid"));
    auto* a = googleAnalytics::getInstance();
    const QString cid = a->clientId();
    EXPECT_EQ(cid.size(), 37);
    // The identifier is also kept in the settings, under a key of its own.
    EXPECT_EQ(store()->get_property(dj::SETTINGS_GENERAL, QStringLiteral("analytics-id")), cid);
    // Sent before setScreen(), so its body has no `cd`. The hits after "home" carry `cd=home`.
    a->setNotification("before screen");
    a->setScreen("home");
    a->setNotification("Update accepted");
    // The label holds the characters that would break a form body: a bare & would start a new
    // field and a bare + would read as a space. They must arrive as %26 and %2B, and é as its two
    // UTF-8 bytes, %C3%A9.
    a->setNotificationWithLabel("audio_device", QString::fromUtf8("Sp k&=+\xc3\xa9"));
    a->setException("boom", true);
    // An empty label leaves `el` out altogether, and a negative value keeps its sign.
    a->trackEvent("notification", "minus", "", -3);
    ASSERT_TRUE(service().waitForRequests(6));
    const auto requests = service().requests();
    ASSERT_EQ(requests.size(), 6);
    const QString head = QStringLiteral("v=1&tid=UA-12345678-9&cid=") + cid;
    const QString expected[] = {
        head + "&t=event&ec=notification&ea=before%20screen&ev=0&ds=app",
        head + "&t=screenview&an=KELVRA18&av=1.0.104&aid=com.kelvra.18&aiid=com.brumwater.kelvra&cd=home&sr=",
        head + "&t=event&ec=notification&ea=Update%20accepted&ev=0&ds=app&cd=home",
        head + "&t=event&ec=notification&ea=audio_device&el=Sp%20k%26%3D%2B%C3%A9&ev=0&ds=app&cd=home",
        head + "&t=exception&exd=boom&exf=1&ds=app&cd=home",
        head + "&t=event&ec=notification&ea=minus&ev=-3&ds=app&cd=home",
    };
    for (int i = 0; i < 6; ++i) {
        const QString body = QString::fromUtf8(requests[i].body);
        // The value of `sr` depends on the machine's screen, so this body is compared only before
        // and after it.
        if (i == 1) {
            EXPECT_TRUE(body.startsWith(expected[i])) << body.toStdString();
            EXPECT_TRUE(body.endsWith("&ds=app&ul=fr")) << body.toStdString();
        } else {
            EXPECT_EQ(body, expected[i]);
        }
        EXPECT_EQ(requests[i].path, QStringLiteral("/collect"));
        EXPECT_EQ(requests[i].headers.value("content-type"), QStringLiteral("application/x-www-form-urlencoded"));
        EXPECT_TRUE(requests[i].headers.value("user-agent").startsWith("KELVRA/1.0 ("));
        EXPECT_FALSE(body.contains("party-secret-uid")) << "never the party credential";
    }
    ot::removeSecret(QLatin1String(dj::online::SecretStore::kPartyUid));
}

TEST_F(Analytics, HitsWaitInOrderBehindASilentOne)
{
    QJsonObject stall = ot::route("POST", "/collect", 200, "");
    stall["stall"] = true;
    service().setRoutes({stall});
    auto* a = googleAnalytics::getInstance();
    // The first hit is under way and no longer counts as pending, so 200 calls leave 199.
    for (int i = 0; i < 200; ++i)
        a->setNotification(QStringLiteral("n%1").arg(i));
    EXPECT_TRUE(a->busy());
    EXPECT_EQ(a->pendingCount(), 199) << "every hit waits, none is dropped";
    // The condition is never true, so this simply keeps events running for 1.5 seconds.
    ot::waitFor([] { return false; }, 1500);
    EXPECT_TRUE(a->busy()) << "no time-out ends the silent hit";
    ASSERT_TRUE(service().waitForRequests(1));
    // The service answers again before the release, so a hit that wrongly followed would get
    // through and show up in the log.
    service().setRoutes({ot::route("POST", "/collect", 200, "")});
    googleAnalytics::release(); // stops the stalled hit; nothing else may follow
    ot::waitFor([] { return false; }, 300);
    EXPECT_EQ(service().requests().size(), 1);
}

TEST_F(Analytics, ARefusedCertificateIsLoggedAndTheNextHitGoesOut)
{
    QTemporaryDir dir;
    // This service's certificate comes from an authority made just for it, which the client does
    // not know.
    ot::FakeService stranger(ot::makePki(dir.path(), QStringLiteral("stranger")));
    ASSERT_TRUE(stranger.start());
    stranger.setRoutes({ot::route("POST", "/collect", 200, "")});
    // Replaces the host set in SetUp, and has to come before getInstance() below.
    store()->set_property(dj::SETTINGS_CONNECT, QStringLiteral("analytics-host"), stranger.host());
    ot::LogCapture log;
    auto* a = googleAnalytics::getInstance();
    a->setScreen("home");
    a->setNotification("second");
    // Both conditions are needed: with nothing pending, the last hit may still be under way.
    // Together they show that the second hit was taken up after the first had failed.
    ASSERT_TRUE(ot::waitFor([&] { return !a->busy() && a->pendingCount() == 0; }));
    EXPECT_TRUE(log.contains(QStringLiteral("---ERROR: sslErrorHandler: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("ssl error: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("googleAnalytics reply: ")));
    EXPECT_TRUE(stranger.requests().isEmpty()) << "nothing reached the stranger";
}

} // namespace
