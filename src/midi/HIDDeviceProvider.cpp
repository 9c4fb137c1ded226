/*
 * Shares one open handle among all users of a HID device. The first request opens it, later ones
 * raise a use count, and the handle is closed when the last user gives it back, so each successful
 * get needs its own close. Handles and counts sit in two lists under the same key, guarded by one
 * mutex.
 */
#include "midi/HIDDeviceProvider.h"

#include <QDebug>
#include <QMutexLocker>

namespace dj::midi {

namespace {
// The element whose stored identity matches id (the stored identity on the left), or -1.
template <typename Map>
qsizetype findStored(const Map& map, const console_id& id)
{
    for (qsizetype i = 0; i < map.elements.size(); ++i)
        if (map.elements.at(i).key == id)
            return i;
    return -1;
}
} // namespace

HidHandle* HIDDeviceProvider::getHIDHandleForDevice(const console_id& id)
{
    QMutexLocker lock(&mutex);
    const qsizetype found = findStored(handles, id);
    if (found >= 0) {
        // The count is looked up by the stored key rather than the caller's, so both lists are
        // matched on the same identity.
        const console_id stored = handles.elements.at(found).key;
        for (auto& e : useCounts.elements)
            if (e.key == stored) {
                ++e.value;
                break;
            }
        return handles.elements.at(found).value;
    }
    // Neither this exit nor a failed open records anything: there is nothing to close, and a later
    // call tries again.
    if (!id.hid)
        return nullptr;
    HidBackend& hid = hidBackend();
    HidHandle* handle = hid.open(id.vid, id.pid, id.serial);
    if (!handle) {
        qDebug() << "getHIDHandleForDevice" << "HID device" << id.names << "failed to open!";
        return nullptr;
    }
    hid.setNonBlocking(handle, true);
    handles.elements.append({id, handle});
    useCounts.elements.append({id, 1});
    return handle;
}

bool HIDDeviceProvider::closeHIDDevice(const console_id& id)
{
    QMutexLocker lock(&mutex);
    const qsizetype found = findStored(handles, id);
    if (found < 0) {
        qDebug() << "closeHIDDevice" << "HID device" << id.names << "not yet opened!";
        return false;
    }
    const console_id stored = handles.elements.at(found).key;
    qsizetype countAt = -1;
    for (qsizetype i = 0; i < useCounts.elements.size(); ++i)
        if (useCounts.elements.at(i).key == stored) {
            countAt = i;
            break;
        }
    // With two users the first close lowers the count to 1 and returns false, the second reaches 0
    // and goes on. True therefore means the handle was really closed.
    if (countAt >= 0 && --useCounts.elements[countAt].value > 0)
        return false;
    if (countAt >= 0)
        useCounts.elements.removeAt(countAt);
    // Taken out before its entry is removed, and closed under the lock, so no other thread can be
    // given a handle that is going away.
    HidHandle* handle = handles.elements.at(found).value;
    handles.elements.removeAt(found);
    hidBackend().close(handle);
    qDebug() << "closeHIDDevice" << "HID device" << id.names << "closed!";
    return true;
}

int HIDDeviceProvider::users(const console_id& id)
{
    QMutexLocker lock(&mutex);
    const qsizetype found = findStored(useCounts, id);
    return found < 0 ? 0 : useCounts.elements.at(found).value;
}

} // namespace dj::midi
