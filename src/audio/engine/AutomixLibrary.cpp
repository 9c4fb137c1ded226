/*
 * Holds the installed library port in an atomic pointer without owning it, and hands out one
 * shared empty library while none is set.
 */
#include "audio/engine/AutomixLibrary.h"

#include <atomic>

namespace dj::audio {

qint64 timestamp0 = 0;
qint64 timestamp1 = 0;

namespace {

std::atomic<AutomixLibrary*> g_libraryPort{nullptr};

} // namespace

AutomixLibrary* libraryAutomixPort()
{
    static EmptyAutomixLibrary none;
    AutomixLibrary* port = g_libraryPort.load();
    return port ? port : &none;
}

void setLibraryAutomixPort(AutomixLibrary* port)
{
    g_libraryPort.store(port);
}

} // namespace dj::audio
