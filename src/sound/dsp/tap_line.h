#pragma once
// A multichannel delay line read at fractional delays, for the kit's delay-based
// effects. It sits on the sound layer's DelayLine and adds a clear that costs nothing on
// the render thread: after clear() only the frames written since count, older memory
// reads as silence until it is overwritten.

#include "sound/fx/dsp_util.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace snd::dsp::detail {

class TapLine {
public:
    // Allocates room for delays up to `maxDelayFrames` (the only allocation).
    void allocate(int channels, std::size_t maxDelayFrames)
    {
        line_.allocate(channels, maxDelayFrames + 2);
        longest_ = double(line_.capacity() - 1);
        valid_ = 0;
    }
    void clear() { valid_ = 0; }
    double longest() const { return longest_; }

    // The sample `delay` frames back (at least 1, at most longest()), interpolated.
    float read(int ch, double delay) const
    {
        delay = delay < 1.0 ? 1.0 : (delay > longest_ ? longest_ : delay);
        const double fl = std::floor(delay);
        const std::size_t whole = std::size_t(fl);
        const float t = float(delay - fl);
        if (whole + 1 <= valid_)
            return line_.readAt(ch, whole, t);
        if (whole <= valid_)
            return line_.read(ch, whole) * (1.f - t);
        return 0.f;
    }
    void write(int ch, float v) { line_.write(ch, v); }
    void advance()
    {
        line_.advance();
        if (valid_ < std::size_t(longest_) + 1)
            ++valid_;
    }
    void advance(std::size_t frames)
    {
        line_.advance(frames);
        valid_ = std::min(valid_ + frames, std::size_t(longest_) + 1);
    }

    // Every delay up to longest() reads written frames (nothing left from before a clear):
    // read() then equals the plain interpolated read of the line.
    bool full() const { return valid_ >= std::size_t(longest_) + 1; }
    // A delay as read() takes it apart: the whole frames (clamped to [1, longest()]) and
    // the fraction.
    void split(double delay, std::size_t& whole, float& t) const
    {
        delay = delay < 1.0 ? 1.0 : (delay > longest_ ? longest_ : delay);
        const double fl = std::floor(delay);
        whole = std::size_t(fl);
        t = float(delay - fl);
    }
    snd::fx::detail::DelayLine& line() { return line_; }

private:
    snd::fx::detail::DelayLine line_;
    double longest_ = 1.0;
    std::size_t valid_ = 0;
};

} // namespace snd::dsp::detail
