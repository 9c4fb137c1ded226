#pragma once
// The decoder ring buffer of a deck: a thread that decodes the deck's audio ahead of
// the render thread into a window of four blocks that follows the read position, and
// serves reads from that window without ever waiting for the decoder.
//
// Two variants: the file variant decodes an audio file; the recording variant reads a
// deck's rolling record buffer. Both keep an optional fast buffer, a preloaded run of
// frames (the loop start) served straight from memory.
//
// Positions and lengths are frames of stereo float (one left and one right float),
// except where bytes are named (a source frame is 4 x channel-count bytes). Reads always
// deliver stereo; a mono source is widened.

#include "audio/deck/RecordBufferSource.h"

#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>

#include <semaphore.h>

namespace snd {
class FileDecoder;
}

namespace dj::audio {

class BassCircularBuffer : public QThread {
    Q_OBJECT
public:
    static constexpr long long kBlockFrames = 65536;
    static constexpr int kBlockCount = 4;
    static constexpr long long kWindowFrames = kBlockFrames * kBlockCount;
    static constexpr int kDecoderWaitMs = 50;
    // The longest a waiting read (loop wrap, reverse play) holds the render thread.
    static constexpr int kBlockingReadLimitUs = 4000;

    // File variant: opens the file and starts the decoder thread. When the file cannot
    // be used, hasDecodeStream() is false, errorText() tells why and no thread runs.
    explicit BassCircularBuffer(const QString& path, QObject* parent = nullptr);
    // Recording variant over a deck's rolling record buffer (always stereo, `sampleRate`).
    BassCircularBuffer(const QString& name, RecordBufferSource* source, int sampleRate,
                       QObject* parent = nullptr);
    ~BassCircularBuffer() override;

    void init() {}

    // True when the file variant opened its file (the deck treats false as a failed load).
    bool hasDecodeStream() const;
    bool isRecordingVariant() const { return m_record != nullptr; }
    // The translated reason the file could not be used; empty when it opened.
    QString errorText() const { return m_errorText; }
    QString sourcePath() const { return m_path; }
    int getSampleRate() const { return m_sampleRate; }
    int getChannels() const { return m_channels; }

    // Frames of the file, or frames recorded so far in the recording variant.
    long long getFileLength() const;

    // Copies up to `frames` frames (at most one block) from the read position, advances
    // the read position and returns the frames delivered; 0 when nothing is ready (not
    // decoded yet, busy, at the end, stopped). With `blocking`, waits for the decoder,
    // but never longer than kBlockingReadLimitUs. Meant for the render thread.
    long long getBuffer(float (*dst)[2], long long frames, bool blocking);

    // Moves the read position and re-centres the window. False (nothing changes) for a
    // negative frame, a frame past the length, no source or a stopped buffer. Meant for
    // the render thread: never waits. The read position moves at once; the window follows
    // at once, or, when another thread holds it, as soon as the decoder thread next does.
    bool setPosition(long long frame);
    // The next frame getBuffer delivers.
    long long getPosition() const { return m_readPos.load(std::memory_order_acquire); }

    // Replaces the fast buffer with one of `frames` frames (engine thread, allocates).
    void setFastBufferSize(unsigned long long frames);
    // Preloads the fast buffer from `frame` (the loop start) when that is a new start.
    void setFastBufferStart(unsigned long long frame);
    // The fast buffer also holds up to this many frames before its start (as many as the
    // source has there), for peek: the stretched road runs its second engine through them
    // ahead of a loop's wrap. Reads at the read position are served from the start on.
    static constexpr int kFastLeadFrames = 2048;

    // Copies the `frames` frames from frame `from` on, all of them or none (0), from the
    // fast buffer or the decoded window, without moving the read position or the window
    // and without waiting (a mutex found held, a block not decoded yet: 0). Meant for the
    // render thread.
    long long peek(float (*dst)[2], long long from, long long frames) const;

    // True for a file; in the recording variant, whether that many bytes are recorded
    // beyond the reader.
    bool dataAvailable(long long bytes);

    // Raw source operations of the decoder thread (bytes of the source's own layout).
    bool setSourcePosition(long long bytes);
    long long getSourceData(void* dst, long long bytes);
    long long getSourcePosition();

