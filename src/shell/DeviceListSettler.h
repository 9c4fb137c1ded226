#pragma once
// Debounces device-list notices: each notice (re)starts a single-shot wait; when it runs
// out without a further notice, one deviceTreeChanged() is emitted.

#include <QObject>

class QTimer;

namespace dj::main {

class DeviceListSettler : public QObject {
    Q_OBJECT
public:
    explicit DeviceListSettler(int settleMs, QObject* parent = nullptr);
    ~DeviceListSettler() override;

    QTimer* timer() const { return m_timer; }
    // Follow the process-wide Emiter (notices from any thread arrive queued here).
    void followEmiter();

public slots:
    void startEventTimer();
    void eventTimerTimeout();

signals:
    void deviceTreeChanged();

private:
    QTimer* m_timer;
    int m_settleMs;
};

} // namespace dj::main
