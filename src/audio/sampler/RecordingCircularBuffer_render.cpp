// RecordingCircularBuffer: what runs on the render thread. These functions never
// allocate, never touch the file and never wait for a lock: the hand-over ring is
// lock-free, and the fast buffer is only tried (a busy writer answers "not here").

#include "audio/sampler/RecordingCircularBuffer.h"

#include <algorithm>
#include <cstring>

void RecordingCircularBuffer::queueRealtime(const void* data, int bytes)
{
    if (bytes <= 0)
        return;
    const unsigned long long head = m_head.load(std::memory_order_relaxed);
    const unsigned long long tail = m_tail.load(std::memory_order_acquire);
    if (head - tail + (unsigned long long)bytes > m_handover.size()) {
        m_dropped.fetch_add(bytes, std::memory_order_relaxed);
        return;
    }
    const char* src = static_cast<const char*>(data);
    for (int i = 0; i < bytes;) {
        const size_t at = size_t((head + (unsigned long long)i) % m_handover.size());
        const size_t run = std::min(size_t(bytes - i), m_handover.size() - at);
        std::memcpy(&m_handover[at], src + i, run);
        i += int(run);
    }
    m_head.store(head + (unsigned long long)bytes, std::memory_order_seq_cst);
    // A writer gone to sleep after a long pause is woken once (never blocks).
    if (m_deepSleep.load() && m_deepSleep.exchange(false))
        sem_post(&m_wake);
}

long long RecordingCircularBuffer::getPseudoLength()
{
    return m_length.load(std::memory_order_acquire);
}

long long RecordingCircularBuffer::getFastBuffer(char* destination, long long position, long long count)
{
    if (!m_fastMutex.tryLock())
        return 0;
    long long n = 0;
    if (position >= m_fastStart && position - m_fastStart < m_fastFill) {
        n = std::min(count, m_fastFill - (position - m_fastStart));
        std::memcpy(destination, m_fast.data() + (position - m_fastStart), size_t(std::max(0LL, n)));
    }
    m_fastMutex.unlock();
    return std::max(0LL, n);
}
