// UI scale conversions, parameter moves (steps, sets, soft takeover, temporary values),
// the parameter report and the tempo helpers.
#include "app/bus/AudioProperty.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

dj::control_value value(dj::UIValueEnum kind, double number = 0)
{
    dj::control_value v;
    v.kind = kind;
    v.number = number;
    return v;
}

// The takeover flag turns a plain set into one that may be held back until the controller meets
// the current value.
dj::control_value takeoverSet(double position)
{
    dj::control_value v = value(dj::VALUE_set, position);
    v.takeover = true;
    return v;
}

// UI positions run from 0 to 32766. Position 16383 is half of that, so on the scale -2 to 6 it
// gives -2 + 0.5 * 8 = 2.
TEST(UIScale, Linear)
{
    EXPECT_DOUBLE_EQ(UIValue2AudioValue(0, -2, 6), -2);
    EXPECT_DOUBLE_EQ(UIValue2AudioValue(32766, -2, 6), 6);
    EXPECT_DOUBLE_EQ(UIValue2AudioValue(16383, -2, 6), 2);
    EXPECT_DOUBLE_EQ(UIValue2AudioValue(-32766, 0, 1), -1);  // no clamping

    // This direction does clamp: -3 lies below the minimum and gives 0, and 7 lies above the
    // maximum and gives 32766.
    EXPECT_DOUBLE_EQ(AudioValue2UIValue(-3, -2, 6), 0);
    EXPECT_DOUBLE_EQ(AudioValue2UIValue(7, -2, 6), 32766);
    EXPECT_DOUBLE_EQ(AudioValue2UIValue(2, -2, 6), 16383);
    EXPECT_DOUBLE_EQ(AudioValue2UIValue(0.25, 0, 1), 8191.5);  // keeps its fraction
    // A scale of zero width gives 0 instead of dividing by zero.
    EXPECT_DOUBLE_EQ(AudioValue2UIValue(3, 3, 3), 0);

    // The division of the position happens in single precision.
    const double expected = double(float(1000) / 32766.0f) * 10.0;
    // Exact equality is intended here: a quotient worked out in double precision would differ in
    // the last digits and fail.
    EXPECT_EQ(UIValue2AudioValueIncrement(1000, 0, 10), expected);
}

// With a centre, positions 0 to 16383 cover min to centre and 16383 to 32766 cover centre to max,
// each half linear. Position 24574 is 8191 steps into the upper half, so it gives 1 + 8191 / 16383
// * 3, just under 2.5.
TEST(UIScale, CentreSplit)
{
    EXPECT_EQ(UIValue2AudioValue(16383, 0, 4, 1), 1.0);
    EXPECT_DOUBLE_EQ(UIValue2AudioValue(32766, 0, 4, 1), 4);
    EXPECT_DOUBLE_EQ(UIValue2AudioValue(0, 0, 4, 1), 0);
    EXPECT_NEAR(UIValue2AudioValue(24574, 0, 4, 1), 2.5, 1e-3);
    EXPECT_NEAR(UIValue2AudioValue(8191, 0, 4, 1), 0.5, 1e-3);

    EXPECT_DOUBLE_EQ(AudioValue2UIValue(1, 0, 4, 1), 16383);
    EXPECT_DOUBLE_EQ(AudioValue2UIValue(4, 0, 4, 1), 32766);
    EXPECT_DOUBLE_EQ(AudioValue2UIValue(0, 0, 4, 1), 0);
    EXPECT_NEAR(AudioValue2UIValue(2.5, 0, 4, 1), 24574.5, 1e-2);

    // Steps stop at the ends of the scale.
    EXPECT_DOUBLE_EQ(UIValue2AudioValueIncrement(5000, 3.9, 0, 4, 1), 4);
    // The value 0.1 sits at position 0.1 * 16383 = 1638.3, so a step of 5000 down passes the lower
    // end and stops at 0.
    EXPECT_DOUBLE_EQ(UIValue2AudioValueIncrement(-5000, 0.1, 0, 4, 1), 0);
    EXPECT_DOUBLE_EQ(UIValue2AudioValueIncrement(0, 1, 0, 4, 1), 1);

    // A half of zero width neither divides by zero nor leaves the scale.
    EXPECT_DOUBLE_EQ(AudioValue2UIValue(2, 0, 1, 1), 32766);
    EXPECT_DOUBLE_EQ(AudioValue2UIValue(-1, 0, 0, 0), 0);
}

