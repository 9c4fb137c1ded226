#pragma once
// Peak-programme level meter: one level per channel for every frame of the block.
//
// The level rises towards the rectified signal with a 5 ms integration time (a 5 ms
// tone burst reads about 2 dB below its steady level) and falls back by 20 dB in
// 1.7 s. Output is linear (1.0 = full scale) or in dB. No allocation after create, so
// process() may run on the render thread.

#include <memory>

namespace snd::dsp {

class LevelMeter {
public:
    enum Type : int { PeakProgramme = 0 };

    static constexpr float kMinDb = -120.f; // the dB reading of silence

    // 0 and an instance, or 2 (rate <= 0, channels < 1 or > 32, unknown type).
    static int create(std::unique_ptr<LevelMeter>& out, float sampleRate, int channels,
                      int type = PeakProgramme);
    ~LevelMeter();

    // Clears the levels (the argument is accepted for callers that pass one).
    void reset(bool = true);
    // Adds a tiny offset inside the level follower so that long silences do not
    // leave it in denormal numbers.
    void setAddDenormalNoise(bool on);
    bool addDenormalNoise() const;
    void setOutputInDb(bool on);
    bool outputInDb() const;

    // `in` holds `frames` interleaved frames; `out` receives frames x channels levels,
    // interleaved the same way. 0, or 2 for a missing buffer or negative frames.
    int process(const float* in, float* out, int frames);

    int channels() const;

    struct Impl;

private:
    explicit LevelMeter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

} // namespace snd::dsp
