/*
 * Keeps a window of decoded stereo float blocks, and a separate fast buffer at a chosen frame,
 * filled from a file or from a growing recording. Both constructors end in allocateAndStart(), and
 * run() then refills whatever is empty and sleeps on a semaphore until wake() or, with work left
 * over, a time limit. m_windowMutex guards the block table and m_fastMutex the fast buffer.
 * Decoding for the window happens with its mutex released, into m_spare, which is then swapped
 * into place.
 */
#include "audio/deck/BassCircularBuffer.h"

#include "app/trace.h"
#include "audio/deck/BassStream.h"
#include "sound/core/timed_wait.h"
#include "sound/decode/decoder.h"
#include "sound/fx/sample_guard.h"

#include <QDebug>
#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace dj::audio {

namespace {
constexpr long long B = BassCircularBuffer::kBlockFrames;
const char* const kFile = "basscircularbuffer";
} // namespace

BassCircularBuffer::BassCircularBuffer(const QString& path, QObject* parent)
    : QThread(parent), m_path(path)
{
    // Initialised before any early return, because the destructor destroys the semaphore on every
    // path.
    sem_init(&m_wake, 0, 0);
    snd::Error error = snd::Error::Ok;
    snd::FileDecoder::Options options;
    options.asFloat = true;
    m_decoder = snd::FileDecoder::open(path.toUtf8().toStdString(), options, &error);
    if (!m_decoder) {
        qDebug() << "BassCircularBuffer: cannot open" << path << "error" << int(error);
        m_errorText = tr("Unsupported file format.");
        return;
    }
    m_sampleRate = m_decoder->sampleRate();
    m_channels = m_decoder->channels();
    // Blocks hold two floats per frame, so only mono and stereo fit. After a refusal the thread is
    // never started, and m_stop makes waitForData() give up at once.
    if (m_channels > 2) {
        m_errorText = tr("Channels number not supported.");
        m_decoder.reset();
        m_stop = true;
        return;
    }
    if (m_channels < 1 || m_sampleRate <= 0) {
        // A stream whose layout cannot be read is no stream the deck can play.
        m_errorText = tr("Unsupported file format.");
        m_decoder.reset();
        m_stop = true;
        return;
    }
    // The stream is opened as float: 4 bytes per sample.
    const int bytesPerSample = m_decoder->isFloat() ? 4 : 2;
    // Bytes become frames: stereo float takes 8 bytes per frame, so 80000 bytes are 10000 frames.
    // The checks above rule out 0 channels, which would divide by zero.
    m_length = m_decoder->lengthBytes() / (bytesPerSample * m_channels);
    allocateAndStart();
}

BassCircularBuffer::BassCircularBuffer(const QString& name, RecordBufferSource* source, int sampleRate,
                                       QObject* parent)
    : QThread(parent), m_path(name), m_record(source), m_sampleRate(sampleRate > 0 ? sampleRate : 44100),
      m_channels(2)
{
    sem_init(&m_wake, 0, 0);
    // When the recording agrees to report its growth, run() can sleep until more data comes.
    // Otherwise it has to look again at intervals.
    m_recordTellsGrowth = m_record && m_record->watchGrowth(&BassCircularBuffer::recordGrown, this);
    allocateAndStart();
}

BassCircularBuffer::~BassCircularBuffer()
{
    // The order matters. The flag is set before the post, so the woken loop sees it and ends; the
    // growth callback is withdrawn before the semaphore it posts to is destroyed; the buffers are
    // freed only once the thread has finished.
    m_stop = true;
    if (m_recordTellsGrowth)
        m_record->watchGrowth(nullptr, nullptr);
    // Posts directly and not through wake(), which stays silent while m_wakePending is set.
    sem_post(&m_wake);
    if (isRunning())
        wait();
    sem_destroy(&m_wake);
    delete[] m_spare;
    delete[] m_fast;
    for (Block& b : m_blockStore)
        delete[] b.frames;
    m_decoder.reset();
}

void BassCircularBuffer::allocateAndStart()
{
    for (int i = 0; i < kBlockCount; ++i) {
        // Room for two channels even for a mono source, since widenMono() expands the samples in
        // place. m_blocks points into m_blockStore.
        m_blockStore[i].frames = new float[size_t(B) * 2];
        m_blockStore[i].empty = true;
        m_blocks[i] = &m_blockStore[i];
    }
    m_spare = new float[size_t(B) * 2];
    // Started last, because run() uses the blocks and m_spare straight away.
    start(QThread::HighestPriority);
}

