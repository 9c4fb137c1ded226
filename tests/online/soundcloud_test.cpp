// The SoundCloud account and upload against a local service: the sign-in's address and
// redirect, the profile and connections requests, the account kept in the keychain across
// a restart and forgotten on disconnect, an older enciphered account moved once, and the
// multipart upload with its parts in order and its result told as a link or an error.
#include "online/NetworkClient.h"
#include "online/SecretStore.h"
#include "online/SimpleCrypt.h"
#include "online/SoundCloudManager.h"
#include "online/SoundCloudProfile.h"
#include "online/SoundCloudWidget.h"
#include "online/track_upload.h"
#include "online/UploadDialog.h"
#include "settings/settings_connect.h"
#include "online_support.h"

#include "app/app_settings.h"
#include "app/settings_manager.h"
#include "app/settings_panel.h"
#include "app/settings_window_host.h"
#include "resources/resources.h"
#include "settings/settings_window.h"
#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QBuffer>
#include <QTabWidget>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QUrlQuery>

using dj::online::SecretStore;

namespace {

// Made of digits, letters and hyphens, so percent-encoding leaves it unchanged and queries can be
// compared with it directly. It contains "abc" and also "4242", the ID in the user record; the
// restart test searches the saved settings for both pieces, so a new value must keep them or that
// search proves nothing.
const char* kToken = "1-4242-77-abcdef0123";

// Fixture for the tests that need an account. The fake service is shared between tests while the
// settings store and the home are renewed, so SetUp has to clear whatever an earlier test left in
// the service's log, its routes and the keychain.
class SoundCloud : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp and the test body is not run, so a service that did not
        // start shows as this one failure.
        ASSERT_GT(service().port(), 0);
        service().clearLog();
        // The token is kept outside the settings store, so releasing the store does not remove it.
        // Without this line a page could start out connected with the token of an earlier test.
        ot::removeSecret(QLatin1String(SecretStore::kToken));
        setHosts();
        // Builds the avatar in memory. The buffer writes straight into the byte array, so the
        // array holds the finished PNG once save returns.
        const QByteArray avatar = [] {
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(Qt::red);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            return png;
        }();
        // The record names an avatar on the same service, so signing in leads to a third request
        // after the two under /me. The second connection has its id as a string, 99999999999,
        // which is above the 32-bit limit of 4294967295; the profile is expected to give 0 for it.
        service().setRoutes(
            {ot::route("GET", "/me.json", 200,
                       "{\"kind\": \"user\", \"id\": 4242, \"username\": \"dj \xc3\xa9t\xc3\xa9\", \"avatar_url\": \""
                           + service().url("/avatar.png").toUtf8() + "\"}"),
             ot::route("GET", "/me/connections.json", 200,
                       "[{\"kind\": \"connection\", \"id\": 7, \"display_name\": \"Mix\", \"type\": \"twitter\"},"
                       " {\"kind\": \"connection\", \"id\": \"99999999999\", \"display_name\": \"B\", \"type\": \"x\"}]"),
             ot::route("GET", "/avatar.png", 200, avatar)});
    }
    // Drops the store together with the panels registered in it, so the next test begins with a
    // new instance. The restart test makes the same call to stand for a restart.
    void TearDown() override { dj::settings_manager::instance()->release(); }
    static void setHosts()
    {
        // The three hosts must be set before a page or manager is used, or its requests would not
        // go to the local service.
        for (const char* key : {"SC-web-host", "SC-connect-host", "SC-api-host"})
            store()->set_property(dj::SETTINGS_CONNECT, QLatin1String(key), service().host());
    }
    static ot::FakeService& service() { return ot::sharedService(); }
    static dj::settings_manager* store() { return dj::settings_manager::instance(); }

    // A page whose stored connection has been read.
    static dj::settings_connect* newPage()
    {
        // The caller takes over the raw pointer: it either wraps it in a unique_ptr or registers
        // it with the store, never both, since the page would then be deleted twice.
        auto* page = new dj::settings_connect(nullptr);
        // A non-fatal check, because the ASSERT macros return without a value and cannot be used
        // in a function that returns a pointer.
        EXPECT_TRUE(ot::waitFor([page] { return page->loaded(); }));
        return page;
    }
    // Signs in through the redirect the sign-in page would send, and waits for all that the
    // sign-in starts: the user record, the connections and the avatar the record names.
    static void signIn(dj::settings_connect* page)
    {
        // Connect creates the sign-in widget, so it has to come before the widget is asked for.
        // The ASSERT that follows leaves only this helper, and the calling test goes on.
        page->Connect();
        SoundCloudWidget* widget = page->getSoundCloudWidget();
        ASSERT_TRUE(widget);
        // The path is in capitals on purpose: the redirect is recognised whatever its case,
        // although the address sent out says /desktop.
        QUrl redirect(service().url("/DESKTOP"));
        redirect.setQuery(QStringLiteral("code=c0de"));
        // The token travels in the fragment and the code in the query. The fragment becomes
        // access_token=1-4242-77-abcdef0123&scope=non-expiring, and the token has to be picked out
        // from before the "&".
        redirect.setFragment(QStringLiteral("access_token=") + QString::fromLatin1(QUrl::toPercentEncoding(kToken))
                             + QStringLiteral("&scope=non-expiring"));
        EXPECT_TRUE(widget->ReceivedCallBackLogin(redirect));
        // Waiting for the avatar too matters to callers that next replace the routes or count
        // requests: a late fetch would miss its route or be counted as theirs.
        EXPECT_TRUE(ot::waitFor([page] {
            const SoundCloudProfile* profile = page->getSoundCloudProfile();
            return page->isConnected() && page->connection().userName.size() > 0 && profile
                && !profile->getShareConnections().isEmpty() && !profile->getAvatarPixmap().isNull();
        }));
    }
    // As a member it exists before SetUp runs and is destroyed after TearDown, so the store is
    // created and released while the temporary home is in place.
    kt::TempHome home;
};

