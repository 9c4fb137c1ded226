#pragma once
// A deck's effect banks: one entry of a bank (the effect, what the skin is told about it
// and the ranges of its parameters), the dry/wet frame around a bank with its two DSPs,
// and the values the banks and the engine's effect actions report.
//
// Threads: entries and the frame's control side belong to the engine thread. The two
// DSPs run on the render thread; they read the frame's atomics, touch only the frame's
// own buffer and state, and never wait or allocate.

#include "app/bus/AudioProperty.h"
#include "app/bus/audiotypes.h"
#include "app/bus/effect_reports.h"
#include "sound/core/sound.h"

#include <QMetaType>
#include <QVector>

#include <atomic>
#include <memory>


namespace dj::audio {

class IAudioEffect;
class CAudioEffectZPEffect;
class EffectConfig;

// v moved into the closed range between a and b, whichever of them is larger: the rule
// by which wetness, knob limits and parameters are held inside their limits.
inline double clampBetween(double v, double a, double b)
{
    if (a <= b)
        return v < a ? a : (v < b ? v : b);
    return v > a ? a : (v > b ? v : b);
}

// One entry of a bank; the deck owns the effect.
struct BassEffect {
    IAudioEffect* effect = nullptr;
    AUDIOEffect info;
    AudioProperty params[6];
    bool installed = false; // the effect sits on the deck mixer now
};

// The dry/wet frame around one bank. The dry DSP copies the block before the bank's
// effects run, the wet DSP mixes it back: out = w * processed + (1 - w) * dry.
//
// The wetness follows its target in a ramp of rampFrames (no step when it jumps).
// For switching effects in and out, the frame can be asked to duck: the share of the
// processed signal then falls to nothing along the same ramp, so that the bank's
// chain can change unheard, and rises again when the duck is released.
class EffectBankFrame {
public:
    // 100 ms of stereo float at the output rate (at least at 44100 Hz).
    explicit EffectBankFrame(int outputRate);

    int size() const { return m_size; }          // floats in the dry buffer
    int rampFrames() const { return m_ramp; }

    void setWetness(float w) { m_target.store(w, std::memory_order_relaxed); }
    float wetness() const { return m_target.load(std::memory_order_relaxed); }
    // The wetness the render thread applied at the end of its last block.
    float appliedWetness() const { return m_appliedShown.load(std::memory_order_relaxed); }

    void setDucked(bool on) { m_duckTarget.store(on ? 0.f : 1.f, std::memory_order_relaxed); }
    bool duckRequested() const { return m_duckTarget.load(std::memory_order_relaxed) == 0.f; }
    // True once the render thread has reached the full duck.
    bool fullyDucked() const { return m_duckShown.load(std::memory_order_acquire) == 0.f; }
    // Blocks mixed so far (the engine thread watches it to see whether audio runs).
    unsigned long long blocks() const { return m_blocks.load(std::memory_order_acquire); }

    static void DryStreamDSPProc(snd::Handle dsp, snd::Handle channel, float* buffer, int frames,
                                 int channels, void* user);
    static void WetStreamDSPProc(snd::Handle dsp, snd::Handle channel, float* buffer, int frames,
                                 int channels, void* user);

private:
    std::unique_ptr<float[]> m_dry;
    int m_size = 0;
    int m_ramp = 441;
    float m_step = 1.f / 441.f;
    std::atomic<float> m_target{0.f};
    std::atomic<float> m_duckTarget{1.f};
    std::atomic<float> m_appliedShown{0.f};
    std::atomic<float> m_duckShown{1.f};
    std::atomic<unsigned long long> m_blocks{0};
    // Render thread only.
    int m_copied = 0;       // floats the dry DSP copied for the block in flight
    float m_applied = 0.f;  // the wetness in effect
    float m_duck = 1.f;     // the share of the processed signal allowed by the duck
    bool m_started = false;
};

// The pair as free functions, under the names the deck mixer's chain lists.
inline void DryStreamDSPProc(snd::Handle dsp, snd::Handle channel, float* buffer, int frames,
                             int channels, void* user)
{
    EffectBankFrame::DryStreamDSPProc(dsp, channel, buffer, frames, channels, user);
}
inline void WetStreamDSPProc(snd::Handle dsp, snd::Handle channel, float* buffer, int frames,
                             int channels, void* user)
{
    EffectBankFrame::WetStreamDSPProc(dsp, channel, buffer, frames, channels, user);
}

} // namespace dj::audio
