#pragma once
// Process-wide tuning values of the scratcher. The render thread reads them on every
// pass while a scratch is followed; only the scratch tuning window writes them.

#include <atomic>
#include <cstdint>

// Length of the smoothing window in frames; always within 1 .. 100000 (the scratcher
// divides by it and its smoothing ring holds 100000 entries).
extern std::atomic<std::uint32_t> SMOOTH_BUFFER_SIZE;
// Factor from the smoothed scratch distance to movement of the read position.
extern std::atomic<double> SCRATCH_MAX_SPEED;

namespace dj {
inline constexpr std::uint32_t kSmoothBufferSizeMin = 1;
inline constexpr std::uint32_t kSmoothBufferSizeMax = 100000;
inline constexpr std::uint32_t kSmoothBufferSizeDefault = 2000;
inline constexpr double kScratchMaxSpeedMin = 0.1;
inline constexpr double kScratchMaxSpeedMax = 100.0;
inline constexpr double kScratchMaxSpeedDefault = 16.0;
} // namespace dj
