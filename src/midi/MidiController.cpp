#include "midi/MidiController.h"

#include <QDebug>

namespace dj::midi {

MidiController* MidiController::s_instance = nullptr;

MidiController* MidiController::getInstance()
{
    if (!s_instance)
        s_instance = new MidiController();
    return s_instance;
}

bool MidiController::exists()
{
    return s_instance != nullptr;
}

void MidiController::release()
{
    delete s_instance;
    s_instance = nullptr;
}

void MidiController::Init()
{
    m_started = true;
    ConnectMIDIDevices();
}

void MidiController::ConnectMIDIDevices()
{
}

void MidiController::received_audio_property_changed(AUDIOEnum, int, QVariant)
{
    ++m_reports;
}

void MidiController::receive_audio_visuals_changed(AUDIOEnum, int, QVariant)
{
    ++m_reports;
}

void MidiController::received_audio_position_changed(AUDIOEnum, int, QVariant)
{
    ++m_reports;
}

} // namespace dj::midi