// These kinds don't use the number they carry: the text value has 9 and still gives 0. The third
// argument matters to the automatic kind, where -1.0 means that no automatic value is at hand and
// the current value 3 stays, while 2.25 is returned as it is.
TEST(AudioPropertyMove, FixedKinds)
{
    // The arguments are minimum, maximum and centre. A new property starts at its centre, and -1.0
    // in saved marks that nothing is saved.
    AudioProperty p(0, 4, 1);
    EXPECT_DOUBLE_EQ(p.value, 1);
    EXPECT_DOUBLE_EQ(p.saved, -1.0);
    p.value = 3;

    dj::control_value reset = value(dj::VALUE_reset);
    dj::control_value cut = value(dj::VALUE_cut);
    dj::control_value boost = value(dj::VALUE_boost);
    dj::control_value automatic = value(dj::VALUE_auto);
    dj::control_value text = value(dj::VALUE_string, 9);
    EXPECT_DOUBLE_EQ(dj::getNewAudioPropertyValue(reset, &p, -1.0, true), 1);
    EXPECT_DOUBLE_EQ(dj::getNewAudioPropertyValue(cut, &p, -1.0, true), 0);
    EXPECT_DOUBLE_EQ(dj::getNewAudioPropertyValue(boost, &p, -1.0, false), 4);
    EXPECT_DOUBLE_EQ(dj::getNewAudioPropertyValue(automatic, &p, -1.0, false), 3);
    EXPECT_DOUBLE_EQ(dj::getNewAudioPropertyValue(automatic, &p, 2.25, false), 2.25);
    EXPECT_DOUBLE_EQ(dj::getNewAudioPropertyValue(text, &p, -1.0, false), 0);
    EXPECT_DOUBLE_EQ(p.value, 3);  // the caller stores the result
}

// A step moves the current value by its share of the 32766 positions: 16383 down from 1 on the
// scale 0 to 1 gives 0.5. The last argument selects the scale split at the centre, used for the
// gain property below.
TEST(AudioPropertyMove, Steps)
{
    AudioProperty p(0, 1, 0.5);
    p.value = 1;
    dj::control_value up = value(dj::VALUE_increment, 100);
    dj::control_value down = value(dj::VALUE_decrement, 16383);
    EXPECT_DOUBLE_EQ(dj::getNewAudioPropertyValue(up, &p, -1.0, false), 1);
    EXPECT_NEAR(dj::getNewAudioPropertyValue(down, &p, -1.0, false), 0.5, 1e-6);

    // With min above max a step runs the other way and is kept between max and min.
    AudioProperty inverted(1, 0, 0.5);
    inverted.value = 0.001;
    // An increment of 100 adds 100 / 32766 * (0 - 1), about -0.003, which would take 0.001 below
    // zero, so it stops at 0.
    EXPECT_DOUBLE_EQ(dj::getNewAudioPropertyValue(up, &inverted, -1.0, false), 0);
    inverted.value = 0.999;
    dj::control_value smallDown = value(dj::VALUE_decrement, 100);
    EXPECT_DOUBLE_EQ(dj::getNewAudioPropertyValue(smallDown, &inverted, -1.0, false), 1);

    // Centred: a step past an end stops there; the number is truncated toward zero.
    AudioProperty gain(0, 4, 1);
    gain.value = 3.9;
    dj::control_value far = value(dj::VALUE_increment, 9000.9);
    EXPECT_DOUBLE_EQ(dj::getNewAudioPropertyValue(far, &gain, -1.0, true), 4);
    gain.value = 1;
    // The number is cut to 8191, and 16383 - 8191 = 8192 lies halfway down the lower half, close
    // to 0.5. On the unsplit scale the same step would end near 0.
    dj::control_value half = value(dj::VALUE_decrement, 8191.7);
    EXPECT_NEAR(dj::getNewAudioPropertyValue(half, &gain, -1.0, true), 0.5, 1e-3);

    // Huge numbers from a text form do not overflow the position.
    dj::control_value huge = value(dj::VALUE_increment, 1e300);
    EXPECT_DOUBLE_EQ(dj::getNewAudioPropertyValue(huge, &gain, -1.0, true), 4);
}

// A set without the flag writes directly and also wipes the takeover state. In both position
// fields -1 means that there is none, so a later takeover does not compare against stale
// positions.
TEST(AudioPropertyMove, SetWithoutTakeoverDropsThePickUp)
{
    AudioProperty p(0, 1, 0.5);
    p.picked_up = true;
    p.last_position = 200;
    p.pending = 300;
    dj::control_value set = value(dj::VALUE_set, 32766);
    EXPECT_DOUBLE_EQ(dj::getNewAudioPropertyValue(set, &p, -1.0, false), 1);
    EXPECT_FALSE(p.picked_up);
    EXPECT_EQ(p.last_position, -1);
    EXPECT_EQ(p.pending, -1);
}