bool BassCircularBuffer::hasDecodeStream() const
{
    return m_decoder != nullptr;
}

bool BassCircularBuffer::sourceOk() const
{
    return m_decoder || m_record;
}

long long BassCircularBuffer::getFileLength() const
{
    // Asked anew on each call, as a recording can grow; the length of a file is fixed when it is
    // opened.
    if (m_record)
        return m_record->getPseudoLength() / (4LL * m_channels);
    return m_length;
}

bool BassCircularBuffer::blockFilled(int index) const
{
    if (index < 0 || index >= kBlockCount)
        return false;
    QMutexLocker lock(&m_windowMutex);
    return m_blocks[index] && !m_blocks[index]->empty.load();
}

bool BassCircularBuffer::fastBufferFilled() const
{
    QMutexLocker lock(&m_fastMutex);
    return m_fastFilled;
}

long long BassCircularBuffer::fastBufferStart() const
{
    QMutexLocker lock(&m_fastMutex);
    return (long long)m_fastStart;
}

int BassCircularBuffer::fastBufferCount() const
{
    QMutexLocker lock(&m_fastMutex);
    return m_fastCount;
}

void BassCircularBuffer::recordGrown(void* self)
{
    static_cast<BassCircularBuffer*>(self)->wake();
}

void BassCircularBuffer::wake()
{
    // Only the first call since the flag was last cleared posts, so a burst of requests does not
    // pile up passes for the decoder.
    if (!m_wakePending.exchange(true, std::memory_order_acq_rel))
        sem_post(&m_wake);
}

void BassCircularBuffer::widenMono(float* data, long long frames)
{
    // Goes from the last frame to the first, so that no sample is overwritten before it is read:
    // a, b becomes a, a, b, b. The buffer must hold twice `frames` floats.
    for (long long f = frames - 1; f >= 0; --f) {
        const float s = data[f];
        data[2 * f + 1] = s;
        data[2 * f] = s;
    }
}

// --- raw source operations (decoder thread) ---------------------------------------------

bool BassCircularBuffer::setSourcePosition(long long bytes)
{
    if (m_record)
        return m_record->setPseudoPosition(bytes);
    if (!m_decoder || bytes < 0)
        return false;
    return m_decoder->seek(bytes / frameBytes());
}

long long BassCircularBuffer::getSourceData(void* dst, long long bytes)
{
    const long long got = readSource(dst, bytes);
    // What the scratcher and the stretcher keep in their state comes from here: whatever
    // the file or the recording holds, they get finite samples within the deck's bound.
    if (got > 0)
        snd::fx::boundSamples(static_cast<float*>(dst), size_t(got) / sizeof(float), BassStream::kSampleBound);
    return got;
}

long long BassCircularBuffer::readSource(void* dst, long long bytes)
{
    if (m_record)
        return m_record->getRecordingBuffer(static_cast<char*>(dst), bytes);
    if (!m_decoder)
        return -1;
    const long long frames = bytes / frameBytes();
    if (frames <= 0)
        return 0;
    const int64_t got = m_decoder->read(static_cast<float*>(dst), frames);
    // The end of the file gives 0 and a real error -1. run() treats them differently: 0 still
    // fills the block, while -1 leaves it empty for another try.
    if (got < 0)
        return m_decoder->lastError() == snd::Error::Ended ? 0 : -1;
    return got * frameBytes();
}

long long BassCircularBuffer::getSourcePosition()
{
    if (m_record)
        return m_record->getPseudoPosition();
    return m_decoder ? m_decoder->position() * frameBytes() : 0;
}

bool BassCircularBuffer::dataAvailable(long long bytes)
{
    if (!m_record)
        return true;
    // Only a recording can lack data that is still to come, so a file always answers true.
    return m_record->getDataAvailableUntilTheEndOfBuffer() >= bytes;
}

// --- fast buffer -------------------------------------------------------------------------

void BassCircularBuffer::setFastBufferSize(unsigned long long frames)
{
    QMutexLocker lock(&m_fastMutex);
    delete[] m_fast;
    // The extra frames hold the lead, the audio just before the start. A size of 0 drops the
    // buffer.
    m_fast = frames > 0 ? new float[(size_t(frames) + kFastLeadFrames) * 2] : nullptr;
    m_fastSize = frames;
    m_fastCount = 0;
    m_fastLead = 0;
    m_fastFilled = false;
}

