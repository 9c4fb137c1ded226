#pragma once
// Building blocks shared by the built-in effects: biquad design and state, delay lines,
// parameter smoothing and the denormal guard.

#include "sound/fx/params.h"
#include "sound/fx/silence.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include <sys/mman.h>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define SND_FX_HAVE_MXCSR 1
#endif

namespace snd::fx::detail {

inline constexpr double Pi = 3.14159265358979323846;

// Sets flush-to-zero and denormals-are-zero for the life of the object and restores the
// caller's mode afterwards.
class DenormalGuard {
public:
    DenormalGuard()
    {
#ifdef SND_FX_HAVE_MXCSR
        saved_ = _mm_getcsr();
        _mm_setcsr(saved_ | 0x8040u);
#endif
    }
    ~DenormalGuard()
    {
#ifdef SND_FX_HAVE_MXCSR
        _mm_setcsr(saved_);
#endif
    }
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

private:
#ifdef SND_FX_HAVE_MXCSR
    unsigned saved_ = 0;
#endif
};

// Flushes a value that has become tiny to zero; used in feedback paths so that the
// state stays clean even where the floating-point mode cannot be set.
inline float flush(float v) { return std::fabs(v) < 1e-25f ? 0.0f : v; }
inline double flush(double v) { return std::fabs(v) < 1e-30 ? 0.0 : v; }

template <class T>
inline T clampv(T v, T lo, T hi) { return v < lo ? lo : (v > hi ? hi : v); }

inline bool allFinite() { return true; }
template <class... R>
inline bool allFinite(float v, R... rest) { return std::isfinite(v) && allFinite(rest...); }

inline bool selected(ChannelMask mask, int ch) { return ch < 32 && (mask & channelBit(ch)) != 0; }

// The cookbook filter shapes, realised as a trapezoidal state-variable filter: the same
// magnitude and phase as the cookbook's bilinear biquads, but stable however quickly the
// coefficients move (a direct-form biquad is not).
struct BiquadCoeffs {
    double a1 = 1, a2 = 0, a3 = 0;   // the filter core
    double m0 = 1, m1 = 0, m2 = 0;   // output mix of input, band and low outputs
    double g = 1, k = 1;             // prewarped frequency and damping (for the response)
};

struct BiquadDesign {
    BiquadKind kind = BiquadKind::LowPass;
    double centreHz = 1000;
    double gainDb = 0;
    double bandwidthOct = 0;
    double q = 0.70710678;
    double shelfSlope = 0;
};

// The centre is held within [1 Hz, 0.4999 * rate], Q within [0.01, 100], the bandwidth
// within [0.01, 12] octaves and the gain within [-120, 60] dB.
BiquadCoeffs designBiquad(const BiquadDesign& d, double sampleRate);

// Magnitude in dB of a design at `hz`.
double magnitudeDb(const BiquadCoeffs& c, double hz, double sampleRate);

struct BiquadState {
    double ic1 = 0, ic2 = 0;
    void clear() { ic1 = ic2 = 0; }
    inline float tick(const BiquadCoeffs& c, float in)
    {
        const double v0 = in;
        const double v3 = v0 - ic2;
        const double v1 = c.a1 * ic1 + c.a2 * v3;
        const double v2 = ic2 + c.a2 * ic1 + c.a3 * v3;
        ic1 = flush(2.0 * v1 - ic1);
        ic2 = flush(2.0 * v2 - ic2);
        return float(c.m0 * v0 + c.m1 * v1 + c.m2 * v2);
    }
};

// One-pole smoothing toward a target, with a time constant in seconds.
class Smoother {
public:
    void setup(double sampleRate, double seconds, int stepFrames = 1)
    {
        coeff_ = seconds <= 0 ? 0.0 : std::exp(-double(stepFrames) / (seconds * sampleRate));
    }
    void snap(double v) { cur_ = target_ = v; }
    void setTarget(double v) { target_ = v; }
    double target() const { return target_; }
    double value() const { return cur_; }
    bool settled() const { return cur_ == target_; }
    // Advances one step and returns the new value; snaps when within `eps` of the target.
    double step(double eps = 1e-6)
    {
        cur_ = target_ + (cur_ - target_) * coeff_;
        if (std::fabs(cur_ - target_) <= eps)
            cur_ = target_;
        return cur_;
    }

private:
    double coeff_ = 0;
    double cur_ = 0;
    double target_ = 0;
};

// Floats that start as zero pages of the system's own: a page takes memory only once it
// is written, so a long delay line of an effect that never runs costs nothing resident.
// Small buffers come from the heap, zeroed.
class ZeroedFloats {
public:
    ZeroedFloats() = default;
    ~ZeroedFloats() { release(); }
    ZeroedFloats(const ZeroedFloats& other)
    {
        assign(other.size_);
        if (size_)
            std::memcpy(data_, other.data_, size_ * sizeof(float));
    }
    ZeroedFloats& operator=(const ZeroedFloats& other)
    {
        if (this != &other) {
            ZeroedFloats copy(other);
            swap(copy);
        }
        return *this;
    }
    ZeroedFloats(ZeroedFloats&& other) noexcept { swap(other); }
    ZeroedFloats& operator=(ZeroedFloats&& other) noexcept
    {
        swap(other);
        return *this;
    }
    void swap(ZeroedFloats& other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(mapped_, other.mapped_);
    }

