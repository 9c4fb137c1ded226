/*
 * Stores recorded blocks in a ring that lives partly in memory and partly in a temporary file, and
 * reads them back by pseudo position. The writer thread drains the hand-over ring and the queued
 * blocks, passing each to storeBlock(), which fills the piece, the file and the fast buffer. The
 * reading calls share m_length, m_reader and the piece with it under m_mutex. m_mutex and
 * m_fastMutex are taken one after the other, never nested, and signals and callbacks go out after
 * both are released.
 */
#include "audio/sampler/RecordingCircularBuffer.h"

#include "app/FileUtils.h"
#include "sound/core/timed_wait.h"

#include <QDir>
#include <QTemporaryFile>

#include <algorithm>
#include <chrono>
#include <cstring>

#include <pthread.h>

namespace {
// Eight times kFastBytes, so a full ring takes the writer eight passes to drain.
constexpr size_t kHandoverBytes = size_t(4) << 20;
} // namespace

RecordingCircularBuffer::RecordingCircularBuffer(QString name, BlockCallback callback, void* user,
                                                 QObject* parent)
    : QObject(parent), m_name(std::move(name)), m_callback(callback), m_user(user),
      m_piece(size_t(kPieceBytes)), m_fast(size_t(kFastBytes)), m_handover(kHandoverBytes)
{
    setObjectName(m_name);
    sem_init(&m_wake, 0, 0);
    // Started last, because the loop waits on m_wake and uses the buffers set up above.
    m_writer = std::thread([this] { writerLoop(); });
}

RecordingCircularBuffer::~RecordingCircularBuffer()
{
    // The flag goes up before the post, so a woken writer finds it set. The join must precede
    // sem_destroy, since the writer may still be waiting on the semaphore.
    m_stop.store(true);
    sem_post(&m_wake);
    m_writer.join();
    sem_destroy(&m_wake);
    // The QTemporaryFile removes the file with itself.
}

void RecordingCircularBuffer::setBufferSize(int megabytes)
{
    {
        // The new size first, so that the reset's notice already carries it.
        QMutexLocker lock(&m_mutex);
        // Zero or negative sizes become 1 MB. The size is a whole number of pieces because kMB
        // equals kPieceBytes; storeBlock() relies on this to write a piece without wrapping at the
        // file's end.
        m_size = std::max(1LL, (long long)megabytes) * kMB;
    }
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
        m_length.store(0);
        m_reader = 0;
        m_pieceFill = 0;
        std::fill(m_piece.begin(), m_piece.end(), 0);
        // The old value is kept so that the signal is emitted only if recording was on, and after
        // the locks are released.
        was = recording.exchange(false);
    }
    {
        QMutexLocker lock(&m_fastMutex);
        m_fastStart = 0;
        m_fastFill = 0;
    }
    tellGrowth();
    if (was)
        emit recordingCanceled();
    emit recordingBufferLevel(0.0);
}

void RecordingCircularBuffer::queueRecordingBuffer(const QByteArray& data)
{
    if (data.isEmpty())
        return;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queued.push_back(data);
    }
    // The block is queued before the post. The semaphore keeps its count, so a writer just about
    // to sleep returns from its wait at once.
    m_deepSleep.store(false);
    sem_post(&m_wake);
}

bool RecordingCircularBuffer::openFile()
{
    // The file is created by the first block recorded and then kept: a reset only rewinds the
    // positions, and later pieces overwrite the old contents.
    if (m_file)
        return true;
    const QString folder = dj::get_user_directory() + QStringLiteral("/tmp");
    QDir().mkpath(folder);
    auto file = std::make_unique<QTemporaryFile>(folder + QLatin1Char('/') + m_name + QStringLiteral("-XXXXXX.tmp"));
    file->setAutoRemove(true);
    if (!file->open())
        return false;
    file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_file = std::move(file);
    return true;
}

QString RecordingCircularBuffer::filePath() const
{
    QMutexLocker lock(&m_mutex);
    return m_file ? m_file->fileName() : QString();
}

void RecordingCircularBuffer::cancelLocked(bool& canceled)
{
    // Only ever sets canceled, so several causes within one block still give a single signal,
    // which the caller emits once m_mutex is released.
    if (recording.exchange(false))
        canceled = true;
}

bool RecordingCircularBuffer::watchGrowth(void (*grown)(void*), void* user)
{
    // Taking the lock tellGrowth() holds during its call means that, once this returns, the
    // previous callback is neither running nor called again.
    std::lock_guard<std::mutex> lock(m_growthMutex);
    m_grown = grown;
    m_grownUser = user;
    return true;
}

void RecordingCircularBuffer::tellGrowth()
{
    // The callback runs with this non-recursive mutex held, so it must not call watchGrowth(). It
    // may use the reading calls, as m_mutex is free here.
    std::lock_guard<std::mutex> lock(m_growthMutex);
    if (m_grown)
        m_grown(m_grownUser);
}

