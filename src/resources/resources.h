#pragma once
// The embedded pictures live in a static library; the linker drops its resource data
// unless something refers to it, so the program calls this once at start-up.

namespace kelvra {
void initResources();
}
