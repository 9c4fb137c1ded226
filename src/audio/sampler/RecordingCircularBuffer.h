#pragma once
// A deck's rolling record buffer: the audio the deck records from its external input,
// kept in a private temporary file used as a ring, so that the deck can play it back
// behind the live signal, scratch it and seek in it. The buffer stores bytes; every
// position, length and size is a byte count. Pseudo positions count the bytes stored
// since the last reset and only grow: the byte at pseudo position p lies at file offset
// p modulo the buffer size S, and the buffer holds the range [max(A - S, 0), A), A being
// the pseudo length.
//
// Threads:
//   - the render thread hands recorded blocks over with queueRealtime() and reads the
//     newest audio with getFastBuffer() and getPseudoLength(); none of them waits for
//     the disk or for a lock that the writer holds (RecordingCircularBuffer_render.cpp);
//   - the buffer's writer thread moves the blocks into 1 MiB pieces, writes each full
//     piece into the file, keeps the newest 512 KiB in memory and calls the data
//     callback; it emits the two signals (receivers get them queued);
//   - the deck's decoder thread reads the stream back (getRecordingBuffer and the
//     position calls); the engine thread sizes, resets and starts or stops recording.
//
// Nothing unread is overwritten: when the reader lags a whole ring behind, recording
// stops with recordingCanceled(). A piece that cannot be written stops recording the
// same way, and the bytes of that piece are given up, never played from stale file
// contents. The file (0600, truncated, in the user folder's "tmp") is removed when the
// buffer goes.

#include "audio/deck/RecordBufferSource.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <semaphore.h>

class QTemporaryFile;

class RecordingCircularBuffer : public QObject, public dj::audio::RecordBufferSource {
    Q_OBJECT
public:
    // The data callback: a copy of each block, its length, the bytes held in the piece
    // buffer, the user pointer. Runs on the writer thread.
    using BlockCallback = void (*)(QByteArray, int, int, void*);

    static constexpr long long kPieceBytes = 1048576;
    static constexpr long long kFastBytes = 524288;
    static constexpr long long kMB = 1048576;

    RecordingCircularBuffer(QString name, BlockCallback callback, void* user, QObject* parent = nullptr);
    ~RecordingCircularBuffer() override;

    // Blocks are stored only while set; the deck sets and clears it.
    std::atomic<bool> recording{false};

    // Empties the buffer, then sets its size (at least 1 MB).
    void setBufferSize(int megabytes);
    int getBufferSizeInMB() const;
    // Empties the buffer: positions 0, recording off (recordingCanceled when it was on),
    // recordingBufferLevel(0.0).
    void resetBuffer();

    // Any thread but the render thread: hands a block to the writer thread.
    void queueRecordingBuffer(const QByteArray& data);
    // Render thread: copies a block into the hand-over ring; never waits. A block that
    // does not fit is counted in droppedBytes().
    void queueRealtime(const void* data, int bytes);
    long long droppedBytes() const { return m_dropped.load(); }

    long long getPseudoLength() override;
    long long getPseudoPosition() override;
    // The pseudo position at a fraction (0 oldest held byte, 1 the live end).
    long long getPseudoPlaybackPosition(double fraction);
    bool setPlaybackPosition(double fraction);
    bool setPseudoPosition(long long position) override;
    long long getRecordingBuffer(char* destination, long long bytes) override;
    long long getDataAvailableUntilTheEndOfBuffer() override;
    long long getFastBuffer(char* destination, long long position, long long count) override;
    bool watchGrowth(void (*grown)(void*), void* user) override;

    // Waits until the writer thread has stored every block handed over so far (tests).
    bool waitIdle(int timeoutMs);
    // The temporary file's path, empty until the first block was stored.
    QString filePath() const;

signals:
    void recordingCanceled();
    void recordingBufferLevel(double level);

private:
    void writerLoop();
    void storeBlock(const char* data, long long n);
    bool openFile();
    void cancelLocked(bool& canceled);

    QString m_name;
    BlockCallback m_callback;
    void* m_user;

    // Ring state, under m_mutex (writer thread, reader thread, engine thread).
    mutable QMutex m_mutex;
    std::unique_ptr<QTemporaryFile> m_file;
    long long m_size = 200 * kMB;      // S
    std::atomic<long long> m_length{0}; // A
    long long m_reader = 0;            // D
    std::vector<char> m_piece;         // the newest bytes, not written yet
    long long m_pieceFill = 0;

    // Fast buffer: the newest kFastBytes, under m_fastMutex (the render thread only tries).
    QMutex m_fastMutex;
    std::vector<char> m_fast;
    long long m_fastStart = 0;         // pseudo position of its first byte
    long long m_fastFill = 0;

    // Hand-over ring: one producer (the render thread), one consumer (the writer).
    std::vector<char> m_handover;
    alignas(64) std::atomic<unsigned long long> m_head{0};
    alignas(64) std::atomic<unsigned long long> m_tail{0};
    std::atomic<long long> m_dropped{0};
    std::mutex m_queueMutex; // other threads' blocks (queueRecordingBuffer) queue here
    std::vector<QByteArray> m_queued;

    std::atomic<bool> m_stop{false};
    std::atomic<int> m_busy{0};
    void tellGrowth();
    std::mutex m_growthMutex; // the reader's wake (writer and engine threads)
    void (*m_grown)(void*) = nullptr;
    void* m_grownUser = nullptr;
    // The writer's wake. While blocks come it looks every 20 ms; after a second with
    // nothing it sleeps until woken (m_deepSleep set): the render side posts then (a
    // semaphore post never blocks), as do other threads' blocks and the stop.
    sem_t m_wake;
    std::atomic<bool> m_deepSleep{false};
    std::thread m_writer;
};
