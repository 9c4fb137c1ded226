/*
 * Keeps the process-wide set of controller backends. The accessors go through current(), which
 * fills empty members with the real ones, and install() swaps the set. The lock covers only the
 * exchange of pointers, not the use of what they point to; the set does not own its members, so an
 * installed object must outlive its use.
 */
#include "midi/backend/MidiBackend.h"

#include "midi/backend/HidApiBackend.h"
#include "midi/backend/PortMidiBackend.h"

#include <QMutex>
#include <QMutexLocker>

namespace dj::midi {

namespace {

QMutex g_lock;
ControllerBackends g_installed;

ControllerBackends realBackends()
{
    static PortMidiBackend midi;
    static HidApiBackend hid;
    static SystemControllerClock clock;
    return ControllerBackends{&midi, &hid, &clock};
}

ControllerBackends completed(ControllerBackends b)
{
    if (!b.midi || !b.hid || !b.clock) {
        const ControllerBackends real = realBackends();
        if (!b.midi)
            b.midi = real.midi;
        if (!b.hid)
            b.hid = real.hid;
        if (!b.clock)
            b.clock = real.clock;
    }
    return b;
}

} // namespace

ControllerBackends ControllerBackends::current()
{
    QMutexLocker lock(&g_lock);
    g_installed = completed(g_installed);
    return g_installed;
}

ControllerBackends ControllerBackends::install(ControllerBackends backends)
{
    QMutexLocker lock(&g_lock);
    // Completed before it is returned, so handing it back to install() restores exactly what was
    // in force.
    const ControllerBackends before = completed(g_installed);
    g_installed = completed(backends);
    return before;
}

MidiBackend& midiBackend()
{
    return *ControllerBackends::current().midi;
}

HidBackend& hidBackend()
{
    return *ControllerBackends::current().hid;
}

ControllerClock& controllerClock()
{
    return *ControllerBackends::current().clock;
}

} // namespace dj::midi
