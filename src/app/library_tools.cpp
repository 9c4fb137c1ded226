/*
 * Keeps the one set of library functions, which each installation replaces whole, empty members
 * included.
 */
#include "app/library_tools.h"

namespace dj {

namespace {
library_tools& installed()
{
    static library_tools tools;
    return tools;
}
} // namespace

void set_library_tools(library_tools tools)
{
    installed() = std::move(tools);
}

const library_tools& libraryTools()
{
    return installed();
}

} // namespace dj
