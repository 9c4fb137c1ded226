/*
 * Checks how a first instance claims a key, how a second one hands over to it, and where its local
 * socket lives. The peers run in threads, while the main thread polls with a deadline, so that the
 * first instance can answer; results are compared after the thread has been joined. Apart from the
 * default-key test, the tests work on a random key of their own and so do not meet on one socket.
 */
#include <gtest/gtest.h>

#include "shell/SingleInstance.h"
#include "testkit/testkit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QUuid>
#include <atomic>
#include <thread>
#include <unistd.h>

using dj::main::SingleInstance;
using kt::waitFor;

namespace {
// Takes the first 12 of the 32 hex digits of a random UUID, so parallel or repeated runs get
// different keys.
QString freshKey()
{
    return QStringLiteral("kelvra-test-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// A second start runs in a process of its own; here a thread plays it, because the
// hand-over blocks while the first instance answers from the event loop.
bool sendFromOtherThread(const QString& key, const QString& text, int timeoutMs, bool* running)
{
    // Only the flag polled while the thread runs is atomic. The plain `sent` and `*running` are
    // written before the thread ends and read after join(), which orders the two.
    std::atomic<bool> done{false};
    bool sent = false;
    std::thread second([&] {
        SingleInstance other(key);
        *running = other.isRunning();
        // Without a running instance nothing is sent and the result stays false, so the caller
        // needs `running` to tell that from an unanswered message.
        if (*running)
            sent = other.sendMessage(text, timeoutMs);
        done = true;
    });
    // Allows 3 s more than the sender's own limit, 8 s for a 5 s timeout, so the sender gives up
    // first.
    waitFor([&] { return done.load(); }, timeoutMs + 3000);
    second.join();
    return sent;
}
} // namespace

TEST(SpineSingleInstance, FirstTakesOverSecondHandsOverAndFirstIsWoken)
{
    const QString key = freshKey();
    SingleInstance first(key);
    ASSERT_FALSE(first.isRunning());
    ASSERT_TRUE(first.isListening());
    int messages = 0;
    QObject::connect(&first, &SingleInstance::messageReceived, [&] { ++messages; });

    bool running = false;
    EXPECT_TRUE(sendFromOtherThread(key, QString(), 5000, &running));
    EXPECT_TRUE(running);
    // The count is polled, so it does not matter whether the answer or the signal comes first.
    EXPECT_TRUE(waitFor([&] { return messages == 1; }, 2000));

    // The content is never read: any text only wakes the first instance.
    EXPECT_TRUE(sendFromOtherThread(key, QStringLiteral("--load /etc/passwd"), 5000, &running));
    EXPECT_TRUE(waitFor([&] { return messages == 2; }, 2000));

    // The first instance keeps its role when it asks again.
    EXPECT_FALSE(first.isRunning());
}

TEST(SpineSingleInstance, SocketIsForItsOwnerOnly)
{
    SingleInstance first(freshKey());
    ASSERT_FALSE(first.isRunning());
    // The server name serves as the path of the socket file. For a missing file the permissions
    // are empty, and the WriteOwner check fails.
    const QFile::Permissions p = QFileInfo(first.serverName()).permissions();
    EXPECT_TRUE(p & QFileDevice::WriteOwner);
    EXPECT_FALSE(p & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther));
}

TEST(SpineSingleInstance, LeftoverSocketOfACrashedRunDoesNotBlockTheStart)
{
    const QString key = freshKey();
    QString path;
    {
        // Built just to learn the path; it is gone at the end of the block, before the key is used
        // again.
        SingleInstance probe(key);
        path = probe.serverName();
    }
    // A socket file nobody listens on any more.
    QFile leftover(path);
    // Opening for writing creates the file; it remains after close() and occupies the path when
    // `first` is built.
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();

    SingleInstance first(key);
    EXPECT_FALSE(first.isRunning());
    EXPECT_TRUE(first.isListening());
}

TEST(SpineSingleInstance, NoRunningInstanceMeansNoHandOver)
{
    SingleInstance lone(freshKey());
    EXPECT_FALSE(lone.sendMessage(QString(), 300));
}

TEST(SpineSingleInstance, OversizedMessageIsDroppedWithoutAnAnswer)
{
    const QString key = freshKey();
    SingleInstance first(key);
    ASSERT_FALSE(first.isRunning());
    int messages = 0;
    QObject::connect(&first, &SingleInstance::messageReceived, [&] { ++messages; });

    std::atomic<bool> done{false};
    // Stays -1 when the connection fails, so 0 proves that the peer was connected and got no byte
    // back.
    qint64 answered = -1;
    std::thread peer([&] {
        QLocalSocket s;
        s.connectToServer(first.serverName());
        if (s.waitForConnected(2000)) {
            // The four bytes read as a big-endian length of 2147483647, while just 1024 bytes
            // follow.
            QByteArray frame("\x7f\xff\xff\xff", 4); // claims 2 GB
            frame += QByteArray(1024, 'x');
            s.write(frame);
            s.waitForBytesWritten(2000);
            s.waitForReadyRead(1000);
            answered = s.bytesAvailable();
        }
        done = true;
    });
    // The peer's waits add up to at most 2 + 2 + 1 = 5 s, which fits into these 6 s.
    waitFor([&] { return done.load(); }, 6000);
    peer.join();
    EXPECT_EQ(answered, 0);
    EXPECT_EQ(messages, 0);
}

TEST(SpineSingleInstance, DefaultKeyFollowsTheHomeFolder)
{
    const QByteArray old = qgetenv("HOME");
    qputenv("HOME", "/tmp/spine-home-a");
    const QString a = SingleInstance::defaultKey();
    qputenv("HOME", "/tmp/spine-home-b");
    const QString b = SingleInstance::defaultKey();
    // Both keys are taken by now, so the real home is back before anything is compared.
    qputenv("HOME", old);
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith(QStringLiteral("kelvra-")));
}

TEST(SpineSingleInstance, SocketLivesInAFolderOnlyItsUserCanEnter)
{
    const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    // A runtime folder others may write to is not used.
    qputenv("XDG_RUNTIME_DIR", QDir::tempPath().toLocal8Bit());
    SingleInstance first(freshKey());
    // An unset variable also reads as empty, hence the unset. serverName() is asked after this
    // point, so the test relies on the folder having been chosen in the constructor.
    if (old.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", old);
    const QFileInfo folder(QFileInfo(first.serverName()).absolutePath());
    EXPECT_NE(folder.absoluteFilePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_EQ(folder.ownerId(), ::getuid());
    EXPECT_FALSE(folder.permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther
                                         | QFileDevice::WriteGroup));
    ASSERT_FALSE(first.isRunning());
    EXPECT_TRUE(first.isListening());
}