// Needs no service, since addresses are only built and judged and nothing is sent. It therefore
// stands outside the fixture and has to make its own home and release the store itself.
TEST(SoundCloudSignIn, AddressAndNavigationRules)
{
    // Declared before the store is first used, so the store works in the temporary home and not in
    // the user's.
    kt::TempHome home;
    auto* store = dj::settings_manager::instance();
    store->set_property(dj::SETTINGS_CONNECT, QStringLiteral("SC-connect-host"), QStringLiteral("connect.example"));
    SoundCloudProfile profile;
    SoundCloudManager manager(nullptr, &profile);
    const QUrl url = manager.GetAuthentificationUrl();
    EXPECT_EQ(url.scheme(), QStringLiteral("https"));
    EXPECT_EQ(url.path(), QStringLiteral("/connect"));
    QStringList keys;
    for (const auto& item : QUrlQuery(url).queryItems())
        keys << item.first;
    // The keys come out in alphabetical order, not in the order of their meaning, because the
    // parameters are kept sorted by key.
    EXPECT_EQ(keys, (QStringList{"client_id", "display", "redirect_uri", "response_type", "scope"}));
    // The redirect is announced with http although the sign-in page itself is https, which is why
    // the rules below accept an http address as the redirect.
    EXPECT_EQ(QUrlQuery(url).queryItemValue("redirect_uri", QUrl::FullyDecoded),
              QStringLiteral("http://connect.example/desktop"));
    EXPECT_EQ(QUrlQuery(url).queryItemValue("scope"), QStringLiteral("non-expiring"));
    EXPECT_EQ(QUrlQuery(url).queryItemValue("display"), QStringLiteral("popup"));
    EXPECT_EQ(QUrlQuery(url).queryItemValue("response_type"), QStringLiteral("code_and_token"));

    // The redirect is matched by host and path without regard to case, scheme (http or https) or
    // port. Any other https address is simply a page to load, even one with the path /desktop on
    // another host. Plain http elsewhere, local files and scripts are refused.
    const std::pair<const char*, SoundCloudWidget::Verdict> rules[] = {
        {"https://connect.example/desktop?code=1", SoundCloudWidget::Redirect},
        {"https://CONNECT.example/DeskTop#access_token=1", SoundCloudWidget::Redirect},
        {"http://connect.example/desktop?code=1", SoundCloudWidget::Redirect},
        {"https://connect.example:8443/desktop?code=1", SoundCloudWidget::Redirect},
        {"https://evil.example/desktop?code=1", SoundCloudWidget::Load},
        {"https://soundcloud.com/connect", SoundCloudWidget::Load},
        {"http://soundcloud.com/connect", SoundCloudWidget::Refuse},
        {"file:///etc/passwd", SoundCloudWidget::Refuse},
        {"javascript:alert(1)", SoundCloudWidget::Refuse},
    };
    for (const auto& [address, verdict] : rules)
        EXPECT_EQ(SoundCloudWidget::navigationVerdict(QUrl(QString::fromLatin1(address))), verdict) << address;
    // Keys in order, values as they are: an "&" in a value starts another pair.
    EXPECT_EQ(SoundCloudManager::BuildUrlWithParameters("https://h/p", {{"b", "x&y"}, {"a", "1 2"}}).toString(QUrl::FullyEncoded),
              QStringLiteral("https://h/p?a=1%202&b=x&y"));
    // Without parameters the address stays as it was, with no "?" left at its end.
    EXPECT_EQ(SoundCloudManager::BuildUrlWithParameters("https://h/p", {}).toString(), QStringLiteral("https://h/p"));
    store->release();
}

