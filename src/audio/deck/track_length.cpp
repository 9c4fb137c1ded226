#include "audio/deck/track_length.h"

#include <cmath>
#include <limits>

namespace dj::audio {

int waveformBlockCount(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return 0;
    const double blocks = seconds / double(0.01f) + 1.0;
    if (blocks >= double(std::numeric_limits<int>::max()))
        return 0;
    return int(blocks);
}

dj::AUDIOLength makeTrackLength(double seconds, const QString& file)
{
    dj::AUDIOLength record;
    record.length = seconds;
    record.blocks = waveformBlockCount(seconds);
    const size_t n = size_t(record.blocks);
    record.peaks = QSharedPointer<float>(new float[n * 2 + 1](), [](float* p) { delete[] p; });
    record.midPeaks = QSharedPointer<float>(new float[n + 1](), [](float* p) { delete[] p; });
    record.colours = QSharedPointer<unsigned int>(new unsigned int[n + 1](), [](unsigned int* p) { delete[] p; });
    record.ready = false;
    record.file = file;
    return record;
}

} // namespace dj::audio