void RecordingCircularBuffer::storeBlock(const char* data, long long n)
{
    bool canceled = false;
    // Stays at -1 when recording is off or the file cannot be opened, which suppresses the growth
    // notice and the level signal below.
    double level = -1;
    int pieceFill = 0;
    {
        QMutexLocker lock(&m_mutex);
        if (recording.load()) {
            if (!openFile()) {
                cancelLocked(canceled);
            } else {
                long long at = 0;
                while (at < n && recording.load()) {
                    const long long A = m_length.load();
                    // With a size of 200 MB, the reader at 10 MB and A at 209 MB, 1 MB may still
                    // be stored; at A = 210 MB room is 0 and the loop ends.
                    const long long room = m_reader - A + m_size; // before unread bytes would go
                    const long long k = std::min({n - at, kPieceBytes - m_pieceFill, room});
                    if (k <= 0)
                        break;
                    std::memcpy(m_piece.data() + m_pieceFill, data + at, size_t(k));
                    m_pieceFill += k;
                    at += k;
                    m_length.store(A + k);
                    if (m_pieceFill == kPieceBytes) {
                        // Pieces start at multiples of kPieceBytes, so with a 200 MB ring the
                        // piece at 200 MB goes to offset 0 and none straddles the end.
                        const long long pieceStart = A + k - kPieceBytes;
                        const bool ok = m_file->seek(pieceStart % m_size)
                                        && m_file->write(m_piece.data(), kPieceBytes) == kPieceBytes
                                        && m_file->flush();
                        if (!ok) {
                            // The piece never reached the file: its bytes are given up so
                            // that nothing stale is read in their place.
                            m_length.store(pieceStart);
                            // A reader already inside the lost piece moves back to its start, so
                            // m_reader never lies beyond m_length.
                            m_reader = std::min(m_reader, pieceStart);
                            m_pieceFill = 0;
                            cancelLocked(canceled);
                            break;
                        }
                        m_pieceFill = 0;
                    }
                }
                if (m_length.load() >= m_reader + m_size)
                    cancelLocked(canceled); // the ring is full: nothing unread is overwritten
                // Held bytes over ring size: 50 MB in a 200 MB ring gives 0.25, and the level
                // stays at 1.0 once the length passes the size.
                level = double(std::min(m_length.load(), m_size)) / double(m_size);
            }
        }
        pieceFill = int(m_pieceFill);
    }
    if (level >= 0)
        tellGrowth(); // something was recorded
    if (canceled)
        emit recordingCanceled();
    if (level >= 0)
        emit recordingBufferLevel(level);
    {
        QMutexLocker lock(&m_fastMutex);
        // Room is made by dropping the oldest bytes: with the buffer full at 524288 and n =
        // 100000, keep is 424288 and the last 424288 bytes slide to the front.
        const long long keep = std::min(m_fastFill, kFastBytes - std::min(n, kFastBytes));
        if (keep < m_fastFill)
            std::memmove(m_fast.data(), m_fast.data() + (m_fastFill - keep), size_t(keep));
        const long long take = std::min(n, kFastBytes);
        std::memcpy(m_fast.data() + keep, data + (n - take), size_t(take));
        m_fastFill = keep + take;
        m_fastStart = m_length.load() - m_fastFill;
    }
    // Called for blocks that were not recorded too, with no lock held. The callers cap n at
    // kFastBytes, so the int casts cannot overflow.
    if (m_callback)
        m_callback(QByteArray(data, int(n)), int(n), pieceFill, m_user);
}

