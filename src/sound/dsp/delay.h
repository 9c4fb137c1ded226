#pragma once
// Stereo (or multichannel) delay on planar blocks: a delay line with feedback, a low-pass
// in the feedback path, cross feedback between neighbouring channels, dry and wet
// amounts, an overall wetness, and an oscillator that modulates the delay time.
//
// Parameters: 0 modulation range 0..maxModulation (a fraction of the delay time, swung
// up and down by the oscillator), 1 modulation frequency 0.1..10 Hz, 2 mean delay
// 0..maxDelay seconds, 3 feedback 0..0.9999, 4 dry 0..1, 5 wet 0..1, 6 low-pass amount in
// the feedback 0..0.9999, 7 cross feedback 0..1, 8 wetness 0..1. A setter outside the
// range answers 2 and keeps the value (the mean delay accepts up to maxDelay()).
//
// Mix law, per channel: out = in + wetness * ((dry * in + wet * echo) - in), so wetness 0
// passes the input bit for bit. Each echo is fed back as feedback * lowpass((1 - cross)
// * own echo + cross * the neighbour's echo). A new delay time is reached through a short
// crossfade from the old tap to the new one.
//
// Oscillator: shapes and phase offsets as in lfo.h (new instances: sinusoidal, 0 degrees).
// New instances: no modulation, 1 Hz, 0.5 s, feedback 0.5, dry 1, wet 0.5, no low-pass,
// no cross feedback, wetness 1, not bypassed, denormal noise off. Setters may be called
// from any thread while process() runs; they take effect at the next block. reset()
// clears the delay line at once without touching memory on the render thread.
// process() never allocates.

#include "sound/dsp/kit_switches.h"

#include <memory>

namespace snd::dsp {

class Delay : public KitSwitches, public OscillatorSwitches {
public:
    enum Param : int {
        ModRange = 0, ModFrequency = 1, MeanDelay = 2, Feedback = 3, Dry = 4, Wet = 5,
        LowPass = 6, CrossFeedback = 7, Wetness = 8,
    };

    // 0 and an instance, or 2 (rate <= 0, channels < 1, a maximum delay outside
    // 0.001..60 s or a modulation ceiling outside 0..1). All memory is allocated here.
    static int create(std::unique_ptr<Delay>& out, float sampleRate, int channels, float maxDelaySeconds,
                      float maxModulation);
    ~Delay();

    // Planar, in place allowed. 0, or 2 for a missing buffer or frames < 1.
    int process(float* const* in, float* const* out, int frames);

    int setParam(int index, float value);
    float getParam(int index) const;

    // The longest mean delay accepted: at least maxDelaySeconds, and all the room the
    // line was given (it is allocated in a power of two of frames).
    float maxDelay() const;

    struct Impl;

private:
    explicit Delay(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

} // namespace snd::dsp