    // Waits (not on the render thread) until a read of `frames` frames at the read
    // position would be served, or `timeoutMs` passed. For loading and tests.
    bool waitForData(long long frames, int timeoutMs);

    // Diagnostics.
    long long windowBase() const { return m_windowBase.load(std::memory_order_acquire); }
    bool blockFilled(int index) const;
    bool fastBufferFilled() const;
    long long fastBufferStart() const;
    int fastBufferCount() const;
    // Reads that found their blocks not decoded, and waiting reads that hit their limit.
    long long missedReads() const { return m_missed.load(std::memory_order_relaxed); }
    long long timedOutReads() const { return m_timedOut.load(std::memory_order_relaxed); }
    // Logs what the render thread's reads met since the last call (engine thread): a
    // negative window base ("this is bad"), blocks a waiting read found not ready ("buffer
    // not ready blocking"), a window changed under a read ("buffer empty"); each line once
    // however often it happened meanwhile.
    void logRenderNotices();
    // Takes (true) or lets go of (false) the window's mutex, as the decoder thread holds it
    // between its reads, on the calling thread (tests).
    void holdWindowForTesting(bool hold);

public slots:
    // Commits the spare block into block `index` when that block is empty.
    void receiveData(int index);

signals:
    // The file has gone while playing (decoder thread).
    void sendFileError(QString message);

protected:
    void run() override;

private:
    struct Block {
        float* frames = nullptr; // kBlockFrames stereo frames
        std::atomic<bool> empty{true};
    };

    void allocateAndStart();
    bool sourceOk() const;
    // getSourceData before the samples are held finite and bounded.
    long long readSource(void* dst, long long bytes);
    int frameBytes() const { return 4 * m_channels; }
    void moveForwardLocked();
    void moveBackLocked();
    // Re-centres the window on `frame` (the window's mutex held).
    void centreLocked(long long frame, long long length);
    // Re-centres the window on the read position when a setPosition found the mutex held.
    void takeCentreLocked();
    void wake();
    // Loads the fast buffer when it waits to be; false when the read gave nothing (the next
    // pass, at most kDecoderWaitMs later, tries again).
    bool fillFastBuffer();
    static void widenMono(float* data, long long frames);

    QString m_path;
    RecordBufferSource* m_record = nullptr;
    std::unique_ptr<snd::FileDecoder> m_decoder;
    long long m_length = 0;

    Block m_blockStore[kBlockCount];
    Block* m_blocks[kBlockCount] = {};
    mutable QMutex m_windowMutex;
    // The decoder's wake: posted once per wake (a post never blocks, so the render
    // thread may wake it). With every block filled the decoder sleeps until woken;
    // a record source (which grows) or a block left empty is looked at again in
    // kDecoderWaitMs.
    sem_t m_wake;
    std::atomic<bool> m_wakePending{false};
    bool m_recordTellsGrowth = false; // the record source wakes the decoder as it grows
    static void recordGrown(void* self);
    float* m_spare = nullptr;

    int m_sampleRate = 44100;
    int m_channels = 2;
    std::atomic<long long> m_windowBase{0};
    std::atomic<long long> m_readPos{0};
    // A setPosition found the window's mutex held: the window waits to be re-centred on
    // the read position.
    std::atomic<bool> m_centrePending{false};
    std::atomic<bool> m_stop{false};
    QString m_errorText;

    float* m_fast = nullptr;
    unsigned long long m_fastStart = 0;
    bool m_fastFilled = false;
    unsigned long long m_fastSize = 0;
    int m_fastCount = 0; // frames from m_fastStart on
    int m_fastLead = 0;  // frames before m_fastStart, ahead of those in m_fast
    mutable QMutex m_fastMutex;

    std::atomic<long long> m_missed{0};
    std::atomic<long long> m_timedOut{0};
    std::atomic<long long> m_negativeBase{0}, m_notReadyChecks{0}, m_emptyAfterLock{0};
    long long m_loggedNegativeBase = 0, m_loggedNotReady = 0, m_loggedEmpty = 0; // engine thread
};

} // namespace dj::audio
