#pragma once
// One running instance per user and home folder. The first instance listens on a local
// socket that only its user may open; a later start finds it, hands it a message and
// leaves. The content of a message is never interpreted: its arrival alone counts.

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;

namespace dj::main {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // An empty key derives one from the user id and the home folder, so every user (and
    // every test with its own home) has an instance of its own.
    explicit SingleInstance(const QString& key = QString(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when another instance holds the key. When none does, this object takes it over
    // and listens from then on (a later call answers false).
    bool isRunning();
    // Sends the text to the running instance and waits up to timeoutMs for it to confirm.
    bool sendMessage(const QString& message, int timeoutMs);
    bool isListening() const;

    QString serverName() const { return m_serverName; }
    static QString defaultKey();

signals:
    void messageReceived();

private:
    void onNewConnection();
    bool listen();

    QString m_serverName;
    QString m_lockPath;
    QLocalServer* m_server = nullptr;
};

} // namespace dj::main