TEST_F(SoundCloud, SignInFetchesProfileAndConnectionsWithTheToken)
{
    ot::BoxRecorder boxes;
    std::unique_ptr<dj::settings_connect> page(newPage());
    EXPECT_FALSE(page->isConnected());
    // Attached once the page has loaded, so the two reports awaited below come from the sign-in
    // and not from the page's first read.
    QSignalSpy visible(page.get(), &dj::settings_connect::setUpdateVisible);
    signIn(page.get());
    ASSERT_TRUE(ot::waitFor([&] { return visible.size() == 2; }));
    SoundCloudProfile* profile = page->getSoundCloudProfile();
    EXPECT_EQ(profile->getToken(), QLatin1String(kToken));
    EXPECT_EQ(profile->getId(), 4242u);
    EXPECT_EQ(profile->getUsername(), QString::fromUtf8("dj \xc3\xa9t\xc3\xa9"));
    ASSERT_EQ(profile->getShareConnections().size(), 2);
    EXPECT_EQ(profile->getShareConnections()[0].displayName, QStringLiteral("Mix"));
    EXPECT_EQ(profile->getShareConnections()[1].id, 0) << "beyond 32 bits";
    ASSERT_TRUE(ot::waitFor([&] { return !profile->getAvatarPixmap().isNull(); }));
    EXPECT_EQ(page->form()._userNameLabel->text(), profile->getUsername());
    // Counts /me.json and /me/connections.json, which makes two; /avatar.png does not begin with
    // /me. The token is expected in the query alone, with no authorization header beside it.
    int apiRequests = 0;
    for (const auto& r : service().requests()) {
        if (r.path.startsWith("/me")) {
            ++apiRequests;
            EXPECT_EQ(r.query, QStringLiteral("oauth_token=") + QLatin1String(kToken));
            EXPECT_FALSE(r.headers.contains("authorization"));
        }
    }
    EXPECT_EQ(apiRequests, 2);
    EXPECT_TRUE(boxes.boxes.isEmpty());
    EXPECT_TRUE(ot::readSecret(QLatin1String(SecretStore::kToken)).isEmpty()) << "stored only on OK";

    // Another address with a code and a refusal change nothing.
    service().clearLog();
    // The profile is handed to the widget again so that the two calls below have something they
    // could change. The first must leave the token alone; the second, the right path with an
    // error, must make the widget let go of the profile.
    SoundCloudWidget* widget = page->getSoundCloudWidget();
    widget->SetCurrentProfile(profile);
    widget->ReceivedCallBackLogin(QUrl(service().url("/elsewhere?code=1#access_token=evil")));
    QCoreApplication::processEvents();
    EXPECT_EQ(profile->getToken(), QLatin1String(kToken));
    widget->ReceivedCallBackLogin(QUrl(service().url("/desktop?error=access_denied")));
    EXPECT_EQ(widget->getCurrentProfile(), nullptr);
    // The condition is never true, so this is a plain pause of 300 ms in which a request wrongly
    // started would reach the service's log.
    ot::waitFor([] { return false; }, 300);
    EXPECT_TRUE(service().requests().isEmpty());
}

TEST_F(SoundCloud, ARefusedCertificateIsLoggedAndChangesNothing)
{
    // Declared before the service that uses its certificate files, so the directory is removed
    // only after that service is gone.
    QTemporaryDir dir;
    // This service's certificate comes from an authority of its own, which the client does not
    // trust. Its routes would answer with success, so a profile or an upload that went through
    // would show up below.
    ot::FakeService stranger(ot::makePki(dir.path(), QStringLiteral("stranger")));
    ASSERT_TRUE(stranger.start());
    stranger.setRoutes({ot::route("GET", "/me.json", 200, "{\"kind\": \"user\", \"username\": \"x\"}"),
                        ot::route("POST", "/tracks.json", 201, "{\"permalink_url\": \"https://x/y\"}")});
    store()->set_property(dj::SETTINGS_CONNECT, QStringLiteral("SC-api-host"), stranger.host());
    ot::LogCapture log;

    SoundCloudProfile profile(QStringLiteral("t"));
    SoundCloudManager manager(nullptr, &profile);
    QSignalSpy updated(&manager, &SoundCloudManager::ProfileUpdated);
    manager.SendRequestForProfile(QStringLiteral("t"));
    // The manager's refusal is seen through the log, as no signal is expected. The pause after it
    // gives a wrong ProfileUpdated time to arrive before the count is checked.
    ASSERT_TRUE(ot::waitFor([&] { return log.contains(QStringLiteral("ssl error: ")); }));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("---ERROR in SoundCloudManager: sslErrorHandler: ")));
    ot::waitFor([] { return false; }, 200);
    EXPECT_EQ(updated.size(), 0);
    EXPECT_FALSE(profile.IsConnected());

    // The upload has its own TLS handler with its own log line, so it is tried apart from the
    // profile request. Unlike that request it must report its end: one uploadFinished with false
    // and an empty link.
    CommandLineInfo info(nullptr);
    UploadManager upload(nullptr, &info);
    QSignalSpy finished(&upload, &UploadManager::uploadFinished);
    upload.UploadFile();
    // wait() sees only signals sent after it starts. If the upload finished earlier it times out
    // and returns false, and the count of 1 then decides.
    ASSERT_TRUE(finished.wait(20000) || finished.size() == 1);
    EXPECT_EQ(finished.at(0).at(0).toBool(), false);
    EXPECT_TRUE(finished.at(0).at(1).toString().isEmpty());
    EXPECT_TRUE(log.lines().contains(QStringLiteral("---ERROR in UploadManager: sslErrorHandler: ")));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("upload error:")));
    // The handshake fails before any HTTP is sent, so neither the token nor the upload can have
    // reached the stranger.
    EXPECT_TRUE(stranger.requests().isEmpty());
}

