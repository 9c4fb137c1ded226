// The cover cache, the cover provider thread and its sources, cover file names, and the
// web cover client against a loopback HTTPS server.

#include "analysis_support.h"

#include "app/Track.h"
#include "app/settings_manager.h"
#include "dbase/CoverImageFetcher.h"
#include "dbase/CoverImageManager.h"
#include "dbase/workers/CoverProviderThread.h"
#include "testkit/testkit.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <mutex>
#include <thread>

using namespace at;
using dj::CoverImageManager;
using dj::dbase::CoverProviderThread;
using dj::dbase::TrackPtr;

namespace {

// RGB32 takes four bytes a pixel, so 100 x 100 is 40,000 bytes and 50 x 50 is 10,000. The cache
// tests build their limits on these sizes.
QImage image(int w, int h, QRgb colour = qRgb(200, 10, 10))
{
    QImage i(w, h, QImage::Format_RGB32);
    i.fill(colour);
    return i;
}

// JPG is lossy, so tests compare decoded colours against a threshold and not for equality.
QByteArray encoded(const QImage& i, const char* format = "JPG")
{
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    i.save(&b, format);
    return bytes;
}

// ----- the cache -------------------------------------------------------------------------

struct Cache {
    // The manager is a single instance shared by the whole process. Clearing it before and after
    // each test keeps pictures from one test out of the next, and the constructor also sets the
    // two byte limits the test needs.
    CoverImageManager* c = CoverImageManager::getInstance();
    Cache(qint64 scaled = CoverImageManager::kScaledLimit, qint64 unscaled = CoverImageManager::kUnscaledLimit)
    {
        c->clear(scaled, unscaled);
    }
    ~Cache() { c->clear(); }
};

TEST(CoverCache, ScaledCoversByKeyAndSize)
{
    Cache cache;
    CoverImageManager* c = cache.c;
    c->addImage("first", QSize(32, 32), image(100, 50), false);
    c->addImage("second", QSize(60, 60), image(100, 50), false);
    // "first" is only stored for 32 x 32, so the lookup moves on to "second". Its 100 x 50 picture
    // was fitted into 60 x 60 by the factor 0.6, which gives 60 x 30.
    EXPECT_EQ(c->getImage("first", "second", QSize(60, 60)).size(), QSize(60, 30))
        << "the second key, though the first has another size";
    EXPECT_TRUE(c->getImage("", "", QSize(60, 60)).isNull());
    EXPECT_TRUE(c->getImage("first", QSize(33, 33)).isNull()) << "no search for another size";

    c->addImage("k", QSize(60, 60), image(100, 50), true);
    // The last argument of addImage chooses the scaling: true fills the box, so the short side
    // reaches 60 and the long one 120; false fits the picture inside, as the next entry under the
    // same key shows.
    EXPECT_EQ(c->getImage("k", QSize(60, 60)).size(), QSize(120, 60));
    c->addImage("k", QSize(60, 60), image(100, 50), false);
    EXPECT_EQ(c->getImage("k", QSize(60, 60)).size(), QSize(60, 30));
    const qint64 total = c->scaledBytes();
    // The same key and size once more: the total grows by 60 * 30 * 4 = 7,200 bytes although the
    // number of entries stays the same.
    c->addImage("k", QSize(60, 60), image(100, 50), false);
    EXPECT_EQ(c->scaledBytes(), total + image(60, 30).sizeInBytes())
        << "a replaced entry counts again; its old bytes stay in the total until the cache starts again";

    c->addOrigImage("orig", image(10, 10));
    // ContainsCover looks at scaled covers only; an unscaled original does not count.
    EXPECT_FALSE(c->ContainsCover("orig", ""));
    EXPECT_TRUE(c->ContainsCover("", "second"));
    c->addImage("null", QSize(10, 10), QImage(), false);
    // A null picture is not stored, so the key stays unknown and the cover can still be looked up
    // later.
    EXPECT_FALSE(c->ContainsCover("null", ""));
}

TEST(CoverCache, TheScaledCacheStartsAgainAtItsLimit)
{
    const qint64 one = image(100, 100).sizeInBytes();
    // One byte short of four pictures: three take 120,000 of 159,999 bytes, and the fourth would
    // need 160,000.
    Cache cache(one * 4 - 1, CoverImageManager::kUnscaledLimit);
    for (int i = 0; i < 3; ++i)
        cache.c->addImage(QString("a%1").arg(i), QSize(100, 100), image(100, 100), false);
    EXPECT_EQ(cache.c->scaledBytes(), 3 * one);
    cache.c->addImage("b", QSize(100, 100), image(100, 100), false);
    // The cache does not drop single entries to make room. It empties itself and keeps only the
    // newcomer, so the total falls back to one picture.
    EXPECT_EQ(cache.c->scaledBytes(), one);
    EXPECT_TRUE(cache.c->getImage("a0", QSize(100, 100)).isNull());
    EXPECT_FALSE(cache.c->getImage("b", QSize(100, 100)).isNull());
}

TEST(CoverCache, UnscaledPicturesLeaveLeastRecentlyUsedFirst)
{
    const qint64 one = image(50, 50).sizeInBytes();
    // The first round needs room for one picture, the second for two.
    for (int evictions : {1, 2}) {
        Cache cache(CoverImageManager::kScaledLimit, one * 3);
        CoverImageManager* c = cache.c;
        c->addOrigImage("1", image(50, 50));
        c->addOrigImage("2", image(50, 50));
        c->addOrigImage("3", image(50, 50));
        // Reading "1" makes it the most recently used, which leaves "2" as the oldest and "3"
        // next. Without this read "1" would be the first to go.
        ASSERT_FALSE(c->getOrigImage("1").isNull());
        // The cache is full at 30,000 bytes. A 50 x 50 picture pushes out "2" alone; 50 x 100
        // takes 20,000 bytes and pushes out "3" as well.
        c->addOrigImage("new", evictions == 1 ? image(50, 50) : image(50, 100));
        EXPECT_FALSE(c->getOrigImage("1").isNull());
        EXPECT_TRUE(c->getOrigImage("2").isNull());
        EXPECT_EQ(c->getOrigImage("3").isNull(), evictions == 2);
        EXPECT_LE(c->unscaledBytes(), one * 3);
    }
    // One picture above the limit is still kept, alone.
    Cache cache(CoverImageManager::kScaledLimit, one);
    // "small" fills the limit of 10,000 bytes exactly. "big" needs 40,000, so everything else
    // leaves and it stays, although the total is then above the limit.
    cache.c->addOrigImage("small", image(50, 50));
    cache.c->addOrigImage("big", image(100, 100));
    EXPECT_TRUE(cache.c->getOrigImage("small").isNull());
    EXPECT_FALSE(cache.c->getOrigImage("big").isNull());
}

// ----- file names ------------------------------------------------------------------------

TEST(CoverNames, AlbumThenArtistLowerCased)
{
    using F = dj::CoverImageFetcher;
    const QString name = F::getCoverFilename("Night Drive", "The Band", "/any/path.mp3");
    // The name is the MD5 of the lower-cased album followed by the artist, in hex, hence 32
    // characters. The track's path has no part in it: the next call passes none and gets the same
    // name.
    EXPECT_EQ(name, QString(QCryptographicHash::hash("night drivethe band", QCryptographicHash::Md5).toHex()));
    EXPECT_EQ(name.size(), 32);
    EXPECT_EQ(F::getCoverFilename("NIGHT drive", "the BAND", ""), name);
    // Nothing separates album and artist, so both pairs hash "xyz" and share one name. Adding a
    // separator would change the names of cover files already saved.
    EXPECT_EQ(F::getCoverFilename("xy", "z", ""), F::getCoverFilename("x", "yz", ""));
    // Latin-1 names hash their Latin-1 bytes; others their UTF-8, so they stay apart.
    const QString cafe = QString::fromUtf8("Caf\xc3\xa9");
    EXPECT_EQ(F::getCoverFilename(cafe, "", ""), QString(QCryptographicHash::hash("caf\xe9", QCryptographicHash::Md5).toHex()));
    // Neither character exists in Latin-1. Forced into it, both would become the same replacement
    // character and end up with the same name.
    EXPECT_NE(F::getCoverFilename(QString::fromUtf8("\xe6\x9d\xb1"), "", ""),
              F::getCoverFilename(QString::fromUtf8("\xe4\xba\xac"), "", ""));
}

// ----- the provider ----------------------------------------------------------------------

struct Answers {
    // The signals arrive in the provider's thread, so the lists are filled under the lock. Tests
    // read them without it only after run() has returned, when that thread has ended.
    std::mutex mutex;
    struct A {
        QString path;
        QSize size;
        QVariant cookie;
    };
    std::vector<A> list;
    // Tracks announced through trackCoverFound, summed over all signals.
    int saved = 0;
    void attach(CoverProviderThread& t)
    {
        QObject::connect(&t, &CoverProviderThread::updateCoverForTrack, [this](QString p, QSize s, QVariant c) {
            std::lock_guard<std::mutex> lock(mutex);
            list.push_back({p, s, c});
        });
        QObject::connect(&t, &CoverProviderThread::trackCoverFound, [this](dj::dbase::TrackList l) {
            std::lock_guard<std::mutex> lock(mutex);
            saved += int(l.size());
        });
    }
};

// Members are destroyed in reverse order: the thread goes before the folder it reads from and
// before the cache is cleared. The answers go before the thread, so a test must let the thread
// finish first.
struct Provider {
    Cache cache;
    Files files;
    CoverProviderThread thread;
    Answers answers;
    Provider()
    {
        // Only the path is set. The folder does not exist until a test creates it, so the other
        // tests run without one.
        thread.setCoverFolder(files.path("Covers"));
        answers.attach(thread);
    }
    TrackPtr track(const QString& file, const QString& album = {}, const QString& artist = {})
    {
        // Album and artist are written straight into the columns, so a test picks the names the
        // cover search uses without tagging the file.
        TrackPtr t(new dj::dbase::Track(QFileInfo(file), false, false));
        t->columns[dj::dbase::Album] = album;
        t->columns[dj::dbase::Artist] = artist;
        return t;
    }
    // Makes a real one-second MP3 and, if a picture is given, embeds it as a JPEG in the ID3v2
    // tag.
    QString mp3(const QString& name, const QImage* embedded = nullptr)
    {
        const QString p = files.make(drumLoop(120, 1.0).audio, Encoder::Mp3Lame, name);
        if (embedded) {
            TagLib::MPEG::File f(QFile::encodeName(p).constData());
            auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
            const QByteArray bytes = encoded(*embedded);
            frame->setPicture(TagLib::ByteVector(bytes.constData(), bytes.size()));
            // ID3v2Tag(true) creates the tag when the file has none. addFrame takes ownership of
            // the frame, so it must not be deleted here.
            f.ID3v2Tag(true)->addFrame(frame);
            f.save();
        }
        return p;
    }
    // Can be called again after it returns: the thread is started afresh for newly queued
    // requests. It gives false if the thread is still running after a minute.
    bool run()
    {
        thread.startForWork(QThread::LowestPriority);
        return thread.wait(60000);
    }
};

TEST(CoverProvider, AnEmbeddedPictureAtEverySizeAskedFor)
{
    Provider p;
    const QImage cover = image(400, 200, qRgb(10, 200, 10));
    const QString file = p.mp3("embedded", &cover);
    TrackPtr t = p.track(file, "Album", "Artist");
    p.thread.AddTrackToProcess(t, QSize(64, 64), QVariant());
    p.thread.AddTrackToProcess(t, QSize(200, 200), QVariant(3));
    p.thread.AddTrackToProcess(t, QSize(200, 200), QVariant(3)); // the same request once
    ASSERT_TRUE(p.run());
    // Three requests but two answers: the third repeats both size and cookie of the second. The
    // answers for one track keep the order of its requests.
    ASSERT_EQ(p.answers.list.size(), 2u);
    EXPECT_EQ(p.answers.list[0].size, QSize(64, 64));
    EXPECT_TRUE(p.answers.list[0].cookie.isNull());
    EXPECT_EQ(p.answers.list[1].cookie, QVariant(3));
    // An embedded picture has no file of its own, so it is cached under the track's path.
    const QString key = t->columns[dj::dbase::AbsolutePath];
    // The 400 x 200 cover fitted into 64 x 64 becomes 64 x 32. Filling 200 x 200 needs a short
    // side of 200, which is the original size.
    EXPECT_EQ(p.cache.c->getImage("", key, QSize(64, 64)).size(), QSize(64, 32)) << "fitted";
    EXPECT_EQ(p.cache.c->getImage("", key, QSize(200, 200)).size(), QSize(400, 200)) << "filled";
    EXPECT_FALSE(p.cache.c->getOrigImage(key).isNull());
    // An embedded picture leaves nothing to save in the track, so no track is announced.
    EXPECT_EQ(p.answers.saved, 0);

    // Asked again, the answer comes from the cache.
    p.thread.AddTrackToProcess(t, QSize(64, 64), QVariant(9));
    ASSERT_TRUE(p.run());
    // The cookie is the new request's own, not the one the cached picture was first asked with.
    EXPECT_EQ(p.answers.list.back().cookie, QVariant(9));
}

TEST(CoverProvider, CoverFilesBesideTheTrackAndInTheCoverFolder)
{
    Provider p;
    const QString file = p.mp3("plain");
    // Named after the album and put in the track's folder; the MP3 itself has no picture, so the
    // search goes on to files.
    ASSERT_TRUE(image(30, 30).save(p.files.path("Blue.jpg")));
    TrackPtr beside = p.track(file, "Blue", "Someone");
    p.thread.AddTrackToProcess(beside, QSize(20, 20), QVariant());
    ASSERT_TRUE(p.run());
    // The path found is written into the track, which is then announced for saving. From here on
    // it is the key for the cached picture, in place of the track's own path.
    EXPECT_EQ(beside->columns[dj::dbase::Coverimage], QDir(p.files.dir()).filePath("Blue.jpg"));
    EXPECT_EQ(p.answers.saved, 1);
    EXPECT_FALSE(p.cache.c->getImage(beside->columns[dj::dbase::Coverimage], QSize(20, 20)).isNull());

    // The album's file in the cover folder, named after album and artist.
    QDir().mkpath(p.files.path("Covers"));
    // The second track's album is "Red", so Blue.jpg beside it does not match and the hashed name
    // in the cover folder is used.
    const QString named = p.files.path("Covers/" + dj::CoverImageFetcher::getCoverFilename("Red", "Band", "") + ".jpg");
    ASSERT_TRUE(image(30, 30, qRgb(255, 0, 0)).save(named));
    const QString file2 = p.mp3("plain2");
    TrackPtr folder = p.track(file2, "Red", "Band");
    p.thread.AddTrackToProcess(folder, QSize(20, 20), QVariant(1));
    ASSERT_TRUE(p.run());
    EXPECT_EQ(folder->columns[dj::dbase::Coverimage], named);
    EXPECT_EQ(p.answers.list.back().size, QSize(20, 20));
}

TEST(CoverProvider, NoCoverIsOneAnswerPerTrack)
{
    Provider p;
    const QString file = p.mp3("none");
    TrackPtr t = p.track(file, "Nothing", "Nobody");
    p.thread.AddTrackToProcess(t, QSize(20, 20), QVariant(1));
    // A second request for the same track, in another size. Without a cover, both are settled by a
    // single answer.
    p.thread.AddTrackToProcess(t, QSize(40, 40), QVariant(2));
    // A track whose cover path is set does not have its tags read, even when that file
    // is gone; an album name that would lead out of the track's folder is not followed.
    TrackPtr gone = p.track(p.mp3("gone"));
    gone->columns[dj::dbase::Coverimage] = p.files.path("missing.jpg");
    p.thread.AddTrackToProcess(gone, QSize(20, 20), QVariant(3));
    QDir().mkpath(p.files.path("sub"));
    // The picture really exists one level above the track, so following "../secret" would find it
    // and fail the checks below.
    ASSERT_TRUE(image(10, 10).save(p.files.path("secret.jpg")));
    const QString inner = p.files.path("sub/inner.mp3");
    ASSERT_TRUE(QFile::copy(file, inner));
    TrackPtr escape = p.track(inner, "../secret");
    p.thread.AddTrackToProcess(escape, QSize(20, 20), QVariant(4));
    ASSERT_TRUE(p.run());
    // One answer per track, with the size 0 x 0 and that size for its value, whatever
    // its requests were.
    ASSERT_EQ(p.answers.list.size(), 3u);
    QStringList paths;
    for (const auto& a : p.answers.list) {
        EXPECT_EQ(a.size, QSize(0, 0));
        // The cookies 1 to 4 do not come back: a track without a cover gets the size as its value
        // instead.
        EXPECT_EQ(a.cookie.value<QSize>(), QSize(0, 0));
        paths << a.path;
    }
    // The provider does not serve in the order of the requests, so both lists are sorted before
    // they are compared.
    paths.sort();
    QStringList expected{file, gone->columns[dj::dbase::AbsolutePath], inner};
    expected.sort();
    EXPECT_EQ(paths, expected);
    EXPECT_TRUE(escape->columns[dj::dbase::Coverimage].isEmpty());
    EXPECT_EQ(p.answers.saved, 0);
}

TEST(CoverProvider, OrderAndStop)
{
    Provider p;
    const QString file = p.mp3("o");
    std::vector<TrackPtr> tracks;
    for (int i = 0; i < 8; ++i) {
        const QString copy = p.files.path(QString("o%1.mp3").arg(i));
        QFile::copy(file, copy);
        tracks.push_back(p.track(copy));
    }
    // Newest first; a waiting track asked for again is served next.
    for (const TrackPtr& t : tracks)
        p.thread.AddTrackToProcess(t, QSize(10, 10), QVariant());
    // Moves track 2 to the front, so the expected order is 2, 7, 6, 5, 4, 3, 1, 0.
    p.thread.AddTrackToProcess(tracks[2], QSize(11, 11), QVariant());
    ASSERT_TRUE(p.run());
    std::vector<QString> order;
    // Track 2 has two requests and so may answer twice in a row; neighbours with the same path are
    // merged. A track that came back later would make the list longer than eight.
    for (const auto& a : p.answers.list)
        if (order.empty() || order.back() != a.path)
            order.push_back(a.path);
    ASSERT_EQ(order.size(), 8u);
    EXPECT_EQ(order[0], tracks[2]->columns[dj::dbase::AbsolutePath]);
    EXPECT_EQ(order[1], tracks[7]->columns[dj::dbase::AbsolutePath]);
    EXPECT_EQ(order.back(), tracks[0]->columns[dj::dbase::AbsolutePath]);

    // A stop ends after the track in hand; the others get no answer.
    p.answers.list.clear();
    for (const TrackPtr& t : tracks)
        p.thread.AddTrackToProcess(t, QSize(12, 12), QVariant());
    // Connected after the recorder, so each answer is stored before the stop is requested. The
    // lambda runs in the provider's own thread, while the first track is still in hand and seven
    // are waiting.
    QObject::connect(&p.thread, &CoverProviderThread::updateCoverForTrack,
                     [&](QString, QSize, QVariant) { p.thread.stop_thread_recieved(); });
    ASSERT_TRUE(p.run());
    EXPECT_EQ(p.answers.list.size(), 1u);
}

TEST(CoverProvider, WorkQueuedAsTheThreadLeavesIsServed)
{
    Provider p;
    TrackPtr first = p.track(p.mp3("first")), late = p.track(p.mp3("late"));
    p.thread.AddTrackToProcess(first, QSize(10, 10), QVariant(1));
    // Queues the second track and calls for a start after the worker has left its queue but is
    // still running. If the start were ignored because the thread is running, the second answer
    // would never come.
    WhenLeaving leaving(p.thread, [&] {
        p.thread.AddTrackToProcess(late, QSize(10, 10), QVariant(2));
        p.thread.startForWork(QThread::LowestPriority);
    });
    p.thread.startForWork(QThread::LowestPriority);
    // Waits for the answers and not for the thread, since one run may end and another begin in
    // between. The thread may be active during the check, so the list is read under the lock.
    ASSERT_TRUE(kt::waitFor([&] {
        std::lock_guard<std::mutex> lock(p.answers.mutex);
        return p.answers.list.size() == 2;
    }, 60000));
    // The last run has to end before `leaving` and the provider are destroyed, as the hook and the
    // signals point into them.
    p.thread.wait(10000);
}

// ----- the web client --------------------------------------------------------------------

// A loopback HTTPS server with a certificate made for the test.
class Server : public QObject {
public:
    QSslServer server;
    QSslCertificate certificate;
    // Request targets in order of arrival. Tests count them to prove that a request was made or
    // that none was.
    std::vector<QString> targets;
    QByteArray picture;
    QString pictureUrl; // the extralarge image; empty: the server's own /pic.jpg
    QByteArray albumAnswer; // in place of the made album answer, when set
    // When false, a request is still recorded but gets no reply, and the connection stays open.
    bool answer = true;