void BassCircularBuffer::setFastBufferStart(unsigned long long frame)
{
    {
        QMutexLocker lock(&m_fastMutex);
        // Nothing to do if this start is already loaded or there is no buffer. The same start with
        // a buffer still unfilled goes on and wakes the decoder again.
        if (frame == m_fastStart && (m_fastFilled || !m_fast))
            return;
        m_fastStart = frame;
        m_fastFilled = false;
        m_fastCount = 0;
        m_fastLead = 0;
    }
    // Called after the lock is released, so the decoder does not wake up only to wait for this
    // mutex.
    wake();
}

bool BassCircularBuffer::fillFastBuffer()
{
    QMutexLocker lock(&m_fastMutex);
    // Having nothing to fill counts as success. False means a read gave nothing, and run() then
    // tries again after a limited wait.
    if (!m_fast || m_fastFilled || m_fastSize == 0)
        return true;
    // Close to the start of the file there are fewer frames before the start than the lead asks
    // for, so the lead shrinks and the read begins at frame 0.
    const long long lead = std::min<long long>((long long)m_fastStart, kFastLeadFrames);
    const long long bytePos = ((long long)m_fastStart - lead) * frameBytes();
    if (!setSourcePosition(bytePos))
        qDebug() << "setSourcePosition() falied at" << 178 << bytePos;
    const long long got = getSourceData(m_fast, ((long long)m_fastSize + lead) * frameBytes());
    if (got > 0) {
        const long long frames = got / frameBytes();
        if (m_channels == 1)
            widenMono(m_fast, frames);
        // A short read is counted to the lead first: with a lead of 64 and 50 frames read,
        // m_fastLead is 50 and m_fastCount 0.
        m_fastLead = int(std::min(lead, frames));
        m_fastCount = int(frames - m_fastLead);
        m_fastFilled = true;
        return true;
    }
    m_fastCount = 0;
    m_fastLead = 0;
    PrintBassError("run", kFile, 183);
    return false;
}

// --- decoder loop ------------------------------------------------------------------------

void BassCircularBuffer::run()
{
    while (!m_stop.load()) {
        const long long length = getFileLength();
        // Rounds up so that a partial last block is included: 2 * B + 1 frames need 3 blocks, if
        // the window has that many. An empty source needs none, and the thread just sleeps.
        const int toFill = length <= 0 ? 0 : int(std::min<long long>(kBlockCount, (length + B - 1) / B));

        // Logging and file checks wait until the window mutex is released, so that the
        // render thread never waits on them.
        bool readError = false;
        int emptyReads = 0; // blocks whose read gave nothing
        // Something left undone that nothing will wake the decoder for: a block left
        // empty, or a fast buffer whose read gave nothing.
        bool retry = false;
        if (toFill > 0 && !fillFastBuffer())
            retry = true;
        m_windowMutex.lock();
        takeCentreLocked();
        for (int i = 0; i < toFill && !m_stop.load(); ++i) {
            if (!m_blocks[i]->empty.load())
                continue;
            // The base is remembered before the mutex is released for decoding. It is compared
            // again afterwards, because the window may have moved meanwhile and the samples would
            // then belong elsewhere.
            const long long base = m_windowBase.load();
            const long long target = base + i * B;
            m_windowMutex.unlock();

            long long got = 0;
            bool sought = true;
            if (target < length) {
                // Blocks that follow each other need no seek, as the source already stands at the
                // next one.
                const long long pos = getSourcePosition() / frameBytes();
                if (pos != target && !setSourcePosition(target * frameBytes())) {
                    sought = false;
                    retry = true;
                    if (m_record)
                        QThread::msleep(1);
                }
                if (sought)
                    got = getSourceData(m_spare, B * frameBytes());
            }

            m_windowMutex.lock();
            takeCentreLocked();
            if (m_windowBase.load() != base) {
                --i; // the window moved while decoding: this index again, at the new base
                continue;
            }
            // A refused seek leaves the block empty for the next pass: whatever the
            // decoder would read from where it stands is not this block's audio.
            if (!sought)
                continue;
            // A block of a recording is taken only when full, since the missing part may still be
            // recorded. It stays empty and is read again from its start, on the next growth report
            // or, without reports, after the limited wait.
            if (m_record && got < B * frameBytes()) {
                if (!m_recordTellsGrowth)
                    retry = true;
                continue;
            }
            if (got < 0) {
                readError = true;
                continue;
            }
            if (m_channels == 1)
                widenMono(m_spare, B);
            // Only pointers change hands, so the mutex is held briefly. The old frames of the
            // block become the spare for the next read.
            std::swap(m_spare, m_blocks[i]->frames);
            // Cleared after the swap, with release order, so a thread that sees the block as
            // filled through an acquiring load also sees its new frames.
            m_blocks[i]->empty.store(false, std::memory_order_release);
            if (got == 0 && !m_record)
                ++emptyReads;
        }
        m_windowMutex.unlock();
        if (readError)
            PrintBassError("run", kFile, 259);
        // Each block that read nothing of a file that is gone says so.
        if (emptyReads > 0 && !QFileInfo::exists(m_path))
            for (int k = 0; k < emptyReads; ++k)
                emit sendFileError(tr("File %1 could not be read").arg(m_path));

        // With nothing left to do, the thread sleeps until it is woken. After a refused seek or a
        // failed read nobody would wake it, so that wait has a limit.
        const bool settled = !retry && !readError;
        if (!m_stop.load()) {
            if (settled) {
                snd::semWait(&m_wake);
            } else {
                snd::semWaitAtMost(&m_wake, long(kDecoderWaitMs));
            }
        }
        // Cleared before the next pass and not after it. A request that comes during the pass then
        // posts again and gets a pass of its own, instead of being swallowed by the old flag.
        m_wakePending.store(false, std::memory_order_release);
    }
}

