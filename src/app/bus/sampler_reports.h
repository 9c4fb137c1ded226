#pragma once
// What the sampler, the sequencer and the recorder report: a sequencer sample's pattern,
// the progress of a recording's conversion and the files a sampler slot makes.

#include "app/bus/UIDJError.h"

#include <QMetaType>
#include <QString>

#include <array>

namespace dj {

// The 16-step pattern of one sequencer sample, as the sequencer reports it.
struct AUDIOArrangerSampleConfig {
    qint32 sample = 0;          // 0 to 3
    QString path;               // the sample's file, empty when none is loaded
    std::array<bool, 16> steps{};
};

// The progress of the recorder's Ogg Vorbis conversion: state 1 progress, 2 finished (the
// Ogg file is complete), 3 failed (the recording's files stay). `file` is the Ogg file of
// this conversion; `error` is filled for state 3.
struct AudioEncodeData {
    qint32 state = 0;
    UIDJError error;
    QString file;
    float progress = 0;
};

// A file a sampler slot made, reported on the slot's channel so that the library takes it
// in: a sample recording the slot keeps (source empty), a loop cut from `source` between
// `start` and `end` seconds, or a slot's file moved to a new name (`previous` its old path).
struct AudioSampleFile {
    QString path;
    QString source;
    double start = -1;
    double end = -1;
    QString previous;
};

} // namespace dj

Q_DECLARE_METATYPE(dj::AudioEncodeData)
Q_DECLARE_METATYPE(dj::AudioSampleFile)

Q_DECLARE_METATYPE(dj::AUDIOArrangerSampleConfig)
