#pragma once
// The engine's mix recorder. It records the Master output's channels into WAV or MP3
// files through its worker thread, announces the end of every recording so that the user
// can choose what to keep, converts a finished recording to Ogg Vorbis on request,
// deletes a recording on request, and records short samples from a deck's own mixer into
// that deck's sampler slots.
//
// Nothing recorded is lost: the start is announced once the first file's encoder runs; a
// failing file or encoder stops the recording with its error shown and the files keep
// what reached them; a stop writes out everything queued; a conversion deletes only the
// files of the recording it converted, and only after it reported them finished.
//
// The end of a recording is announced with its files (AUDIO_record_finished, a QStringList);
// the user's answer names that recording again (answerText in the answer's text), and only
// that recording is deleted, converted or kept, even when another has been made since or is
// being made. An answer for a recording that is gone does nothing.
//
// A kept file (a recording saved as recorded, the Ogg file of a conversion) is announced as
// AUDIO_record_state with its path and recording 0, on which the library makes it a
// recording record. While another recording runs the announcement waits for that one's end
// notice: the state notices then keep saying what the recorder does.
//
// Threads: every operation on the engine thread; EncodingDSP on the render thread
// (BassRecordStream_render.cpp); the notices of the recorder thread and the converter
// reach the recorder queued.

#include "app/bus/audio_enum.h"
#include "app/bus/error_enum.h"
#include "sound/core/sound.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <map>
#include <optional>

namespace dj::audio {

struct AudioMixer;
class BassRecordThread;
class BassSample3;
class VorbisEncodeThread;

class BassRecordStream : public QObject {
    Q_OBJECT
public:
    explicit BassRecordStream(QObject* parent = nullptr);
    ~BassRecordStream() override;

    // The output to record; null when there is none (recording is then refused).
    void SetMixer(AudioMixer* mixer) { m_outputMixer = mixer; }
    // Starts a mix recording; true when its first file's encoder runs.
    bool encodeStart();
    // Ends a running recording (the end notices follow when the thread has ended).
    void encodeStop();
    // Ends a running recording and removes the DSP (before the output mixers go).
    void close();
    bool isRecording() const;
    // The file being written, or the first file of the last recording.
    QString currentFile() const;
    QStringList recordedFiles() const;
    // The bytes the recorder thread has not taken yet.
    long long queuedBytes() const;

    // Factor on every recorded sample (0 to 1, the recording volume).
    void setRecordGain(float gain) { m_recordGain.store(gain, std::memory_order_relaxed); }
    float recordGain() const { return m_recordGain.load(std::memory_order_relaxed); }

    // Converts the last recording into one Ogg Vorbis file (ignored while recording). With
    // share, AUDIO_encode_finished follows a finished conversion.
    void encodeVorbisStart(bool share);
    bool isConverting() const;

    // The files of a finished recording as an answer carries them in its value's text, and
    // back.
    static QString answerText(const QStringList& files);
    static QStringList answerFiles(const QString& text);
    // The answers for the finished recording made of `files`: delete its files, or convert it
    // into one Ogg Vorbis file (a conversion asked for while another runs follows it). False,
    // and nothing done, for a recording this recorder did not finish or whose files are gone.
    bool removeRecording(const QStringList& files);
    bool convertRecording(const QStringList& files, bool share);
    // Announces kept files now, or after the end of the recording that runs.
    void announceKept(const QStringList& files);
    // Deletes the files that the finished conversion into `oggFile` read; nothing when
    // no conversion of this recorder wrote that file.
    void removeConvertedFiles(const QString& oggFile);

    // Sample recordings from a deck's mixer into a slot (30 s at most).
    bool recordSampleStart(BassSample3* slot, snd::Handle channel);
    bool recordSampleStop(BassSample3* slot, bool discard);
    QString lastOutput() const { return m_lastOutput; }

    // Render thread: the DSP on the Master output.
    static void EncodingDSP(snd::Handle dsp, snd::Handle channel, float* buffer, int frames, int channels,
                            void* user);

signals:
    void recorder_property_changed(dj::DJErrorEnum error, int channel, QVariant value);
    void send_audio_property_changed(dj::AUDIOEnum property, int channel, QVariant value);

private slots:
    void received_recorder_thread_finished();
    void received_vorbis_thread_finished();
    void received_vorbis_progress(dj::AUDIOEnum property, int channel, QVariant value);

private:
    void removeDsp();
    void reportError(const QString& text);
    // The finished recording made of `files`, or -1.
    qsizetype finishedIndex(const QStringList& files) const;
    // The answer `answer` takes the finished recording made of `files` off those awaiting
    // one: its files that are still there; nothing (and nothing taken) when this recorder
    // finished no such recording.
    std::optional<QStringList> takeFinished(const QStringList& files, const char* answer);
    void startConversion(const QStringList& files, bool share);

    BassRecordThread* m_recordThread = nullptr;
    VorbisEncodeThread* m_vorbisThread = nullptr;
    AudioMixer* m_outputMixer = nullptr;
    snd::Handle m_encodingDsp = 0;
    snd::Handle m_dspChannel = 0;
    std::atomic<float> m_recordGain{1.0f};
    std::atomic<bool> m_overrunReported{false};
    bool m_recordingAnnounced = false;
    QString m_lastOutput;

    // Finished recordings no answer has taken yet, the latest last.
    QList<QStringList> m_finished;
    // Conversions asked for while another ran, in order, with their share flags.
    QList<QPair<QStringList, bool>> m_waitingConversions;
    // The running conversion: its files and whether it shares when it finished.
    QStringList m_convertingFiles;
    bool m_converting = false;
    bool m_shareAfterEncode = false;
    bool m_conversionFinished = false;
    QString m_conversionOutput;
    // Kept files whose announcement waits for the end of the running recording.
    QStringList m_keptWhileRecording;
    // Files of finished conversions, by their Ogg file, until the engine removes them.
    std::map<QString, QStringList> m_converted;
};

} // namespace dj::audio
