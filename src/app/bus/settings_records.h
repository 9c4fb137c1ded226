#pragma once
// Option records that the settings pages copy into the runtime settings. The mixer and
// browser records and the online account record come from their own areas (header-only).

#include "app/bus/control_value.h"
#include "app/bus/ui_actions.h"
#include "app/bus/cfg_connect.h"
#include "app/bus/settings_types.h"

#include <QKeySequence>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QPointF>
#include <QString>

namespace dj {

// Output parameters of the audio page.
struct cfg_sound_params {
    qint32 sample_rate = 44100;
    qint32 value2 = 0;
    qint32 latency = -1;   // output latency in frames; applied when not 0
    bool flag = false;
};

// Where and how the mix recorder writes, the Ogg Vorbis quality and the decks' rolling
// record buffers. Replaced whole by the recording page; other threads read it whole
// (app_settings::recordSettings()).
struct cfg_record {
    double file_size = 0;       // split size in KB (1 KB = 1024 bytes)
    QString directory;          // folder of new recordings
    QString file_name;          // file name of new recordings, without a folder
    bool direct_mode = true;    // the decks' record mode: Direct (true) or Full
    qint32 buffer_size = 200;   // each deck's rolling record buffer in MB
    QString encoder;            // the MP3 encoder program
    qint32 format = 0;          // 0 WAV, 1 MP3
    qint32 bitrate = 0;         // MP3 bit rate in kbit/s
    qint32 quality = 0;         // Ogg Vorbis quality, 1 to 10
};

// One keyboard shortcut: the key sequence and the action it sends.
struct KeyboardShorcut {
    UIActionEnum action = UI_nothing;
    qint32 channel = CHANNEL_default;
    control_value value;
    QKeySequence key;
    // The key's name as the keyboard map gave it, when the program does not know it (the
    // sequence cannot say it); written back while `key` is what that name reads as.
    QString keyName;
};

} // namespace dj

Q_DECLARE_METATYPE(dj::cfg_sound_params)
Q_DECLARE_METATYPE(dj::cfg_record)
