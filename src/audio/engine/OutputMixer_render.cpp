// The output mixer on the render thread: the guards at both ends of every output's chain,
// and the master volume stage, which ramps to the engine's master volume and adds the
// +3 dB the master limiter takes back (the limiter itself is an effect,
// CAudioEffectZPEffect_render.cpp).
//
// Everything here runs on the render thread, the sound layer's thread that pulls the
// output: it allocates nothing, does no file I/O, takes no lock and never waits. The
// master volume reaches it through an atomic the engine writes.

#include "audio/engine/OutputMixer.h"

#include "sound/fx/sample_guard.h"
#include "sound/fx/silence.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace dj::audio {

namespace {
constexpr float kPlus3dB = 1.4125376f;
static_assert(std::atomic<float>::is_always_lock_free, "the volume stage reads the master volume without a lock");
} // namespace

void OutputMixer::InputGuardDSP(snd::Handle, snd::Handle, float* buffer, int frames, int channels, void*)
{
    // What the sources mixed (decks, inputs, the pre-listen), before anything reads it.
    snd::fx::boundSamples(buffer, size_t(frames) * size_t(channels), kInputBound);
}

void OutputMixer::OutputGuardDSP(snd::Handle, snd::Handle, float* buffer, int frames, int channels, void*)
{
    // What the device plays, whatever the stages before made of it.
    snd::fx::boundSamples(buffer, size_t(frames) * size_t(channels), kOutputBound);
}

void OutputMixer::MasterVolumeDSP(snd::Handle, snd::Handle, float* buffer, int frames, int channels,
                                  void* user)
{
    auto* state = static_cast<VolumeState*>(user);
    float target = state->source ? state->source->load(std::memory_order_relaxed) : 1.0f;
    // A volume that is not a number would stay in the ramp for ever: it holds the last one.
    if (!std::isfinite(target))
        target = std::isfinite(state->current) ? state->current : 1.0f;
    const int values = frames * channels;
    const double diff = double(target) - double(state->current);
    int ramp = 0;
    float step = 0;
    if (std::fabs(diff) <= 0.001) {
        state->current = target;
    } else {
        ramp = 100;
        step = float(diff / 100.0);
    }
    // Silence at a volume that holds (finite, not negative): +0.0 times it is +0.0.
    if (ramp == 0 && !std::signbit(target) && snd::fx::silenceShortcuts()
        && snd::fx::isSilent(buffer, size_t(std::max(values, 0))))
        return;
    for (int i = 0; i < values; ++i) {
        float gain = target;
        if (ramp > 0) {
            state->current += step;
            gain = state->current;
            --ramp;
        }
        buffer[i] = buffer[i] * gain * kPlus3dB;
    }
}

} // namespace dj::audio
