#pragma once
// A synthetic track library for the benchmarks: count tracks, each with a beat grid and
// two cues, written straight into an existing library database file.

#include <QString>

namespace bench {

void fillLibrary(const QString& file, int count);

} // namespace bench
