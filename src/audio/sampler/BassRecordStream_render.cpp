// The mix recorder: what runs on the render thread. The DSP on the Master output and the
// block queue's producer side never allocate, never wait and make no system call: a
// block goes from the stack into the lock-free queue, and a full queue is only flagged
// (the recorder thread reports it).

#include "audio/sampler/BassRecordStream.h"
#include "audio/sampler/BassRecordThread.h"

#include <algorithm>
#include <cstring>

namespace dj::audio {

int BassRecordThread::insert_item(const void* data, int bytes, void* thread)
{
    auto* self = static_cast<BassRecordThread*>(thread);
    if (!data || bytes <= 0 || !self)
        return -1;
    const unsigned long long head = self->m_head.load(std::memory_order_relaxed);
    const unsigned long long tail = self->m_tail.load(std::memory_order_acquire);
    const size_t size = self->m_queue.size();
    if (size == 0 || size - size_t(head - tail) <= size_t(bytes)) {
        self->m_refusedBytes.store(bytes, std::memory_order_relaxed);
        self->m_refusedFree.store((long long)(size - size_t(head - tail)), std::memory_order_relaxed);
        self->m_overrun.store(true, std::memory_order_relaxed);
        return -3;
    }
    const char* src = static_cast<const char*>(data);
    for (int i = 0; i < bytes;) {
        const size_t at = size_t((head + (unsigned long long)i) % size);
        const size_t run = std::min(size_t(bytes - i), size - at);
        std::memcpy(self->m_queue.data() + at, src + i, run);
        i += int(run);
    }
    self->m_head.store(head + (unsigned long long)bytes, std::memory_order_release);
    return 0;
}

void BassRecordStream::EncodingDSP(snd::Handle, snd::Handle, float* buffer, int frames, int channels, void* user)
{
    auto* self = static_cast<BassRecordStream*>(user);
    if (!self || frames <= 0 || !buffer)
        return;
    BassRecordThread* thread = self->m_recordThread;
    if (!thread->isActive())
        return;
    const int first = thread->firstChannel();
    const int taken = thread->recordedChannels();
    if (first + taken > channels)
        return;
    const float gain = self->m_recordGain.load(std::memory_order_relaxed);
    constexpr int kBlockFrames = 512;
    float block[kBlockFrames * 2];
    for (int at = 0; at < frames;) {
        const int n = std::min(kBlockFrames, frames - at);
        const float* in = buffer + size_t(at) * size_t(channels) + size_t(first);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < taken; ++c)
                block[i * taken + c] = in[size_t(i) * size_t(channels) + size_t(c)] * gain;
        if (BassRecordThread::insert_item(block, n * taken * int(sizeof(float)), thread) == -3)
            return;
        at += n;
    }
}

} // namespace dj::audio
