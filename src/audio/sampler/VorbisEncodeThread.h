#pragma once
// Converts a finished mix recording into one Ogg Vorbis file: every input, in list order,
// read through the sound layer's decoder (float or 16-bit WAV with any header, MP3, mono
// or stereo, of any length), encoded as one continuous Vorbis stream written beside the
// first input (its suffix replaced by "ogg"; an existing file is never overwritten).
//
// Inputs that do not open, or do not share one format, an output that cannot be made and
// an encoder that refuses its set-up end a conversion before it begins: nothing is
// reported and no Ogg file stays. Once encoding began, the conversion ends with one final
// report on encode_progress: state 2 when the Ogg file is complete, state 3 otherwise (a
// read or write error, a stop), the Ogg file keeping what it holds. Progress reports
// (state 1) come before it, each more than one point above the last. The result path is
// set before the thread ends.
//
// Threads: init, stop and getEncPath on the owner's thread; run on its own thread, which
// the owner starts at the lowest priority.

#include "app/bus/audio_enum.h"

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariant>

#include <atomic>

namespace dj::audio {

class VorbisEncodeThread : public QThread {
    Q_OBJECT
public:
    VorbisEncodeThread() = default;
    VorbisEncodeThread(QString file, unsigned int quality);
    VorbisEncodeThread(QStringList files, unsigned int quality);
    ~VorbisEncodeThread() override;

    void init(QString file, unsigned int quality, int sampleRate = 44100, int channels = 2);
    void init(QStringList files, unsigned int quality, int sampleRate = 44100, int channels = 2);
    // Asks a running conversion to end and waits for it.
    void stop();
    QString getEncPath() const;
    QStringList inputs() const { return m_inputs; }

    // The Ogg file a conversion of `firstInput` writes (the suffix replaced by "ogg").
    static QString outputPathFor(const QString& firstInput);

signals:
    void encode_progress(dj::AUDIOEnum property, int channel, QVariant value);

protected:
    void run() override;

private:
    void report(int state, const QString& file, float progress);

    std::atomic<bool> m_stop{false};
    unsigned int m_quality = 5;
    // The inputs' own rate and channel count are used; these are what the owner expects.
    int m_sampleRate = 44100;
    int m_channels = 2;
    mutable QMutex m_lock;
    QStringList m_inputs;
    QString m_result;
};

} // namespace dj::audio
