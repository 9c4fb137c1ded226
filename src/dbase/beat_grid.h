#pragma once
// Beat grids as the library keeps them. A database stores only a grid's first beat; the
// full grid (one beat every 60/BPM seconds up to the track's length) is rebuilt from it.
// Loaded tracks keep just that first beat in memory and get their full grid when a deck
// or sampler asks for the track's media information, so a large library stays small.

#include <QVector>

#include <cmath>

namespace dj {
namespace dbase {

// No grid is built beyond this many beats (a 24-hour file at 70 BPM), whatever BPM and
// length a database row claims.
inline constexpr int kMaxGridBeats = 100000;

// Appends first, first + step, ... below length (step = 60 / bpm). Only the first beat
// when the BPM is not positive; nothing when the length is not beyond the first beat.
inline void appendGrid(QVector<double>& beats, double first, double bpm, double length)
{
    if (!std::isfinite(first) || !std::isfinite(length) || !(length > first))
        return;
    beats.append(first);
    if (!(bpm > 0) || !std::isfinite(bpm))
        return;
    const double step = 60.0 / bpm;
    if (!(step > 0))
        return;
    const int count = int(std::min<double>(std::ceil((length - first) / step), kMaxGridBeats));
    beats.reserve(beats.size() + count);
    for (int i = 1; i < count; ++i) {
        const double t = first + i * step;
        if (!(t < length))
            break;
        beats.append(t);
    }
}

// A grid of one beat that a BPM and a length can extend is expanded in place.
inline void expandCompactGrid(QVector<double>& beats, double bpm, double length)
{
    if (beats.size() != 1 || !(bpm > 0) || !(length > beats.first()))
        return;
    const double first = beats.first();
    beats.clear();
    appendGrid(beats, first, bpm, length);
}

} // namespace dbase
} // namespace dj
