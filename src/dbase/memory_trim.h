#pragma once
// After a large piece of work that freed most of what it allocated (the start-up load of
// a library, the build of its search index, an import), the memory the allocator keeps
// free for the process is handed back to the system, so the program's resident memory is
// what it holds, not what it once held.

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace dj {
namespace dbase {

inline void returnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace dbase
} // namespace dj
