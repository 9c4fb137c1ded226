// The party dialog against a local party service: the exchange in both modes, the upload
// body byte for byte and as JSON a strict reader takes, every failure told in a box and the
// dialog closed, the QR code that a reader decodes to the party's link.
#include "online/QRWidget.h"
#include "online/SecretStore.h"
#include "online/party_upload_widget.h"
#include "online_support.h"

#include "app/settings_manager.h"
#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

using dj::party_upload_widget;

namespace {

// Fills the five columns that appear in the upload body; the length stays text, as a test may want
// one that is no number.
dj::dbase::TrackPtr track(const QString& title, const QString& artist, const QString& album, const QString& path,
                          const QString& length)
{
    auto t = dj::dbase::TrackPtr::create();
    t->columns[dj::dbase::Title] = title;
    t->columns[dj::dbase::Artist] = artist;
    t->columns[dj::dbase::Album] = album;
    t->columns[dj::dbase::AbsolutePath] = path;
    t->columns[dj::dbase::Length] = length;
    return t;
}

// Each test gets its own temporary home and a cleared request log, but the service process, the
// keychain entry and the static hooks of the dialog are shared between tests. SetUp and TearDown
// therefore reset them.
class Party : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(service().port(), 0);
        service().clearLog();
        // Removes a credential left by an earlier test, so that a dialog here starts with none
        // unless the test provides one.
        ot::removeSecret(QLatin1String(dj::online::SecretStore::kPartyUid));
        store()->set_property(dj::SETTINGS_CONNECT, QStringLiteral("party-host"), service().host());
        // The three tracks gather the awkward cases: quotes, an accent and a tab, a NUL inside a
        // title, a length of 100 hours, and a length that is no number. The byte-for-byte upload
        // test depends on exactly this list.
        party_upload_widget::setTrackSource([] {
            return dj::dbase::TrackList{
                track(QString::fromUtf8("Caf\xc3\xa9 \"Noir\""), QStringLiteral("DJ\tOne"), QString(),
                      QStringLiteral("/music/a b/1.mp3"), QStringLiteral("245.7")),
                track(QString(QStringLiteral("nul")) + QChar(0) + QStringLiteral("x"), QString(), QStringLiteral("LP"),
                      QStringLiteral("/m/2.ogg"), QStringLiteral("360000")),
                track(QStringLiteral("t"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("/m/3.flac"),
                      QStringLiteral("n/a"))};
        });
    }
    void TearDown() override
    {
        // The source is static and would outlive the test. One test installs a lambda that refers
        // to its own locals, so it must be gone before the next dialog asks for tracks.
        party_upload_widget::setTrackSource({});
        dj::settings_manager::instance()->release();
    }
    static ot::FakeService& service() { return ot::sharedService(); }
    static dj::settings_manager* store() { return dj::settings_manager::instance(); }

    void setService(const QByteArray& checkReply, const QByteArray& uploadReply = QByteArray())
    {
        // The three routes follow the exchange: the first turns the credential into the code
        // Ab12-x, which then forms part of the path of the check and of the upload. The star
        // stands for the credential, which differs from run to run.
        service().setRoutes({ot::route("GET", "/api/dj/*", 200, "{\"uniq_code\": \"Ab12-x\"}"),
                             ot::route("GET", "/api/Ab12-x/playlist/", 200, checkReply),
                             ot::route("PUT", "/api/Ab12-x/playlist/upload", 200, uploadReply)});
    }
    QString link(const QString& path) const { return service().url(path); }

    // Shows the dialog and waits for its party credential.
    void open(party_upload_widget& dialog)
    {
        dialog.show();
        // A failed assertion in this helper leaves only the helper, so the calling test goes on
        // and fails at its own checks.
        ASSERT_TRUE(ot::waitFor([&] { return !dialog.partyUserId().isEmpty(); }));
    }
    kt::TempHome home;
};

