// The SoundCloud sign-in in its real web view against the local HTTPS service: the address a
// page ends its load on is examined (a page that rewrote its own address to the redirect
// signs in, any other address changes nothing), and a certificate the test's authority did
// not sign is logged by the sign-in window's TLS handler and refused. The web engine trusts
// the test's authority through an NSS database in the test's home (made with certutil).
#include "online/SoundCloudProfile.h"
#include "online/SoundCloudWidget.h"
#include "online_support.h"
#include "settings/settings_connect.h"

#include "app/settings_manager.h"
#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>

#include <memory>

namespace {

const char* kToken = "1-view-token";

// A page that puts `path` (with the query and fragment given to the script) in place of its
// own address without a navigation, as scripts do, then ends its load.
QByteArray rewritingPage(const QString& target)
{
    return "<html><body>Sign in<script>"
           "var state = new URLSearchParams(location.search).get('state');"
           "history.replaceState(null, '', " + target.toUtf8() + ");"
           "</script></body></html>";
}

class SignInView : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!kt::haveTool("certutil"))
            GTEST_SKIP() << "certutil (libnss3-tools) is missing: the web engine cannot trust the test's authority";
        ASSERT_GT(service().port(), 0);
        // Read by the web engine when it first makes a secure connection in this process.
        const QString db = home.path() + "/.pki/nssdb";
        ASSERT_TRUE(QDir().mkpath(db));
        ASSERT_EQ(kt::runTool("certutil", {"-N", "--empty-password", "-d", "sql:" + db}), 0);
        ASSERT_EQ(kt::runTool("certutil", {"-A", "-d", "sql:" + db, "-n", "KELVRA test authority", "-t", "C,,", "-i",
                                           ot::sharedPki().caCert}),
                  0);
        service().clearLog();
        for (const char* key : {"SC-web-host", "SC-connect-host", "SC-api-host"})
            store()->set_property(dj::SETTINGS_CONNECT, QLatin1String(key), service().host());
        page.reset(new dj::settings_connect(nullptr));
        ASSERT_TRUE(ot::waitFor([this] { return page->loaded(); }));
        page->resize(500, 700);
        page->show();
    }
    void TearDown() override
    {
        page.reset();
        dj::settings_manager::instance()->release();
    }
    static ot::FakeService& service() { return ot::sharedService(); }
    static dj::settings_manager* store() { return dj::settings_manager::instance(); }
    static QJsonArray profileRoutes(const QByteArray& signInPage)
    {
        return {ot::route("GET", "/connect", 200, signInPage),
                ot::route("GET", "/me.json", 200, "{\"kind\": \"user\", \"id\": 77, \"username\": \"viewer\"}"),
                ot::route("GET", "/me/connections.json", 200, "[]")};
    }
    // Starts a sign-in from the Connect page and waits for the view's first load to end.
    SoundCloudWidget* signInAndWaitForTheLoad()
    {
        page->Connect();
        SoundCloudWidget* widget = page->getSoundCloudWidget();
        EXPECT_TRUE(widget);
        if (!widget)
            return nullptr;
        QWidget* view = widget->findChild<QWidget*>(QStringLiteral("webView"));
        EXPECT_TRUE(view) << "the sign-in module is missing";
        auto* loading = widget->findChild<QLabel*>();
        EXPECT_TRUE(ot::waitFor([&] { return view && view->isVisibleTo(widget) && !loading->isVisibleTo(widget); }, 60000))
            << "the load never ended";
        return widget;
    }
    int profileRequests() const
    {
        int n = 0;
        for (const ot::Request& r : service().requests())
            n += r.path.startsWith(QLatin1String("/me")) ? 1 : 0;
        return n;
    }

    kt::TempHome home;
    std::unique_ptr<dj::settings_connect> page;
};

TEST_F(SignInView, APageEndingOnTheRedirectSignsInAndAnyOtherAddressChangesNothing)
{
    ot::BoxRecorder boxes;
    // Another path with a code, and the redirect's path on another host: examined, ignored.
    const QString elsewhere = QStringLiteral("'/elsewhere?code=c0de&state=' + state + '#access_token=%1'").arg(kToken);
    service().setRoutes(profileRoutes(rewritingPage(elsewhere)));
    SoundCloudWidget* widget = signInAndWaitForTheLoad();
    ASSERT_TRUE(widget);
    ot::waitFor([] { return false; }, 500);
    EXPECT_TRUE(widget->isVisible()) << "the window stays open";
    EXPECT_EQ(profileRequests(), 0);
    EXPECT_FALSE(page->isConnected());

    // The sign-in page ends on the application's redirect: the client takes the token.
    const QString redirect = QStringLiteral("'/DESKTOP?code=c0de&state=' + state + '#access_token=%1&scope=non-expiring'")
                                 .arg(kToken);
    service().setRoutes(profileRoutes(rewritingPage(redirect)));
    service().clearLog();
    widget = signInAndWaitForTheLoad();
    ASSERT_TRUE(widget);
    ASSERT_TRUE(ot::waitFor([&] { return page->isConnected() && !page->connection().userName.isEmpty(); }, 30000));
    EXPECT_FALSE(widget->isVisible()) << "the window closes on the redirect";
    EXPECT_EQ(page->getSoundCloudProfile()->getToken(), QLatin1String(kToken));
    EXPECT_EQ(page->connection().userName, QStringLiteral("viewer"));
    for (const ot::Request& r : service().requests()) {
        if (r.path.startsWith(QLatin1String("/me"))) {
            EXPECT_EQ(r.query, QStringLiteral("oauth_token=") + QLatin1String(kToken));
        }
    }
    EXPECT_TRUE(boxes.boxes.isEmpty());
}

TEST_F(SignInView, ACertificateTheAuthorityDidNotSignIsLoggedAndRefused)
{
    QTemporaryDir dir;
    ot::FakeService stranger(ot::makePki(dir.path(), QStringLiteral("stranger")));
    ASSERT_TRUE(stranger.start());
    stranger.setRoutes(profileRoutes(rewritingPage(QStringLiteral("'/desktop?code=c0de&state=' + state"))));
    store()->set_property(dj::SETTINGS_CONNECT, QStringLiteral("SC-web-host"), stranger.host());
    store()->set_property(dj::SETTINGS_CONNECT, QStringLiteral("SC-connect-host"), stranger.host());

    ot::LogCapture log;
    SoundCloudWidget* widget = signInAndWaitForTheLoad();
    ASSERT_TRUE(widget);
    const QStringList lines = log.lines();
    const qsizetype header = lines.indexOf(QStringLiteral("---ERROR: sslErrorHandler: "));
    ASSERT_GE(header, 0) << lines.join('\n').toStdString();
    ASSERT_GT(lines.size(), header + 1);
    EXPECT_TRUE(lines.at(header + 1).startsWith(QStringLiteral("ssl error: "))) << lines.at(header + 1).toStdString();
    ASSERT_GT(lines.at(header + 1).size(), 11);
    EXPECT_FALSE(lines.at(header + 1).at(11).isSpace()) << "the error's description follows at once";
    EXPECT_TRUE(stranger.requests().isEmpty()) << "nothing is sent over a refused connection";
    EXPECT_TRUE(widget->isVisible()) << "the failed load shows the view; no sign-in happened";
    EXPECT_FALSE(page->isConnected());
}

} // namespace
