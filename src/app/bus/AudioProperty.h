#pragma once
// UI scale conversions, the parameter record of the engine and the decks, the rule by
// which a control value moves a parameter, and the report of a parameter on the bus.
//
// The UI scale is the integer range 0 to 32766. Linear: 0 is the minimum, 32766 the
// maximum. Centre-split: 0 to 16383 covers minimum to centre, 16383 to 32766 centre to
// maximum, 16383 being exactly the centre.

#include "app/bus/control_value.h"

#include <QMetaType>
#include <QVariant>
#include <QtGlobal>

#include <array>

inline constexpr int UI_SCALE_MAX = 32766;
inline constexpr int UI_SCALE_CENTRE = 16383;
// The soft-takeover window on either side of the current position (5 % of the scale).
inline constexpr double UI_TAKEOVER_WINDOW = 1638.3;

// One engine or deck parameter.
struct AudioProperty {
    double min = 0;
    double max = 0;
    double centre = 0;       // the default value and the middle of the centre-split scale
    double saved = -1.0;     // the value before a temporary change; -1.0 when none
    double value = 0;        // the current value
    bool picked_up = false;  // soft takeover: the controller has met the current value
    qint32 pending = -1;     // soft takeover: the controller's position while not met; -1 none
    qint32 last_position = -1;  // soft takeover: position of the last message not taken; -1 none

    AudioProperty() = default;
    AudioProperty(double minimum, double maximum, double centreValue)
        : min(minimum), max(maximum), centre(centreValue), value(centreValue) {}
};

// Linear scale.
double UIValue2AudioValue(int ui, double min, double max);
double UIValue2AudioValueIncrement(int delta, double min, double max);
double AudioValue2UIValue(double value, double min, double max);

// Centre-split scale.
double UIValue2AudioValue(int ui, double min, double max, double centre);
double AudioValue2UIValue(double value, double min, double max, double centre);
// The new value after a step of delta positions (clamped to the scale).
double UIValue2AudioValueIncrement(int delta, double value, double min, double max,
                                   double centre);

namespace dj {

// The report of one parameter (meta-type "dj::AudioProp").
struct AudioProp {
    double ui_value = 0;            // the position to show on the UI scale
    double value = 0;               // the parameter's current value
    double centre = 0;              // the parameter's centre value
    bool display_flag = false;      // display hint for sliders
    bool takeover_pending = false;  // ui_value is a controller position not yet picked up
};

// The new value of a parameter for a control value. The caller stores it; the
// property's saved value and soft-takeover state are updated here. autoValue is used
// for the kind auto (-1.0: keep the current value); centred selects the centre-split
// scale.
double getNewAudioPropertyValue(control_value& cv, AudioProperty* property, double autoValue,
                                bool centred);

// The twelve defined loop lengths in beats, 1/32 to 64.
inline constexpr std::array<double, 12> loop_value_vector = {
    1.0 / 32, 1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 2, 1, 2, 4, 8, 16, 32, 64};

bool isDefinedLoopValue(double beats);

// tempo doubled or halved as often as needed to come nearest to reference; a tie goes
// to the larger. Returns tempo unchanged when either argument is not positive and finite.
float getOptimumBPM(float reference, float tempo);

namespace audio {

// The report of a parameter wrapped in a QVariant.
QVariant audio_prop_variant(const AudioProperty& property, bool centred, bool displayFlag);

} // namespace audio
} // namespace dj

Q_DECLARE_METATYPE(dj::AudioProp)
