#pragma once
// Chorus and flanger on planar blocks: a short delay line whose length an oscillator
// sweeps, in the blend / feedforward / feedback form that covers chorus, flanger and
// vibrato with one structure.
//
// Parameters: 0 modulation range 0..0.1 s (peak to peak, added to the delay), 1 rate
// 0..20 Hz, 2 delay 0..0.15 s, 3 feedback -0.9999..0.9999, 4 feedforward 0..1, 5 blend
// 0..1, 6 low-pass amount in the feedback 0..0.9999, 7 cross feedback 0..1, 8 amount of
// effect 0..1. A setter outside the range answers 2 and keeps the value.
//
// Per channel, with d the swept delay and e the delayed signal:
//   v = in + feedback * lowpass((1 - cross) * e + cross * e of the neighbour)
//   processed = blend * v + feedforward * e          (v is what enters the line)
//   out = in + amount * (processed - in)              (amount 0 passes the input bit for bit)
//
// Presets (0..4): "default chorus", "white chorus (feedback)", "flanger", "flanger
// (feedback)", "vibrato"; a preset sets all nine parameters, the sinusoidal oscillator
// and 90 degrees between the channels. New instances: preset 0, denormal noise on, not
// bypassed. Setters may be called from any thread while process() runs; they take
// effect at the next block. process() never allocates.

#include "sound/dsp/kit_switches.h"

#include <memory>

namespace snd::dsp {

class ChorusFlanger : public KitSwitches, public OscillatorSwitches {
public:
    enum Param : int {
        ModRange = 0, Rate = 1, DelayTime = 2, Feedback = 3, Feedforward = 4, Blend = 5,
        LowPass = 6, CrossFeedback = 7, Amount = 8,
    };
    enum Preset : int { DefaultChorus = 0, WhiteChorus = 1, Flanger = 2, FlangerFeedback = 3, Vibrato = 4 };

    // 0 and an instance, or 2 (rate <= 0, channels < 1).
    static int create(std::unique_ptr<ChorusFlanger>& out, float sampleRate, int channels);
    ~ChorusFlanger();

    // Planar, in place allowed. 0, or 2 for a missing buffer or frames < 1.
    int process(float* const* in, float* const* out, int frames);

    int setParam(int index, float value);
    float getParam(int index) const;
    int setPreset(int preset); // 0..4, else 2

    struct Impl;

private:
    explicit ChorusFlanger(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

} // namespace snd::dsp
