#pragma once
// Dynamics processor on planar blocks: compressor, limiter, expander or noise gate.
//
// Parameters: 0 threshold -120..0 dB, 1 ratio 1..100 (compressor and expander), 2
// attack 0.00001..0.1 s, 3 release 0.001..4 s, 4 gain after the processing -80..80 dB,
// 5 look-ahead 0..0.01 s. A setter outside the range answers 2 and keeps the value.
// New instances: threshold -6 dB, ratio 2, attack 0.001 s, release 0.2 s, gain 0 dB,
// no look-ahead, compressor, channel link off, not bypassed.
//
// The level is detected per sample on the detector input (the input itself when none
// is given), per channel or, with the channel link on, as the largest of all channels
// so that all channels get the same gain. The gain follows its target with the attack
// time while the processing takes hold (gain reduction for the compressor and limiter,
// the gate or expander opening) and with the release time while it lets go. With a
// look-ahead the audio is delayed by that time, so the gain is in place when a peak
// arrives. Setters may be called from any thread while process() runs; they take
// effect at the next block. process() never allocates.

#include <memory>

namespace snd::dsp {

class Dynamics {
public:
    enum Mode : int { Compressor = 0, Limiter = 1, Expander = 2, NoiseGate = 3 };
    enum Param : int { Threshold = 0, Ratio = 1, Attack = 2, Release = 3, PostGain = 4, LookAhead = 5 };

    // 0 and an instance, or 2 (rate <= 0, channels < 1).
    static int create(std::unique_ptr<Dynamics>& out, float sampleRate, int channels);
    ~Dynamics();

    // Planar, in place allowed; `detector` may be null. A mode outside 0..3 passes the
    // audio through. 0, or 2 for a missing buffer or frames < 1.
    int process(float* const* in, const float* const* detector, float* const* out, int frames);

    int setParam(int index, float value);
    float getParam(int index) const;
    // Any value is stored and answered with 0.
    int setMode(int mode);
    int getMode() const;
    int setChannelLink(bool on);
    bool getChannelLink() const;

    int setBypass(bool on);
    bool getBypass() const;
    int reset();
    int setAddDenormalNoise(bool on);
    bool getAddDenormalNoise() const;

    // The gain the processor applies now to a channel, in dB (without the post gain).
    float currentGainDb(int channel) const;

    struct Impl;

private:
    explicit Dynamics(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

} // namespace snd::dsp
