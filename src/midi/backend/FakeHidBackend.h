#pragma once
// A HID backend without hardware: devices come and go at the test's word, input reports are
// queued per device and every output report written is recorded. A removed device's open
// handles fail their reads and writes, as an unplugged device's do; reads can be made to fail
// with the device still there (failReads). Read time-outs wait on the installed controller
// clock.
//
// Threads: every operation may be called from any thread.

#include "midi/backend/MidiBackend.h"

#include <QMutex>

#include <deque>
#include <memory>

namespace dj::midi {

class FakeHidBackend : public HidBackend {
public:
    FakeHidBackend();
    ~FakeHidBackend() override;

    // ---- test side
    void addDevice(const HidDeviceInfo& info);
    void removeDevice(quint16 vid, quint16 pid, const QString& serial = QString());
    // Queues an input report (byte 0 the report id) on every open handle of the device.
    void queueReport(quint16 vid, quint16 pid, const QByteArray& report, const QString& serial = QString());
    // The next `times` reads of the device's handles return `result` at once (HID_READ_FAILED:
    // an interrupted wait; HID_READ_DEVICE_LOST: as if it went away, though it stays listed).
    void failReads(quint16 vid, quint16 pid, int result, int times = 1, const QString& serial = QString());
    QList<QByteArray> writtenReports(quint16 vid, quint16 pid, const QString& serial = QString()) const;
    void clearWrites();
    int openHandles(quint16 vid, quint16 pid) const;
    bool nonBlocking(quint16 vid, quint16 pid) const;

    // ---- HidBackend
    int init() override;
    int exit() override;
    QList<HidDeviceInfo> enumerate(quint16 vid = 0, quint16 pid = 0) override;
    HidHandle* open(quint16 vid, quint16 pid, const QString& serial) override;
    int setNonBlocking(HidHandle* handle, bool on) override;
    int readTimeout(HidHandle* handle, unsigned char* data, int length, int milliseconds) override;
    int write(HidHandle* handle, const unsigned char* data, int length) override;
    void close(HidHandle* handle) override;

private:
    struct Device {
        HidDeviceInfo info;
        bool alive = true;
        QList<QByteArray> written;
        std::deque<int> readFailures;
    };
    struct Handle : HidHandle {
        std::shared_ptr<Device> device;
        std::deque<QByteArray> reports;
        bool nonBlocking = false;
    };

    bool takeReport(Handle* h, unsigned char* data, int length, int* result);
    static bool same(const HidDeviceInfo& info, quint16 vid, quint16 pid, const QString& serial);

    mutable QMutex m_mutex;
    QList<std::shared_ptr<Device>> m_devices;
    QList<Handle*> m_handles;
    int m_inits = 0;
};

} // namespace dj::midi
