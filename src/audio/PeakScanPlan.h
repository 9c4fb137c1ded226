#pragma once
// The order in which a waveform scan covers its file: from the start, and after a seek
// from the new play position onward, skipping what is covered already and wrapping to
// the first gap, until one interval covers the whole file.
//
// Positions are sample frames of the scan's own decoder.

#include <QList>
#include <QtGlobal>

namespace dj::audio {

struct PeakInterval {
    quint64 start = 0;
    quint64 end = 0;
    bool operator==(const PeakInterval& o) const { return start == o.start && end == o.end; }
};

using PeakIntervals = QList<PeakInterval>;

// Merges a finished stretch into the ordered list of scanned intervals: a stretch that
// closes a gap joins its two neighbours, one that starts where an interval ends (or ends
// where one starts) extends it, any other is inserted in order.
void mergePeakInterval(PeakIntervals& scanned, PeakInterval stretch);

// The next stretch to scan, looked for from `from` in a file of `length` frames.
// False when the list covers the whole file (`next` is then [length, length]).
bool planPeakInterval(const PeakIntervals& scanned, quint64 from, quint64 length, PeakInterval& next);

// True when the list is one interval from 0 to `length`.
bool coversWholeFile(const PeakIntervals& scanned, quint64 length);

} // namespace dj::audio
