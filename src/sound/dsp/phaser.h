#pragma once
// Phaser on planar blocks: a chain of first-order all-pass stages whose break frequency
// an oscillator sweeps, with feedback around the chain, blend and feedforward, a
// low-pass in the feedback path and cross feedback between neighbouring channels.
//
// Parameters: 0 modulation range 0..1 (the sweep covers range x 6 octaves upwards from
// 200 Hz), 1 oscillator rate 0..20 Hz, 2 feedback 0..0.9999, 3 feedforward 0..1, 4 blend
// 0..1, 5 low-pass amount in the feedback 0..0.9999, 6 cross feedback 0..1, 7 wetness
// 0..1. Stages: 0..10. A setter outside the range answers 2 and keeps the value.
//
// Per channel, with a the output of the all-pass chain:
//   v = in + feedback * lowpass((1 - cross) * a + cross * a of the neighbour), one frame late
//   processed = blend * v + feedforward * allpass(v)
//   out = in + wetness * (processed - in)              (wetness 0 passes the input bit for bit)
//
// New instances: range 0.5, 0.5 Hz, feedback 0.5, feedforward 0.5, blend 0.5, no low-pass,
// no cross feedback, wetness 1, 4 stages, sinusoidal oscillator, 0 degrees, not bypassed.
// Setters may be called from any thread while process() runs; they take effect at the
// next block. process() never allocates.

#include "sound/dsp/kit_switches.h"

#include <memory>

namespace snd::dsp {

class Phaser : public KitSwitches, public OscillatorSwitches {
public:
    enum Param : int {
        ModRange = 0, Rate = 1, Feedback = 2, Feedforward = 3, Blend = 4, LowPass = 5,
        CrossFeedback = 6, Wetness = 7,
    };
    static constexpr int MaxStages = 10;

    // 0 and an instance, or 2 (rate <= 0, channels < 1).
    static int create(std::unique_ptr<Phaser>& out, float sampleRate, int channels);
    ~Phaser();

    // Planar, in place allowed. 0, or 2 for a missing buffer or frames < 1.
    int process(float* const* in, float* const* out, int frames);

    int setParam(int index, float value);
    float getParam(int index) const;
    int setNumOfStages(int stages); // 0..10, else 2
    int getNumOfStages() const;

    struct Impl;

private:
    explicit Phaser(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

} // namespace snd::dsp