    bool start(const QString& dir)
    {
        const QString key = dir + "/key.pem", cert = dir + "/cert.pem";
        // A self-signed certificate that names the loopback address as an IP, because the client
        // connects by address and checks it against the certificate.
        if (kt::runTool("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                                    "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                                    "subjectAltName=IP:127.0.0.1"})
            != 0)
            return false;
        QFile k(key), c(cert);
        if (!k.open(QIODevice::ReadOnly) || !c.open(QIODevice::ReadOnly))
            return false;
        certificate = QSslCertificate(c.readAll());
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(certificate);
        config.setPrivateKey(QSslKey(k.readAll(), QSsl::Rsa));
        // The server asks the client for no certificate. The client's check of the server is a
        // separate setting, made in Web::fetcher().
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        server.setSslConfiguration(config);
        // A TLS server hands over a connection once its handshake is done, so a client that
        // rejects the certificate leaves no entry in `targets`. The loop takes all connections
        // that are waiting.
        connect(&server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* s = server.nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, this, [this, s] { serve(s); });
        });
        // Without a port the system picks a free one; base() reads it back, so it is only useful
        // after this call.
        return server.listen(QHostAddress::LocalHost);
    }
    QString base() const { return QString("https://127.0.0.1:%1").arg(server.serverPort()); }

    // Runs in the test's own thread, so it is only reached while the fetcher's blocking call
    // processes events there.
    void serve(QTcpSocket* s)
    {
        const QByteArray request = s->readAll();
        // The second word of the request line, such as "/pic.jpg" in "GET /pic.jpg HTTP/1.1".
        const QString target = QString::fromLatin1(request.split(' ').value(1));
        targets.push_back(target);
        if (!answer)
            return;
        QByteArray body;
        QByteArray type = "image/jpeg";
        if (target.startsWith("/2.0/")) {
            type = "text/xml";
            // Each size has a different address, so the next recorded target shows which one the
            // client chose.
            const QString big = pictureUrl.isEmpty() ? base() + "/pic.jpg" : pictureUrl;
            body = QString("<lfm status=\"ok\"><album><name>x</name>"
                           "<image size=\"small\">%1/s.jpg</image><image size=\"medium\">%1/m.jpg</image>"
                           "<image size=\"large\">%1/l.jpg</image><image size=\"extralarge\">%2</image>"
                           "<image size=\"mega\">%1/mega.jpg</image></album></lfm>")
                       .arg(base(), big)
                       .toUtf8();
            // Replaced before the header is written, so Content-Length matches the body that is
            // sent.
            if (!albumAnswer.isEmpty())
                body = albumAnswer;
        } else {
            body = picture;
        }
        s->write("HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size())
                 + "\r\nConnection: close\r\n\r\n");
        s->write(body);
        s->flush();
    }
};