TEST_F(Party, UploadModeSendsTheBodyByteForByteAndShowsTheParty)
{
    // The ampersand and angle brackets make it visible whether the address is escaped in the link
    // label and unchanged in the QR code.
    const QString url = link("/p/xyz?a=1&b=<2>");
    setService("{\"is_actived\": false}",
               "{\"short_url\": \"" + url.toUtf8() + "\", \"code\": \"C<b>0DE</b>\"}");
    ot::BoxRecorder boxes;
    party_upload_widget dialog(false);
    open(dialog);
    // The credential is generated here, as SetUp removed any stored one. The checks below look for
    // it in the keychain and make sure the settings have no copy.
    const QString uid = dialog.partyUserId();
    EXPECT_EQ(uid.size(), 37);
    EXPECT_EQ(ot::readSecret(QLatin1String(dj::online::SecretStore::kPartyUid)), uid) << "kept in the keychain";
    EXPECT_TRUE(store()->get_property(dj::SETTINGS_GENERAL, QStringLiteral("party-uid")).isEmpty());

    // The NUL in the name must come out as a space, so the expected body has "1" after a space.
    dialog.form()._partyNameLineEdit->setText(QString::fromUtf8("F\xc3\xaate") + QChar(0) + QStringLiteral("1"));
    dialog.form()._startUploadPushButton->click();
    // Checked without waiting: the name field goes away on the click itself, before any reply.
    EXPECT_FALSE(dialog.form()._partyNameLineEdit->isVisible());
    ASSERT_TRUE(ot::waitFor([&] { return dialog.form()._QRWidget->isVisible(); }));
    EXPECT_TRUE(boxes.boxes.isEmpty());

    const auto requests = service().requests();
    // The requests are, in order, the lookup of the code, the check for an existing party and the
    // upload. With is_actived false no question is asked between the last two.
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].path, QStringLiteral("/api/dj/") + uid);
    EXPECT_EQ(requests[1].path, QStringLiteral("/api/Ab12-x/playlist/"));
    EXPECT_EQ(requests[2].method, QStringLiteral("PUT"));
    for (const auto& r : requests) {
        EXPECT_EQ(r.headers.value("user-agent"), QStringLiteral("KELVRA 18 1.0.104 build 4739"));
        EXPECT_EQ(r.headers.value("x-custom-user-agent"), QStringLiteral("KELVRA 18 1.0.104 build 4739"));
    }
    // The times follow from the track lengths: 245.7 is cut to 245 seconds, which is 4 minutes 5
    // seconds; 360000 seconds are 100 hours; "n/a" counts as zero. The keys stand in alphabetical
    // order, and the spacing is part of what is compared.
    const QByteArray expected =
        "{ \"is_private\" : false, \"name\" : \"F\xc3\xaate 1\", \"nb_piste\" : 3, \"pistes\" : [ "
        "{ \"album\" : \"\", \"artist\" : \"DJ\\tOne\", \"id_piste\" : \"/music/a b/1.mp3\", \"time\" : \"00:04:05\", "
        "\"title\" : \"Caf\xc3\xa9 \\\"Noir\\\"\" }, "
        "{ \"album\" : \"LP\", \"artist\" : \"\", \"id_piste\" : \"/m/2.ogg\", \"time\" : \"100:00:00\", "
        "\"title\" : \"nul x\" }, "
        "{ \"album\" : \"b\", \"artist\" : \"a\", \"id_piste\" : \"/m/3.flac\", \"time\" : \"00:00:00\", "
        "\"title\" : \"t\" } ] }";
    EXPECT_EQ(requests[2].body, expected);
    EXPECT_EQ(requests[2].headers.value("content-type"), QStringLiteral("application/json"));
    // The header counts bytes, so each accented letter adds two.
    EXPECT_EQ(requests[2].headers.value("content-length"), QString::number(expected.size()));

    // The code comes from the server, so its markup must appear as literal characters. Only the
    // address label is rich text, and there the address is escaped.
    EXPECT_EQ(dialog.form()._partyCodeLabel->text(), QStringLiteral("Party code: C<b>0DE</b>"));
    EXPECT_EQ(dialog.form()._partyCodeLabel->textFormat(), Qt::PlainText);
    EXPECT_EQ(dialog.form()._masterCodeLabel->text(), QStringLiteral("My MASTER code: Ab12-x"));
    EXPECT_EQ(dialog.form()._uploadURLLabel->textFormat(), Qt::RichText);
    EXPECT_EQ(dialog.form()._uploadURLLabel->text(),
              QStringLiteral("<a href=\"%1\">%1</a>").arg(url.toHtmlEscaped()));
    EXPECT_EQ(dialog.form()._uploadPartyProgressBar->value(), 1000);

    // Save: the name's last three characters name the format; a name without an image
    // suffix writes nothing and says nothing.
    QTemporaryDir dir;
    ot::BoxRecorder saveBoxes;
    QString asked;
    // The asker is static and this lambda refers to locals of the test, so it is replaced and then
    // cleared before they go out of scope.
    party_upload_widget::setSaveNameAsker([&](QWidget*, const QString& proposal) {
        asked = proposal;
        return dir.filePath("party");
    });
    dialog.form()._savePushButton->click();
    EXPECT_EQ(asked, QStringLiteral("KELVRA_Party"));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(saveBoxes.boxes.isEmpty());
    // The upper-case suffix shows that the format is recognised whatever its case.
    party_upload_widget::setSaveNameAsker([&](QWidget*, const QString&) { return dir.filePath("party.PNG"); });
    dialog.form()._savePushButton->click();
    party_upload_widget::setSaveNameAsker({});
    const QString saved = dir.filePath("party.PNG");
    ASSERT_TRUE(QFileInfo::exists(saved));
    // PNG is lossless, so the file can be compared pixel by pixel. The JPEG below is checked only
    // by decoding it.
    EXPECT_EQ(QImage(saved, "PNG"), dialog.form()._QRWidget->getImage());
    // Everything that needs no external tool has been checked by now, so a missing reader skips
    // only the decoding.
    if (!kt::haveTool("zbarimg"))
        GTEST_SKIP() << "zbarimg (zbar-tools) is missing";
    for (const QString& file : {saved, dialog.saveQrImage(dir.filePath("party.jpg"))}) {
        QByteArray out;
        ASSERT_EQ(kt::runTool("zbarimg", {"--quiet", "--raw", file}, 60000, &out), 0) << file.toStdString();
        EXPECT_EQ(QString::fromUtf8(out).trimmed(), url);
    }
}

