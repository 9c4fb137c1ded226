#pragma once
// One message of the track analysis, as the library, the engine and the text zones read it:
// progress (kind 1), finished (2) or error (3), with the results known so far.

#include <QMetaType>
#include <QString>
#include <QtGlobal>

namespace dj {

struct AudioAnalyzeData {
    qint32 kind = 1;
    QString message;
    QString path;
    float progress = 0;
    float bpm = 0;
    qint32 key = -1;
    bool flag = false;
    qint32 current = 0;
    qint32 batchSize = 0;
    float gain = -9999.0f;
};

} // namespace dj

Q_DECLARE_METATYPE(dj::AudioAnalyzeData)
