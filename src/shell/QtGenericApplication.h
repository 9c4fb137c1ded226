#pragma once
// The process's application object: a single-instance QApplication that also turns bursts
// of audio device-list changes into one deviceTreeChanged() signal, 3000 ms after the
// last change reached the GUI thread.

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include "app/Emiter.h"

class QTimer;

namespace dj::main {
class DeviceListSettler;
class SingleInstance;
}

class QtGenericApplication : public QApplication {
    Q_OBJECT
public:
    static constexpr int kSettleMs = 3000;

    QtGenericApplication(int& argc, char** argv, bool GUIenabled = true);
    ~QtGenericApplication() override;

    // Another instance of the program holds the single-instance identity.
    bool isRunning();
    // Hands the text to the running instance; it only raises its window.
    bool sendMessage(const QString& message, int timeout = 5000);
    // The window raised when a message arrives (null clears it).
    void setActivationWindow(QWidget* window, bool activateOnMessage = true);
    QWidget* activationWindow() const { return m_window.data(); }

    QTimer* settleTimer() const;

    // The object that device watchers signal through, from any thread.
    static Emiter& emiter;

signals:
    void deviceTreeChanged();
    void startTimer();
    // A second start handed over to this instance.
    void messageReceived();

public slots:
    void startEventTimer();
    void eventTimerTimeout();
    void activateWindow();

private:
    dj::main::DeviceListSettler* m_settler = nullptr;
    dj::main::SingleInstance* m_instance = nullptr;
    QPointer<QWidget> m_window;
    bool m_activateOnMessage = false;
};

// The device-list listener: ignores what it is given and signals through the static
// Emiter; callable on any thread.
int device_changed(void* clientData = nullptr);
