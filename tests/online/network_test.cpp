// The network client against a local HTTPS service with the test's own authority.
#include "online/NetworkClient.h"
#include "online_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>

using dj::online::NetReply;
using dj::online::NetRequest;
using dj::online::NetworkClient;

namespace {

// The service and its request log are shared between tests, so SetUp clears the log. TearDown
// waits until no worker is running; one left over could still send a request into the next test's
// log.
class Network : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(ot::sharedPki().caCert.isEmpty());
        ASSERT_GT(service().port(), 0);
        service().clearLog();
    }
    void TearDown() override { EXPECT_TRUE(ot::waitFor([] { return NetworkClient::runningWorkers() == 0; })); }
    static ot::FakeService& service() { return ot::sharedService(); }

    // Sends a request and handles events until its reply has finished. After a time-out the check
    // fails but the reply is still returned, so callers then look at an unfinished one.
    NetReply* run(NetRequest request)
    {
        NetReply* reply = NetworkClient::send(request, &owner);
        EXPECT_TRUE(ot::waitFor([reply] { return reply->isFinished(); }));
        return reply;
    }
    // Handed to send() with the requests. As a member it is destroyed after TearDown, so it is
    // still there while the last workers end.
    QObject owner;
};

TEST_F(Network, ReadsAnAnswerAsUtf8AndSendsBodiesAndHeadersAsGiven)
{
    // The length is given because the text holds a zero byte: 3 letters, 2 bytes for é, the zero
    // and "tail" make 10. Without it the array would end at the zero.
    service().setRoutes({ot::route("GET", "/text", 200, QByteArray("caf\xc3\xa9\0tail", 10)),
                         ot::route("PUT", "/put", 200, "{}")});
    NetRequest get;
    get.url = QUrl(service().url("/text?x=1"));
    NetReply* r = run(get);
    EXPECT_EQ(r->error(), NetReply::NoError) << r->errorString().toStdString();
    EXPECT_EQ(r->httpStatus(), 200);
    EXPECT_EQ(r->text(), QString::fromUtf8("caf\xc3\xa9")) << "UTF-8, up to the first zero byte";

    NetRequest put;
    put.method = NetRequest::Put;
    put.url = QUrl(service().url("/put"));
    // 11 bytes of JSON, a zero byte and an x make 13. An outgoing body must arrive whole, although
    // text() stops at the first zero byte.
    put.body = QByteArray("{ \"a\" : 1 }\0x", 13);
    put.headers << qMakePair(QByteArray("Content-Type"), QByteArray("application/json"))
                << qMakePair(QByteArray("X-Custom-User-Agent"), QByteArray("agent"));
    EXPECT_EQ(run(put)->error(), NetReply::NoError);
    const auto requests = service().requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].query, QStringLiteral("x=1"));
    EXPECT_EQ(requests[1].method, QStringLiteral("PUT"));
    EXPECT_EQ(requests[1].body, put.body);
    EXPECT_EQ(requests[1].headers.value("content-type"), QStringLiteral("application/json"));
    EXPECT_EQ(requests[1].headers.value("x-custom-user-agent"), QStringLiteral("agent"));
    // An Expect header would ask the server for an interim answer before the body is sent.
    EXPECT_FALSE(requests[1].headers.contains("expect"));
}

TEST_F(Network, RefusesPlainAddressesAndFtpUnlessAllowed)
{
    // Covers plain HTTP, FTP without permission, a local file and an address without a host. The
    // last entry shows that https and a host name are not enough for an address to be accepted.
    for (const char* url : {"http://127.0.0.1:1/x", "ftp://127.0.0.1:1/x", "file:///etc/passwd", "https:///nohost",
                            "https://update.brumwater.com/x"}) {
        NetRequest r;
        r.url = QUrl(QString::fromLatin1(url));
        NetReply* reply = run(r);
        EXPECT_EQ(reply->error(), NetReply::Refused) << url;
    }
    NetRequest ftp;
    ftp.url = QUrl(QStringLiteral("ftp://127.0.0.1:1/x"));
    ftp.allowFtp = true;
    // ConnectFailed instead of Refused shows that the address passed the check and a connection
    // was tried, on a port where nothing is expected to listen.
    EXPECT_EQ(run(ftp)->error(), NetReply::ConnectFailed);
    EXPECT_TRUE(service().requests().isEmpty());
}

