#pragma once
// The track-length record's waveform side: how many waveform blocks a length has and
// the three shared buffers the waveform scan fills. Copies of a dj::AUDIOLength share
// the buffers; the memory goes when the last record lets go of it.

#include "app/bus/audiotypes.h"

namespace dj::audio {

// 100 blocks per second: length / 0.01 + 1, truncated (0.01 in single precision, as
// the widgets compute it). 0 for a negative or not-finite length.
int waveformBlockCount(double seconds);

// A fresh record for `seconds` of `file`: zeroed peaks (two floats per block), mid
// peaks and colours (one per block), the block count, `ready` clear.
dj::AUDIOLength makeTrackLength(double seconds, const QString& file);

} // namespace dj::audio
