// BassSample3: what runs on the render thread, the slot's stream procedure and the
// deck's beat notice. Nothing here allocates, locks, decodes or touches a file: the
// sample is in memory, the stretcher and its work buffers were sized when the sample was
// loaded, and every value shared with the deck's thread is an atomic. Notices for the
// deck (the end of a one-shot) are left in an atomic flag that the slot's timer reads.

#include "audio/sampler/BassSample3.h"

#include "audio/sampler/SamplerClock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dj::audio {

void BassSample3::receiveBeatFromTrack(long long beat, double time)
{
    m_beatTime.store(time, std::memory_order_relaxed);
    m_beatIndex.store(int(beat), std::memory_order_release);
}

int BassSample3::produceStep()
{
    // One stretcher step: the frames it asks for go in, exactly kStepFrames come out.
    snd::dsp::TimeStretcher& st = *m_stretcher;
    const bool loop = m_loop.load(std::memory_order_relaxed);
    float pitch = 1.0f;
    st.setStretchPitchQFactor(float(stretchFactor()), pitch);
    const int need = std::min(st.framesNeeded(), m_capacity);
    float* left = m_inPlanar.data();
    float* right = m_inPlanar.data() + need;
    int fed = 0;
    int64_t pos = m_readPosition.load(std::memory_order_relaxed);
    while (fed < need && m_frames > 0) {
        if (pos >= m_frames) {
            if (!loop)
                break;
            pos = 0;
        }
        const int run = int(std::min<int64_t>(need - fed, m_frames - pos));
        const float* src = m_data.data() + size_t(pos) * 2;
        for (int i = 0; i < run; ++i) {
            left[fed + i] = src[2 * i];
            right[fed + i] = src[2 * i + 1];
        }
        fed += run;
        pos += run;
    }
    m_readPosition.store(pos, std::memory_order_relaxed);
    if (fed < need) {
        // A one-shot's end: from here on the stretcher is drained of what it holds.
        if (fed == 0 && (st.framesBuffered() <= 0 || ++m_drainSteps > 64))
            return 0;
        // The planar halves must be contiguous for the frames actually given.
        if (fed > 0)
            std::memmove(m_inPlanar.data() + fed, right, size_t(fed) * sizeof(float));
        right = m_inPlanar.data() + fed;
    }
    const float* in[2] = {left, right};
    float* out[2] = {m_outPlanar.data(), m_outPlanar.data() + kStepFrames};
    if (st.process(in, fed, out) != 0)
        return 0;
    for (int i = 0; i < kStepFrames; ++i) {
        m_queue[size_t(2 * i)] = out[0][i];
        m_queue[size_t(2 * i + 1)] = out[1][i];
    }
    m_queueAt = 0;
    m_queueFill = kStepFrames;
    return kStepFrames;
}

int BassSample3::BufferStreamProc(float* buffer, int frames, void* user)
{
    auto* self = static_cast<BassSample3*>(user);
    if (self->m_frames <= 0)
        return snd::kStreamEnded;
    int written = 0;

    if (self->m_restartRequested.exchange(false, std::memory_order_acq_rel)) {
        self->m_readPosition.store(0, std::memory_order_relaxed);
        self->m_queueAt = self->m_queueFill = 0;
        self->m_drainSteps = 0;
        if (self->m_stretcher)
            self->m_stretcher->reset();
    }

    const bool playing = self->m_playing.load(std::memory_order_acquire);
    const bool loop = self->m_loop.load(std::memory_order_relaxed);
    // A looped sample waits for the deck's beat: while the deck's last reported beat lies
    // further from now than six durations of the block asked for, the block is silent.
    if (loop && self->m_startPending.load(std::memory_order_relaxed)) {
        const int beat = self->m_beatIndex.load(std::memory_order_acquire);
        if (beat >= 0) {
            const double beatTime = self->m_beatTime.load(std::memory_order_relaxed);
            const double window = 6.0 * double(frames) / double(self->m_rate);
            if (std::fabs(beatTime - SamplerClock::now()) > window) {
                std::fill(buffer, buffer + size_t(frames) * 2, 0.0f);
                return frames;
            }
        }
    }
    self->m_startPending.store(false, std::memory_order_relaxed);

    if (!self->m_stretcher) {
        // No stretcher: silence rather than the unstretched sample out of time.
        std::fill(buffer + size_t(written) * 2, buffer + size_t(frames) * 2, 0.0f);
        if (playing)
            return frames;
        self->m_endedNotice.store(true, std::memory_order_release);
        return snd::kStreamEnded;
    }

    bool ended = false;
    while (written < frames) {
        if (self->m_queueAt >= self->m_queueFill) {
            if (!playing || self->produceStep() == 0) {
                ended = true;
                break;
            }
        }
        const int n = std::min(frames - written, self->m_queueFill - self->m_queueAt);
        std::memcpy(buffer + size_t(written) * 2, self->m_queue.data() + size_t(self->m_queueAt) * 2,
                    size_t(n) * 2 * sizeof(float));
        self->m_queueAt += n;
        written += n;
    }
    if (!ended)
        return written;
    std::fill(buffer + size_t(written) * 2, buffer + size_t(frames) * 2, 0.0f);
    self->m_playing.store(false, std::memory_order_release);
    self->m_readPosition.store(0, std::memory_order_relaxed);
    self->m_queueAt = self->m_queueFill = 0;
    self->m_drainSteps = 0;
    self->m_stretcher->reset();
    self->m_startPending.store(true, std::memory_order_relaxed);
    self->m_endedNotice.store(true, std::memory_order_release);
    return written | snd::kStreamEnded;
}

} // namespace dj::audio