TEST_F(Network, ErrorsStatusesStallsAndOversizedAnswers)
{
    QJsonObject stall = ot::route("GET", "/stall", 200, "");
    stall["stall"] = true;
    QJsonObject partial = ot::route("GET", "/partial", 200, QByteArray(5000, 'x'));
    // Goes silent after 100 of 5000 bytes, so the stall limit must also hold once an answer has
    // begun, not only while waiting for the first byte.
    partial["stall_after"] = 100;
    QJsonObject big = ot::route("GET", "/big", 200, "");
    big["size"] = 3 * 1024 * 1024;
    service().setRoutes({ot::route("GET", "/fail", 500, "oops"), stall, partial, big});

    NetRequest r;
    r.url = QUrl(service().url("/fail"));
    NetReply* reply = run(r);
    EXPECT_EQ(reply->error(), NetReply::HttpError);
    EXPECT_EQ(reply->httpStatus(), 500);
    EXPECT_TRUE(reply->errorString().contains("500"));

    for (const char* path : {"/stall", "/partial"}) {
        r.url = QUrl(service().url(QString::fromLatin1(path)));
        r.stallTimeoutMs = 400;
        reply = run(r);
        EXPECT_EQ(reply->error(), NetReply::Stalled) << path;
        EXPECT_FALSE(reply->errorString().isEmpty());
    }

    r.url = QUrl(service().url("/big"));
    // `r` is reused and still has the limit of 400 ms. It is raised here so that a slow transfer
    // of the 3 MiB cannot end as Stalled before the limit of 1 MiB is reached.
    r.stallTimeoutMs = 60000;
    r.maxBodyBytes = 1024 * 1024;
    reply = run(r);
    EXPECT_EQ(reply->error(), NetReply::TooLarge);
    // What had arrived before the limit is not handed out, so a caller cannot take a cut answer
    // for a whole one.
    EXPECT_TRUE(reply->body().isEmpty());

    // A port nobody listens on.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    // The system picks a free port. Its number must be read before close(), because a server that
    // is not listening reports 0.
    const quint16 port = closed.serverPort();
    closed.close();
    r.url = QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(port));
    EXPECT_EQ(run(r)->error(), NetReply::ConnectFailed);
}

TEST_F(Network, AServerOfAnUnknownAuthorityFailsEveryRequest)
{
    QTemporaryDir dir;
    const ot::Pki other = ot::makePki(dir.path(), QStringLiteral("stranger"));
    ot::FakeService stranger(other);
    ASSERT_TRUE(stranger.start());
    stranger.setRoutes({ot::route("GET", "/x", 200, "secret"), ot::route("POST", "/x", 200, "secret")});
    // Both methods are tried because a POST carries data of its own. The connection has to fail
    // before that data is sent.
    for (NetRequest::Method m : {NetRequest::Get, NetRequest::Post}) {
        NetRequest r;
        r.method = m;
        r.url = QUrl(stranger.url("/x"));
        r.body = "token=abc";
        NetReply* reply = run(r);
        EXPECT_EQ(reply->error(), NetReply::TlsFailed) << reply->errorString().toStdString();
        EXPECT_TRUE(reply->body().isEmpty());
    }
    EXPECT_TRUE(stranger.requests().isEmpty()) << "nothing reached the stranger";
}

TEST_F(Network, CancelFinishesAtOnceAndAGoneReplyHearsNothing)
{
    QJsonObject stall = ot::route("GET", "/stall", 200, "");
    stall["stall"] = true;
    service().setRoutes({stall});
    NetRequest r;
    r.url = QUrl(service().url("/stall"));
    // Sent without run(), which would wait for an end that a stalled request does not reach by
    // itself.
    NetReply* reply = NetworkClient::send(r, &owner);
    int finished = 0;
    QObject::connect(reply, &NetReply::finished, [&] { ++finished; });
    // Once the service has seen the request the transfer is really under way, so abort() is not
    // tested on a request that has yet to start.
    ASSERT_TRUE(service().waitForRequests(1));
    reply->abort();
    EXPECT_EQ(finished, 1) << "finished before abort() returned";
    EXPECT_EQ(reply->error(), NetReply::Cancelled);
    EXPECT_TRUE(ot::waitFor([] { return NetworkClient::runningWorkers() == 0; }));
    // A report from the worker may still be waiting in the event queue after the worker has ended.
    // Delivering it here must not raise the count to 2.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 1) << "the worker's own end is not reported again";

    // Deleting a running reply stops its worker; its later reports go nowhere.
    reply = NetworkClient::send(r, &owner);
    // The log still holds the first request, so the second one makes 2.
    ASSERT_TRUE(service().waitForRequests(2));
    delete reply;
    EXPECT_TRUE(ot::waitFor([] { return NetworkClient::runningWorkers() == 0; }, 5000));
}

