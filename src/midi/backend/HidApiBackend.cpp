/*
 * Wraps hidapi behind the HID interface: open() boxes a hid_device in a handle, the other calls
 * unwrap it, and close() releases both. One mutex serialises set-up, shutdown, enumeration,
 * opening and closing. Reads and writes do not take it, so a read waiting out its time does not
 * hold up work on other devices.
 */
#include "midi/backend/HidApiBackend.h"

#include <QMutexLocker>
#include <QStringList>

#include <hidapi/hidapi.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace dj::midi {

namespace {

struct HidApiHandle : HidHandle {
    hid_device* device = nullptr;
};

hid_device* device(HidHandle* h)
{
    return h ? static_cast<HidApiHandle*>(h)->device : nullptr;
}

// hidapi may leave a descriptor string null; that becomes an empty QString.
QString fromWide(const wchar_t* text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

} // namespace

int HidApiBackend::init()
{
    QMutexLocker lock(&m_mutex);
    return hid_init();
}

int HidApiBackend::exit()
{
    QMutexLocker lock(&m_mutex);
    return hid_exit();
}

QList<HidDeviceInfo> HidApiBackend::enumerate(quint16 vid, quint16 pid)
{
    QMutexLocker lock(&m_mutex);
    QList<HidDeviceInfo> list;
    hid_device_info* all = hid_enumerate(vid, pid);
    for (hid_device_info* d = all; d; d = d->next) {
        HidDeviceInfo info;
        info.path = QString::fromUtf8(d->path);
        info.vid = d->vendor_id;
        info.pid = d->product_id;
        info.serial = fromWide(d->serial_number);
        info.manufacturer = fromWide(d->manufacturer_string);
        info.product = fromWide(d->product_string);
        info.interfaceNumber = d->interface_number;
        list.append(info);
    }
    // The loop copied every string into its own QString, so nothing in the result points into this
    // list.
    hid_free_enumeration(all);
    return list;
}

HidHandle* HidApiBackend::open(quint16 vid, quint16 pid, const QString& serial)
{
    QMutexLocker lock(&m_mutex);
    std::vector<wchar_t> wide;
    if (!serial.isEmpty()) {
        // toWCharArray() writes no terminator, so the extra zeroed element supplies it: an
        // eight-character serial gets nine. An empty serial leaves the vector empty and passes
        // null, which hidapi takes as any serial.
        wide.resize(size_t(serial.size()) + 1, 0);
        serial.toWCharArray(wide.data());
    }
    hid_device* d = hid_open(vid, pid, wide.empty() ? nullptr : wide.data());
    if (!d)
        return nullptr;
    auto* h = new HidApiHandle;
    h->device = d;
    return h;
}

int HidApiBackend::setNonBlocking(HidHandle* handle, bool on)
{
    return hid_set_nonblocking(device(handle), on ? 1 : 0);
}

int HidApiBackend::readResult(int result, const QString& errorText)
{
    if (result >= 0)
        return result;
    // Built once, from the system's own texts for these errors. Comparing only the end of the
    // message allows for a prefix in front of it.
    static const QStringList transient = [] {
        QStringList t;
        for (int e : {EINTR, EAGAIN, ETIMEDOUT, ENOMEM})
            t << QString::fromLocal8Bit(std::strerror(e));
        return t;
    }();
    for (const QString& t : transient)
        if (!t.isEmpty() && errorText.endsWith(t))
            return HID_READ_FAILED;
    return HID_READ_DEVICE_LOST;
}

int HidApiBackend::readTimeout(HidHandle* handle, unsigned char* data, int length, int milliseconds)
{
    hid_device* d = device(handle);
    if (!d || !data || length <= 0)
        return HID_READ_DEVICE_LOST;
    const int n = hid_read_timeout(d, data, size_t(length), milliseconds);
    // 0 means the time ran out without a report and is passed on as it is.
    if (n >= 0)
        return std::min(n, length);
    const wchar_t* error = hid_error(d);
    return readResult(n, error ? QString::fromWCharArray(error) : QString());
}

int HidApiBackend::write(HidHandle* handle, const unsigned char* data, int length)
{
    return hid_write(device(handle), data, size_t(length));
}

void HidApiBackend::close(HidHandle* handle)
{
    QMutexLocker lock(&m_mutex);
    if (!handle)
        return;
    hid_close(device(handle));
    delete handle;
}

} // namespace dj::midi