TEST_F(Party, ShowModeFetchesThePartyAndASecondDialogKeepsTheCredential)
{
    const QString url = link("/p/abc");
    // The flag is the string "1" here, where other tests send a boolean or a number. It must count
    // as an existing party too.
    setService("{\"is_actived\": \"1\", \"name\": \"Saturday \xc3\xa9t\xc3\xa9\", \"short_url\": \"" + url.toUtf8()
               + "\", \"code\": \"K1\"}");
    ot::BoxRecorder boxes;
    QString first;
    {
        // This dialog only creates and stores the credential. It is closed without a click on
        // upload, so it sends no request.
        party_upload_widget dialog(false);
        open(dialog);
        first = dialog.partyUserId();
    }
    party_upload_widget dialog(true);
    EXPECT_EQ(dialog.form()._uploadPartyProgressBar->maximum(), 200);
    open(dialog);
    EXPECT_EQ(dialog.partyUserId(), first);
    ASSERT_TRUE(ot::waitFor([&] { return dialog.form()._QRWidget->isVisible(); }));
    EXPECT_EQ(dialog.form()._partyNameLineEdit->text(), QString::fromUtf8("Saturday \xc3\xa9t\xc3\xa9"));
    EXPECT_EQ(dialog.form()._partyCodeLabel->text(), QStringLiteral("Party code: K1"));
    // Both requests are from the second dialog, the lookup and the check, which in show mode start
    // without a click.
    EXPECT_EQ(service().requests().size(), 2) << "nothing uploaded";
    EXPECT_TRUE(boxes.boxes.isEmpty());
}

