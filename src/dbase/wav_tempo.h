#pragma once
// The tempo a WAV file declares in its "acid" chunk.

#include <QString>

namespace dj {
namespace dbase {

// Walks the RIFF chunk list of a WAVE file up to the "acid" chunk and returns the 32-bit
// float stored 20 bytes into its data; 0 for anything else or a file that cannot be read.
float getWavAcidBpm(const QString& path);

} // namespace dbase
} // namespace dj