    // n zeros, in place of what was held. Throws std::bad_alloc when the memory is refused.
    void assign(std::size_t n)
    {
        release();
        if (n == 0)
            return;
        const std::size_t bytes = n * sizeof(float);
        if (bytes >= kMapFrom) {
            void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED)
                throw std::bad_alloc();
            data_ = static_cast<float*>(p);
            mapped_ = true;
        } else {
            data_ = static_cast<float*>(std::calloc(n, sizeof(float)));
            if (!data_)
                throw std::bad_alloc();
        }
        size_ = n;
    }
    void zero()
    {
        if (size_)
            std::memset(data_, 0, size_ * sizeof(float));
    }
    std::size_t size() const { return size_; }
    float* data() { return data_; }
    const float* data() const { return data_; }
    float& operator[](std::size_t i) { return data_[i]; }
    float operator[](std::size_t i) const { return data_[i]; }

private:
    static constexpr std::size_t kMapFrom = 256 * 1024;
    void release()
    {
        if (mapped_)
            ::munmap(data_, size_ * sizeof(float));
        else
            std::free(data_);
        data_ = nullptr;
        size_ = 0;
        mapped_ = false;
    }
    float* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
};

// A multi-channel circular delay line with a power-of-two length, allocated once. Its
// memory is taken as it is written (see ZeroedFloats); clearing a line nothing was written
// to since costs nothing.
class DelayLine {
public:
    DelayLine() = default;
    // A copy of a line nothing was written to is fresh zero pages too.
    DelayLine(const DelayLine& other)
        : len_(other.len_), mask_(other.mask_), pos_(other.pos_), channels_(other.channels_), written_(other.written_),
          quiet_(other.quiet_)
    {
        if (other.written_)
            buf_ = other.buf_;
        else
            buf_.assign(other.buf_.size());
    }
    DelayLine& operator=(const DelayLine& other)
    {
        if (this != &other) {
            DelayLine copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    DelayLine(DelayLine&&) noexcept = default;
    DelayLine& operator=(DelayLine&&) noexcept = default;

    void allocate(int channels, std::size_t minLength)
    {
        std::size_t n = 1;
        while (n < minLength + 4)
            n <<= 1;
        len_ = n;
        mask_ = n - 1;
        channels_ = channels;
        buf_.assign(n * std::size_t(channels));
        pos_ = 0;
        written_ = false;
        quiet_ = n;
    }
    void clear()
    {
        if (written_)
            buf_.zero();
        written_ = false;
        pos_ = 0;
        quiet_ = len_;
    }
    std::size_t capacity() const { return len_ - 4; }
    // Writes the sample of channel ch at the current position.
    inline void write(int ch, float v)
    {
        buf_[std::size_t(ch) * len_ + pos_] = v;
        written_ = true;
    }
    // Sample written `delay` frames before the current position (delay >= 1 for a value
    // written in an earlier frame).
    inline float read(int ch, std::size_t delay) const
    {
        return buf_[std::size_t(ch) * len_ + ((pos_ - delay) & mask_)];
    }
    // Linear interpolation at a fractional delay.
    inline float readFrac(int ch, double delay) const
    {
        const double fl = std::floor(delay);
        const std::size_t d = std::size_t(fl);
        const float t = float(delay - fl);
        const float a = read(ch, d);
        const float b = read(ch, d + 1);
        return a + (b - a) * t;
    }
    // Linear interpolation between the samples `delay` and `delay + 1` frames back.
    inline float readAt(int ch, std::size_t delay, float t) const
    {
        const float* b = buf_.data() + std::size_t(ch) * len_;
        const float a = b[(pos_ - delay) & mask_];
        return a + (b[(pos_ - delay - 1) & mask_] - a) * t;
    }
    inline void advance() { pos_ = (pos_ + 1) & mask_; }
    inline void advance(std::size_t frames) { pos_ = (pos_ + frames) & mask_; }

    // Whether the line holds only +0.0: every frame of it was written with +0.0 in every
    // channel since the last value that was anything else (or since it was made or
    // cleared). Its effect tells it, a block at a time, with noteWritten.
    bool quiet() const { return quiet_ >= len_; }
    // After a block of `frames` frames that wrote channels 0..channels-1: `bits` is the or
    // of the bits of every value written. A block over fewer channels than the line has
    // leaves the others as they were, so it counts only where they are known to be zero.
    void noteWritten(std::uint32_t bits, std::size_t frames, int channels)
    {
        if (bits)
            quiet_ = 0;
        else if (channels >= channels_ || quiet_ >= len_)
            quiet_ = std::min(quiet_ + frames, len_);
    }

    // Raw access for loops that keep their own position: channel ch's ring of
    // length() floats, the current position and the index mask.
    float* channel(int ch) { return buf_.data() + std::size_t(ch) * len_; }
    const float* channel(int ch) const { return buf_.data() + std::size_t(ch) * len_; }
    std::size_t position() const { return pos_; }
    std::size_t mask() const { return mask_; }

private:
    ZeroedFloats buf_;
    std::size_t len_ = 0, mask_ = 0, pos_ = 0;
    int channels_ = 0;
    bool written_ = false;
    std::size_t quiet_ = 0; // frames written with +0.0 alone, up to len_
};

} // namespace snd::fx::detail
