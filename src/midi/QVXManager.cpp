/*
 * Creates one shared instance on demand and forwards queries to the client it holds, but only once
 * Init has succeeded.
 */
#include "midi/QVXManager.h"

#include <QDebug>

namespace dj::audio {

QVXManager* QVXManager::s_instance = nullptr;

QVXManager::QVXManager(QObject* parent) : QObject(parent)
{
}

QVXManager* QVXManager::getInstance()
{
    if (!s_instance)
        s_instance = new QVXManager(nullptr);
    return s_instance;
}

bool QVXManager::exists()
{
    return s_instance != nullptr;
}

void QVXManager::release()
{
    delete s_instance;
    // Cleared so that exists() answers false and getInstance() builds anew.
    s_instance = nullptr;
}

void QVXManager::Init()
{
    m_initialised = m_client.init();
    // Connected even when initialisation failed; the unique connection keeps a repeated Init from
    // relaying each change twice.
    connect(&m_client, &MacQVXControl::midi_channel_changed, this, &QVXManager::midi_channel_changed,
            Qt::UniqueConnection);
    if (m_initialised)
        qDebug() << "QVXManager initialized";
    else
        qDebug() << "QVXManager could not be initialized";
}

int QVXManager::GetDeviceInstanceFromCoreMIDIId(void* endpoint)
{
    return m_initialised ? m_client.GetDeviceInstanceFromCoreMIDIId(endpoint) : -1;
}

int QVXManager::GetMidiOutChannel(int location)
{
    return m_initialised ? m_client.GetMidiOutChannel(location) : -1;
}

} // namespace dj::audio