struct Web {
    Files files;
    Server server;
    bool ok = false;
    Web()
    {
        // Evaluated left to right, so the server is only started when TLS and openssl are there.
        // Tests skip themselves when this is false.
        ok = QSslSocket::supportsSsl() && kt::haveTool("openssl") && server.start(files.dir());
        server.picture = encoded(image(64, 64, qRgb(0, 0, 250)));
    }
    // The settings belong to the whole process; emptying them keeps this server's address out of
    // later tests.
    ~Web() { setService(QString(), QString()); }
    // The service's settings, as the settings document holds them.
    static void setService(const QString& endpoint, const QString& key)
    {
        dj::settings_manager::instance()->set_property(dj::SETTINGS_CONNECT, "cover-service-endpoint", endpoint);
        dj::settings_manager::instance()->set_property(dj::SETTINGS_CONNECT, "cover-service-key", key);
    }
    void service(const QString& endpoint) { setService(endpoint, "0123456789abcdef0123456789abcdef"); }
    std::unique_ptr<dj::CoverImageFetcher> fetcher(const QString& artist, const QString& album, bool trusted = true)
    {
        auto f = std::make_unique<dj::CoverImageFetcher>();
        f->init(artist, album, files.dir(), "/music/t.mp3");
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        // The server's certificate becomes the only one trusted. Left out, the self-signed
        // certificate fails the check, which is what the untrusted case needs.
        if (trusted)
            config.setCaCertificates({server.certificate});
        f->setSslConfiguration(config);
        return f;
    }
};

