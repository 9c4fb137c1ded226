#pragma once
// Algorithmic reverberation on planar blocks: pre-delay, tone (bass boost and high cut),
// early reflections from a multi-tap line, and a diffuse late tail from an input diffuser
// feeding an eight-line feedback delay network with a damping filter in every line.
//
// Parameters (index, range): 0 wetness 0..1 (out = in + wetness * (reverb - in), so 0 is
// the dry input bit for bit and 1 the reverberation alone), 1 pre-delay 0..0.3 s, 2 bass
// boost -18..18 dB, 3 high cut 100..20000 Hz (tone of the reverberation and corner of the
// tail's damping), 4 low-pass amount 0.0005..0.9995 (how much of the damping filter each
// pass through the tail takes), 5 reverberation time 1e-10..100 s (the time the tail
// takes to fall by 60 dB), 6 balance of early reflections and late tail -1..1 (-1 early
// only, 0 both, 1 late only), 7 early reflections gain -12..12 dB, 8 late tail gain
// -12..12 dB, 9 liveness 0..1 (slow modulation of the tail's delay lines), 10 diffusion
// 0..1, 11 build-up steepness 0..1 (1 builds the tail at once, 0 smears its onset). A
// setter given a value outside its range stores the nearest limit and answers 2; NaN is
// refused and the value stays.
//
// Presets 0..6: medium concert hall, large concert hall, rich plate, large cathedral,
// small room, two alternative rooms; a preset sets the twelve parameters. Hold modes: 0
// on (the tail repeats unchanged and takes no new input), 1 off (normal), 2 accumulate
// (the tail keeps everything and adds the new input; a soft limit keeps it bounded).
// Other values count as off. New instances: preset 0, hold off.
//
// Setters may be called from any thread while process() runs; they take effect at the
// next block. reset() clears the tail at once without touching memory on the render
// thread. process() never allocates.

#include <memory>

namespace snd::dsp {

class Reverb {
public:
    enum Param : int {
        Wetness = 0, PreDelay = 1, BassBoost = 2, HighCut = 3, LPAmount = 4, ReverbTime = 5,
        ERLRBalance = 6, ERGain = 7, LRGain = 8, Liveness = 9, Diffusion = 10, BuildUpSteepness = 11,
    };
    enum Hold : int { HoldOn = 0, HoldOff = 1, HoldAccumulate = 2 };
    static constexpr int ParamCount = 12;
    static constexpr int PresetCount = 7;

    // 0 and an instance, or 2 (rate below 8000, channels < 1). `quality` is kept for the
    // callers that pass it; every quality runs the same network.
    static int create(std::unique_ptr<Reverb>& out, int sampleRate, int channels, int quality);
    ~Reverb();

    // Planar, in place allowed; the first two channels are reverberated, further ones pass.
    // 0, or 2 for a missing buffer or frames < 1.
    int process(float* const* in, float* const* out, int frames);

    int setParam(int index, float value);
    float getParam(int index) const;
    int setPreset(int preset); // 0..6, else 2
    int setHold(int mode);     // any value is stored
    int getHold() const;
    int reset();

    int setWetness(float v) { return setParam(Wetness, v); }
    float getWetness() const { return getParam(Wetness); }
    int setPreDelay(float v) { return setParam(PreDelay, v); }
    float getPreDelay() const { return getParam(PreDelay); }
    int setBassBoost(float v) { return setParam(BassBoost, v); }
    float getBassBoost() const { return getParam(BassBoost); }
    int setHighCut(float v) { return setParam(HighCut, v); }
    float getHighCut() const { return getParam(HighCut); }
    int setLPAmount(float v) { return setParam(LPAmount, v); }
    float getLPAmount() const { return getParam(LPAmount); }
    int setReverbTime(float v) { return setParam(ReverbTime, v); }
    float getReverbTime() const { return getParam(ReverbTime); }
    int setERLRBalance(float v) { return setParam(ERLRBalance, v); }
    float getERLRBalance() const { return getParam(ERLRBalance); }
    int setERGain(float v) { return setParam(ERGain, v); }
    float getERGain() const { return getParam(ERGain); }
    int setLRGain(float v) { return setParam(LRGain, v); }
    float getLRGain() const { return getParam(LRGain); }
    int setLiveness(float v) { return setParam(Liveness, v); }
    float getLiveness() const { return getParam(Liveness); }
    int setDiffusion(float v) { return setParam(Diffusion, v); }
    float getDiffusion() const { return getParam(Diffusion); }
    int setBuildUpSteepness(float v) { return setParam(BuildUpSteepness, v); }
    float getBuildUpSteepness() const { return getParam(BuildUpSteepness); }

    int sampleRate() const;
    int channels() const;

    struct Impl;

private:
    explicit Reverb(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

} // namespace snd::dsp
