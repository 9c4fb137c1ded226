#pragma once
// MINIMAL STAND-IN of the rolling record buffer of the sampler and recording subsystem,
// to be replaced when that subsystem is built. It keeps the most recent `size` bytes of
// recorded stereo float audio in memory (grown as audio arrives, never beyond the size)
// instead of a temporary file. All positions and lengths are bytes and keep growing past
// the size.
//
// Audio reaches it from the render thread through queueRealtime(), which copies into a
// preallocated lock-free ring and never waits; a writer thread of its own moves it into
// the buffer, reports the fill level and calls the block callback.

#include "audio/deck/RecordBufferSource.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <vector>

class RecordingCircularBuffer : public QObject, public dj::audio::RecordBufferSource {
    Q_OBJECT
public:
    using BlockCallback = void (*)(QByteArray, int, int, void*);

    RecordingCircularBuffer(QString name, BlockCallback callback, void* user,
                            QObject* parent = nullptr);
    ~RecordingCircularBuffer() override;

    // True while it records; read on the render thread.
    std::atomic<bool> recording{false};

    void setBufferSize(int megabytes);
    int getBufferSizeInMB() const;
    void resetBuffer();

    // Any thread: hands bytes to the writer thread (copied).
    void queueRecordingBuffer(QByteArray data);
    // Render thread: copies into the lock-free hand-over ring; drops what does not fit.
    void queueRealtime(const void* data, int bytes);

    long long getPseudoLength() override;
    long long getPseudoPosition() override;
    long long getPseudoPlaybackPosition(double fraction);
    bool setPseudoPosition(long long position) override;
    long long getRecordingBuffer(char* destination, long long bytes) override;
    long long getDataAvailableUntilTheEndOfBuffer() override;
    long long getFastBuffer(char* destination, long long position, long long count) override;

signals:
    void recordingCanceled();
    void recordingBufferLevel(double level);

private:
    void writerLoop();
    void append(const char* data, long long bytes);

    QString m_name;
    BlockCallback m_callback;
    void* m_user;
    mutable QMutex m_mutex;
    long long m_size = 0;          // bytes kept
    long long m_total = 0;         // bytes recorded since the last reset
    long long m_reader = 0;        // reader byte position
    std::vector<char> m_store;     // ring of m_size bytes (grown lazily)

    std::vector<char> m_handover;  // single-producer single-consumer ring
    std::atomic<size_t> m_head{0};
    std::atomic<size_t> m_tail{0};
    std::atomic<bool> m_stop{false};
    QThread* m_writer = nullptr;
};
