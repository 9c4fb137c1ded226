#pragma once
// What every effect class of the kit keeps for its control side: numbered parameters
// with their accepted ranges, and the bypass, denormal-noise and reset requests.
//
// Control threads write through set()/setClamped(); the render thread picks the values
// up at the start of a block (version() tells it when something changed). Everything is
// a relaxed atomic, so neither side ever waits.

#include "sound/dsp/kit.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace snd::dsp::detail {

struct ParamRange {
    float lo, hi;
};

// The switches every effect class has: bypass, denormal noise and the reset request.
struct KitSwitchState {
    std::atomic<bool> bypass{false};
    std::atomic<bool> noise{false};

    void requestReset() { resetPending_.store(true, std::memory_order_release); }
    // Render thread: true once per reset request (a plain read first, so that a block
    // without a request writes nothing).
    bool takeReset()
    {
        return resetPending_.load(std::memory_order_acquire) && resetPending_.exchange(false, std::memory_order_acq_rel);
    }

private:
    std::atomic<bool> resetPending_{false};
};

template <int N>
class KitState : public KitSwitchState {
public:
    KitState(const ParamRange (&ranges)[N], const float (&initial)[N])
    {
        for (int i = 0; i < N; ++i) {
            range_[i] = ranges[i];
            value_[i].store(initial[i], std::memory_order_relaxed);
        }
    }

    static constexpr int count() { return N; }

    // Stores a value inside the range; anything else (NaN included) is refused and the
    // old value stays.
    int set(int index, float v)
    {
        if (index < 0 || index >= N || !std::isfinite(v) || v < range_[index].lo || v > range_[index].hi)
            return Refused;
        store(index, v);
        return Ok;
    }

    // Stores the nearest value inside the range and answers Refused when it had to move
    // it; NaN is refused and the old value stays.
    int setClamped(int index, float v)
    {
        if (index < 0 || index >= N || std::isnan(v))
            return Refused;
        const float c = std::clamp(v, range_[index].lo, range_[index].hi);
        store(index, c);
        return c == v ? Ok : Refused;
    }

    float get(int index) const
    {
        return index >= 0 && index < N ? value_[index].load(std::memory_order_relaxed) : 0.f;
    }
    // Render thread: the value as the block uses it.
    float operator[](int index) const { return value_[index].load(std::memory_order_relaxed); }

    // Narrows a range after construction (a limit that depends on the sample rate).
    void setRange(int index, ParamRange r) { range_[index] = r; }
    ParamRange range(int index) const { return range_[index]; }

    unsigned version() const { return version_.load(std::memory_order_acquire); }
    void touch() { version_.fetch_add(1, std::memory_order_release); }

private:
    void store(int index, float v)
    {
        value_[index].store(v, std::memory_order_relaxed);
        touch();
    }

    ParamRange range_[N];
    std::atomic<float> value_[N];
    std::atomic<unsigned> version_{1};
};

// What every create() refuses: no channel or a rate that is no positive number.
inline bool acceptableFormat(float sampleRate, int channels)
{
    return channels >= 1 && sampleRate > 0.f && std::isfinite(sampleRate);
}

// Checks the planar buffers a process() call was handed.
inline bool validBuffers(float* const* in, float* const* out, int channels, int frames)
{
    if (!in || !out || frames < 1)
        return false;
    for (int c = 0; c < channels; ++c)
        if (!in[c] || !out[c])
            return false;
    return true;
}

// Copies the input to the output where they are not the same buffers.
inline void passThrough(float* const* in, float* const* out, int channels, int frames)
{
    for (int c = 0; c < channels; ++c)
        if (out[c] != in[c])
            std::copy(in[c], in[c] + frames, out[c]);
}

// A tiny alternating offset fed into recursive paths while denormal noise is on; it keeps
// decaying state away from subnormal numbers without reaching the output audibly.
class DenormalNoise {
public:
    void enable(bool on) { amp_ = on ? 1e-18f : 0.f; }
    float next()
    {
        sign_ = -sign_;
        return amp_ * sign_;
    }

private:
    float amp_ = 0.f;
    float sign_ = 1.f;
};

} // namespace snd::dsp::detail
