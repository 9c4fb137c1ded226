#pragma once
// An analysis request: which file, how urgent, on which channel the results are reported,
// whether they may overwrite stored values, and the tempo the file is thought to have.

#include <QHash>
#include <QMetaType>
#include <QString>

namespace dj {

enum enAnalyzePriority : int {
    enPriorityNormal = 0, // recorded once per path, analysed after the others
    enPriorityHigh = 3,   // always recorded, analysed first
};

struct stAnalyzeTracksPriority {
    QString path;                                // universal form ("/" separators)
    enAnalyzePriority priority = enPriorityNormal;
    qint32 channel = 0;                          // deck channel, 0 for the library, or -1
    bool overwrite = false;                      // results may replace a stored key or write BPM 0
    float bpm = 0.0f;                            // tempo estimate; <= 0 for none

    // Requests are equal when their paths are: a set holds one request per path.
    bool operator==(const stAnalyzeTracksPriority& other) const { return path == other.path; }
    bool operator!=(const stAnalyzeTracksPriority& other) const { return path != other.path; }
};

inline size_t qHash(const stAnalyzeTracksPriority& request, size_t seed = 0)
{
    return ::qHash(request.path, seed);
}

} // namespace dj

Q_DECLARE_METATYPE(dj::stAnalyzeTracksPriority)
