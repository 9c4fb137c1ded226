#pragma once
// The low-frequency oscillator of the kit's modulation effects (delay, chorus and
// flanger, resonant low-pass, phaser): four shapes and a phase offset between channels.
//
// Shapes: 0 sinusoidal, 1 saw (rising), 2 triangular, 3 none (the value stays at the
// centre). Phase offsets between neighbouring channels: 0, 1, 2, 3 for 0, 90, 180 and
// 270 degrees. Values run from -1 to 1.

#include <algorithm>
#include <atomic>
#include <cmath>

namespace snd::dsp::detail {

class Lfo {
public:
    enum Shape : int { Sine = 0, Saw = 1, Triangle = 2, None = 3 };

    void setRate(double hz, double sampleRate) { inc_ = sampleRate > 0 ? std::max(hz, 0.0) / sampleRate : 0.0; }
    void setShape(int shape) { shape_ = shape; }
    void setPhaseOffset(int code) { offset_ = (code >= 0 && code <= 3) ? 0.25 * code : 0.0; }
    void reset() { phase_ = 0.0; }

    // The value for channel `ch` at the current phase.
    double value(int ch) const
    {
        double p = phase_ + offset_ * ch;
        p -= std::floor(p);
        switch (shape_) {
        case Sine: return std::sin(6.283185307179586 * p);
        case Saw: return 2.0 * p - 1.0;
        case Triangle: return p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p;
        default: return 0.0;
        }
    }
    // Moves on by `frames` frames.
    void advance(int frames = 1)
    {
        phase_ += inc_ * frames;
        if (phase_ >= 1.0)
            phase_ -= std::floor(phase_);
    }
    double phase() const { return phase_; }
    int shape() const { return shape_; }

private:
    double phase_ = 0.0;
    double inc_ = 0.0;
    double offset_ = 0.0;
    int shape_ = Sine;
};

} // namespace snd::dsp::detail

namespace snd::dsp::detail {

// The oscillator settings as the control side holds them (relaxed atomics).
struct LfoSettings {
    std::atomic<int> shape{Lfo::Sine};
    std::atomic<int> phase{0};

    // 0..3 are stored; anything else is refused (2) and the setting stays.
    int setShape(int v) { return store(shape, v); }
    int setPhase(int v) { return store(phase, v); }
    // Render thread: hands the current settings to an oscillator.
    void applyTo(Lfo& lfo) const
    {
        lfo.setShape(shape.load(std::memory_order_relaxed));
        lfo.setPhaseOffset(phase.load(std::memory_order_relaxed));
    }

private:
    static int store(std::atomic<int>& a, int v)
    {
        if (v < 0 || v > 3)
            return 2;
        a.store(v, std::memory_order_relaxed);
        return 0;
    }
};

} // namespace snd::dsp::detail
