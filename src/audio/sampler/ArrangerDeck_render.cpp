// ArrangerDeck: what runs on the render thread, the sequencer's stream. It allocates
// nothing, takes no lock and touches no file: hits come from a lock-free queue, voices
// live in a fixed array, and the samples' memory stays valid while a pull runs (a load
// cuts the slot's voices through a generation count and frees the old memory only after
// the render thread passed a block boundary).
//
// A hit is due at a moment of the process clock; it starts at the frame of this block
// where that moment falls, waits for a later block when it falls beyond this one, and
// starts at once when it is already due.

#include "audio/sampler/ArrangerDeck.h"

#include "audio/sampler/SamplerClock.h"
#include "audio/sampler/BassArrangerSample.h"

#include <algorithm>
#include <cstring>

namespace dj::audio {

void ArrangerDeck::renderVoices(float* buffer, int frames)
{
    for (Voice& v : m_voices) {
        if (!v.sound)
            continue;
        const auto* sound = static_cast<const BassArrangerSample::Sound*>(v.sound);
        int at = v.startOffset;
        v.startOffset = 0;
        const long long left = sound->count - v.position;
        const int n = int(std::min<long long>(frames - at, left));
        const float* src = sound->frames.data() + size_t(v.position) * 2;
        float* dst = buffer + size_t(at) * 2;
        for (int i = 0; i < n * 2; ++i)
            dst[i] += src[i];
        v.position += n;
        if (v.position >= sound->count)
            v = Voice();
    }
}

int ArrangerDeck::StreamProc(float* buffer, int frames, void* user)
{
    auto* self = static_cast<ArrangerDeck*>(user);
    std::fill(buffer, buffer + size_t(frames) * 2, 0.0f);

    // Cuts first: a stop cuts everything, a load or a stop of one slot its own voices.
    const unsigned cutAll = self->m_cutAll.load(std::memory_order_acquire);
    if (cutAll != self->m_seenCutAll) {
        self->m_seenCutAll = cutAll;
        for (Voice& v : self->m_voices)
            v = Voice();
        self->m_waitingCount = 0;
        const unsigned cutHead = self->m_cutHead.load(std::memory_order_relaxed);
        const unsigned tail = self->m_hitTail.load(std::memory_order_relaxed);
        const unsigned head = self->m_hitHead.load(std::memory_order_acquire);
        if (cutHead - tail <= head - tail)
            self->m_hitTail.store(cutHead, std::memory_order_release);
    }
    for (int s = 0; s < kSamples; ++s) {
        BassArrangerSample* sample = self->m_samples[size_t(s)];
        const unsigned cut = sample ? sample->cutGeneration() : 0;
        if (cut != self->m_seenCut[size_t(s)]) {
            self->m_seenCut[size_t(s)] = cut;
            for (Voice& v : self->m_voices)
                if (v.slot == s)
                    v = Voice();
        }
    }

    // New hits join the waiting ones.
    const unsigned head = self->m_hitHead.load(std::memory_order_acquire);
    unsigned tail = self->m_hitTail.load(std::memory_order_relaxed);
    while (tail != head && self->m_waitingCount < kQueue) {
        self->m_waiting[size_t(self->m_waitingCount++)] = self->m_hits[tail % unsigned(kQueue)];
        ++tail;
    }
    self->m_hitTail.store(tail, std::memory_order_release);

    if (self->m_waitingCount > 0) {
        const double now = SamplerClock::now();
        int kept = 0;
        for (int i = 0; i < self->m_waitingCount; ++i) {
            const Hit hit = self->m_waiting[size_t(i)];
            const double offset = (hit.due - now) * double(self->m_rate);
            if (offset >= double(frames)) {
                self->m_waiting[size_t(kept++)] = hit;
                continue;
            }
            BassArrangerSample* sample = self->m_samples[size_t(hit.slot)];
            const BassArrangerSample::Sound* sound = sample ? sample->sound() : nullptr;
            if (!sound || sound->count <= 0)
                continue;
            Voice* free = nullptr;
            for (Voice& v : self->m_voices)
                if (!v.sound) {
                    free = &v;
                    break;
                }
            if (!free)
                continue;
            free->sound = sound;
            free->position = 0;
            free->slot = hit.slot;
            free->startOffset = std::clamp(int(offset), 0, frames - 1);
        }
        self->m_waitingCount = kept;
    }
    self->renderVoices(buffer, frames);
    return frames;
}

} // namespace dj::audio
