#pragma once
// The HID backend of the program: hidapi on hidraw. A machine without hidraw devices simply
// lists none.
//
// Threads: hidapi's calls on distinct handles may run in parallel; enumeration, opening and
// closing go through one lock.

#include "midi/backend/MidiBackend.h"

#include <QMutex>

namespace dj::midi {

class HidApiBackend : public HidBackend {
public:
    int init() override;
    int exit() override;
    QList<HidDeviceInfo> enumerate(quint16 vid = 0, quint16 pid = 0) override;
    HidHandle* open(quint16 vid, quint16 pid, const QString& serial) override;
    int setNonBlocking(HidHandle* handle, bool on) override;
    int readTimeout(HidHandle* handle, unsigned char* data, int length, int milliseconds) override;
    int write(HidHandle* handle, const unsigned char* data, int length) override;
    void close(HidHandle* handle) override;

    // hidapi's result of a read as readTimeout gives it, with hidapi's text for the device's
    // last error: a length or 0 as it stands; a failure HID_READ_FAILED when the text says the
    // wait was interrupted, timed out or ran short of memory with the device open, else
    // HID_READ_DEVICE_LOST (hidraw hung up, the node went away).
    static int readResult(int result, const QString& errorText);

private:
    QMutex m_mutex;
};

} // namespace dj::midi