TEST_F(Party, EveryFailureIsToldAndClosesTheDialog)
{
    // Each case sets its own routes in place of the previous ones; a path without a route is
    // answered with 404. The cases run in both modes and break the exchange at the lookup, at the
    // check, or in the content of a reply.
    struct Case {
        const char* name;
        QJsonArray routes;
        bool showMode;
        QString title;
        QString textPart;
    } cases[] = {
        {"server error", {ot::route("GET", "/api/dj/*", 500, "boom")}, false, "The server returned error ", "500"},
        {"not json", {ot::route("GET", "/api/dj/*", 200, "<html><b>x</b>")}, false, "Could not parse server reply",
         "<html><b>x</b>"},
        // No id: the check goes to "/playlist/" right under the base, which this service does not know.
        {"no id", {ot::route("GET", "/api/dj/*", 200, "{}")}, false, "The server returned error ", "404"},
        // An id that reads as a path stays one segment of the request's path.
        {"id with a path", {ot::route("GET", "/api/dj/*", 200, "{\"uniq_code\": \"../admin?x=1\"}")}, true,
         "The server returned error ", "404"},
        {"no party", {ot::route("GET", "/api/dj/*", 200, "{\"uniq_code\": \"Ab12-x\"}"),
                      ot::route("GET", "/api/Ab12-x/playlist/", 200, "{\"code\": 1}")},
         true, "No playlist", "No playlist uploaded to server"},
    };
    for (const Case& c : cases) {
        service().setRoutes(c.routes);
        service().clearLog();
        ot::BoxRecorder boxes;
        party_upload_widget dialog(c.showMode);
        open(dialog);
        // In upload mode the exchange waits for the button, while in show mode opening the dialog
        // has already begun it.
        if (!c.showMode)
            dialog.form()._startUploadPushButton->click();
        ASSERT_TRUE(ot::waitFor([&] { return !boxes.boxes.isEmpty(); })) << c.name;
        EXPECT_EQ(boxes.boxes[0].title, c.title) << c.name;
        EXPECT_TRUE(boxes.boxes[0].text.contains(c.textPart)) << c.name << ": " << boxes.boxes[0].text.toStdString();
        // Plain text matters most for the "not json" case, where the box quotes HTML sent by the
        // server.
        EXPECT_EQ(boxes.boxes[0].format, Qt::PlainText) << c.name;
        EXPECT_EQ(dialog.stage(), party_upload_widget::StageFailed) << c.name;
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << c.name;
        EXPECT_FALSE(dialog.isVisible()) << c.name;
        const auto requests = service().requests();
        // The code from the server becomes part of a path, so this proves that no reply can lead a
        // request out of /api/.
        for (const auto& r : requests)
            EXPECT_TRUE(r.path.startsWith(QLatin1String("/api/"))) << c.name << ": " << r.path.toStdString();
        // value(1) yields an empty request if there is no second one, so the comparison fails
        // instead of reading past the end.
        if (QLatin1String(c.name) == QLatin1String("no id")) {
            EXPECT_EQ(requests.value(1).path, QStringLiteral("/api//playlist/"));
        }
        // In "../admin?x=1" the slash becomes %2F, the question mark %3F and the equals sign %3D.
        // The two dots then belong to a longer segment and no longer mean the parent folder.
        if (QLatin1String(c.name) == QLatin1String("id with a path")) {
            EXPECT_EQ(requests.value(1).path, QStringLiteral("/api/..%2Fadmin%3Fx%3D1/playlist/"));
        }
    }
}

// A silent service holds the dialog until the user cancels: the request is stopped, the
// dialog closes with nothing told.
TEST_F(Party, ASilentServiceWaitsForCancel)
{
    QJsonObject stall = ot::route("GET", "/api/Ab12-x/playlist/", 200, "");
    // The service logs this request but never answers it, which holds the dialog in its check
    // stage.
    stall["stall"] = true;
    service().setRoutes({ot::route("GET", "/api/dj/*", 200, "{\"uniq_code\": \"Ab12-x\"}"), stall});
    ot::BoxRecorder boxes;
    party_upload_widget dialog(false);
    open(dialog);
    dialog.form()._startUploadPushButton->click();
    ASSERT_TRUE(ot::waitFor([&] { return service().requests().size() == 2; }));
    // A condition that is never true makes waitFor a pause of 1.5 seconds with events running,
    // long enough for a wrong early end to show.
    ot::waitFor([] { return false; }, 1500);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.stage(), party_upload_widget::StageCheck);
    dialog.form()._cancelUploadPushButton->click();
    // The state is checked right after the click, so cancelling must take effect at once and not
    // wait for the request to end.
    EXPECT_EQ(dialog.stage(), party_upload_widget::StageCancelled);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    // A short pause gives the aborted request time to report its end, which must not open a box.
    ot::waitFor([] { return false; }, 300);
    EXPECT_TRUE(boxes.boxes.isEmpty());
}

