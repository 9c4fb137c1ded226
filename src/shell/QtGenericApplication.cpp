/*
 * Joins two independent helpers to the application object: one for the single-instance handover,
 * one for settling device-list changes. Device changes travel from device_changed() through the
 * static emiter to startEventTimer() and on to the settler, whose signal is passed on as
 * deviceTreeChanged. Both helpers are children of the application, so Qt deletes them with it.
 */
#include "shell/QtGenericApplication.h"
#include "shell/DeviceListSettler.h"
#include "shell/SingleInstance.h"

#include <QDebug>
#include <QTimer>
#include <QWidget>

Emiter& QtGenericApplication::emiter = Emiter::instance();

int device_changed(void*)
{
    // Needs no pointer to the application: with no application connected, the emit reaches no slot
    // here.
    emit QtGenericApplication::emiter.start_event_timer();
    return 0;
}

QtGenericApplication::QtGenericApplication(int& argc, char** argv, bool GUIenabled)
    : QApplication(argc, argv)
{
    Q_UNUSED(GUIenabled);
    // The empty key selects the default one for this user and home folder.
    m_instance = new dj::main::SingleInstance(QString(), this);
    connect(m_instance, &dj::main::SingleInstance::messageReceived, this, [this] {
        qDebug() << "kelvra: a second start handed over";
        emit messageReceived();
        if (m_activateOnMessage)
            activateWindow();
    });

    // The settle timer, never started here.
    m_settler = new dj::main::DeviceListSettler(kSettleMs, this);
    connect(m_settler, &dj::main::DeviceListSettler::deviceTreeChanged, this, &QtGenericApplication::deviceTreeChanged);
    connect(this, &QtGenericApplication::startTimer, this, &QtGenericApplication::startEventTimer);
    // Automatic connection: a watcher thread's emit arrives queued in the GUI thread.
    connect(&emiter, &Emiter::start_event_timer, this, &QtGenericApplication::startEventTimer);
}

QtGenericApplication::~QtGenericApplication()
{
    // The emiter is not owned here, so it is cut off before teardown starts.
    disconnect(&emiter, nullptr, this, nullptr);
}

bool QtGenericApplication::isRunning()
{
    // Not a plain query: when no other instance answers, the call also starts listening for later
    // starts.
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
    // Clears just the minimized bit, so a window that was maximized and then minimized comes back
    // maximized.
    w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->show();
    w->raise();
    w->activateWindow();
    qDebug() << "kelvra: main window raised";
}

QTimer* QtGenericApplication::settleTimer() const
{
    return m_settler->timer();
}

void QtGenericApplication::startEventTimer()
{
    m_settler->startEventTimer();
}

void QtGenericApplication::eventTimerTimeout()
{
    m_settler->eventTimerTimeout();
}
