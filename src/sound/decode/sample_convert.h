#pragma once
// Sample conversions shared by the decoders, so that every reader rounds alike.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace snd {

// A float sample (full scale 1.0) as 16-bit, rounded to nearest and clipped. A sample
// that is not a number, or infinite, is silence.
inline int16_t floatToInt16(double v)
{
    if (!std::isfinite(v)) return 0;
    const double s = std::nearbyint(std::clamp(v * 32768.0, -32768.0, 32767.0));
    return int16_t(s);
}

// A double sample as float; one no float can hold (and one that is not a number) is silence.
inline float doubleToFloat(double v)
{
    return std::fabs(v) <= double(std::numeric_limits<float>::max()) ? float(v) : 0.0f;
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
