#pragma once
// The shared HID handles: a HID controller is read by its input thread and written by its
// output device through one handle. The provider opens the device on the first request of a
// matching identity, hands the same handle to every further request, counts the users and
// closes the device when the last one gives it back.
//
// Threads: every call may come from any thread; one lock serialises them, the open included.
// The use of a handle itself is not locked.

#include "app/controller_types.h"
#include "midi/backend/MidiBackend.h"

#include <QMutex>

namespace dj::midi {

class HIDDeviceProvider {
public:
    HIDDeviceProvider() = default;
    // Handles still open are not closed.
    ~HIDDeviceProvider() = default;

    // The device's shared handle (opened, non-blocking, on first use), or null for a non-HID
    // identity or a device that cannot be opened.
    HidHandle* getHIDHandleForDevice(const console_id& id);
    // Gives one use back; true only when this call closed the device.
    bool closeHIDDevice(const console_id& id);
    // The number of users of the identity's handle (0 when none is open).
    int users(const console_id& id);

private:
    QMutex mutex;
    SlowMap<console_id, HidHandle*> handles;
    SlowMap<console_id, int> useCounts;
};

} // namespace dj::midi
