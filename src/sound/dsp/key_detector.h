#pragma once
// Musical key of a whole track, with its tuning frequency.
//
// Key numbers count from A: 0..11 are the major keys A, Bb, B, C, ... G#, 12..23 the
// minor keys in the same order, -1 none. The 12 pitch-class values and the 24 key
// strengths use the same order (pitch classes from A; strengths 12 major, then 12 minor).

#include <memory>
#include <string>

namespace snd::dsp {

class KeyDetector {
public:
    struct Result {
        std::string name;      // e.g. "A minor", "Eb major"; empty without a key
        int key = -1;
        float score = 0.f;     // strength of the chosen key relative to the others, 0..1
        float tuningHz = 440.f; // the A above middle C the music is tuned to
    };

    // 0 and an instance, or 2 (rate <= 0, channels < 1). The last two arguments are
    // accepted for callers that pass them; they change nothing.
    static int create(std::unique_ptr<KeyDetector>& out, float sampleRate, int channels,
                      float = 0.f, bool = false);
    ~KeyDetector();

    // Planar float blocks of any size; 0, or 2 for a missing buffer or negative frames.
    int process(const float* const* channels, int frames);

    // 0 and the results, or 2 when too little audio was analysed for a key (the
    // outputs are then zero and the result holds key -1). Either pointer may be null.
    int overallResults(Result& out, float pitchClasses[12], float keyStrengths[24]) const;

    // The key name for a key number ("" for -1 or out of range).
    static std::string keyName(int key);

    struct Impl;

private:
    explicit KeyDetector(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

} // namespace snd::dsp
