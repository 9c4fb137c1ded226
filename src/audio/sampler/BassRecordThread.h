#pragma once
// The mix recorder's worker thread. The recorder's DSP on the Master output copies the
// output's two channels (one for a mono output), block by block, into this thread's
// block queue on the render thread; every 2 ms the thread moves what is queued into the
// sound layer's encoder, which writes a WAV file in place (its header kept current, so a
// crash leaves it playable to its last second) or feeds the MP3 encoder program on its
// standard input. Each file is named from the record settings as they are when it
// begins (the MP3 program and its bit rate from the settings store); a batch that would
// take the file past the split size begins the next file. The thread keeps the list of
// the recording's files and reports every failure ("Recording Error: ...").
//
// Threads: startThread, stopThread and getRecordedFiles on the engine thread;
// insert_item on the render thread (lock-free, BassRecordStream_render.cpp); run and
// everything it calls on the recorder thread. The file list and the current file are
// guarded by a mutex the render thread never takes.

#include "app/bus/error_enum.h"
#include "app/bus/audio_enum.h"
#include "app/bus/settings_records.h"
#include "sound/decode/encoder.h"

#include <QDateTime>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <memory>
#include <vector>

namespace dj::audio {

struct AudioMixer;

class BassRecordThread : public QThread {
    Q_OBJECT
public:
    BassRecordThread();
    ~BassRecordThread() override;

    // What a file of a recording is called: the folder and the name of the settings, the
    // date and time, the file counter and the suffix of the format (WAV unless MP3).
    // `storedName` receives the name with its suffix, as the settings keep it. Empty when
    // the folder does not exist.
    static QString fileNameFor(const cfg_record& settings, const QDateTime& when, int counter,
                               QString* storedName = nullptr);
    // The MP3 encoder's arguments: program, "-b", bit rate, "-", output file.
    static QStringList encoderArguments(const QString& encoder, const QString& bitrate, const QString& output);
    // The bit rates the page offers (kbit/s).
    static const std::vector<int>& bitrates();

    // Begins a recording of the mixer's channels: names the first file and starts its
    // encoder, then the thread. False, with the error reported, when the first file
    // cannot be started; nothing runs then. Does nothing (false) while recording.
    bool startThread(AudioMixer* mixer);
    // Ends the recording: what was queued reaches the file, the encoder finishes (its
    // queue written, the program exited), and the thread ends.
    void stopThread();
    bool isActive() const { return m_active.load(std::memory_order_acquire); }

    QStringList getRecordedFiles() const;
    QString currentFile() const;
    // The bytes waiting in the block queue.
    long long queuedBytes() const { return queued(); }
    // The channel layout of the recording (2, or 1 for a mono output) and the first
    // device channel taken.
    int recordedChannels() const { return m_channels; }
    int firstChannel() const { return m_firstChannel; }
    int sampleRate() const { return m_rate; }

    // Render thread: queues one block of `bytes` bytes. 0 queued; -1 no data; -3 no room.
    static int insert_item(const void* data, int bytes, void* thread);

signals:
    void recorder_property_changed(dj::DJErrorEnum error, int channel, QVariant value);
    void send_audio_property_changed(dj::AUDIOEnum property, int channel, QVariant value);

protected:
    void run() override;

private:
    bool switchToNewFile();
    // Moves up to `bytes` queued bytes into the encoder, beginning the next file at the
    // split size. False when nothing could be moved.
    bool remove_item(long long bytes);
    void reportError(const QString& text);
    void checkEncoder();
    long long queued() const;
    long long take(char* out, long long bytes);

    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_overrun{false};
    double m_splitLimit = 0;

    // The block queue: one producer (the render thread), one consumer (this thread).
    std::vector<char> m_queue;
    alignas(64) std::atomic<unsigned long long> m_head{0};
    alignas(64) std::atomic<unsigned long long> m_tail{0};
    std::vector<char> m_staging;

    std::unique_ptr<snd::Encoder> m_encoder;
    snd::Encoder::Options m_encoderOptions;
    unsigned long long m_fileBytes = 0; // sample bytes given to the current file
    int m_fileCounter = 0;
    int m_format = 0;                   // the format of the current file
    std::atomic<int> m_refusedBytes{0}; // the last block the queue had no room for
    std::atomic<long long> m_refusedFree{0};
    int m_rate = 44100;
    int m_channels = 2;
    int m_firstChannel = 0;

    // Every file this recorder named: an answer names its recording by its files, so a
    // later recording never takes the name of an earlier one, even one deleted since.
    // Touched only by switchToNewFile, which never runs twice at once.
    QSet<QString> m_usedPaths;

    mutable QMutex m_filesLock;
    QString m_currentFile;
    QStringList m_recordedFiles;
};

} // namespace dj::audio
