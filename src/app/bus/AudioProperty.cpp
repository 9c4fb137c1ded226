/*
 * Converts between audio values and UI positions, and decides how a control message changes a
 * parameter. getNewAudioPropertyValue() picks a result by message kind, using the linear or the
 * centre-split conversions, then applies the temporary press and release rule. It returns the new
 * value without storing it, but does update the takeover and saved state in the property, which
 * later messages and audio_prop_variant() depend on. Tempo matching and the loop length test stand
 * apart and keep no state.
 */
#include "app/bus/AudioProperty.h"

#include <QDebug>

#include <algorithm>
#include <climits>
#include <cmath>

// Divisions of a UI position are done in single precision, then widened, so that the
// values match those the skins and controllers were tuned against.

double UIValue2AudioValue(int ui, double min, double max)
{
    // Position 16383 is a share of exactly 0.5, so a range of -12 to 12 gives 0. Positions outside
    // the scale are not clamped and extrapolate.
    const float share = float(ui) / 32766.0f;
    return min + double(share) * (max - min);
}

double UIValue2AudioValueIncrement(int delta, double min, double max)
{
    // A distance, not a position, so the minimum is left out and a negative delta gives a negative
    // step.
    const float share = float(delta) / 32766.0f;
    return double(share) * (max - min);
}

double AudioValue2UIValue(double value, double min, double max)
{
    if (value < min)
        return 0;
    if (value > max)
        return UI_SCALE_MAX;
    if (max > min)
        return (value - min) / (max - min) * UI_SCALE_MAX;
    // Reached when min equals max and the value equals both; returning here avoids dividing by
    // zero.
    return 0;
}

// Each half is scaled on its own, so the centre need not lie midway. With min 0, centre 1 and max
// 4, position 5461 is a third of the lower half and gives about 0.333, while 32766 gives 4.
double UIValue2AudioValue(int ui, double min, double max, double centre)
{
    if (ui >= UI_SCALE_CENTRE + 1) {
        const float share = float(ui - UI_SCALE_CENTRE) / 16383.0f;
        return centre + double(share) * (max - centre);
    }
    if (ui <= UI_SCALE_CENTRE - 1) {
        const float share = float(ui) / 16383.0f;
        return min + double(share) * (centre - min);
    }
    // The centre is returned as it is, so position 16383 gives it back without rounding.
    return centre;
}

double AudioValue2UIValue(double value, double min, double max, double centre)
{
    if (value > centre) {
        const float span = float(max - centre);
        if (span == 0.0f)  // the upper half has no width: the value lies at its end
            return UI_SCALE_MAX;
        const float share = float(value - centre) / span;
        return UI_SCALE_CENTRE + double(share) * UI_SCALE_CENTRE;
    }
    if (value < centre) {
        const float span = float(centre - min);
        if (span == 0.0f)
            return 0;
        const float share = float(value - min) / span;
        return double(share) * UI_SCALE_CENTRE;
    }
    return UI_SCALE_CENTRE;
}

double UIValue2AudioValueIncrement(int delta, double value, double min, double max,
                                   double centre)
{
    // The step is made on the UI scale, so equal deltas can move the value by different amounts on
    // the two sides of the centre. With 0, 1 and 4 as min, centre and max, a step of -20000 from 1
    // is held at position 0 and gives 0.
    double position = AudioValue2UIValue(value, min, max, centre) + double(delta);
    if (!(position >= 0))  // also catches NaN
        position = 0;
    if (position > UI_SCALE_MAX)
        position = UI_SCALE_MAX;
    return UIValue2AudioValue(int(position), min, max, centre);
}

