#pragma once
// One first- or second-order equaliser section of 13 types, on planar blocks.
//
// Parameters: 0 frequency (cut-off or centre) 20..20000 Hz, 1 Q 0.1..24, 2 gain
// -24..24 dB (the shelving and peak types). A setter outside the range answers 2 and
// keeps the value. The section is computed for frequencies below half the sample
// rate; a higher setting is kept as given but works at just below half the rate.
//
// Setters and getters may be called from any thread while process() runs on the
// render thread: the values are published atomically and the filter picks them up at
// the start of the next block. process() never allocates.

#include <memory>

namespace snd::dsp {

class ParametricEq {
public:
    enum Type : int {
        LowPass1 = 0,
        LowPass2 = 1,
        HighPass1 = 2,
        HighPass2 = 3,
        BandPass2 = 4,
        LowShelf1 = 5,
        LowShelf2 = 6,
        HighShelf1 = 7,
        HighShelf2 = 8,
        Peak2 = 9,
        Notch2 = 10,
        AllPass1 = 11,
        AllPass2 = 12,
    };
    enum Param : int { Frequency = 0, Q = 1, Gain = 2 };

    // New instances: type Peak2 at 1000 Hz, Q 0.7071, gain 0 dB (transparent), not
    // bypassed, no denormal noise.
    static int create(std::unique_ptr<ParametricEq>& out, float sampleRate, int channels);
    ~ParametricEq();

    // Planar, in place allowed. 0, or 2 for a missing buffer or frames < 1.
    int process(float* const* in, float* const* out, int frames);

    int setParam(int index, float value);
    float getParam(int index) const;
    // Any value is stored; a value outside 0..12 passes the audio through.
    int setType(int type);
    int getType() const;
    // The magnitude response, in dB, at a frequency in Hz.
    float getMagnitudeInDb(float frequency) const;

    int setBypass(bool on);
    bool getBypass() const;
    int reset();
    int setAddDenormalNoise(bool on);
    bool getAddDenormalNoise() const;

    float sampleRate() const;
    int channels() const;

    struct Impl;

private:
    explicit ParametricEq(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

} // namespace snd::dsp