// Global because a Qt message handler is a plain function and cannot capture a test's variables.
QStringList logged;
void capture(QtMsgType, const QMessageLogContext&, const QString& text)
{
    logged << text;
}

TEST(CoverWeb, AlbumRequestThenPictureSavedUnderTheAlbumName)
{
    Web w;
    if (!w.ok)
        GTEST_SKIP() << "no TLS or openssl";
    w.service(w.server.base() + "/2.0/");
    logged.clear();
    const QtMessageHandler old = qInstallMessageHandler(capture);
    // Unescaped, "&" would start a new parameter, "#" would cut the query off and "+" could be
    // read as a space.
    auto f = w.fetcher("AC&DC #1+2=3", "Back");
    // False means the download is over; true means a reply was left running, as in the time-out
    // case further down.
    EXPECT_FALSE(f->startCoverDownload());
    // Put back before the first ASSERT, which would leave the test with the capturing handler
    // still installed.
    qInstallMessageHandler(old);
    ASSERT_EQ(w.server.targets.size(), 2u);
    // The recorded target is only a path and query, so a made-up host is put in front to parse it
    // as a URL.
    const QUrlQuery query(QUrl("https://x" + w.server.targets[0]));
    EXPECT_EQ(query.queryItemValue("method"), "album.getinfo");
    EXPECT_EQ(query.queryItemValue("artist", QUrl::FullyDecoded), "AC&DC #1+2=3") << "one artist value";
    EXPECT_EQ(query.queryItemValue("album"), "Back");
    EXPECT_EQ(w.server.targets[1], "/pic.jpg") << "the extralarge picture";
    const QString saved = w.files.path(dj::CoverImageFetcher::getCoverFilename("Back", "AC&DC #1+2=3", "") + ".jpg");
    EXPECT_EQ(f->savedPath(), saved);
    QImage back(saved);
    ASSERT_FALSE(back.isNull());
    // The picture was sent with blue at 250; JPEG may shift it a little.
    EXPECT_GT(qBlue(back.pixel(10, 10)), 200);
    // Searches for the first half of the key, so a shortened key in the log is caught as well.
    for (const QString& line : logged)
        EXPECT_FALSE(line.contains("0123456789abcdef")) << "the key is never logged";
}