TEST_F(Party, DecliningTheReplacementUploadsNothingAndOnlyWebAddressesAreLinks)
{
    setService("{\"is_actived\": true}", "{\"short_url\": \"javascript:alert(1)\", \"code\": \"1\"}");
    {
        // The block ends this recorder before the next one is made. Its destructor clears the
        // shared runner and would otherwise disable the second recorder.
        ot::BoxRecorder boxes("Cancel");
        party_upload_widget dialog(false);
        open(dialog);
        dialog.form()._startUploadPushButton->click();
        ASSERT_TRUE(ot::waitFor([&] { return !boxes.boxes.isEmpty(); }));
        EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("You have already a Party. Replace it?"));
        // Declining is a choice and not an error, so the stage is idle, unlike the failed stage of
        // the error cases.
        EXPECT_EQ(dialog.stage(), party_upload_widget::StageIdle);
        EXPECT_FALSE(dialog.isVisible());
        // Only the lookup and the check were sent; the upload is missing.
        EXPECT_EQ(service().requests().size(), 2);
    }
    ot::BoxRecorder boxes("Yes");
    party_upload_widget dialog(false);
    open(dialog);
    dialog.form()._startUploadPushButton->click();
    ASSERT_TRUE(ot::waitFor([&] { return dialog.form()._QRWidget->isVisible(); }));
    // The address in the upload reply is not a web address, so it is shown as plain text without a
    // link, though the party itself still succeeds.
    EXPECT_EQ(dialog.form()._uploadURLLabel->textFormat(), Qt::PlainText);
    EXPECT_EQ(dialog.form()._uploadURLLabel->text(), QStringLiteral("javascript:alert(1)"));
    // The empty string and the relative path have no scheme and are refused along with the two
    // foreign schemes.
    for (const char* other : {"file:///etc/passwd", "javascript:alert(1)", "p/1", ""})
        EXPECT_FALSE(party_upload_widget::isWebLink(QString::fromLatin1(other))) << other;
    for (const char* web : {"https://short.example/p", "http://127.0.0.1/p"})
        EXPECT_TRUE(party_upload_widget::isWebLink(QString::fromLatin1(web))) << web;
    EXPECT_TRUE(party_upload_widget::isWebLink(link("/p/1")));
}

TEST_F(Party, AnOlderCredentialMovesToTheKeychainAndAStrangerIsNeverTrusted)
{
    // Puts the credential where it used to be kept, in the general settings, before a dialog looks
    // for it.
    store()->set_property(dj::SETTINGS_GENERAL, QStringLiteral("party-uid"), QStringLiteral("0123abcd-old"));
    ot::BoxRecorder boxes;
    {
        party_upload_widget dialog(false);
        open(dialog);
        EXPECT_EQ(dialog.partyUserId(), QStringLiteral("0123abcd-old"));
        // The old setting may disappear only after the credential is already known to the dialog,
        // so its removal is waited for separately.
        ASSERT_TRUE(ot::waitFor([] {
            return dj::settings_manager::instance()->get_property(dj::SETTINGS_GENERAL, QStringLiteral("party-uid")).isEmpty();
        }));
    }
    EXPECT_EQ(ot::readSecret(QLatin1String(dj::online::SecretStore::kPartyUid)), QStringLiteral("0123abcd-old"));
    EXPECT_FALSE(store()->documentText().contains("0123abcd-old"));

    QTemporaryDir dir;
    // This authority is made directly and not through sharedPki, so the network client never
    // learns of it. The folder is declared first and therefore outlives the service that uses its
    // files.
    ot::FakeService stranger(ot::makePki(dir.path(), QStringLiteral("stranger")));
    ASSERT_TRUE(stranger.start());
    stranger.setRoutes({ot::route("GET", "/api/dj/*", 200, "{\"uniq_code\": \"Ab12-x\"}")});
    store()->set_property(dj::SETTINGS_CONNECT, QStringLiteral("party-host"), stranger.host());
    party_upload_widget dialog(true);
    open(dialog);
    ASSERT_TRUE(ot::waitFor([&] { return !boxes.boxes.isEmpty(); }));
    EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("The server returned error "));
    // The handshake fails before any HTTP text is sent, so the stranger logs nothing and never
    // sees the credential, which is part of the first path.
    EXPECT_TRUE(stranger.requests().isEmpty());
    EXPECT_FALSE(dialog.isVisible());
}

