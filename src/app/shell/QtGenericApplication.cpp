/*
 * Extends QApplication with two event paths. Device notifications pass from device_changed through
 * the shared emitter to a settle timer, which turns a burst of them into one deviceTreeChanged. A
 * message from a second start is re-emitted as messageReceived and, if setActivationWindow asked
 * for it, also raises the registered window.
 */
#include "app/shell/QtGenericApplication.h"
#include "app/shell/single_instance.h"

#include <QDebug>
#include <QTimer>
#include <QWidget>

Emiter& QtGenericApplication::emiter = Emiter::instance();

int device_changed(void*)
{
    emit QtGenericApplication::emiter.start_event_timer();
    return 0;
}

QtGenericApplication::QtGenericApplication(int& argc, char** argv, bool GUIenabled)
    : QApplication(argc, argv)
{
    Q_UNUSED(GUIenabled);
    m_instance = new dj::main::SingleInstance(QString(), this);
    connect(m_instance, &dj::main::SingleInstance::messageReceived, this, [this] {
        qDebug() << "kelvra: a second start handed over";
        emit messageReceived();
        if (m_activateOnMessage)
            activateWindow();
    });

    // The timer has no parent, so the destructor has to delete it.
    m_settleTimer = new QTimer();
    connect(m_settleTimer, &QTimer::timeout, this, &QtGenericApplication::eventTimerTimeout);
    connect(this, &QtGenericApplication::startTimer, this, &QtGenericApplication::startEventTimer);
    // Automatic connection: a watcher thread's emit arrives queued in the GUI thread.
    connect(&emiter, &Emiter::start_event_timer, this, &QtGenericApplication::startEventTimer);
}

QtGenericApplication::~QtGenericApplication()
{
    // The emitter is cut off before the timer goes, so that a late notification cannot reach
    // startEventTimer with a deleted timer.
    disconnect(&emiter, nullptr, this, nullptr);
    delete m_settleTimer;
}

bool QtGenericApplication::isRunning()
{
    return m_instance->isRunning();
}

bool QtGenericApplication::sendMessage(const QString& message, int timeout)
{
    return m_instance->sendMessage(message, timeout);
}

void QtGenericApplication::setActivationWindow(QWidget* window, bool activateOnMessage)
{
    m_window = window;
    m_activateOnMessage = activateOnMessage;
}

void QtGenericApplication::activateWindow()
{
    QWidget* w = m_window.data();
    if (!w)
        return;
    // Clears only the minimized bit, so a maximized window comes back maximized.
    w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->show();
    w->raise();
    w->activateWindow();
    qDebug() << "kelvra: main window raised";
}

void QtGenericApplication::startEventTimer()
{
    // Starting a running timer restarts its interval: a second notification halfway through
    // postpones the signal to 1.5 times kSettleMs after the first.
    m_settleTimer->start(kSettleMs);
}

void QtGenericApplication::eventTimerTimeout()
{
    // The timer repeats by default; without the stop the signal would recur every interval.
    m_settleTimer->stop();
    emit deviceTreeChanged();
}
