// A bank's dry/wet frame on the render thread: the dry stage copies the block before the
// bank's effects run, the wet stage mixes it back at the wetness.
//
// Everything here runs on the render thread, the sound layer's thread that pulls the deck
// mixer: it allocates nothing (the dry buffer is made with the frame), does no file I/O,
// takes no lock and never waits. The wetness reaches it through an atomic.

#include "audio/deck/EffectBank.h"

#include "sound/fx/silence.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dj::audio {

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
    f->m_drySilent = f->m_copied > 0 && snd::fx::silenceShortcuts()
        && snd::fx::isSilent(f->m_dry.get(), size_t(f->m_copied));
}

void EffectBankFrame::WetStreamDSPProc(snd::Handle, snd::Handle, float* buffer, int frames, int channels,
                                       void* user)
{
    auto* f = static_cast<EffectBankFrame*>(user);
    if (channels <= 0 || frames <= 0) {
        f->m_copied = 0;
        return;
    }
    const int mixed = std::min(frames, f->m_copied / channels);
    // Silence before the bank and after it: w * 0 + (1 - w) * 0 is a zero, which the end
    // of tails below makes +0.0, for any finite wetness; the block stays as it is.
    if (f->m_drySilent && mixed == frames && std::isfinite(f->m_wetness.load(std::memory_order_relaxed))
        && snd::fx::isSilent(buffer, size_t(frames) * size_t(channels))) {
        f->m_copied = 0;
        return;
    }
    const float* dry = f->m_dry.get();
    for (int i = 0; i < mixed; ++i) {
        const float w = f->m_wetness.load(std::memory_order_relaxed);
        float* frame = buffer + size_t(i) * size_t(channels);
        const float* d = dry + size_t(i) * size_t(channels);
        for (int c = 0; c < channels; ++c) {
            float out = w * frame[c] + (1.f - w) * d[c];
            // Effects ringing out into silence leave denormal tails; they end here.
            if (std::fabs(out) < 1e-30f)
                out = 0.f;
            frame[c] = out;
        }
    }
    f->m_copied = 0;
}

} // namespace dj::audio