void BassCircularBuffer::logRenderNotices()
{
    auto once = [](const std::atomic<long long>& count, long long& logged, const char* text) {
        const long long n = count.load(std::memory_order_relaxed);
        // Compares with the last value seen and prints one line for any number of new events: a
        // counter that went from 3 to 8 gives one message.
        if (n != logged) {
            logged = n;
            qDebug() << text;
        }
    };
    once(m_negativeBase, m_loggedNegativeBase, "this is bad");
    once(m_notReadyChecks, m_loggedNotReady, "buffer not ready blocking");
    once(m_emptyAfterLock, m_loggedEmpty, "buffer empty");
}

void BassCircularBuffer::holdWindowForTesting(bool hold)
{
    // The lock outlives the call. QMutex must be unlocked by the thread that locked it, so both
    // calls have to come from the same one. Meanwhile the decoder stops at its next lock of the
    // window.
    if (hold)
        m_windowMutex.lock();
    else
        m_windowMutex.unlock();
}

void BassCircularBuffer::receiveData(int index)
{
    if (index < 0 || index >= kBlockCount)
        return;
    QMutexLocker lock(&m_windowMutex);
    if (m_blocks[index]->empty.load()) {
        std::swap(m_spare, m_blocks[index]->frames);
        m_blocks[index]->empty.store(false, std::memory_order_release);
    }
}

bool BassCircularBuffer::waitForData(long long frames, int timeoutMs)
{
    // A steady clock, so that a change of the system time neither shortens nor stretches the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (!sourceOk() || m_stop.load())
            return false;
        const long long length = getFileLength();
        const long long rp = m_readPos.load();
        // Waits for one block's length at most, and not beyond the end of the source. At the end
        // nothing is left to wait for, which counts as success.
        const long long count = std::min({frames, B, length - rp});
        if (count <= 0)
            return true;
        // The fast buffer may serve the start of the range, the window the rest.
        long long from = rp;
        {
            QMutexLocker fast(&m_fastMutex);
            // If the fast buffer holds the read position, the window has to provide only what
            // follows fastEnd. Its mutex is released before the window's is taken.
            const long long fastEnd = (long long)m_fastStart + m_fastCount;
            if (m_fast && m_fastFilled && rp >= (long long)m_fastStart && rp < fastEnd)
                from = std::min(rp + count, fastEnd);
        }
        if (from >= rp + count)
            return true;
        {
            QMutexLocker lock(&m_windowMutex);
            takeCentreLocked();
            const long long base = m_windowBase.load();
            const long long last = rp + count - 1;
            if (from >= base && last - base < kWindowFrames) {
                // A range of at most B frames touches no more than two neighbouring blocks, so
                // testing the first and the last is enough. Starting 10 frames before the end of
                // block 0, 20 frames give a = 0 and b = 1.
                const int a = int((from - base) / B), b = int((last - base) / B);
                if (!m_blocks[a]->empty.load() && !m_blocks[b]->empty.load())
                    return true;
            }
        }
        // Tested after the data, so even a timeout of 0 looks once.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        wake();
        QThread::msleep(1);
    }
}

} // namespace dj::audio