TEST_F(SoundCloud, TheAccountOutlivesARestartAndDisconnectForgetsIt)
{
    ot::BoxRecorder boxes;
    {
        // The inner scope destroys the first page before the store is released, so nothing of it
        // is left when the second page reads the account back.
        std::unique_ptr<dj::settings_connect> page(newPage());
        signIn(page.get());
        page->apply_settings();
        page->close_settings();
        // Storing goes on after close_settings returns, so the keychain and the snapshot are read
        // only when it has ended.
        ASSERT_TRUE(ot::waitFor([&] { return !page->storing(); }));
        EXPECT_EQ(dj::global_settings.snapshot().connect.token, QLatin1String(kToken));
    }
    EXPECT_TRUE(boxes.boxes.isEmpty());
    EXPECT_EQ(ot::readSecret(QLatin1String(SecretStore::kToken)), QLatin1String(kToken));
    // The key has to be the one the page enciphers with; with another, decryptToString would
    // return an empty string and the comparisons below would fail.
    SimpleCrypt crypt(Q_UINT64_C(0x0c2ad4a4acb9f023));
    // Reads the store at the time of the call, so the same helper serves before the restart, after
    // it and after the disconnect.
    const auto plain = [&](const char* key) {
        return crypt.decryptToString(store()->get_property(dj::SETTINGS_CONNECT, QLatin1String(key)));
    };
    EXPECT_EQ(plain("SC-userName"), QString::fromUtf8("dj \xc3\xa9t\xc3\xa9"));
    EXPECT_EQ(plain("SC-ID"), QStringLiteral("4242"));
    EXPECT_NE(store()->get_property(dj::SETTINGS_CONNECT, "SC-ID"), QStringLiteral("4242")) << "enciphered";
    // Saving has to come before the release: the second page can only find what was written to the
    // file.
    ASSERT_TRUE(store()->save());
    store()->release(); // the restart
    setHosts();
    QFile config(dj::settings_manager::documentPath());
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    const QByteArray written = config.readAll();
    // "abc" is a piece of the token, and "4242" is part of the token and the whole user ID, so
    // these searches would find either one written in plain text.
    EXPECT_FALSE(written.contains("abc")) << "no secret in config.xml";
    EXPECT_FALSE(written.contains("SC-token"));
    EXPECT_FALSE(written.contains("4242"));

    std::unique_ptr<dj::settings_connect> page(newPage());
    EXPECT_TRUE(page->isConnected());
    EXPECT_EQ(page->getSoundCloudProfile()->getToken(), QLatin1String(kToken));
    EXPECT_EQ(page->form()._userNameLabel->text(), QString::fromUtf8("dj \xc3\xa9t\xc3\xa9"));
    // The picture itself comes from the service again; what the settings keep is the avatar's
    // address.
    ASSERT_TRUE(ot::waitFor([&] { return !page->getSoundCloudProfile()->getAvatarPixmap().isNull(); }));

    // The construction stored what it read again, freshly enciphered.
    EXPECT_EQ(plain("SC-userName"), QString::fromUtf8("dj \xc3\xa9t\xc3\xa9"));

    page->buttonConnectPressed(); // connected: disconnects at once
    EXPECT_FALSE(page->isConnected());
    EXPECT_EQ(page->getSoundCloudProfile(), nullptr);
    // Gives a removal started too early time to happen. The disconnect changes the page at once,
    // but the keychain must keep the token until the settings are applied.
    ot::waitFor([&] { return false; }, 300);
    EXPECT_EQ(ot::readSecret(QLatin1String(SecretStore::kToken)), QLatin1String(kToken)) << "stored only on OK";
    page->apply_settings();
    page->close_settings();
    ASSERT_TRUE(ot::waitFor([&] { return !page->storing(); }));
    // An empty result alone could also mean that the keychain did not answer. This flag tells a
    // token that was removed from one that could not be read.
    bool available = false;
    EXPECT_TRUE(ot::readSecret(QLatin1String(SecretStore::kToken), &available).isEmpty());
    EXPECT_TRUE(available);
    EXPECT_FALSE(store()->documentText().contains(QLatin1String("SC-token")));
    EXPECT_EQ(plain("SC-userName"), QString::fromUtf8("dj \xc3\xa9t\xc3\xa9")) << "the other values stay";
    EXPECT_EQ(plain("SC-ID"), QStringLiteral("4242"));
    EXPECT_TRUE(dj::global_settings.snapshot().connect.token.isEmpty());
    EXPECT_FALSE(dj::global_settings.snapshot().connect.connected);

    // The next start finds no token: not connected.
    page.reset();
    std::unique_ptr<dj::settings_connect> again(newPage());
    EXPECT_FALSE(again->isConnected());
    EXPECT_TRUE(again->form()._userNameLabel->text().isEmpty());
}