namespace dj {

namespace {

// The control value's number truncated toward zero, kept inside the int range.
int truncatedNumber(double number)
{
    // NaN and numbers beyond the int range are handled before the cast, which would be undefined
    // for them.
    if (!(number == number))
        return 0;
    if (number >= double(INT_MAX))
        return INT_MAX;
    // The lower limit is one above INT_MIN because a decrement negates the result, and -INT_MIN
    // would overflow.
    if (number <= double(INT_MIN + 1))
        return INT_MIN + 1;
    return int(number);
}

double positionOf(double value, const AudioProperty& p, bool centred)
{
    return centred ? AudioValue2UIValue(value, p.min, p.max, p.centre)
                   : AudioValue2UIValue(value, p.min, p.max);
}

double valueAt(int position, const AudioProperty& p, bool centred)
{
    return centred ? UIValue2AudioValue(position, p.min, p.max, p.centre)
                   : UIValue2AudioValue(position, p.min, p.max);
}

// value plus a step, in single precision, clamped to the range (max to min when min is
// above max).
double linearStep(double value, double step, const AudioProperty& p)
{
    const float result = float(value + step);
    const float a = float(p.min);
    const float b = float(p.max);
    // std::clamp needs its lower bound first, so a reversed range is sorted here. The step already
    // carries the direction: from 10 to -10, an increment of 16383 adds -10 and so still moves
    // toward max.
    const float lo = std::min(a, b);
    const float hi = std::max(a, b);
    return double(std::clamp(result, lo, hi));
}

} // namespace

double getNewAudioPropertyValue(control_value& cv, AudioProperty* property, double autoValue,
                                bool centred)
{
    if (!property)
        return 0;
    AudioProperty& p = *property;
    const int n = truncatedNumber(cv.number);
    double result = 0;
    bool notTaken = false;

    switch (cv.kind) {
    case VALUE_reset:
        result = p.centre;
        break;
    case VALUE_auto:
        // An autoValue of -1.0 is the marker for keeping the current value, so it cannot be
        // requested as a value.
        result = (autoValue == -1.0) ? p.value : autoValue;
        break;
    case VALUE_cut:
        result = p.min;
        break;
    case VALUE_boost:
        result = p.max;
        break;
    case VALUE_increment:
        result = centred ? UIValue2AudioValueIncrement(n, p.value, p.min, p.max, p.centre)
                         : linearStep(p.value, UIValue2AudioValueIncrement(n, p.min, p.max), p);
        break;
    case VALUE_decrement:
        result = centred ? UIValue2AudioValueIncrement(-n, p.value, p.min, p.max, p.centre)
                         : linearStep(p.value, -UIValue2AudioValueIncrement(n, p.min, p.max), p);
        break;
    case VALUE_set:
        if (!cv.takeover) {
            // A direct set forgets the takeover state, so a takeover controller has to meet the
            // value again afterwards.
            p.last_position = -1;
            p.picked_up = false;
            result = valueAt(n, p, centred);
        } else {
            const double current = positionOf(p.value, p, centred);
            const double target = cv.number;
            // True when the last refused position and this one lie on opposite sides of the
            // current position. With the current position at 16383, a first message of 10000 is
            // refused and remembered; a next one of 20000 is outside the window but has crossed,
            // so it is taken. A last position of -1 cannot count as a crossing.
            const bool crossed = p.last_position >= 0
                && ((p.last_position > current && target < current)
                    || (p.last_position < current && target > current));
            if (std::fabs(target - current) <= UI_TAKEOVER_WINDOW) {
                p.picked_up = true;
                result = valueAt(n, p, centred);
            } else if (p.picked_up) {
                // Once picked up, the controller is followed however far it jumps.
                result = valueAt(n, p, centred);
            } else if (crossed) {
                p.picked_up = true;
                result = valueAt(n, p, centred);
            } else {
                result = p.value;
                p.last_position = n;
                p.pending = n;
                notTaken = true;
            }
        }
        break;
    default:
        qDebug().noquote().nospace() << "Unknown value type received " << int(cv.kind)
                                      << " value = " << cv.number;
        result = 0;
        break;
    }

    // Any outcome other than a refused takeover message ends the pending display, including a
    // reset or a step.
    if (!notTaken)
        p.pending = -1;

    // A press saves the old value once, so repeated presses do not overwrite it with the temporary
    // one. With value 0.5 and min 0, a pressed cut saves 0.5 and returns 0; its release discards
    // the cut's result and returns 0.5. A release with nothing saved keeps the result from the
    // switch.
    if (cv.temporary) {
        if (cv.pressed) {
            if (p.saved == -1.0)
                p.saved = p.value;
        } else {
            if (p.saved != -1.0)
                result = p.saved;
            p.saved = -1.0;
        }
    }
    return result;
}

bool isDefinedLoopValue(double beats)
{
    for (double v : loop_value_vector) {
        // Exact comparison works because the lengths are powers of two, which a double holds
        // without rounding.
        if (beats == v)
            return true;
    }
    return false;
}

float getOptimumBPM(float reference, float tempo)
{
    // Halving and doubling only bracket a positive, finite reference from a positive,
    // finite tempo; anything else is handed back unchanged.
    if (!(reference > 0.0f) || !(tempo > 0.0f) || !std::isfinite(reference)
        || !std::isfinite(tempo))
        return tempo;
    if (tempo == reference)
        return tempo;

    if (tempo > reference) {
        float upper = tempo;
        float half = upper / 2.0f;
        // Stops with half <= reference < upper. For tempo 170 and reference 90 that is 85 and 170,
        // and 85 is nearer. A float allows fewer than 300 halvings from its largest to its
        // smallest value, so the condition ends the loop before the count does.
        for (int i = 0; i < 400 && !(half <= reference); ++i) {
            upper = half;
            half = upper / 2.0f;
        }
        return (reference - half < upper - reference) ? half : upper;
    }

    float lower = tempo;
    float twice = lower * 2.0f;
    for (int i = 0; i < 400 && !(reference <= twice); ++i) {
        lower = twice;
        twice = lower * 2.0f;
    }
    // The strict comparison sends a tie to the larger: tempo 60 with reference 90 lies 30 from
    // both 60 and 120, and gives 120.
    return (reference - lower < twice - reference) ? lower : twice;
}

namespace audio {

QVariant audio_prop_variant(const AudioProperty& property, bool centred, bool displayFlag)
{
    AudioProp prop;
    prop.ui_value = positionOf(property.value, property, centred);
    prop.value = property.value;
    prop.centre = property.centre;
    prop.display_flag = displayFlag;
    // Zero is a valid controller position, so only negative values mean none. The pending position
    // replaces ui_value alone; value still reports the parameter itself.
    if (property.pending >= 0) {
        prop.takeover_pending = true;
        prop.ui_value = property.pending;
    }
    return QVariant::fromValue(prop);
}

} // namespace audio
} // namespace dj