// The album answer comes from outside and is read under the limits of a web reply: a
// deeply nested or huge answer gives no picture, and quickly.
TEST(CoverWeb, HostileAlbumAnswersGiveNoPicture)
{
    Web w;
    if (!w.ok)
        GTEST_SKIP();
    w.service(w.server.base() + "/2.0/");
    // Both answers begin with a valid picture address. The missing picture request therefore shows
    // that the whole answer was refused and not that no address was found.
    const QByteArray image = "<image size=\"extralarge\">" + w.server.base().toUtf8() + "/pic.jpg</image>";
    // Only about 700 kB, but nested 100,000 levels deep, so it tests the depth alone.
    const QByteArray deep = "<lfm><album>" + image + QByteArray("<a>").repeated(100000)
        + QByteArray("</a>").repeated(100000) + "</album></lfm>";
    // The opposite case: flat, but 700,000 elements of 8 bytes make 5.6 million bytes.
    const QByteArray huge = "<lfm><album>" + image + QByteArray("<n>x</n>").repeated(700000) + "</album></lfm>";
    for (const QByteArray& answer : {deep, huge}) {
        // Emptied in each round, so that the count of one below is the album request of this
        // round.
        w.server.targets.clear();
        w.server.albumAnswer = answer;
        auto f = w.fetcher("a", "b");
        f->startCoverDownload();
        ASSERT_EQ(w.server.targets.size(), 1u) << "no picture is asked for";
        EXPECT_TRUE(f->savedPath().isEmpty());
    }
}