// On a first start the three account values are written as enciphered empty strings, so their
// stored text is not empty although it deciphers to nothing. The token gets no entry in the
// settings.
TEST_F(SoundCloud, AFirstStartStoresTheEmptyConnectionEnciphered)
{
    std::unique_ptr<dj::settings_connect> page(newPage());
    EXPECT_FALSE(page->isConnected());
    EXPECT_EQ(page->form()._connectPushButton->size(), QSize(242, 29));
    SimpleCrypt crypt(Q_UINT64_C(0x0c2ad4a4acb9f023));
    for (const char* key : {"SC-userName", "SC-ID", "SC-avatar-url"}) {
        const QString text = store()->get_property(dj::SETTINGS_CONNECT, QLatin1String(key));
        EXPECT_FALSE(text.isEmpty()) << key;
        EXPECT_TRUE(crypt.decryptToString(text).isEmpty()) << key;
    }
    EXPECT_TRUE(store()->get_property(dj::SETTINGS_CONNECT, "SC-token").isEmpty());
}

// How far the button as drawn is from the picture it should show: the mean difference of
// the colour channels over the button (0 for the very picture).
double farFromPicture(QPushButton* button, const QString& picture)
{
    // Both images are brought to the same format, so that differences come from the drawing and
    // not from how the pixels are stored.
    const QImage want = QImage(picture).convertToFormat(QImage::Format_ARGB32);
    QImage shown(button->size(), QImage::Format_ARGB32);
    shown.fill(Qt::transparent);
    button->render(&shown);
    // 255 is the largest mean possible, so a missing picture or a wrong size fails whatever limit
    // the caller sets.
    if (want.isNull() || want.size() != shown.size())
        return 255.0;
    double sum = 0;
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x) {
            const QColor a = want.pixelColor(x, y), b = shown.pixelColor(x, y);
            sum += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        }
    // Divides by three channels per pixel. If one channel is off by 24 on every pixel and the
    // others match, the result is 24 / 3 = 8, just at the limit the test below uses.
    return sum / (3.0 * want.width() * want.height());
}

TEST_F(SoundCloud, TheAccountButtonShowsItsPicture)
{
    // Has to run before the ":/" paths are opened. The two size checks then show that the pictures
    // are really there: a picture that cannot be loaded has no size.
    kelvra::initResources();
    const QString connect = QStringLiteral(":/sampler/button_SC_connect.png");
    const QString disconnect = QStringLiteral(":/sampler/button_SC_disconnect.png");
    EXPECT_EQ(QImage(connect).size(), QSize(242, 29));
    EXPECT_EQ(QImage(disconnect).size(), QSize(140, 29));
    ot::BoxRecorder boxes;
    std::unique_ptr<dj::settings_connect> page(newPage());
    QPushButton* button = page->form()._connectPushButton;
    EXPECT_TRUE(button->text().isEmpty());
    EXPECT_EQ(button->size(), QSize(242, 29));
    // The limit leaves room for small differences in drawing. The size checks matter as much,
    // because the two pictures differ in width and the button has to change with them.
    EXPECT_LT(farFromPicture(button, connect), 8.0);
    signIn(page.get());
    EXPECT_TRUE(button->text().isEmpty());
    EXPECT_EQ(button->size(), QSize(140, 29));
    EXPECT_LT(farFromPicture(button, disconnect), 8.0);
    page->buttonConnectPressed();
    EXPECT_EQ(button->size(), QSize(242, 29));
    EXPECT_LT(farFromPicture(button, connect), 8.0);
}

// A page that refuses every Ok, as a page with a value it cannot take does.
class RefusingPage : public dj::settings_panel {
public:
    RefusingPage() : dj::settings_panel(dj::SETTINGS_EDITOR) {}
    bool apply_settings() override { return false; }
};

// An account must not be lost because a different page refused the Ok: it is not in the keychain
// while the window stays open, and is stored when the window is hidden.
TEST_F(SoundCloud, AnOkAnotherPageRefusedStillStoresTheAccountWhenTheWindowCloses)
{
    ot::BoxRecorder boxes;
    // Provides the window that show_settings_window brings up, so it is installed before the
    // window is asked for.
    dj::settings_window::install();
    auto* page = newPage();
    store()->register_settings_panel(dj::SETTINGS_CONNECT, page); // the store owns them
    store()->register_settings_panel(dj::SETTINGS_EDITOR, new RefusingPage);
    store()->show_settings_window(true);
    // Awaited again after the window is shown, so that the sign-in starts on a page that has
    // finished reading.
    ASSERT_TRUE(ot::waitFor([page] { return page->loaded(); }));
    signIn(page);
    auto* window = dynamic_cast<dj::settings_window*>(store()->window());
    ASSERT_TRUE(window);
    window->apply_settings();
    EXPECT_TRUE(window->isVisible()) << "the refused Ok keeps the window open";
    EXPECT_TRUE(ot::readSecret(QLatin1String(SecretStore::kToken)).isEmpty());
    store()->hide_settings_window(true); // closed without Cancel
    // The page can still be asked after the window is hidden because the store owns it and keeps
    // it until the release in TearDown.
    ASSERT_TRUE(ot::waitFor([page] { return !page->storing(); }));
    EXPECT_EQ(ot::readSecret(QLatin1String(SecretStore::kToken)), QLatin1String(kToken));
    EXPECT_EQ(dj::global_settings.snapshot().connect.token, QLatin1String(kToken));
}

