#pragma once
// One sampler slot of a deck: a short sample (31 s at most, mono or stereo) decoded
// whole into memory when it is loaded, played into the deck's mixer once or looped. The
// audio runs through the slot's time stretcher: a looped sample is stretched to the
// deck's tempo (its tempo-matching ratio over the deck's speed) and starts on the deck's
// beat; a one-shot passes the stretcher's unity bypass untouched, and its tail inside
// the stretcher is played out before the slot stops. A slot whose stretcher could not be
// made plays silence.
//
// A slot reports on its channel, deck × 1000 + slot: AUDIO_loaded_file, AUDIO_track_length
// (its waveform comes from its own peak scan), AUDIO_sample_stopped, AUDIO_sample_load_failed,
// AUDIO_sample_record_timeout, and errors on sample_error.
//
// Threads: every operation runs on the deck's thread (the engine thread); the stream
// procedure and receiveBeatFromTrack run on the render thread (BassSample3_render.cpp)
// and share only atomics with the rest. The sample memory, the stretcher and the work
// buffers change only while the slot's stream is out of every mixer and freed, so the
// render thread never sees them change.

#include "app/bus/AudioProperty.h"
#include "app/bus/audio_enum.h"
#include "app/bus/audiotypes.h"
#include "app/bus/error_enum.h"
#include "app/bus/sampler_reports.h"
#include "sound/core/sound.h"
#include "sound/dsp/time_stretcher.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <atomic>
#include <memory>
#include <vector>

namespace dj::audio {

class BassDetectPeaksThread;

class BassSample3 : public QObject {
    Q_OBJECT
public:
    static constexpr double kMaxSeconds = 31.0;
    static constexpr int kStepFrames = 128;

    BassSample3(int slot, int deck, QObject* parent = nullptr);
    ~BassSample3() override;

    // Loads a file (decoded whole, off the render thread) and asks the library what it
    // knows of it (its BPM sets the stretching of a looped sample; a file not analysed
    // yet is queued for analysis). `recorded`: the file is a recording made into this
    // slot that is kept: it becomes the slot's file, stays in the loop-samples folder and
    // enters the library; only saveSample moves it, nothing deletes it.
    bool open(const QString& path, bool recorded);
    // Unloads the slot's file (the file itself stays).
    void close();
    // Cuts the span [start, end] seconds of `file` into a 16-bit WAV in the loop-samples
    // folder, has the library record it (tags, BPM and beat grid from the track's record)
    // and loads it.
    bool openLoop(const QString& file, double start, double end);
    static bool clipFile(const QString& source, const QString& target, double start, double end);
    // The loop sample's name for a source and a span (seconds).
    static QString loopFileName(const QString& source, double start, double end);

    bool play();
    bool pause();
    bool stop();
    void restartSample();
    int restarts() const { return m_restarts; }
    bool isPlaying() const { return m_playing.load(); }
    bool isLoaded() const { return m_stream != 0; }
    bool getLoop() const { return m_loop.load(); }
    void setLoop(bool loop) { m_loop.store(loop); }
    double getLength() const { return m_length; }
    double getSize() const { return m_length; }
    double getPos() const;
    bool setVolume(float volume);
    float getVolume() const { return float(volumeProperty.value / 100.0); }

    // Moves the slot's file to `path` and keeps it there (the library's record follows it);
    // a recording (running, or kept and not yet saved under a name) saved under its own name
    // loses the name's first character. An existing file is never replaced, and a failed
    // move changes nothing. False when nothing was moved.
    bool saveSample(const QString& path);
    QString savedName() const { return m_savedName; }
    void updateName(const QString& path);

    // The span of the source a loop sample was cut from (seconds), -1 otherwise.
    double loopStart() const { return m_loopStart; }
    double loopEnd() const { return m_loopEnd; }

    void sendProperties();
    bool plugToMixer(bool);
    bool unplugFromMixer(bool);
    void reAnalyzePeaks();

    // Tempo: the deck's BPM results and speed factor.
    void setBeatInfo(const AUDIOBPMResults& results);
    bool setStrechRatio(float speed);
    void compute_target_bpm();
    double stretchRatio() const { return m_stretchRatio.load(); }
    // The sample's tempo as the library gave it for the loaded file; 0 while unknown.
    float libraryBpm() const { return m_libraryBpm; }
    // The library's record of `path` changed (its analysis finished, its tags or tempo were
    // edited): when it is the loaded file, the slot asks the library again; the new tempo
    // sets the stretching at the deck's next beat information or the next load.
    void libraryRecordChanged(const QString& path);
    double stretchFactor() const;
    // Render thread: the deck's beat (index -1: none) and its time on the process clock.
    void receiveBeatFromTrack(long long beat, double time);
    // Render thread: the stream procedure.
    static int BufferStreamProc(float* buffer, int frames, void* user);

