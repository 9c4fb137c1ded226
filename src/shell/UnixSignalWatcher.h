#pragma once
// Turns SIGTERM and SIGINT into a Qt signal in the GUI thread. The handler only writes one
// byte into a socket pair (async-signal-safe); a socket notifier reads it on the event loop.

#include <QObject>

class QSocketNotifier;

namespace dj::main {

class UnixSignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit UnixSignalWatcher(QObject* parent = nullptr);
    ~UnixSignalWatcher() override;

    bool isActive() const { return m_notifier != nullptr; }

signals:
    void terminationRequested(int signalNumber);

private:
    void readSignal();
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace dj::main
