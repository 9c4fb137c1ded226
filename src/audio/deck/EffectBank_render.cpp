// A bank's dry/wet frame on the render thread: the dry stage copies the block before the
// bank's effects run, the wet stage mixes it back at the wetness, ramped, and with the
// duck that lets the bank's chain change unheard.
//
// Everything here runs on the render thread, the sound layer's thread that pulls the deck
// mixer: it allocates nothing (the dry buffer is made with the frame), does no file I/O,
// takes no lock and never waits. The wetness and the duck reach it through atomics; what
// it applied goes back through atomics the engine thread reads.

#include "audio/deck/EffectBank.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dj::audio {

namespace {
inline float towards(float current, float target, float step)
{
    if (current < target)
        return std::min(target, current + step);
    if (current > target)
        return std::max(target, current - step);
    return current;
}
} // namespace

void EffectBankFrame::DryStreamDSPProc(snd::Handle, snd::Handle, float* buffer, int frames, int channels,
                                       void* user)
{
    auto* f = static_cast<EffectBankFrame*>(user);
    const long long wanted = (long long)std::max(frames, 0) * std::max(channels, 0);
    // A block longer than the buffer keeps only its start; the mix treats the rest as
    // processed (the buffer is 100 ms, longer than any block the mixer renders).
    f->m_copied = int(std::min<long long>(wanted, f->m_size));
    if (f->m_copied > 0)
        std::memcpy(f->m_dry.get(), buffer, sizeof(float) * size_t(f->m_copied));
}

void EffectBankFrame::WetStreamDSPProc(snd::Handle, snd::Handle, float* buffer, int frames, int channels,
                                       void* user)
{
    auto* f = static_cast<EffectBankFrame*>(user);
    const float target = f->m_target.load(std::memory_order_relaxed);
    const float duckTarget = f->m_duckTarget.load(std::memory_order_relaxed);
    if (!f->m_started) {
        // The first block takes the wetness as it stands: nothing was heard before.
        f->m_applied = target;
        f->m_duck = duckTarget;
        f->m_started = true;
    }
    if (channels <= 0 || frames <= 0) {
        f->m_copied = 0;
        return;
    }
    const int copiedFrames = f->m_copied / channels;
    const int mixed = std::min(frames, copiedFrames);
    const float* dry = f->m_dry.get();
    float w = f->m_applied;
    float duck = f->m_duck;
    for (int i = 0; i < mixed; ++i) {
        w = towards(w, target, f->m_step);
        duck = towards(duck, duckTarget, f->m_step);
        const float share = w * duck;
        float* frame = buffer + size_t(i) * size_t(channels);
        const float* d = dry + size_t(i) * size_t(channels);
        for (int c = 0; c < channels; ++c) {
            float out = d[c] + share * (frame[c] - d[c]);
            // Effects ringing out into silence leave denormal tails; they end here.
            if (std::fabs(out) < 1e-30f)
                out = 0.f;
            frame[c] = out;
        }
    }
    f->m_applied = w;
    f->m_duck = duck;
    f->m_copied = 0;
    f->m_appliedShown.store(w, std::memory_order_relaxed);
    f->m_duckShown.store(duck, std::memory_order_release);
    f->m_blocks.fetch_add(1, std::memory_order_acq_rel);
}

} // namespace dj::audio