    int channel() const { return m_deck * 1000 + m_slot; }
    int deckNumber() const { return m_deck; }
    int slotNumber() const { return m_slot; }
    QString filePath() const { return m_filePath; }
    QString recordPath() const { return m_recordPath; }
    void setRecordPath(const QString& path) { m_recordPath = path; }
    QString displayName() const { return m_displayName; }
    int sampleRate() const { return m_rate; }
    bool hasStretcher() const { return m_stretcher != nullptr; }

    // The recorder's sample recording into this slot.
    snd::Handle encoderHandle() const { return m_recordEncoder; }
    void setEncoderHandle(snd::Handle encoder) { m_recordEncoder = encoder; }
    void startRecordTimer(int ms);
    void stopRecordTimer();

    AudioProperty volumeProperty{0, 100, 50};
    // The deck's mixer, written by the deck before open and plugToMixer.
    snd::Handle mixerHandle = 0;

    // Whether the notice timer runs (the sample's thread). The deck stops it, after a last
    // delivery, while neither the deck nor the slot can sound, and starts it again before
    // anything may start them.
    void setNoticing(bool on);
    bool noticing() const { return m_noticeTimer.isActive(); }
    bool noticeWaiting() const { return m_endedNotice.load(std::memory_order_acquire); }

signals:
    void sample_property_changed(dj::AUDIOEnum property, int channel, QVariant value);
    void sample_error(dj::DJErrorEnum error, int channel, QVariant value);

private:
    void onRecordTimeout();
    void deliverNotices();
    // The library's answer for the file of the load numbered `load`. With `mayAnalyse`, a
    // file not analysed yet is queued for analysis (at a load; a change the analysis itself
    // reported asks for none, so a file that analyses to nothing is not queued again).
    void askLibrary(const QString& path, bool mayAnalyse);
    void takeLibraryInfo(quint64 load, const AUDIOTrackInfo& info, bool mayAnalyse);
    void reportFile(const AudioSampleFile& file);
    void reportError(const QString& text);
    void loadFailed();
    AUDIOLength lengthRecord(bool ready) const;
    void startPeaks(const QString& path);
    void stopPeaks();
    int produceStep(); // render thread: one stretcher step into the output queue

    int m_slot;
    int m_deck;
    snd::Handle m_stream = 0;
    QString m_filePath;
    QString m_recordPath;
    // The slot's file is a recording made into it and kept, not yet saved under a name.
    bool m_fileIsRecording = false;
    QString m_displayName;
    QString m_savedName;
    double m_loopStart = -1;
    double m_loopEnd = -1;
    snd::Handle m_recordEncoder = 0;
    QTimer m_recordTimer;
    QTimer m_noticeTimer;
    double m_length = 0;
    int m_restarts = 0;
    bool m_wasPlaying = false;

    // The sample: interleaved stereo float, whole.
    std::vector<float> m_data;
    int64_t m_frames = 0;
    int m_rate = 44100;
    float m_libraryBpm = 0;
    quint64 m_load = 0; // numbers the loads, so a late answer for an earlier file is dropped

    // Render state (the render thread owns these while the stream plays).
    std::unique_ptr<snd::dsp::TimeStretcher> m_stretcher;
    std::vector<float> m_inPlanar;  // 2 × capacity
    std::vector<float> m_outPlanar; // 2 × kStepFrames
    std::vector<float> m_queue;     // interleaved, kStepFrames frames
    int m_queueAt = 0, m_queueFill = 0;
    int m_capacity = 0;
    std::atomic<int64_t> m_readPosition{0};
    int m_drainSteps = 0;

    std::atomic<bool> m_playing{false};
    std::atomic<bool> m_loop{false};
    std::atomic<bool> m_restartRequested{false};
    std::atomic<bool> m_startPending{true};
    std::atomic<bool> m_endedNotice{false};
    std::atomic<double> m_stretchRatio{1.0};
    std::atomic<double> m_deckSpeed{1.0};
    std::atomic<double> m_deckBpm{90.0};
    std::atomic<double> m_beatTime{-1.0};
    std::atomic<int> m_beatIndex{-1};

    BassDetectPeaksThread* m_peakThread = nullptr;
    QSharedPointer<float> m_peakPairs;
    QSharedPointer<float> m_peakMid;
    QSharedPointer<unsigned int> m_peakColours;
};

} // namespace dj::audio