// The takeover state lives in the property and is updated by the call itself, while the new value
// is only returned. A controller takes hold when it comes within 1638.3 positions of the current
// value, 5 percent of the range, or when it moves across it.
TEST(AudioPropertyMove, SoftTakeover)
{
    const double at16000 = UIValue2AudioValue(16000, 0, 1);

    {   // inside the window: taken at once
        AudioProperty p(0, 1, 0.5);
        p.value = at16000;
        // The distance is 17500 - 16000 = 1500, which is less than 1638.3.
        dj::control_value near = takeoverSet(17500);
        EXPECT_DOUBLE_EQ(dj::getNewAudioPropertyValue(near, &p, -1.0, false),
                         UIValue2AudioValue(17500, 0, 1));
        EXPECT_TRUE(p.picked_up);
        EXPECT_EQ(p.pending, -1);
    }
    {   // far away: held until the controller crosses the value
        AudioProperty p(0, 1, 0.5);
        p.value = at16000;
        // The distance of 14000 is far outside the window, so the call returns the current value
        // and remembers the controller's position as pending.
        dj::control_value far = takeoverSet(30000);
        EXPECT_DOUBLE_EQ(dj::getNewAudioPropertyValue(far, &p, -1.0, false), at16000);
        EXPECT_FALSE(p.picked_up);
        EXPECT_EQ(p.pending, 30000);
        EXPECT_EQ(p.last_position, 30000);

        // While a position is pending, the report gives it as ui_value, but value is still the one
        // in force. The two therefore don't correspond until the controller has taken hold.
        const QVariant report = dj::audio::audio_prop_variant(p, false, false);
        const dj::AudioProp prop = report.value<dj::AudioProp>();
        EXPECT_TRUE(prop.takeover_pending);
        EXPECT_DOUBLE_EQ(prop.ui_value, 30000);
        EXPECT_DOUBLE_EQ(prop.value, at16000);

        dj::control_value further = takeoverSet(25000);  // still on the same side
        EXPECT_DOUBLE_EQ(dj::getNewAudioPropertyValue(further, &p, -1.0, false), at16000);
        EXPECT_EQ(p.pending, 25000);

        // The last position 25000 was above 16000 and this one is below. The change of side counts
        // as a pick-up, although 10000 is 6000 away and outside the window.
        dj::control_value across = takeoverSet(10000);
        EXPECT_DOUBLE_EQ(dj::getNewAudioPropertyValue(across, &p, -1.0, false),
                         UIValue2AudioValue(10000, 0, 1));
        EXPECT_TRUE(p.picked_up);
        EXPECT_EQ(p.pending, -1);

        // The test has to store the result as a caller would, so that the next jump of 20000
        // positions is measured from the value in force. It is followed only because picked_up is
        // set.
        p.value = UIValue2AudioValue(10000, 0, 1);
        dj::control_value jump = takeoverSet(30000);  // once picked up it follows
        EXPECT_DOUBLE_EQ(dj::getNewAudioPropertyValue(jump, &p, -1.0, false),
                         UIValue2AudioValue(30000, 0, 1));
    }
    {   // the window edge is inclusive
        // On a scale from 0 to 32766 a value equals its position, so the distance can be placed
        // right on the edge of the window.
        AudioProperty p(0, 32766, 16383);
        p.value = 16000;
        dj::control_value edge = takeoverSet(16000 + 1638.3);
        dj::getNewAudioPropertyValue(edge, &p, -1.0, false);
        EXPECT_TRUE(p.picked_up);
    }
}