TEST_F(Network, MultipartPartsInOrderAndDownloadsIntoAFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("mix one.ogg");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray audio;
    // Multiplying by 7 and keeping the low byte runs through all 256 values, zero bytes and line
    // ends included. A step that treated the file as text would change it.
    for (int i = 0; i < 300000; ++i)
        audio.append(char(i * 7));
    f.write(audio);
    f.close();
    QJsonObject file = ot::route("GET", "/file", 200, "");
    // Three bytes over 2 MiB, so the last block written is unlikely to be a full one and a lost
    // remainder shows in the file size.
    file["size"] = 2 * 1024 * 1024 + 3;
    service().setRoutes({ot::route("POST", "/form", 201, "{}"), file});

    NetRequest post;
    post.method = NetRequest::Post;
    post.url = QUrl(service().url("/form"));
    // Four kinds of part: a text, a file with its own name and type, a part with a name but no
    // content, and one with nothing set. All four must arrive, in this order.
    post.parts << NetRequest::Part{"first", QByteArray("caf\xc3\xa9"), {}, {}, {}}
               << NetRequest::Part{"audio", {}, path, QStringLiteral("mix \"one\"\r\nX-Other: 1.ogg"),
                                   "application/octet-stream"}
               << NetRequest::Part{"last", "", {}, {}, {}} << NetRequest::Part{};
    qint64 lastSent = 0;
    NetReply* reply = NetworkClient::send(post, &owner);
    // Connected before waitFor() runs the event loop, which is why run() is not used here.
    QObject::connect(reply, &NetReply::uploadProgress, [&](qint64 sent, qint64) { lastSent = sent; });
    ASSERT_TRUE(ot::waitFor([reply] { return reply->isFinished(); }));
    EXPECT_EQ(reply->error(), NetReply::NoError) << reply->errorString().toStdString();
    EXPECT_EQ(reply->httpStatus(), 201);
    // The upload count includes the boundaries and part headers, so it ends above the 300000 bytes
    // of the file.
    EXPECT_GT(lastSent, audio.size());
    const auto parts = ot::parseMultipart(service().requests().value(0));
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0].name(), QStringLiteral("first"));
    EXPECT_EQ(parts[0].body, QByteArray("caf\xc3\xa9"));
    // Quotes and line ends of a file name stay inside its header's value.
    EXPECT_EQ(parts[1].fileName(), QStringLiteral("mix %22one%22%0D%0AX-Other: 1.ogg"));
    EXPECT_FALSE(parts[1].headers.contains("x-other"));
    EXPECT_EQ(parts[1].headers.value("content-type"), QStringLiteral("application/octet-stream"));
    EXPECT_EQ(parts[1].body, audio);
    EXPECT_EQ(parts[2].name(), QStringLiteral("last"));
    EXPECT_TRUE(parts[2].body.isEmpty());
    EXPECT_TRUE(parts[3].headers.isEmpty()) << "a part of nothing has no header";
    EXPECT_TRUE(parts[3].body.isEmpty());

    // A file that cannot be read fails the request before anything is sent.
    post.parts[1].filePath = dir.filePath("missing.ogg");
    EXPECT_EQ(run(post)->error(), NetReply::FileError);

    NetRequest get;
    get.url = QUrl(service().url("/file"));
    get.outputPath = dir.filePath("download.bin");
    reply = run(get);
    EXPECT_EQ(reply->error(), NetReply::NoError);
    // With an output path the answer goes to the file, and body() stays empty even on success.
    EXPECT_TRUE(reply->body().isEmpty());
    EXPECT_EQ(QFileInfo(get.outputPath).size(), 2 * 1024 * 1024 + 3);

    // A file download is held to the same limit as an answer in memory.
    get.maxBodyBytes = 1024 * 1024;
    EXPECT_EQ(run(get)->error(), NetReply::TooLarge);
}

} // namespace
