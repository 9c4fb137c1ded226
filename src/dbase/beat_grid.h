#pragma once
// Beat grids as the library keeps them. A database stores only a grid's first beat; the
// full grid (one beat every 60/BPM seconds up to the track's length) is rebuilt from it.
// Loaded tracks keep just that first beat in memory and get their full grid when a deck
// or sampler asks for the track's media information, so a large library stays small.

#include "app/Track.h"

#include <QVector>

#include <cmath>

namespace dj {
namespace dbase {

// No grid is built beyond this many beats (a day at 1456 BPM), whatever BPM and length a
// database row claims: the bound of a record's own grid.
inline constexpr qsizetype kMaxGridBeats = Track::kMaxGridBeats;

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
    const qsizetype count = qsizetype(std::min<double>(std::ceil((length - first) / step), double(kMaxGridBeats)));
    beats.reserve(beats.size() + count);
    for (qsizetype i = 1; i < count; ++i) {
        const double t = first + i * step;
        if (!(t < length))
            break;
        beats.append(t);
    }
}

// Whether Track::UpdateBeats makes a grid for this BPM and length (its first beat is 0).
inline bool makesEvenGrid(double bpm, double length)
{
    return bpm > 0 && length > 0 && std::isfinite(bpm) && length / (60.0 / bpm) + 1 <= double(Track::kMaxGridBeats);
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
