/*
 * Keeps the latest stretch of recorded bytes and serves it by positions that count from the last
 * reset. Bytes cross two rings: the producer copies into m_handover and publishes m_head; the
 * writer thread drains that ring, publishes m_tail and, while recording is set, appends to m_store
 * under m_mutex. The reading methods take the same mutex and map a position to its slot modulo
 * m_size, so a position p is readable while m_total - m_size <= p < m_total.
 */
#include "audio/standin_recording_buffer.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr size_t kHandoverBytes = 1u << 20;
constexpr long long kMB = 1048576;
} // namespace

RecordingCircularBuffer::RecordingCircularBuffer(QString name, BlockCallback callback, void* user,
                                                 QObject* parent)
    : QObject(parent), m_name(std::move(name)), m_callback(callback), m_user(user),
      m_size(200 * kMB), m_handover(kHandoverBytes)
{
    setObjectName(m_name);
    m_writer = QThread::create([this] { writerLoop(); });
    m_writer->start();
}

RecordingCircularBuffer::~RecordingCircularBuffer()
{
    // The thread uses members of this object, so it has to end before they are destroyed. Bytes
    // left in the hand-over ring when its loop ends are dropped.
    m_stop.store(true);
    m_writer->wait();
    delete m_writer;
}

void RecordingCircularBuffer::setBufferSize(int megabytes)
{
    {
        // The new size first, so that the reset's notice already carries it.
        QMutexLocker lock(&m_mutex);
        m_size = std::max(0LL, (long long)megabytes * kMB);
        m_store.clear();
        m_store.shrink_to_fit();
    }
    // Called after the lock is released, because resetBuffer() takes the same non-recursive mutex
    // and would deadlock.
    resetBuffer();
}

int RecordingCircularBuffer::getBufferSizeInMB() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_size / kMB);
}

void RecordingCircularBuffer::resetBuffer()
{
    bool was = false;
    {
        QMutexLocker lock(&m_mutex);
        m_total = 0;
        m_reader = 0;
        // exchange() returns the former state, so a cancel is announced only if a recording was
        // running. The signals follow the unlock, since a directly connected slot may call a
        // getter that locks m_mutex.
        was = recording.exchange(false);
    }
    if (was)
        emit recordingCanceled();
    emit recordingBufferLevel(0.0);
}

void RecordingCircularBuffer::queueRecordingBuffer(QByteArray data)
{
    queueRealtime(data.constData(), int(data.size()));
}

void RecordingCircularBuffer::queueRealtime(const void* data, int bytes)
{
    if (bytes <= 0)
        return;
    const size_t head = m_head.load(std::memory_order_relaxed);
    const size_t tail = m_tail.load(std::memory_order_acquire);
    // The counters are not reduced modulo the ring size, so a full ring (difference equal to its
    // size) and an empty one (difference 0) stay distinct.
    const size_t used = head - tail;
    if (used + size_t(bytes) > m_handover.size())
        return; // the writer fell behind: drop rather than wait
    const char* src = static_cast<const char*>(data);
    for (int i = 0; i < bytes;) {
        const size_t at = (head + size_t(i)) % m_handover.size();
        // Splits the copy at the ring's end: with at = 1048570 and 10 bytes, 6 go to the end and 4
        // to the start.
        const size_t run = std::min(size_t(bytes - i), m_handover.size() - at);
        std::memcpy(&m_handover[at], src + i, run);
        i += int(run);
    }
    m_head.store(head + size_t(bytes), std::memory_order_release);
}

void RecordingCircularBuffer::writerLoop()
{
    std::vector<char> chunk;
    while (!m_stop.load()) {
        const size_t tail = m_tail.load(std::memory_order_relaxed);
        const size_t head = m_head.load(std::memory_order_acquire);
        if (head == tail) {
            QThread::msleep(5);
            continue;
        }
        const size_t n = head - tail;
        chunk.resize(n);
        for (size_t i = 0; i < n;) {
            const size_t at = (tail + i) % m_handover.size();
            const size_t run = std::min(n - i, m_handover.size() - at);
            std::memcpy(chunk.data() + i, &m_handover[at], run);
            i += run;
        }
        // Published only after the copy, as it lets the producer overwrite these bytes. It also
        // comes before the recording check, so the ring keeps draining while nothing is recorded.
        m_tail.store(head, std::memory_order_release);
        if (!recording.load())
            continue;
        double level = 0;
        {
            QMutexLocker lock(&m_mutex);
            append(chunk.data(), (long long)n);
            level = m_size > 0 ? double(std::min(m_total, m_size)) / double(m_size) : 0.0;
        }
        emit recordingBufferLevel(level);
        if (m_callback)
            m_callback(QByteArray(chunk.data(), int(n)), 0, 0, m_user);
    }
}

void RecordingCircularBuffer::append(const char* data, long long bytes)
{
    if (m_size <= 0)
        return;
    for (long long i = 0; i < bytes; ++i) {
        const long long at = (m_total + i) % m_size;
        // Grows to double plus 65536 bytes, capped at m_size: 0, 65536, 196608 and so on.
        if (at >= (long long)m_store.size())
            m_store.resize(size_t(std::min(m_size, std::max<long long>(at + 1, (long long)m_store.size() * 2 + 65536))));
        m_store[size_t(at)] = data[i];
    }
    m_total += bytes;
}

long long RecordingCircularBuffer::getPseudoLength()
{
    QMutexLocker lock(&m_mutex);
    return m_total;
}

long long RecordingCircularBuffer::getPseudoPosition()
{
    QMutexLocker lock(&m_mutex);
    return m_reader;
}

long long RecordingCircularBuffer::getPseudoPlaybackPosition(double fraction)
{
    QMutexLocker lock(&m_mutex);
    if (m_total <= 0)
        return 0;
    // Fraction 1 is the newest end, 0 the oldest byte kept. With m_total 300, m_size 200 and
    // fraction 0.25 the result is 300 - 0.75 * 200 = 150.
    return (long long)(double(m_total) - (1.0 - fraction) * double(std::min(m_total, m_size)));
}

bool RecordingCircularBuffer::setPseudoPosition(long long position)
{
    QMutexLocker lock(&m_mutex);
    if (position >= m_total || position < m_total - m_size || position < 0)
        return false;
    m_reader = position;
    return true;
}

long long RecordingCircularBuffer::getRecordingBuffer(char* destination, long long bytes)
{
    QMutexLocker lock(&m_mutex);
    // A reader that was overtaken jumps to the oldest byte still kept, skipping what was
    // overwritten.
    if (m_reader < m_total - m_size)
        m_reader = m_total - m_size;
    const long long n = std::max(0LL, std::min(bytes, m_total - m_reader));
    for (long long i = 0; i < n; ++i)
        destination[i] = m_store[size_t((m_reader + i) % m_size)];
    m_reader += n;
    return n;
}

long long RecordingCircularBuffer::getDataAvailableUntilTheEndOfBuffer()
{
    QMutexLocker lock(&m_mutex);
    return m_total - m_reader;
}

long long RecordingCircularBuffer::getFastBuffer(char* destination, long long position, long long count)
{
    // Called on the render thread: when the writer holds the buffer, answer "not here".
    if (!m_mutex.tryLock())
        return 0;
    long long n = 0;
    if (position >= 0 && position < m_total && position >= m_total - m_size) {
        n = std::min(count, m_total - position);
        for (long long i = 0; i < n; ++i)
            destination[i] = m_store[size_t((position + i) % m_size)];
    }
    m_mutex.unlock();
    return n;
}
