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
// effects run, the wet DSP mixes it back: out = w * processed + (1 - w) * dry, with the
// wetness w read at each frame.
class EffectBankFrame {
public:
    // 100 ms of stereo float at the output rate (at least at 44100 Hz).
    explicit EffectBankFrame(int outputRate);

    int size() const { return m_size; } // floats in the dry buffer

    void setWetness(float w) { m_wetness.store(w, std::memory_order_relaxed); }
    float wetness() const { return m_wetness.load(std::memory_order_relaxed); }

    static void DryStreamDSPProc(snd::Handle dsp, snd::Handle channel, float* buffer, int frames,
                                 int channels, void* user);
    static void WetStreamDSPProc(snd::Handle dsp, snd::Handle channel, float* buffer, int frames,
                                 int channels, void* user);

private:
    std::unique_ptr<float[]> m_dry;
    int m_size = 0;
    std::atomic<float> m_wetness{0.f};
    // Render thread only: floats the dry DSP copied for the block in flight, and whether
    // they were all +0.0 (with the short ways through silence on).
    int m_copied = 0;
    bool m_drySilent = false;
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