// A temporary change needs a pair of calls: the press puts the current value into saved and
// returns the new one, and the release returns the saved value and sets the mark back to -1.0.
TEST(AudioPropertyMove, TemporaryRestoresTheSavedValue)
{
    AudioProperty p(0, 1, 0.5);
    p.value = 0.25;
    dj::control_value press = value(dj::VALUE_boost);
    press.temporary = true;
    press.pressed = true;
    EXPECT_DOUBLE_EQ(dj::getNewAudioPropertyValue(press, &p, -1.0, false), 1);
    EXPECT_DOUBLE_EQ(p.saved, 0.25);
    // Storing the result makes the second press see 1. Saving again at that point would lose 0.25,
    // and the release could no longer bring it back.
    p.value = 1;

    // A second press while held keeps the first saved value.
    EXPECT_DOUBLE_EQ(dj::getNewAudioPropertyValue(press, &p, -1.0, false), 1);
    EXPECT_DOUBLE_EQ(p.saved, 0.25);

    // The copy is still a boost, which by itself would give 1. That the release gives 0.25 shows
    // that the saved value takes precedence.
    dj::control_value release = press;
    release.pressed = false;
    EXPECT_DOUBLE_EQ(dj::getNewAudioPropertyValue(release, &p, -1.0, false), 0.25);
    EXPECT_DOUBLE_EQ(p.saved, -1.0);

    // A value of exactly -1.0 cannot be saved: the release returns the computed value.
    AudioProperty q(-2, 2, 0);
    q.value = -1.0;
    // The number is cut to 8191, so the step is 8191 / 32766 * 4, just under 1. From -1.0 that
    // ends close to 0, and the release, finding the mark for nothing saved, returns this result.
    dj::control_value inc = value(dj::VALUE_increment, 8191.5);
    inc.temporary = true;
    inc.pressed = true;
    dj::getNewAudioPropertyValue(inc, &q, -1.0, false);
    EXPECT_DOUBLE_EQ(q.saved, -1.0);
    inc.pressed = false;
    EXPECT_NEAR(dj::getNewAudioPropertyValue(inc, &q, -1.0, false), 0.0, 1e-3);
}

TEST(AudioPropReport, CentredPosition)
{
    AudioProperty p(0, 4, 1);
    // No controller position is pending, so ui_value follows from the value: the maximum 4 sits at
    // the top position.
    p.value = 4;
    const dj::AudioProp prop = dj::audio::audio_prop_variant(p, true, true).value<dj::AudioProp>();
    EXPECT_DOUBLE_EQ(prop.ui_value, 32766);
    EXPECT_DOUBLE_EQ(prop.centre, 1);
    EXPECT_TRUE(prop.display_flag);
    EXPECT_FALSE(prop.takeover_pending);
}

// The accepted lengths are powers of two from 1/32 to 64. Being a power of two is not enough, as
// 128 is refused. The fractions used here are exact in binary, so they can be compared without a
// tolerance.
TEST(TempoHelpers, DefinedLoopLengths)
{
    for (double beats : {1.0 / 32, 0.25, 1.0, 64.0})
        EXPECT_TRUE(dj::isDefinedLoopValue(beats)) << beats;
    for (double beats : {0.3, 3.0, 128.0, 0.0, -1.0})
        EXPECT_FALSE(dj::isDefinedLoopValue(beats)) << beats;
}

// The tempo is doubled or halved until it lies closest to the reference: 300 against 100 passes
// 150 and ends at 75, which is 25 away instead of 50. For 90 both 60 and 120 are 30 away, and the
// higher one is returned.
TEST(TempoHelpers, OptimumBpm)
{
    struct Case { float reference; float tempo; float expected; };
    const Case cases[] = {
        {128, 70, 140}, {100, 300, 75}, {90, 60, 120}, {120, 120, 120},
        {120, 30, 120}, {120, 480, 120}, {128, 1000, 125},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(dj::getOptimumBPM(c.reference, c.tempo), c.expected)
            << c.reference << " " << c.tempo;

    // Inputs the halving and doubling can never bracket come back unchanged.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_FLOAT_EQ(dj::getOptimumBPM(0, 120), 120);
    EXPECT_FLOAT_EQ(dj::getOptimumBPM(-5, 120), 120);
    EXPECT_FLOAT_EQ(dj::getOptimumBPM(128, 0), 0);
    EXPECT_FLOAT_EQ(dj::getOptimumBPM(128, -60), -60);
    EXPECT_FLOAT_EQ(dj::getOptimumBPM(inf, 120), 120);
    // NaN is not equal to itself, so this result needs isnan instead of a comparison.
    EXPECT_TRUE(std::isnan(dj::getOptimumBPM(128, nan)));
    EXPECT_FLOAT_EQ(dj::getOptimumBPM(nan, 120), 120);
    // Extreme but valid inputs still end.
    EXPECT_GT(dj::getOptimumBPM(std::numeric_limits<float>::max(), 1e-30f), 0.f);
    // Getting from the largest float down to 1e-30 takes more than 200 halvings, so a small fixed
    // limit on the steps would not be enough.
    EXPECT_GT(dj::getOptimumBPM(1e-30f, std::numeric_limits<float>::max()), 0.f);
}

} // namespace
