/*
 * Plays HID devices in memory so that tests can feed reads and inspect writes. A device keeps its
 * written reports and scripted read failures, while each open handle has its own queue of incoming
 * reports. Handles share ownership of their device, so one that is removed can still be asked
 * whether it is alive. One mutex guards the lists, and a read releases it while it sleeps on the
 * controller clock.
 */
#include "midi/backend/FakeHidBackend.h"

#include <QMutexLocker>

#include <algorithm>
#include <cstring>

namespace dj::midi {

FakeHidBackend::FakeHidBackend() = default;

FakeHidBackend::~FakeHidBackend()
{
    // Deletes the handles that were never closed.
    qDeleteAll(m_handles);
}

bool FakeHidBackend::same(const HidDeviceInfo& info, quint16 vid, quint16 pid, const QString& serial)
{
    // An empty serial matches any device with these ids; the ids themselves have no wildcard here.
    return info.vid == vid && info.pid == pid && (serial.isEmpty() || info.serial == serial);
}

void FakeHidBackend::addDevice(const HidDeviceInfo& info)
{
    auto d = std::make_shared<Device>();
    d->info = info;
    if (d->info.path.isEmpty())
        d->info.path = QStringLiteral("/dev/hidraw-fake-%1").arg(m_devices.size());
    QMutexLocker lock(&m_mutex);
    m_devices.append(d);
}

void FakeHidBackend::removeDevice(quint16 vid, quint16 pid, const QString& serial)
{
    QMutexLocker lock(&m_mutex);
    // Runs backwards because removing an entry shifts those behind it. Open handles keep the
    // device object and learn of the loss from its alive flag.
    for (qsizetype i = m_devices.size() - 1; i >= 0; --i) {
        if (same(m_devices.at(i)->info, vid, pid, serial)) {
            m_devices.at(i)->alive = false;
            m_devices.removeAt(i);
        }
    }
}

void FakeHidBackend::queueReport(quint16 vid, quint16 pid, const QByteArray& report, const QString& serial)
{
    QMutexLocker lock(&m_mutex);
    // Each matching open handle gets its own copy. A report queued before the device is opened
    // reaches nobody.
    for (Handle* h : std::as_const(m_handles))
        if (h->device->alive && same(h->device->info, vid, pid, serial))
            h->reports.push_back(report);
}

void FakeHidBackend::failReads(quint16 vid, quint16 pid, int result, int times, const QString& serial)
{
    QMutexLocker lock(&m_mutex);
    for (const auto& d : std::as_const(m_devices))
        if (same(d->info, vid, pid, serial))
            for (int i = 0; i < times; ++i)
                d->readFailures.push_back(result);
}

QList<QByteArray> FakeHidBackend::writtenReports(quint16 vid, quint16 pid, const QString& serial) const
{
    QMutexLocker lock(&m_mutex);
    QList<QByteArray> all;
    // Writes are kept with the device and so outlast the handle that made them, but those of a
    // removed device are no longer found.
    for (const auto& d : m_devices)
        if (same(d->info, vid, pid, serial))
            all += d->written;
    return all;
}

void FakeHidBackend::clearWrites()
{
    QMutexLocker lock(&m_mutex);
    for (const auto& d : std::as_const(m_devices))
        d->written.clear();
}

int FakeHidBackend::openHandles(quint16 vid, quint16 pid) const
{
    QMutexLocker lock(&m_mutex);
    int n = 0;
    for (const Handle* h : m_handles)
        n += h->device->alive && same(h->device->info, vid, pid, QString()) ? 1 : 0;
    return n;
}

bool FakeHidBackend::nonBlocking(quint16 vid, quint16 pid) const
{
    QMutexLocker lock(&m_mutex);
    for (const Handle* h : m_handles)
        if (same(h->device->info, vid, pid, QString()))
            return h->nonBlocking;
    return false;
}

int FakeHidBackend::init()
{
    QMutexLocker lock(&m_mutex);
    ++m_inits;
    return 0;
}

int FakeHidBackend::exit()
{
    QMutexLocker lock(&m_mutex);
    m_inits = std::max(0, m_inits - 1);
    return 0;
}

QList<HidDeviceInfo> FakeHidBackend::enumerate(quint16 vid, quint16 pid)
{
    QMutexLocker lock(&m_mutex);
    QList<HidDeviceInfo> list;
    for (const auto& d : std::as_const(m_devices))
        if ((vid == 0 || d->info.vid == vid) && (pid == 0 || d->info.pid == pid))
            list.append(d->info);
    return list;
}

HidHandle* FakeHidBackend::open(quint16 vid, quint16 pid, const QString& serial)
{
    QMutexLocker lock(&m_mutex);
    for (const auto& d : std::as_const(m_devices)) {
        if (!same(d->info, vid, pid, serial))
            continue;
        // Each call makes a new handle with an empty queue, even if the device is already open.
        auto* h = new Handle;
        h->device = d;
        m_handles.append(h);
        return h;
    }
    return nullptr;
}

int FakeHidBackend::setNonBlocking(HidHandle* handle, bool on)
{
    QMutexLocker lock(&m_mutex);
    auto* h = static_cast<Handle*>(handle);
    // The list is searched by pointer value before the handle is dereferenced, so a closed handle
    // is refused.
    if (!h || !m_handles.contains(h))
        return -1;
    h->nonBlocking = on;
    return 0;
}

// The caller holds the mutex. Returns true when the read has an outcome, tried in this order:
// device lost, scripted failure, oldest report. A failure therefore leaves the queued reports for
// later reads.
bool FakeHidBackend::takeReport(Handle* h, unsigned char* data, int length, int* result)
{
    if (!m_handles.contains(h) || !h->device->alive) {
        *result = HID_READ_DEVICE_LOST;
        return true;
    }
    if (!h->device->readFailures.empty()) {
        *result = h->device->readFailures.front();
        h->device->readFailures.pop_front();
        return true;
    }
    if (h->reports.empty())
        return false;
    const QByteArray r = h->reports.front();
    h->reports.pop_front();
    // A report longer than the buffer is cut and its rest dropped: 64 bytes read with a length of
    // 8 give 8, and the other 56 are gone.
    const int n = std::min<int>(length, int(r.size()));
    std::memcpy(data, r.constData(), size_t(n));
    *result = n;
    return true;
}

int FakeHidBackend::readTimeout(HidHandle* handle, unsigned char* data, int length, int milliseconds)
{
    auto* h = static_cast<Handle*>(handle);
    int result = 0;
    {
        // The lock ends with this block, so that reports can be queued, or the device removed,
        // during the sleep below.
        QMutexLocker lock(&m_mutex);
        if (!h || !data)
            return -1;
        if (takeReport(h, data, length, &result))
            return result;
    }
    // A new report does not end the sleep early; it is picked up afterwards. A negative time-out
    // counts as 0.
    if (milliseconds != 0)
        controllerClock().sleepMs(std::max(milliseconds, 0));
    QMutexLocker lock(&m_mutex);
    // The handle may have been closed or its device lost meanwhile, so every check is made again.
    if (takeReport(h, data, length, &result))
        return result;
    return 0;
}

int FakeHidBackend::write(HidHandle* handle, const unsigned char* data, int length)
{
    QMutexLocker lock(&m_mutex);
    auto* h = static_cast<Handle*>(handle);
    if (!h || !m_handles.contains(h) || !h->device->alive || !data || length <= 0)
        return -1;
    h->device->written.append(QByteArray(reinterpret_cast<const char*>(data), length));
    return length;
}

void FakeHidBackend::close(HidHandle* handle)
{
    QMutexLocker lock(&m_mutex);
    auto* h = static_cast<Handle*>(handle);
    // Only a handle still in the list is deleted; null or an unlisted pointer is ignored.
    if (h && m_handles.removeOne(h))
        delete h;
}

} // namespace dj::midi
