/*
 * Defines the two tuning values and refuses to compile where accessing them could lock.
 */
#include "app/scratch_tuning.h"

static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
static_assert(std::atomic<double>::is_always_lock_free);

std::atomic<std::uint32_t> SMOOTH_BUFFER_SIZE{dj::kSmoothBufferSizeDefault};
std::atomic<double> SCRATCH_MAX_SPEED{dj::kScratchMaxSpeedDefault};
