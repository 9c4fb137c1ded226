/*
 * Restarts one timer on every notice and emits the signal when it finally runs out.
 */
#include "shell/DeviceListSettler.h"

#include "app/Emiter.h"

#include <QTimer>

namespace dj::main {

DeviceListSettler::DeviceListSettler(int settleMs, QObject* parent)
    : QObject(parent)
    , m_timer(new QTimer())
    , m_settleMs(settleMs)
{
    m_timer->setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5% early
    connect(m_timer, &QTimer::timeout, this, &DeviceListSettler::eventTimerTimeout);
}

DeviceListSettler::~DeviceListSettler()
{
    delete m_timer;
}

void DeviceListSettler::followEmiter()
{
    // UniqueConnection keeps a second call from doubling the restart.
    connect(&Emiter::instance(), &Emiter::start_event_timer, this, &DeviceListSettler::startEventTimer,
            Qt::UniqueConnection);
}

void DeviceListSettler::startEventTimer()
{
    m_timer->start(m_settleMs);
}

void DeviceListSettler::eventTimerTimeout()
{
    // The timer is left repeating, so stopping it here is what makes each wait fire once.
    m_timer->stop();
    emit deviceTreeChanged();
}

} // namespace dj::main
