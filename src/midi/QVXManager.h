#pragma once
// The process-wide owner of the driver-service client. Without a binding to the service its
// initialisation fails, both queries answer -1 and midi_channel_changed is never emitted, so
// controller outputs take their MIDI channel from the controller's identity reply.
//
// Threads: GUI thread.

#include "midi/MacQVXControl.h"

#include <QObject>

namespace dj::audio {

class QVXManager : public QObject {
    Q_OBJECT
public:
    explicit QVXManager(QObject* parent = nullptr);

    // The one instance, created with no parent on first use.
    static QVXManager* getInstance();
    static bool exists();
    // Deletes the instance (the next use creates a new one).
    static void release();

    // Initialises the client; logs whether that worked.
    void Init();
    bool isAvailable() const { return m_initialised; }

    // The location id of an endpoint's device, or -1 (always -1 while not initialised).
    int GetDeviceInstanceFromCoreMIDIId(void* endpoint);
    // The MIDI output channel the service reports for a location, or -1 (always -1 while not
    // initialised).
    int GetMidiOutChannel(int location);

    MacQVXControl& client() { return m_client; }

signals:
    void midi_channel_changed(int location, int channel);

private:
    static QVXManager* s_instance;
    bool m_initialised = false;
    MacQVXControl m_client;
};

} // namespace dj::audio
