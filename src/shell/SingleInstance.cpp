#include "shell/SingleInstance.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <unistd.h>

namespace dj::main {

namespace {
constexpr qint64 kMaxMessageBytes = 64 * 1024;
constexpr char kAck = '\x06';

// A folder only this user can enter, so nobody else can put a socket where a later start
// looks for the running instance.
bool isPrivateFolder(const QString& path)
{
    const QFileInfo fi(path);
    if (!fi.isDir() || fi.ownerId() != ::getuid())
        return false;
    const QFile::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    return !(fi.permissions() & others);
}

QString socketFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(runtime))
        return runtime;
    const QString own = QDir::tempPath() + QStringLiteral("/kelvra-") + QString::number(::getuid());
    if (QDir().mkpath(own))
        QFile::setPermissions(own, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (isPrivateFolder(own))
        return own;
    // Someone else holds that name in the shared temporary folder: use the home folder.
    const QString home = QDir::homePath() + QStringLiteral("/.cache/kelvra");
    QDir().mkpath(home);
    QFile::setPermissions(home, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return home;
}
} // namespace

QString SingleInstance::defaultKey()
{
    const QByteArray id = QByteArray::number(qulonglong(::getuid())) + ':' + QDir::homePath().toUtf8();
    return QStringLiteral("kelvra-")
        + QString::fromLatin1(QCryptographicHash::hash(id, QCryptographicHash::Sha1).toHex().left(16));
}

SingleInstance::SingleInstance(const QString& key, QObject* parent)
    : QObject(parent)
{
    const QString k = key.isEmpty() ? defaultKey() : key;
    m_serverName = socketFolder() + QLatin1Char('/') + k;
    m_lockPath = m_serverName + QStringLiteral(".lock");
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

bool SingleInstance::isRunning()
{
    if (isListening())
        return false;
    // The lock makes the look-up and the take-over one step, so two programs started at the
    // same moment cannot both become the first.
    QLockFile lock(m_lockPath);
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(5000))
        qWarning() << "kelvra: single-instance lock not taken, going on";
    {
        QLocalSocket probe;
        probe.connectToServer(m_serverName);
        if (probe.waitForConnected(1000)) {
            probe.abort();
            return true;
        }
    }
    // Nobody answers: a socket file left behind by a program that crashed is removed.
    QLocalServer::removeServer(m_serverName);
    if (!listen())
        qWarning() << "kelvra: cannot listen for a second start on" << m_serverName;
    return false;
}

bool SingleInstance::listen()
{
    if (!m_server) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    }
    return m_server->listen(m_serverName);
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket* s = m_server->nextPendingConnection()) {
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        // A message is a 4-byte length and that many bytes; only its arrival matters, so
        // the bytes are read and dropped, with a bound on what a peer may send.
        auto buffer = std::make_shared<QByteArray>();
        auto answered = std::make_shared<bool>(false);
        connect(s, &QLocalSocket::readyRead, this, [this, s, buffer, answered] {
            if (*answered) {
                s->readAll();
                return;
            }
            buffer->append(s->readAll());
            if (buffer->size() > kMaxMessageBytes + 4) {
                s->abort();
                return;
            }
            if (buffer->size() < 4)
                return;
            const auto* p = reinterpret_cast<const uchar*>(buffer->constData());
            const qint64 length = qint64((quint32(p[0]) << 24) | (quint32(p[1]) << 16)
                                         | (quint32(p[2]) << 8) | quint32(p[3]));
            if (length > kMaxMessageBytes) {
                s->abort();
                return;
            }
            if (buffer->size() < length + 4)
                return;
            *answered = true;
            buffer->clear();
            s->write(&kAck, 1);
            s->flush();
            emit messageReceived();
        });
    }
}

bool SingleInstance::sendMessage(const QString& message, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    auto left = [&] { return int(std::max<qint64>(0, timeoutMs - clock.elapsed())); };
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(left()))
        return false;
    const QByteArray body = message.toUtf8().left(kMaxMessageBytes);
    QByteArray frame(4, '\0');
    const quint32 n = quint32(body.size());
    frame[0] = char(n >> 24);
    frame[1] = char(n >> 16);
    frame[2] = char(n >> 8);
    frame[3] = char(n);
    frame += body;
    socket.write(frame);
    if (!socket.waitForBytesWritten(left()))
        return false;
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(left()))
            return false;
    }
    socket.disconnectFromServer();
    return true;
}

} // namespace dj::main
