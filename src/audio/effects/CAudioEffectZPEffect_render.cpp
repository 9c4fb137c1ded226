// The effect on the render thread: its DSP callback runs the filter chain over the
// block with smoothed knobs and the dry/wet crossfade of switching on and off.
//
// Everything here runs on the render thread, the sound layer's thread that pulls the
// channel: it allocates nothing (the work buffer is made on the owner's thread), does no
// file I/O, takes no lock that slow work holds (the effect's mutex is only try-locked:
// while the owner relinks the chain the block passes through dry) and never waits.
// Changes reach it by atomics (knob targets, flags, times and steps) and by the chain the
// owner relinks under the mutex; the owner lets go of the callback with snd::quiesce
// before it frees filters or the effect.

#include "audio/effects/CAudioEffectZPEffect.h"

#include "sound/fx/silence.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define DJ_HAVE_MXCSR 1
#endif

namespace dj::audio {

namespace {
constexpr int kMaxChannels = 8;

// Flush-to-zero and denormals-are-zero for the time of one callback, so that no filter
// of the chain slows down on the tail of a decaying signal.
class DenormalGuard {
public:
    DenormalGuard()
    {
#ifdef DJ_HAVE_MXCSR
        m_saved = _mm_getcsr();
        _mm_setcsr(m_saved | 0x8040);
#endif
    }
    ~DenormalGuard()
    {
#ifdef DJ_HAVE_MXCSR
        _mm_setcsr(m_saved);
#endif
    }

private:
    unsigned m_saved = 0;
};

// Marks the filters' process calls of this block as made on the render thread.
struct RenderThreadMark {
    RenderThreadMark() { ZPFilterBase::setOnMixingThread(true); }
    ~RenderThreadMark() { ZPFilterBase::setOnMixingThread(false); }
};
} // namespace

void CAudioEffectZPEffect::ZPDSPProc(snd::Handle, snd::Handle, float* buffer, int frames, int channels, void* user)
{
    static_cast<CAudioEffectZPEffect*>(user)->processBuffer(buffer, frames, channels);
}

// Hands knob k's current value to the chain. A filter the owner holds just then keeps
// its parameter: the knob is marked and handed again at the start of the next block, so
// its value is never lost until the knob moves again.
void CAudioEffectZPEffect::applyKnob(ZPFilterBase* head, int k)
{
    ZPFilterBase::takeMissedLock();
    head->SetEffectParam(k, float(m_current[k]));
    m_knobPending[k] = ZPFilterBase::takeMissedLock();
}

void CAudioEffectZPEffect::processBuffer(float* buffer, int frames, int channels)
{
    const bool active = m_always.load(std::memory_order_relaxed) || m_activated.load(std::memory_order_relaxed);
    float wet = m_wet.load(std::memory_order_relaxed);
    if (!active && !(wet > 0.f))
        return;
    if (!buffer || frames <= 0 || channels <= 0)
        return;
    // Never wait: while the owner relinks or reloads the chain, this block stays dry.
    if (!m_mutex.tryLock())
        return;
    ZPFilterBase* head = m_head;
    const int m = head ? head->channelCount() : 0;
    if (!head || !m_work || m < 1 || m > kMaxChannels || channels < m) {
        m_mutex.unlock();
        return;
    }
    RenderThreadMark mark;
    DenormalGuard denormals;
    for (int k = 0; k < 6; ++k)
        if (m_knobPending[k])
            applyKnob(head, k);

    const float onStep = m_onStep.load(std::memory_order_relaxed);
    const float offStep = m_offStep.load(std::memory_order_relaxed);
    const double s = m_smoothStep.load(std::memory_order_relaxed);
    const bool smoothing = m_smoothing.load(std::memory_order_relaxed);
    double target[6];
    bool moving = false;
    for (int k = 0; k < 6; ++k) {
        target[k] = m_target[k].load(std::memory_order_relaxed);
        if (std::abs(target[k] - m_current[k]) >= s)
            moving = true;
    }
    if (moving && !smoothing) {
        // Applied in full at the start of the callback.
        for (int k = 0; k < 6; ++k)
            if (target[k] != m_current[k]) {
                m_current[k] = target[k];
                applyKnob(head, k);
            }
        moving = false;
    }

    const int capacityFrames = m_workCapacity / m;
    float* work = m_work.get();
    float* ptrs[kMaxChannels];
    // A block of silence: the filters are handed zeros (each takes its own short way
    // where its state is silent), and where they give zeros back the crossfade of zeros
    // is zeros: only the wet level moves on, as the frame loop below moves it.
    const bool silentIn = snd::fx::silenceShortcuts()
        && snd::fx::isSilent(buffer, size_t(frames) * size_t(channels));
    int done = 0;
    while (done < frames) {
        int f = moving ? 1 : std::min(capacityFrames, frames - done);
        float* block = buffer + size_t(done) * size_t(channels);
        if (silentIn) {
            if (m_workZeros < m * f) {
                std::fill(work, work + size_t(m) * size_t(f), 0.f);
                m_workZeros = m * f;
            }
            for (int j = 0; j < m; ++j)
                ptrs[j] = work + size_t(j) * size_t(f);
        } else {
            m_workZeros = 0;
            for (int j = 0; j < m; ++j) {
                ptrs[j] = work + size_t(j) * size_t(f);
                for (int i = 0; i < f; ++i)
                    ptrs[j][i] = block[size_t(i) * size_t(channels) + size_t(j)];
            }
        }
        if (moving) {
            bool stepped = false;
            for (int k = 0; k < 6; ++k) {
                const double d = target[k] - m_current[k];
                if (std::abs(d) >= s) {
                    m_current[k] += d > 0 ? s : -s;
                    applyKnob(head, k);
                    stepped = true;
                } else if (d != 0) {
                    m_current[k] = target[k];
                    applyKnob(head, k);
                }
            }
            // Every knob has arrived: the rest of the buffer goes in whole blocks.
            if (!stepped)
                moving = false;
        }
        head->Process(ptrs, ptrs, f);
        if (silentIn && snd::fx::isSilent(work, size_t(m) * size_t(f))) {
            // x + w (y - x) and y of zeros are +0.0 (w >= 0): the block stays as it is.
            bool turnedOff = false;
            for (int i = 0; i < f; ++i) {
                if (active) {
                    if (wet >= 1.f)
                        break; // on in full: nothing moves for the rest of the block
                    for (int j = 0; j < m && wet < 1.f; ++j)
                        wet = std::clamp(wet + onStep, 0.f, 1.f);
                } else if (wet > 0.f) {
                    for (int j = 0; j < m && wet > 0.f; ++j)
                        wet = std::clamp(wet - offStep, 0.f, 1.f);
                    if (wet == 0.f)
                        turnedOff = true;
                } else {
                    break; // fully off: nothing moves for the rest of the block
                }
            }
            if (turnedOff)
                head->effectWasTurnedOff();
            done += f;
            continue;
        }
        m_workZeros = 0; // the filters left something in the work buffer
        if (silentIn)
            snd::fx::countFullRunOnSilence();
        // A chain whose state is no longer a number never reaches the output: its block
        // passes dry, and its filters start again from silence.
        bool finite = true;
        for (int j = 0; j < m && finite; ++j)
            for (int i = 0; i < f; ++i)
                if (!std::isfinite(ptrs[j][i])) {
                    finite = false;
                    break;
                }
        if (!finite) {
            for (int j = 0; j < m; ++j)
                for (int i = 0; i < f; ++i)
                    ptrs[j][i] = block[size_t(i) * size_t(channels) + size_t(j)];
            m_ranAway.store(true, std::memory_order_relaxed);
            head->resetChain();
        }

        // Wet and dry: the wet level takes one step per sample mixed, so a frame of m
        // channels moves it m steps (a transition of t ms ends after t / m ms of audio),
        // and every channel of the frame gets the frame's one mix.
        bool turnedOff = false;
        for (int i = 0; i < f; ++i) {
            float* frame = block + size_t(i) * size_t(channels);
            if (active) {
                for (int j = 0; j < m && wet < 1.f; ++j)
                    wet = std::clamp(wet + onStep, 0.f, 1.f);
            } else if (wet > 0.f) {
                for (int j = 0; j < m && wet > 0.f; ++j)
                    wet = std::clamp(wet - offStep, 0.f, 1.f);
                if (wet == 0.f)
                    turnedOff = true;
            } else {
                continue; // fully off: the frame keeps its dry samples
            }
            if (wet >= 1.f) {
                for (int j = 0; j < m; ++j)
                    frame[j] = ptrs[j][i];
            } else if (wet > 0.f) {
                // x + w (y - x): the crossfade (1 - w) x + w y, exact where the processed
                // sample equals the dry one.
                for (int j = 0; j < m; ++j)
                    frame[j] = frame[j] + wet * (ptrs[j][i] - frame[j]);
            }
        }
        if (turnedOff)
            head->effectWasTurnedOff();
        done += f;
    }
    for (int k = 0; k < 6; ++k)
        m_currentShown[k].store(m_current[k], std::memory_order_relaxed);
    m_wet.store(wet, std::memory_order_relaxed);
    m_mutex.unlock();
}

} // namespace dj::audio
