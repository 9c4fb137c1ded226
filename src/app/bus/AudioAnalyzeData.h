#pragma once
// One message of the analysis thread, read by the library, the engine and the text zones:
// progress (kind 1), finished (kind 2) or error (kind 3). The engine also sends it as its
// automix progress, with only the current number and the batch size filled.

#include "app/bus/UIDJError.h"

#include <QMetaType>
#include <QString>

namespace dj {

struct AudioAnalyzeData {
    qint32 kind = 0;       // 1 progress, 2 finished, 3 error
    UIDJError message{};   // error: code 4, "Error analyzing <path> ...", priority 50
    QString path;          // empty in the finished message of a stopping thread
    float progress = 0;    // percent: 0..99 while reading, 100 finished
    float bpm = 0;         // finished: the tempo, -1 when none was found
    qint32 key = 0;        // finished: the key number, -1 when none was found
    bool flag = false;     // finished: the request's flag
    qint32 current = 0;    // 1-based number of the file within the batch
    qint32 batchSize = 0;  // files queued in the batch
    float gain = 0;        // finished: programme loudness in LUFS
};

} // namespace dj

Q_DECLARE_METATYPE(dj::AudioAnalyzeData)
