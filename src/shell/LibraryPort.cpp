/*
 * Holds the one port shared by the program; until it is set, its functions are all empty.
 */
#include "shell/LibraryPort.h"

namespace dj::main {

namespace {
LibraryPort& current()
{
    static LibraryPort port;
    return port;
}
} // namespace

void setLibraryPort(LibraryPort port)
{
    current() = std::move(port);
}

const LibraryPort& libraryPort()
{
    return current();
}

} // namespace dj::main