void RecordingCircularBuffer::writerLoop()
{
    pthread_setname_np(pthread_self(), "record buffer");
    std::vector<char> chunk;
    int emptyLooks = 0;
    while (!m_stop.load()) {
        const unsigned long long tail = m_tail.load(std::memory_order_relaxed);
        const unsigned long long head = m_head.load(std::memory_order_acquire);
        std::vector<QByteArray> queued;
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            queued.swap(m_queued);
        }
        if (head == tail && queued.empty()) {
            // The render side hands over without waking this thread: a look every 20 ms
            // (the hand-over ring holds seconds) while blocks come; after a second of
            // nothing the writer sleeps until a block wakes it.
            if (++emptyLooks < 50) {
                // Only a pass that finds work clears emptyLooks, so a wake with nothing to fetch
                // goes straight back to the long sleep.
                snd::semWaitAtMost(&m_wake, 20);
                continue;
            }
            m_deepSleep.store(true); // seq_cst: the render side's head store or this flag is seen
            if (m_head.load() == tail && !m_stop.load()) {
                bool none;
                {
                    std::lock_guard<std::mutex> lock(m_queueMutex);
                    none = m_queued.empty();
                }
                if (none)
                    snd::semWait(&m_wake);
            }
            m_deepSleep.store(false);
            continue;
        }
        emptyLooks = 0;
        // Raised before m_tail moves, because the tail advances before the chunk is stored;
        // otherwise waitIdle() could see equal indices while storeBlock() is still running.
        m_busy.fetch_add(1);
        if (head != tail) {
            // At most one fast buffer's worth at a time, so a block always fits it.
            const size_t n = size_t(std::min<unsigned long long>(head - tail, (unsigned long long)kFastBytes));
            chunk.resize(n);
            for (size_t i = 0; i < n;) {
                // The indices count up without wrapping and only the offset is reduced. With tail
                // at 4194204 in the 4194304-byte ring, 300 bytes are copied as 100 up to the end
                // and 200 from the start.
                const size_t at = size_t((tail + i) % m_handover.size());
                const size_t run = std::min(n - i, m_handover.size() - at);
                std::memcpy(chunk.data() + i, &m_handover[at], run);
                i += run;
            }
            // The chunk is a private copy, so the space is given back to the render thread before
            // the slow file work.
            m_tail.store(tail + n, std::memory_order_release);
            storeBlock(chunk.data(), (long long)n);
        }
        // Queued blocks may be of any length and are cut to fit the fast buffer: 1200000 bytes
        // become 524288, 524288 and 151424.
        for (const QByteArray& block : queued)
            for (long long at = 0; at < block.size(); at += kFastBytes)
                storeBlock(block.constData() + at, std::min<long long>(kFastBytes, block.size() - at));
        m_busy.fetch_sub(1);
    }
}

bool RecordingCircularBuffer::waitIdle(int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        bool empty;
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            empty = m_queued.empty();
        }
        if (empty && m_head.load() == m_tail.load() && m_busy.load() == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

long long RecordingCircularBuffer::getPseudoPosition()
{
    QMutexLocker lock(&m_mutex);
    return m_reader;
}

long long RecordingCircularBuffer::getPseudoPlaybackPosition(double fraction)
{
    QMutexLocker lock(&m_mutex);
    const long long A = m_length.load();
    const long long held = std::min(A, m_size);
    if (held <= 0)
        return 0;
    // Measured back from the live end: with A at 300 MB, 200 MB held and a fraction of 0.25, the
    // result is 300 - 150 = 150 MB.
    return A - (long long)((1.0 - fraction) * double(held));
}

bool RecordingCircularBuffer::setPlaybackPosition(double fraction)
{
    const long long p = getPseudoPlaybackPosition(fraction);
    QMutexLocker lock(&m_mutex);
    if (std::min(m_length.load(), m_size) <= 0)
        return false;
    m_reader = p;
    return true;
}

bool RecordingCircularBuffer::setPseudoPosition(long long position)
{
    QMutexLocker lock(&m_mutex);
    const long long A = m_length.load();
    // The position A itself is refused, as no byte is stored there yet. A 1 MB ring with A at 3 MB
    // accepts 2 MB up to one byte below 3 MB.
    if (position < std::max(A - m_size, 0LL) || position >= A)
        return false;
    m_reader = position;
    return true;
}

long long RecordingCircularBuffer::getRecordingBuffer(char* destination, long long bytes)
{
    QMutexLocker lock(&m_mutex);
    const long long A = m_length.load();
    m_reader = std::max(m_reader, std::max(A - m_size, 0LL));
    const long long n = std::max(0LL, std::min(bytes, A - m_reader));
    // Bytes from here on exist only in m_piece; older ones are read from the file.
    const long long pieceStart = A - m_pieceFill;
    long long done = 0;
    while (done < n) {
        const long long p = m_reader + done;
        // n never reaches past A, so the rest of the request lies in the piece and one copy
        // finishes it.
        if (p >= pieceStart) {
            const long long k = n - done;
            std::memcpy(destination + done, m_piece.data() + (p - pieceStart), size_t(k));
            done += k;
            break;
        }
        if (!m_file)
            break;
        const long long offset = p % m_size;
        // Each read stops at the file's wrap: half a megabyte before the end of the ring, at most
        // that much is read before continuing at offset 0.
        const long long k = std::min({n - done, pieceStart - p, m_size - offset});
        if (!m_file->seek(offset))
            break;
        const long long got = m_file->read(destination + done, k);
        if (got <= 0)
            break;
        done += got;
        if (got < k)
            break;
    }
    // Only bytes actually delivered are consumed, so after a failed or short read the next call
    // resumes at the same place. Advancing the reader also gives storeBlock() more room.
    m_reader += done;
    return done;
}

long long RecordingCircularBuffer::getDataAvailableUntilTheEndOfBuffer()
{
    QMutexLocker lock(&m_mutex);
    return m_length.load() - m_reader;
}
