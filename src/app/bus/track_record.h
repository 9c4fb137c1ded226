#pragma once
// The library's notice that its record of a track changed: the tempo, beat grid, key and
// cues it now holds. The shell carries it from the library to the engine, which hands it
// to the deck that holds the track.

#include "app/bus/audiotypes.h"

#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVector>

namespace dj {

struct TrackRecordChanged {
    QString path;              // the track's file, as the library keeps it
    double bpm = 0;            // 0 when the record holds none
    QVector<double> beats;     // beat positions in seconds of the track
    double bpmOffset = 0;
    qint32 timeSignature = -1;
    qint32 key = -1;           // -1 when the record holds none
    QMap<int, AudioCue> cues;  // by cue number
};

} // namespace dj

Q_DECLARE_METATYPE(dj::TrackRecordChanged)
