#pragma once
// Silence on the render path: a block whose every sample is exactly zero, fed to a stage
// whose state is silent too (filter memories at zero, delay lines holding only zeros, an
// envelope at rest), gives zeros again and leaves that state as it was, apart from what
// only counts the time (an oscillator's phase, a smoother's glide, a fade's frames left).
// A stage that finds both takes the short way: it advances what moves with time exactly
// as its full loop would, frame by frame, and touches no sample. What comes out, and
// the state it is left in, are bit for bit those of the full loop: nothing heard changes,
// only the work.
//
// "Zero" is +0.0 exactly (all bits clear): a -0.0 or a tiny value left by a decaying tail
// is not silence, and the stage runs its full loop until its state really is zero.
//
// The short ways can be switched off (setSilenceShortcuts(false)) so that tests and
// benchmarks run the full loops over the same session and compare.

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace snd::fx {

namespace detail {
extern std::atomic<bool> g_silenceShortcuts;
} // namespace detail

// Whether the stages may take the short way through silence (on unless switched off).
inline bool silenceShortcuts() { return detail::g_silenceShortcuts.load(std::memory_order_relaxed); }
// Any thread; the render thread sees it from its next block.
void setSilenceShortcuts(bool on);

// How many times a stage was handed silence and still had to run its full loop (its
// state not silent yet: a tail ringing out, a line still holding sound): once every tail
// has died away, a graph at rest adds nothing here. Relaxed; for tests and benchmarks.
std::uint64_t fullRunsOnSilence();
void countFullRunOnSilence();

namespace detail {
// Four values' bits at once (the compiler's vector type, loaded without alignment).
using Bits4 = std::uint32_t __attribute__((vector_size(16)));
inline Bits4 load4(const float* s)
{
    Bits4 v;
    std::memcpy(&v, s, sizeof v);
    return v;
}
inline std::uint32_t fold(Bits4 v) { return v[0] | v[1] | v[2] | v[3]; }
inline std::uint32_t orBits16(const float* s)
{
    return fold((load4(s) | load4(s + 4)) | (load4(s + 8) | load4(s + 12)));
}
inline std::uint32_t orBits64(const float* s)
{
    Bits4 a = load4(s) | load4(s + 4), b = load4(s + 8) | load4(s + 12);
    for (int k = 16; k < 64; k += 16) {
        a |= load4(s + k) | load4(s + k + 4);
        b |= load4(s + k + 8) | load4(s + k + 12);
    }
    return fold(a | b);
}
} // namespace detail

// True when all `n` values are +0.0. The first 16 values decide a block of music at
// once; silence is then read 64 values at a time.
inline bool isSilent(const float* s, std::size_t n)
{
    std::size_t i = 0;
    if (n >= 16) {
        if (detail::orBits16(s))
            return false;
        i = 16;
    }
    for (; i + 64 <= n; i += 64)
        if (detail::orBits64(s + i))
            return false;
    std::uint32_t any = 0;
    for (; i < n; ++i)
        any |= std::bit_cast<std::uint32_t>(s[i]);
    return any == 0;
}

// The same for `channels` planar buffers of `frames` values.
inline bool isSilent(const float* const* s, int channels, int frames)
{
    for (int c = 0; c < channels; ++c)
        if (!isSilent(s[c], std::size_t(frames)))
            return false;
    return true;
}

// A value as its bits, for stages that or together what they write.
inline std::uint32_t bitsOf(float v) { return std::bit_cast<std::uint32_t>(v); }

} // namespace snd::fx
