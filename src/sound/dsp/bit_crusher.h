#pragma once
// Bit crusher on planar blocks: lowers the bit depth, holds samples for a downsampling
// factor and clips (or wraps) the signal at a threshold.
//
// Parameters: 0 output bit depth 1..32 (fractions allowed: depth b quantises to a step of
// 2^(1 - b), so at most 2^b levels span the full scale), 1 downsampling factor 1..128
// (each new sample is held for that many frames; a fraction spreads the holds so that
// they average out to it), 2 clipping threshold -100..0 dB, 3 overflow 0..1 (0 clips at
// the threshold, 1 lets values above it wrap around to the other side). A setter outside
// the range answers 2 and keeps the value. New instances: 16 bits, factor 1, 0 dB,
// clipping, not bypassed.
//
// Setters may be called from any thread while process() runs; they take effect at the
// next block. process() never allocates.

#include "sound/dsp/kit_switches.h"

#include <memory>

namespace snd::dsp {

class BitCrusher : public KitSwitches {
public:
    enum Param : int { BitDepth = 0, Downsample = 1, Threshold = 2, Overflow = 3 };

    // 0 and an instance, or 2 (rate <= 0, channels < 1).
    static int create(std::unique_ptr<BitCrusher>& out, float sampleRate, int channels);
    ~BitCrusher();

    // Planar, in place allowed. 0, or 2 for a missing buffer or frames < 1.
    int process(float* const* in, float* const* out, int frames);

    int setParam(int index, float value);
    float getParam(int index) const;

    struct Impl;

private:
    explicit BitCrusher(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

} // namespace snd::dsp