TEST_F(SoundCloud, AnOlderEncipheredAccountMovesToTheKeychainOnce)
{
    SimpleCrypt crypt(Q_UINT64_C(0x0c2ad4a4acb9f023));
    // Writes the older layout, with the token enciphered among the settings. It must be in place
    // before the page is made, because the page reads the settings as it loads.
    store()->set_property(dj::SETTINGS_CONNECT, "SC-token", crypt.encryptToString(QString::fromLatin1(kToken)));
    store()->set_property(dj::SETTINGS_CONNECT, "SC-userName", crypt.encryptToString(QStringLiteral("old name")));
    store()->set_property(dj::SETTINGS_CONNECT, "SC-ID", crypt.encryptToString(QStringLiteral("77")));
    store()->set_property(dj::SETTINGS_CONNECT, "SC-avatar-url", crypt.encryptToString(QStringLiteral("")));
    ot::BoxRecorder boxes;
    std::unique_ptr<dj::settings_connect> page(newPage());
    ASSERT_TRUE(ot::waitFor([&] { return page->isConnected(); }));
    EXPECT_EQ(page->getSoundCloudProfile()->getToken(), QLatin1String(kToken));
    EXPECT_EQ(page->getSoundCloudProfile()->getId(), 77u);
    // The move needs no Ok: apply_settings is not called in this test, yet the token is in the
    // keychain and its old entry is gone. The name and the ID stay in the settings, enciphered.
    EXPECT_EQ(ot::readSecret(QLatin1String(SecretStore::kToken)), QLatin1String(kToken));
    EXPECT_FALSE(store()->documentText().contains("SC-token"));
    EXPECT_EQ(crypt.decryptToString(store()->get_property(dj::SETTINGS_CONNECT, "SC-userName")), QStringLiteral("old name"));
    EXPECT_EQ(crypt.decryptToString(store()->get_property(dj::SETTINGS_CONNECT, "SC-ID")), QStringLiteral("77"));
    EXPECT_TRUE(boxes.boxes.isEmpty());
}

TEST(SoundCloudCipher, ReadsWhatOlderVersionsWrote)
{
    SimpleCrypt crypt(42);
    // Even an empty text gives eight characters, which is why a stored value that is empty inside
    // still counts as present.
    EXPECT_EQ(crypt.encryptToString(QString()).size(), 8);
    EXPECT_EQ(crypt.decryptToString(crypt.encryptToString(QString())), QString());
    // 500 equal letters and one character of two UTF-8 bytes, 502 bytes together. A result under
    // 200 characters is possible only if the text is compressed, and the accent shows that the
    // text survives as UTF-8.
    const QString long_text = QString(500, QLatin1Char('x')) + QString::fromUtf8("\xc3\xa9");
    const QString a = crypt.encryptToString(long_text), b = crypt.encryptToString(long_text);
    EXPECT_EQ(crypt.decryptToString(a), long_text);
    EXPECT_EQ(crypt.decryptToString(b), long_text);
    EXPECT_LT(a.size(), 200) << "compressed";
    // A wrong key gives an empty string, the same as an enciphered empty text does. Only lastError
    // tells the two apart.
    SimpleCrypt other(43);
    EXPECT_TRUE(other.decryptToString(a).isEmpty());
    EXPECT_EQ(other.lastError(), SimpleCrypt::ErrorIntegrityFailed);
    EXPECT_TRUE(crypt.decryptToString(QStringLiteral("aGVsbG8=")).isEmpty());
    EXPECT_EQ(crypt.lastError(), SimpleCrypt::ErrorUnknownVersion);
    // A single byte is too short to hold any content and gives an empty result without an error.
    // It also shows that lastError is set anew by the call, since the call before left
    // ErrorUnknownVersion.
    EXPECT_TRUE(crypt.decryptToByteArray(QByteArray(1, char(3))).isEmpty());
    EXPECT_EQ(crypt.lastError(), SimpleCrypt::ErrorNoError);
    SimpleCrypt none;
    EXPECT_TRUE(none.encryptToString(QStringLiteral("x")).isEmpty());
    EXPECT_EQ(none.lastError(), SimpleCrypt::ErrorNoKeySet);
}

// Adds an audio file, a cover and a Connect page registered with the store, which is where the
// upload dialog finds the account. No one is signed in yet; tests that need an account call signIn
// first.
class Upload : public SoundCloud {
protected:
    void SetUp() override
    {
        SoundCloud::SetUp();
        // The accents are there to test the file name in the multipart headers.
        audio = dir.filePath(QString::fromUtf8("mix \xc3\xa9t\xc3\xa9.ogg"));
        QFile f(audio);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Not real audio, but the numbers 0, 31, 62 and so on run together, about 314 KB. The
        // content keeps changing, so a block lost or out of place would fail the comparison with
        // the file.
        for (int i = 0; i < 50000; ++i)
            f.write(QByteArray::number(i * 31));
        f.close();
        cover = dir.filePath("cover.png");
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(Qt::blue);
        ASSERT_TRUE(image.save(cover));
        dj::settings_window::install();
        page = newPage();
        store()->register_settings_panel(dj::SETTINGS_CONNECT, page); // the store owns it
    }
    void TearDown() override
    {
        // The asker is static and a test's lambda captures the fixture, so it is cleared before
        // the fixture is destroyed.
        UploadDialog::setCoverAsker({});
        SoundCloud::TearDown();
    }
    // Replaces the whole route table, the /me routes included, so signIn has to come before it.
    // The log is cleared so that a test counts its upload alone.
    void answerUpload(int status, const QByteArray& body)
    {
        auto routes = QJsonArray{ot::route("POST", "/tracks.json", status, body)};
        service().setRoutes(routes);
        service().clearLog();
    }
    QTemporaryDir dir;
    QString audio, cover;
    dj::settings_connect* page = nullptr;
};

