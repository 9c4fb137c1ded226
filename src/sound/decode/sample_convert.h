#pragma once
// Sample conversions shared by the decoders, so that every reader rounds alike.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace snd {

// A float sample (full scale 1.0) as 16-bit, rounded to nearest and clipped.
inline int16_t floatToInt16(double v)
{
    const double s = std::nearbyint(v * 32768.0);
    return int16_t(std::clamp(s, -32768.0, 32767.0));
}

// The rates and channel counts the program plays. A header outside them is refused.
constexpr int kMinRate = 8000;
constexpr int kMaxRate = 384000;
constexpr int kMaxChannels = 8;

inline bool playableLayout(int64_t rate, int64_t channels)
{
    return rate >= kMinRate && rate <= kMaxRate && channels >= 1 && channels <= kMaxChannels;
}

} // namespace snd