// The upload body is JSON any reader takes: the control characters of a title or an artist
// go as their escapes, and a strict reader gives the texts back as they were.
TEST_F(Party, ControlCharactersOfTheTrackListGoAsEscapes)
{
    // The title holds 0x01 and the escape character 0x1b, and the artist 0x1f, 0x0b and 0x7f. JSON
    // requires escapes only below 0x20, so 0x7f is tested by the round trip alone.
    const QString title = QStringLiteral("a") + QChar(0x01) + QStringLiteral("b") + QChar(0x1b) + QStringLiteral("[31m");
    const QString artist = QString(QChar(0x1f)) + QChar(0x0b) + QChar(0x7f);
    party_upload_widget::setTrackSource([&] {
        return dj::dbase::TrackList{track(title, artist, QStringLiteral("LP"), QStringLiteral("/m/1.mp3"), "1")};
    });
    setService("{\"is_actived\": false}", "{\"short_url\": \"" + link("/p/1").toUtf8() + "\", \"code\": \"1\"}");
    ot::BoxRecorder boxes;
    party_upload_widget dialog(false);
    open(dialog);
    dialog.form()._partyNameLineEdit->setText(QStringLiteral("x") + QChar(0x02));
    dialog.form()._startUploadPushButton->click();
    ASSERT_TRUE(ot::waitFor([&] { return dialog.form()._QRWidget->isVisible(); }));
    const auto requests = service().requests();
    ASSERT_EQ(requests.size(), 3);
    const QByteArray body = requests[2].body;
    // The range starts at NUL and includes line feeds and tabs, so the body must be a single line
    // with each of them escaped.
    for (char c = 0; c < 0x20; ++c)
        EXPECT_FALSE(body.contains(c)) << "raw control character " << int(c);
    EXPECT_TRUE(body.contains("\"title\" : \"a\\u0001b\\u001b[31m\"")) << body.constData();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    // Unlike NUL, which becomes a space, 0x02 is kept and must survive the round trip.
    EXPECT_EQ(document[QLatin1String("name")].toString(), QStringLiteral("x") + QChar(0x02));
    const QJsonObject piste = document[QLatin1String("pistes")][0].toObject();
    EXPECT_EQ(piste[QLatin1String("title")].toString(), title);
    EXPECT_EQ(piste[QLatin1String("artist")].toString(), artist);
    EXPECT_TRUE(boxes.boxes.isEmpty());
}

// A service that writes its flag as an integer beyond 64 bits still has a party.
TEST_F(Party, AFlagBeyondSixtyFourBitsIsNoZero)
{
    // The number is 2 to the power of 64, one more than an unsigned 64-bit integer can hold. Cut
    // to its lower 64 bits it would be 0 and read as no party.
    setService("{\"is_actived\": 18446744073709551616, \"name\": \"Big\", \"short_url\": \"" + link("/p/big").toUtf8()
               + "\", \"code\": \"K2\"}");
    ot::BoxRecorder boxes;
    party_upload_widget dialog(true);
    open(dialog);
    // Waits for either outcome, so that a failure reports the text of its box at once instead of
    // running into the time-out.
    ASSERT_TRUE(ot::waitFor([&] { return dialog.form()._QRWidget->isVisible() || !boxes.boxes.isEmpty(); }));
    EXPECT_TRUE(boxes.boxes.isEmpty()) << boxes.boxes.value(0).text.toStdString();
    EXPECT_EQ(dialog.form()._partyNameLineEdit->text(), QStringLiteral("Big"));
    EXPECT_EQ(dialog.form()._partyCodeLabel->text(), QStringLiteral("Party code: K2"));
}

TEST(PartyText, TimeTextAndCleaning)
{
    // Fractions are cut, not rounded: 3599.99 gives 59 minutes 59 seconds and not a full hour.
    // Hours do not wrap at 24 and may take three digits. Empty and non-numeric text gives zero.
    const std::pair<const char*, const char*> times[] = {
        {"245.7", "00:04:05"}, {"", "00:00:00"}, {"abc", "00:00:00"}, {"3599.99", "00:59:59"}, {"360000", "100:00:00"}};
    for (const auto& [length, text] : times)
        EXPECT_EQ(party_upload_widget::timeText(QString::fromLatin1(length)), QString::fromLatin1(text)) << length;
    // Each NUL is replaced by its own space, so two in a row give two spaces.
    EXPECT_EQ(dj::checkIfStringIsUnicodeAndReturnUTF8(QStringLiteral("a") + QChar(0) + QChar(0) + QStringLiteral("b")),
              QStringLiteral("a  b"));
}

