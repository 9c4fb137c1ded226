#pragma once
// The guard every road to an output passes: whatever a file, a device or a filter gave,
// the samples that leave it are finite and held within a bound. Cheap enough for every
// block on the render thread: one pass that only compares, a second one only for a block
// that holds something to mend.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace snd::fx {

namespace detail {
inline std::uint32_t magnitudeBits(float v) { return std::bit_cast<std::uint32_t>(v) & 0x7fffffffu; }
} // namespace detail

// True when every sample is a finite number within [-bound, bound] (bound > 0).
inline bool samplesWithin(const float* s, std::size_t n, float bound)
{
    // Magnitudes compare as their bit patterns; NaN and infinity lie above every finite
    // bound. A magnitude's bits are below 2^31, so they compare as signed numbers too,
    // four at a time.
    using Lanes = std::int32_t __attribute__((vector_size(16)));
    const std::uint32_t limit = detail::magnitudeBits(bound);
    const Lanes mask = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
    const Lanes top = {std::int32_t(limit), std::int32_t(limit), std::int32_t(limit), std::int32_t(limit)};
    Lanes over4 = {0, 0, 0, 0};
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        Lanes a, b, c, d;
        std::memcpy(&a, s + i, sizeof a);
        std::memcpy(&b, s + i + 4, sizeof b);
        std::memcpy(&c, s + i + 8, sizeof c);
        std::memcpy(&d, s + i + 12, sizeof d);
        over4 |= ((a & mask) > top) | ((b & mask) > top) | ((c & mask) > top) | ((d & mask) > top);
    }
    std::uint32_t over = std::uint32_t(over4[0] | over4[1] | over4[2] | over4[3]);
    for (; i < n; ++i)
        over |= detail::magnitudeBits(s[i]) > limit ? 1u : 0u;
    return over == 0;
}

// A sample that is not a finite number becomes 0, one beyond the bound the bound itself.
// True when the block needed it.
inline bool boundSamples(float* s, std::size_t n, float bound)
{
    if (samplesWithin(s, n, bound))
        return false;
    const std::uint32_t limit = detail::magnitudeBits(bound);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t m = detail::magnitudeBits(s[i]);
        if (m <= limit)
            continue;
        if (m >= 0x7f800000u)
            s[i] = 0.0f; // NaN or infinity
        else
            s[i] = s[i] < 0 ? -bound : bound;
    }
    return true;
}

} // namespace snd::fx
