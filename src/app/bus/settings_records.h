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

// One keyboard shortcut: the key sequence and the action it sends.
struct KeyboardShorcut {
    UIActionEnum action = UI_nothing;
    qint32 channel = CHANNEL_default;
    control_value value;
    QKeySequence key;
};

} // namespace dj

Q_DECLARE_METATYPE(dj::cfg_sound_params)
