/*
 * Keeps track of which frame ranges of a file are scanned and chooses the next one. A finished
 * stretch goes through mergePeakInterval(), then planPeakInterval() looks for a gap from a given
 * frame on and wraps to the start if none is left. Both rely on the list being sorted and on
 * touching intervals being joined.
 */
#include "audio/PeakScanPlan.h"

namespace dj::audio {

void mergePeakInterval(PeakIntervals& v, PeakInterval s)
{
    if (v.isEmpty()) {
        v.append(s);
        return;
    }
    for (qsizetype j = 0; j < v.size(); ++j) {
        const bool hasNext = j + 1 < v.size();
        // Tested before the one-sided cases, which would leave two touching intervals. With 0-100
        // and 200-300 in the list, 100-200 leaves the single interval 0-300.
        if (hasNext && s.start == v[j].end && s.end == v[j + 1].start) {
            v[j].end = v[j + 1].end;
            v.removeAt(j + 1);
            return;
        }
        if (s.start == v[j].end) {
            v[j].end = s.end;
            return;
        }
        if (s.end == v[j].start) {
            v[j].start = s.start;
            return;
        }
        if (!hasNext) {
            v.insert(s.start <= v[j].end ? j : j + 1, s);
            return;
        }
        if (s.end < v[j].start) {
            v.insert(j, s);
            return;
        }
        if (s.start <= v[j].end)
            continue;
        if (s.end >= v[j + 1].start)
            continue;
        v.insert(j + 1, s);
        return;
    }
}

bool planPeakInterval(const PeakIntervals& v, quint64 p, quint64 length, PeakInterval& next)
{
    next = {p, length};
    if (!v.isEmpty()) {
        for (qsizetype j = 0; j < v.size(); ++j) {
            const bool last = j + 1 == v.size();
            if (p < v[j].start) {
                next = {p, v[j].start};
                break;
            }
            if (p <= v[j].end) {
                // A position inside a scanned interval moves to its end. With 0-100 and 200-300
                // scanned of 400 frames, 50 gives 100-200 and 300 gives 300-400.
                next = {v[j].end, last ? length : v[j + 1].start};
                break;
            }
            if (last) {
                next = {p, length};
                break;
            }
            if (p < v[j + 1].start) {
                next = {p, v[j + 1].start};
                break;
            }
        }
    }
    if (next.start < length)
        return true;
    // Nothing after `p`: wrap to the first gap from the start of the file.
    if (v.isEmpty()) {
        next = {0, length};
        return length > 0;
    }
    if (v[0].start != 0) {
        next = {0, v[0].start};
        return true;
    }
    if (v.size() == 1) {
        if (v[0].end >= length) {
            next = {length, length};
            return false;
        }
        next = {v[0].end, length};
        return true;
    }
    // The first interval starts at 0 here and another follows, so the first gap lies between them:
    // in the same example, position 400 wraps to 100-200.
    next = {v[0].end, v[1].start};
    return true;
}

bool coversWholeFile(const PeakIntervals& v, quint64 length)
{
    // Coverage shows as a single interval only because merging joins neighbours that touch.
    return v.size() == 1 && v[0].start == 0 && v[0].end >= length;
}

} // namespace dj::audio