// The widget as painted, at its own size.
QImage painted(QRWidget& widget)
{
    QImage shown(widget.size(), QImage::Format_RGB32);
    // Red occurs in neither the symbol nor the background, so any pixel the widget leaves
    // unpainted makes a comparison fail.
    shown.fill(Qt::red);
    widget.render(&shown);
    return shown;
}

TEST(QrCode, TheSymbolScaledToTheSmallerSideCentredAndKeptOnFailure)
{
    const QString v1 = QStringLiteral("abcdefg");        // 21 modules at level H
    const QString v2 = QStringLiteral("https://a.b/c1"); // 25 modules
    // The side is the module count times the largest whole scale that fits the smaller widget
    // side. For 21 modules in 150 pixels the scale is 7 and the side 147; the last two columns say
    // where its top left corner lies.
    const struct {
        QSize widget;
        const QString& text;
        int modules, side, x, y;
    } cases[] = {
        {{150, 150}, v2, 25, 150, 0, 0},   // scale 6: the symbol fills the widget
        {{150, 150}, v1, 21, 147, 2, 2},   // scale 7: the spare pixels go 2 left and top, 1 right and bottom
        {{300, 150}, v2, 25, 150, 75, 0},  // the height decides; centred across
    };
    for (const auto& c : cases) {
        QRWidget widget;
        widget.resize(c.widget);
        EXPECT_TRUE(widget.getImage().isNull());
        EXPECT_EQ(painted(widget), [&] {
            QImage white(c.widget, QImage::Format_RGB32);
            white.fill(Qt::white);
            return white;
        }()) << "no picture: a white widget";
        widget.GenerateQRImage(c.text);
        ASSERT_EQ(widget.symbolWidth(), c.modules) << c.text.toStdString();
        const QImage image = widget.getImage();
        EXPECT_EQ(image.size(), QSize(c.side, c.side)) << c.text.toStdString();
        // The finder pattern starts with a dark module, so a black first pixel proves that the
        // image has no quiet zone of its own.
        EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0)) << "no margin: the finder pattern's corner";
        const QImage shown = painted(widget);
        EXPECT_EQ(shown.copy(c.x, c.y, c.side, c.side), image);
        // The pixel to the left of the symbol exists only when there is a margin, and it must be
        // white.
        if (c.x > 0)
            EXPECT_EQ(shown.pixel(c.x - 1, c.y), qRgb(255, 255, 255));
        // The bottom right pixel is white when a margin is left on either side. In the second case
        // 2 + 147 is 149, one short of 150, so one white pixel remains; in the first the symbol
        // itself reaches the corner.
        EXPECT_EQ(shown.pixel(c.widget.width() - 1, c.widget.height() - 1), c.x + c.side < c.widget.width() || c.y + c.side < c.widget.height() ? qRgb(255, 255, 255) : image.pixel(c.side - 1, c.side - 1));
    }

    // Too long for a version-40 symbol at level H, an empty text, and a widget smaller than
    // the symbol: the message, and the picture stays.
    QRWidget widget;
    widget.resize(150, 150);
    widget.GenerateQRImage(v2);
    const QImage image = widget.getImage();
    ot::LogCapture log;
    widget.GenerateQRImage(QString(2000, QLatin1Char('x')));
    widget.GenerateQRImage(QString());
    // A side of 20 pixels is less than the 21 modules of the text, so not even one pixel per
    // module is possible.
    widget.resize(20, 20);
    widget.GenerateQRImage(v1);
    EXPECT_EQ(widget.getImage(), image);
    // Exactly three lines, one for each failed call; the successful call came before the capture
    // began.
    EXPECT_EQ(log.lines().count(QStringLiteral("QR code does not fit in current widget size")), 3);
    // Resizing keeps the picture, centred and cut by the edges.
    widget.resize(100, 100);
    // The picture is still 150 pixels wide, so centring it in 100 cuts (150 - 100) / 2 = 25 pixels
    // from each edge.
    EXPECT_EQ(painted(widget), image.copy(25, 25, 100, 100));

    // A widget its layout has not sized yet is already at its minimum size (the dialog's
    // 150 x 150), so a code made then is made for that size.
    QWidget dialog;
    QRWidget unsized(&dialog);
    unsized.setMinimumSize(150, 150);
    unsized.GenerateQRImage(v2);
    EXPECT_EQ(unsized.getImage().size(), QSize(150, 150));
}

} // namespace