TEST(CoverWeb, NeitherArtistNorAlbumWhenEmpty)
{
    Web w;
    if (!w.ok)
        GTEST_SKIP();
    w.service(w.server.base() + "/2.0/");
    w.fetcher("", "")->startCoverDownload();
    ASSERT_FALSE(w.server.targets.empty());
    // Empty values are left out of the query altogether, not sent as "artist=" with nothing behind
    // it.
    EXPECT_FALSE(w.server.targets[0].contains("artist="));
    EXPECT_FALSE(w.server.targets[0].contains("album="));
}

TEST(CoverWeb, OnlyVerifiedHttpsWithinSizeAndTime)
{
    Web w;
    if (!w.ok)
        GTEST_SKIP();
    // A plain-HTTP endpoint sends nothing.
    Web::setService(QString("http://127.0.0.1:%1/2.0/").arg(w.server.server.serverPort()),
                    "0123456789abcdef0123456789abcdef");
    EXPECT_FALSE(w.fetcher("a", "b")->startCoverDownload());
    EXPECT_TRUE(w.server.targets.empty());
    // A key with "&" and "=" stays one value of the query.
    Web::setService(w.server.base() + "/2.0/", "k&x=1");
    w.fetcher("a", "b")->startCoverDownload();
    ASSERT_FALSE(w.server.targets.empty());
    const QUrlQuery keyed(QUrl("https://x" + w.server.targets.front()));
    EXPECT_EQ(keyed.queryItemValue("api_key", QUrl::FullyDecoded), "k&x=1");
    // Unescaped, the key would be cut at "&" and leave a second parameter "x".
    EXPECT_FALSE(keyed.hasQueryItem("x"));
    w.server.targets.clear();

    // A server the client cannot verify gets no request through.
    w.service(w.server.base() + "/2.0/");
    auto untrusted = w.fetcher("a", "b", false);
    untrusted->startCoverDownload();
    EXPECT_TRUE(untrusted->savedPath().isEmpty());
    // The TLS handshake fails before anything of the request is sent, so the server sees neither
    // the query nor the key in it.
    EXPECT_TRUE(w.server.targets.empty());

    // A picture address that is not HTTPS is not followed.
    w.server.pictureUrl = "http://127.0.0.1:1/pic.jpg";
    auto plain = w.fetcher("a", "b");
    plain->startCoverDownload();
    // Only the album request arrived; the picture's address was refused before any connection to
    // it.
    EXPECT_EQ(w.server.targets.size(), 1u);
    EXPECT_TRUE(plain->savedPath().isEmpty());

    // A picture above 5 MB is dropped, though it would decode.
    w.server.pictureUrl.clear();
    // A valid JPEG followed by 6 MB of zeros. Decoders stop at the end of the picture, and the
    // next line proves that it still loads, so only the size can be the reason for dropping it.
    w.server.picture = encoded(image(64, 64)) + QByteArray(6 * 1024 * 1024, '\0');
    ASSERT_FALSE(QImage::fromData(w.server.picture).isNull());
    auto big = w.fetcher("a", "b");
    big->startCoverDownload();
    EXPECT_TRUE(big->savedPath().isEmpty());

    // A server that never answers: the wait ends at its time-out, the reply left running.
    w.server.answer = false;
    QElapsedTimer clock;
    clock.start();
    auto silent = w.fetcher("a", "b");
    EXPECT_TRUE(silent->startCoverDownload());
    // Bounds the whole call, so a fetcher that waits without a time-out of its own fails here.
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_TRUE(silent->savedPath().isEmpty());
}

} // namespace