TEST_F(Upload, SendsThePartsInOrderAndShowsTheLink)
{
    ot::BoxRecorder boxes;
    signIn(page);
    kelvra::initResources();
    UploadDialog dialog(audio);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.windowIcon().availableSizes().contains(QSize(32, 32))) << "the embedded icon";
    EXPECT_EQ(dialog.form().userNameLabel->text(), QString::fromUtf8("dj \xc3\xa9t\xc3\xa9"));
    const QString link = service().url("/u/track-1");
    // The secret token holds a slash on purpose. It is appended after another slash just as it is,
    // so the expected link ends in /u/track-1/s-1/x.
    answerUpload(201, "{\"permalink_url\": \"" + link.toUtf8() + "\", \"secret_token\": \"s-1/x\"}");
    // Answers in place of the file chooser, which would otherwise wait for a user. It reads the
    // cover's path when called and stays set for the dialogs made later in this test.
    UploadDialog::setCoverAsker([this](QWidget*) { return cover; });
    dialog.form().openDialogButton->click();
    dialog.form().titleEdit->setText(QString::fromUtf8("Nuit \xe2\x99\xab"));
    dialog.form().tagsEdit->setPlainText(QStringLiteral("house live"));
    // Index 3 is the entry sent as "cc-by" below. Sharing is left untouched, so "private" in the
    // request shows the default.
    dialog.form().licenceComboBox->setCurrentIndex(3);
    EXPECT_TRUE(dialog.form().label_info_share1->isVisible());
    dialog.form().uploadButton->click();
    ASSERT_TRUE(ot::waitFor([&] { return !dialog.link().isEmpty(); }));
    EXPECT_EQ(dialog.link(), link + QStringLiteral("/s-1/x"));
    EXPECT_EQ(dialog.form().linkLabel->textFormat(), Qt::RichText);
    EXPECT_EQ(dialog.form().linkLabel->text(), QStringLiteral("<a href=\"%1\">%1</a>").arg(dialog.link()));
    dialog.form().copyLinkButton->click();
    EXPECT_EQ(QApplication::clipboard()->text(), dialog.link());
    EXPECT_EQ(dialog.form().cancelButton->text(), QStringLiteral("Close"));

    const auto requests = service().requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].path, QStringLiteral("/tracks.json"));
    EXPECT_TRUE(requests[0].query.startsWith("client_id="));
    const auto parts = ot::parseMultipart(requests[0]);
    QStringList names;
    for (const auto& p : parts)
        names << p.name();
    // The cover comes last and the audio just before it. The later checks use these positions, 5
    // for the audio and 6 for the cover, so a new part changes them too.
    EXPECT_EQ(names, (QStringList{"oauth_token", "track[tag_list]", "track[sharing]", "track[title]", "track[license]",
                                  "track[asset_data]", "track[artwork_data]"}));
    ASSERT_EQ(parts.size(), 7);
    EXPECT_EQ(parts[0].body, QByteArray(kToken));
    EXPECT_EQ(parts[1].body, QByteArray("house live"));
    EXPECT_EQ(parts[2].body, QByteArray("private"));
    EXPECT_EQ(parts[3].body, QByteArray("Nuit \xe2\x99\xab")) << "UTF-8, nothing lost";
    EXPECT_EQ(parts[4].body, QByteArray("cc-by"));
    EXPECT_EQ(parts[5].fileName(), QString::fromUtf8("mix \xc3\xa9t\xc3\xa9.ogg")) << "the name alone, no folder";
    QFile f(audio);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(parts[5].body, f.readAll());
    EXPECT_EQ(parts[6].fileName(), QStringLiteral("cover.png"));
    EXPECT_TRUE(boxes.boxes.isEmpty());

    EXPECT_EQ(parts[5].headers.value("content-type"), QStringLiteral("application/octet-stream"));
    EXPECT_TRUE(parts[0].headers.value("content-type").isEmpty()) << "a text part has no type";

    // A file gone from the disk when the upload starts goes as a part without any header and
    // with an empty body, in its place among the parts; the service's answer decides.
    const QString coverBefore = cover;
    // The order of the cases matters: the cover removed in the first is made again for the second,
    // but the audio is not, so the case that removes the audio has to be last.
    const struct {
        bool audioGone;
        int barePart;
    } gone[] = {{false, 6}, {true, 5}};
    for (const auto& c : gone) {
        if (!QFileInfo::exists(coverBefore)) {
            QImage image(16, 16, QImage::Format_RGB32);
            image.fill(Qt::red);
            ASSERT_TRUE(image.save(coverBefore));
        }
        service().clearLog();
        UploadDialog again(audio);
        again.form().openDialogButton->click();
        // Removed after the dialog was opened and the cover chosen, so both files existed when
        // they were picked and are missed only when the upload reads them.
        ASSERT_TRUE(QFile::remove(c.audioGone ? audio : cover));
        again.form().uploadButton->click();
        ASSERT_TRUE(ot::waitFor([&] { return !again.link().isEmpty(); }));
        EXPECT_EQ(again.link(), link + QStringLiteral("/s-1/x"));
        ASSERT_EQ(service().requests().size(), 1);
        const auto bare = ot::parseMultipart(service().requests()[0]);
        ASSERT_EQ(bare.size(), 7) << "six parts and the cover";
        EXPECT_TRUE(bare[c.barePart].headers.isEmpty()) << c.barePart;
        EXPECT_TRUE(bare[c.barePart].body.isEmpty()) << c.barePart;
        if (c.audioGone) {
            EXPECT_EQ(bare[6].fileName(), QStringLiteral("cover.png"));
        }
    }
}

