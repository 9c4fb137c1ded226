#pragma once
// Programme loudness (EBU R 128 integrated loudness, in LUFS) and loudness range of a
// whole track. Silence, or less than one 400 ms gating block, reads as the floor of
// -70 LUFS rather than minus infinity.

#include <cstdint>
#include <memory>

namespace snd::dsp {

class Loudness {
public:
    static constexpr float kFloorLufs = -70.f;

    // 0 and an instance, or 2 (rate <= 0, channels < 1 or > 8, block < 1). The length
    // in frames is a hint; blocks larger than `blockFrames` are taken in pieces.
    static int create(std::unique_ptr<Loudness>& out, float sampleRate, int channels,
                      uint64_t lengthFrames, int blockFrames);
    ~Loudness();

    // Planar float blocks; 0, or 2 for a missing buffer or negative frames.
    int process(const float* const* channels, int frames);

    float programmeLoudness() const;
    // The loudness range in LU; `minLoudness` and `maxLoudness` receive the quietest and
    // the loudest short-term (3 s) loudness seen above the floor, in LUFS.
    float loudnessRange(float& minLoudness, float& maxLoudness) const;

    struct Impl;

private:
    explicit Loudness(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

} // namespace snd::dsp
