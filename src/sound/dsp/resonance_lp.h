#pragma once
// Resonant low-pass on planar blocks whose cut-off an oscillator sweeps between the
// cut-off frequency and a second frequency, the depth.
//
// Parameters: 0 depth 20..19980 Hz, 1 oscillator rate 0..20 Hz, 2 cut-off 20..20000 Hz,
// 3 resonance 0..4 (0 is the flat Butterworth response; each step doubles the Q, so 4
// gives a Q of about 11). The depth and the cut-off are also refused above half the
// sample rate. A setter outside the range answers 2 and keeps the value.
//
// The swept frequency moves on a logarithmic scale: f = cutoff * (depth / cutoff)^u with
// u running 0..1 with the oscillator (shapes as in lfo.h); without an oscillator it stays
// at the cut-off. New instances: depth 5000 Hz, rate 0.2 Hz, cut-off 1000 Hz, resonance 3,
// no oscillator, 90 degrees between channels, denormal noise on, not bypassed. Setters
// may be called from any thread while process() runs; they take effect at the next block.
// process() never allocates.

#include "sound/dsp/kit_switches.h"

#include <memory>

namespace snd::dsp {

class ResonanceLp : public KitSwitches, public OscillatorSwitches {
public:
    enum Param : int { Depth = 0, Rate = 1, Cutoff = 2, Resonance = 3 };

    // 0 and an instance, or 2 (rate <= 0, channels < 1).
    static int create(std::unique_ptr<ResonanceLp>& out, float sampleRate, int channels);
    ~ResonanceLp();

    // Planar, in place allowed. 0, or 2 for a missing buffer or frames < 1.
    int process(float* const* in, float* const* out, int frames);

    int setParam(int index, float value);
    float getParam(int index) const;

    // The frequency the filter of a channel works at now, in Hz (for displays and tests).
    float currentFrequency(int channel) const;

    struct Impl;

private:
    explicit ResonanceLp(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

} // namespace snd::dsp
