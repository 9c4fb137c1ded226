// The decoder ring buffer's read side on the render thread: getBuffer serves a read from
// the fast buffer (the preloaded loop start), the rolling record buffer or the decoded
// window, and tells the decoder thread to move the window on; setPosition moves the read
// position and the window with it.
//
// Both run on the render thread (through the scratcher's stream writer): they allocate
// nothing, log nothing (what they would log is counted, and logged from the engine thread
// by logRenderNotices), do no file I/O and never wait without bound: the fast buffer's
// and the window's mutexes are only try-locked (a read that meets them held delivers
// nothing; a move of the read position that meets the window's held leaves the window's
// move to whoever holds it next), and a waiting read waits at most kBlockingReadLimitUs.
// The decoder thread fills the blocks and publishes them through the blocks' flags and
// the atomic window base and read position.

#include "audio/deck/BassCircularBuffer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace dj::audio {

namespace {
// The decoder thread holds the window only to look at it and to put a decoded block in (it
// decodes outside it): the render thread tries for as long as such a hold lasts, a few
// microseconds, and never longer. A hold it did not outlast leaves the read for later.
constexpr auto kWindowTry = std::chrono::microseconds(20);

bool tryWindow(QMutex& window)
{
    if (window.tryLock())
        return true;
    const auto until = std::chrono::steady_clock::now() + kWindowTry;
    do {
        for (int i = 0; i < 16; ++i) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        if (window.tryLock())
            return true;
    } while (std::chrono::steady_clock::now() < until);
    return false;
}
} // namespace

namespace {
constexpr long long B = BassCircularBuffer::kBlockFrames;
} // namespace

// --- window ------------------------------------------------------------------------------

void BassCircularBuffer::moveForwardLocked()
{
    Block* first = m_blocks[0];
    for (int i = 0; i < kBlockCount - 1; ++i)
        m_blocks[i] = m_blocks[i + 1];
    m_blocks[kBlockCount - 1] = first;
    first->empty.store(true);
    m_windowBase.fetch_add(B);
    wake();
}

void BassCircularBuffer::moveBackLocked()
{
    Block* last = m_blocks[kBlockCount - 1];
    for (int i = kBlockCount - 1; i > 0; --i)
        m_blocks[i] = m_blocks[i - 1];
    m_blocks[0] = last;
    last->empty.store(true);
    m_windowBase.fetch_sub(B);
    wake();
}

bool BassCircularBuffer::setPosition(long long frame)
{
    if (!sourceOk() || m_stop.load() || frame < 0)
        return false;
    const long long length = getFileLength();
    if (frame > length)
        return false;
    // The render thread moves the read position: it never waits for the window's lock,
    // which the decoder thread takes between its reads. The next read is at the new
    // position at once; when the lock is held, whoever holds the window next moves it.
    m_readPos.store(frame, std::memory_order_release);
    if (!tryWindow(m_windowMutex)) {
        m_centrePending.store(true, std::memory_order_release);
        wake();
        return true;
    }
    m_centrePending.store(false, std::memory_order_relaxed);
    centreLocked(frame, length);
    m_windowMutex.unlock();
    return true;
}

void BassCircularBuffer::takeCentreLocked()
{
    if (m_centrePending.exchange(false, std::memory_order_acq_rel))
        centreLocked(m_readPos.load(std::memory_order_acquire), getFileLength());
}

void BassCircularBuffer::centreLocked(long long frame, long long length)
{
    const long long base = m_windowBase.load();
    if (frame - base >= kWindowFrames || base - frame >= kWindowFrames) {
        for (Block* b : m_blocks)
            b->empty.store(true);
        m_windowBase.store(frame / B * B);
        wake();
        return;
    }
    const long long d = frame / B - base / B;
    if (d >= 2) {
        for (long long k = 0; k < d - 1; ++k)
            if (m_windowBase.load() + kWindowFrames < length)
                moveForwardLocked();
    } else if (d < 0) {
        for (long long k = 0; k < -d; ++k)
            if (m_windowBase.load() > 0)
                moveBackLocked();
    }
}

