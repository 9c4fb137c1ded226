#pragma once
// The library's notice that its record of a track changed: the tempo, beat grid, key and
// cues it now holds. The shell carries it from the library to the engine, which hands it
// to the decks that hold the track, but for the deck whose report made the change (that
// deck holds it already, and may have moved on since).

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
    qint32 deck = 0;           // the deck whose report made the change; 0 for none
};

} // namespace dj

Q_DECLARE_METATYPE(dj::TrackRecordChanged)
