#pragma once
// The program's own folder for a test process, as an installed program has it: the
// factory sampler kit and the sequencer's kit in a "bin" folder (copied from the build)
// and the build's default skin beside it. Made once per process (the program keeps the
// skin folder it found first) and removed when the process ends.

#include <QString>

namespace rig {

// Points the program's folder at that copy; false when the build has no kits or skin.
bool useInstalledFolder();

} // namespace rig