long long BassCircularBuffer::getBuffer(float (*dst)[2], long long frames, bool blocking)
{
    if (!sourceOk() || m_stop.load(std::memory_order_relaxed) || !dst || frames <= 0)
        return 0;
    if (m_windowBase.load() < 0) {
        m_negativeBase.fetch_add(1, std::memory_order_relaxed); // "this is bad"
        return 0;
    }
    const long long length = getFileLength();
    const long long rp = m_readPos.load(std::memory_order_acquire);
    long long count = std::min(frames, B);
    if (rp + count > length)
        count = length - rp;
    if (count <= 0)
        return 0;

    // The preloaded run at the loop start.
    if (m_fastMutex.tryLock()) {
        if (m_fast && m_fastFilled && rp >= (long long)m_fastStart && rp < (long long)m_fastStart + m_fastCount) {
            const long long n = std::min(count, (long long)m_fastStart + m_fastCount - rp);
            std::memcpy(dst, m_fast + (rp - (long long)m_fastStart + m_fastLead) * 2, size_t(n) * 2 * sizeof(float));
            m_readPos.store(rp + n, std::memory_order_release);
            m_fastMutex.unlock();
            return n;
        }
        m_fastMutex.unlock();
    }

    // The rolling record buffer's in-memory copy of its newest audio.
    if (m_record) {
        const long long got = m_record->getFastBuffer(reinterpret_cast<char*>(dst), rp * 8, count * 8);
        if (got > 0) {
            const long long n = got / 8;
            m_readPos.store(rp + n, std::memory_order_release);
            if (rp + n - m_windowBase.load() >= kWindowFrames)
                setPosition(rp + n);
            return n;
        }
    }

    if (!tryWindow(m_windowMutex))
        return 0;
    takeCentreLocked();
    long long base = m_windowBase.load();
    if (rp < base || rp + count - 1 - base >= kWindowFrames) {
        m_windowMutex.unlock();
        // Outside the window (no caller reads like this): re-centre, deliver nothing.
        setPosition(rp);
        m_missed.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    int a = int((rp - base) / B);
    int b = int((rp + count - 1 - base) / B);
    Block* blockA = m_blocks[a];
    Block* blockB = m_blocks[b];
    m_windowMutex.unlock();

    auto ready = [&] { return !blockA->empty.load(std::memory_order_acquire) && !blockB->empty.load(std::memory_order_acquire); };
    if (!ready()) {
        wake();
        if (!blocking) {
            m_missed.fetch_add(1, std::memory_order_relaxed);
            return 0;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(kBlockingReadLimitUs);
        while (!ready()) {
            m_notReadyChecks.fetch_add(1, std::memory_order_relaxed); // "buffer not ready blocking"
            if (std::chrono::steady_clock::now() >= deadline || m_stop.load()) {
                m_timedOut.fetch_add(1, std::memory_order_relaxed);
                return 0;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }

    if (!tryWindow(m_windowMutex)) {
        m_missed.fetch_add(1, std::memory_order_relaxed);
        return 0; // the decoder thread holds the window: nothing this time
    }
    std::unique_lock<QMutex> lock(m_windowMutex, std::adopt_lock);
    if (m_windowBase.load() != base || m_readPos.load() != rp || m_blocks[a] != blockA || m_blocks[b] != blockB
        || !ready()) {
        m_missed.fetch_add(1, std::memory_order_relaxed);
        m_emptyAfterLock.fetch_add(1, std::memory_order_relaxed); // "buffer empty"
        return 0; // the window changed meanwhile
    }
    const long long offset = (rp - base) % B;
    const long long first = std::min(count, B - offset);
    std::memcpy(dst, blockA->frames + offset * 2, size_t(first) * 2 * sizeof(float));
    if (first < count)
        std::memcpy(dst + first, blockB->frames, size_t(count - first) * 2 * sizeof(float));

    // Keep the window on the read position.
    if (a == 0 && base > 0)
        moveBackLocked();
    else if ((a == kBlockCount - 1 || b == kBlockCount - 1) && base + kWindowFrames < length)
        moveForwardLocked();

    m_readPos.store(rp + count, std::memory_order_release);
    return count;
}

long long BassCircularBuffer::peek(float (*dst)[2], long long from, long long frames) const
{
    if (!sourceOk() || m_stop.load(std::memory_order_relaxed) || !dst || frames <= 0 || from < 0 ||
        from + frames > getFileLength())
        return 0;
    if (m_fastMutex.tryLock()) {
        const long long lo = (long long)m_fastStart - m_fastLead, hi = (long long)m_fastStart + m_fastCount;
        if (m_fast && m_fastFilled && from >= lo && from + frames <= hi) {
            std::memcpy(dst, m_fast + (from - lo) * 2, size_t(frames) * 2 * sizeof(float));
            m_fastMutex.unlock();
            return frames;
        }
        m_fastMutex.unlock();
    }
    if (m_windowBase.load() < 0 || !tryWindow(m_windowMutex))
        return 0;
    const long long base = m_windowBase.load();
    long long copied = 0;
    if (from >= base && from + frames - base <= kWindowFrames) {
        const int a = int((from - base) / B), b = int((from + frames - 1 - base) / B);
        bool ready = true;
        for (int k = a; k <= b; ++k)
            ready = ready && !m_blocks[k]->empty.load(std::memory_order_acquire);
        while (ready && copied < frames) {
            const long long at = from + copied - base;
            const long long n = std::min(frames - copied, B - at % B);
            std::memcpy(dst + copied, m_blocks[at / B]->frames + (at % B) * 2, size_t(n) * 2 * sizeof(float));
            copied += n;
        }
    }
    m_windowMutex.unlock();
    return copied == frames ? frames : 0;
}

} // namespace dj::audio