TEST_F(Upload, AFailureAndALinklessReplyAreToldAndOnlyWebAddressesAreLinks)
{
    signIn(page);
    const QByteArray other = "{\"permalink_url\": \"https://other.example/x\", \"secret_token\": \"s\"}";
    // The status comes first: a 500 fails even with a link in its body. A 201 without a usable
    // permalink_url gives "Link not found", whether the body is empty, not JSON or not an object.
    // An address that is not a web address is shown, but as plain text so it cannot be clicked.
    const struct {
        int status;
        QByteArray body;
        QString shown;
        Qt::TextFormat format;
    } cases[] = {
        {500, "{\"permalink_url\": \"https://x\"}", "Upload failed", Qt::PlainText},
        {201, "{}", "Link not found", Qt::PlainText},
        {201, "not json", "Link not found", Qt::PlainText},
        {201, "", "Link not found", Qt::PlainText},
        {201, "[1]", "Link not found", Qt::PlainText},
        {201, other, "https://other.example/x", Qt::RichText}, // public: the secret token is not added
        {201, "{\"permalink_url\": \"javascript:alert(1)\"}", "javascript:alert(1)", Qt::PlainText},
    };
    for (const auto& c : cases) {
        answerUpload(c.status, c.body);
        UploadDialog dialog(audio);
        // Public sharing is what keeps the secret token off the link in the case that has one; the
        // test above shows it appended for a private track.
        dialog.form().radioPublic->setChecked(true);
        EXPECT_FALSE(dialog.form().label_info_share1->isVisible());
        dialog.form().uploadButton->click();
        ASSERT_TRUE(ot::waitFor([&] { return !dialog.link().isEmpty(); })) << c.body.constData();
        EXPECT_EQ(dialog.link(), c.shown) << c.body.constData();
        EXPECT_EQ(dialog.form().linkLabel->textFormat(), c.format) << c.body.constData();
        EXPECT_EQ(dialog.form().cancelButton->text(), QStringLiteral("Close"));
        // The button copies whatever the label shows, the failure messages included.
        dialog.form().copyLinkButton->click();
        EXPECT_EQ(QApplication::clipboard()->text(), c.shown);
    }

    // Cancel during the upload stops it and reports nothing as a link.
    QJsonObject stall = ot::route("POST", "/tracks.json", 200, "");
    // Keeps the upload unanswered, so that it is still running when the button is pressed again
    // and when Cancel is pressed.
    stall["stall"] = true;
    service().setRoutes({stall});
    UploadDialog dialog(audio);
    dialog.form().uploadButton->click();
    dialog.form().uploadButton->click(); // a second press replaces the first upload
    ASSERT_TRUE(service().waitForRequests(1));
    // The replaced upload may need a moment to end, so the count is awaited until it falls to one.
    EXPECT_TRUE(ot::waitFor([] { return dj::online::NetworkClient::runningWorkers() == 1; }))
        << "one upload runs";
    dialog.form().cancelButton->click();
    EXPECT_FALSE(dialog.isVisible());
    // Checked without a wait: Cancel sets the failure text before click() returns, so no late
    // result reaches a dialog that has been closed.
    EXPECT_EQ(dialog.link(), QStringLiteral("Upload failed")) << "reported before Cancel returns";
}

TEST_F(Upload, WithoutAnAccountTheDialogWaitsOnTheConnectPage)
{
    // With no account the constructor leaves the dialog hidden and opens the settings window on
    // the Connect page instead. The dialog has to stay alive, as it shows itself once the page
    // reports the sign-in.
    UploadDialog dialog(audio);
    EXPECT_FALSE(dialog.isVisible());
    dj::settings_window_host* window = store()->window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    auto* tabs = window->findChild<QTabWidget*>();
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->currentWidget(), page);
    signIn(page);
    EXPECT_TRUE(dialog.isVisible()) << "the page's report brings the dialog";
    EXPECT_EQ(dialog.form().userNameLabel->text(), QString::fromUtf8("dj \xc3\xa9t\xc3\xa9"));
    store()->hide_settings_window(true);
}

} // namespace
