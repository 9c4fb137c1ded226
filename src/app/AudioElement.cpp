/*
 * Compares two configured elements field by field, leaving before the device records are looked at
 * if kind or mono settings differ.
 */
#include "app/AudioElement.h"

namespace dj {
namespace audio {

bool operator==(const AudioElement& a, const AudioElement& b)
{
    if (a.type != b.type || a.mono != b.mono || a.mono_type != b.mono_type)
        return false;
    const AudioDevice* da = a.device.data();
    const AudioDevice* db = b.device.data();
    // With just one device absent, no branch below applies and this stays false.
    bool devicesMatch = false;
    if (!da && !db)
        devicesMatch = true;
    else if (da == db)
        devicesMatch = true;
    else if (da && db)
        devicesMatch = da->type == db->type && da->name == db->name && da->input == db->input;
    return devicesMatch && a.channel == b.channel;
}

} // namespace audio
} // namespace dj
