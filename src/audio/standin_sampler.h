#pragma once
// MINIMAL STAND-IN of the sampler, sequencer and recorder services a deck uses, to be
// replaced when that subsystem is built: a sampler slot that holds a file name and its
// flags but plays nothing, a step sequencer that keeps its volume, its four samples and
// their 16-step patterns but plays nothing, a beat clock that keeps the beat and BPM it
// is given, and a mix recorder whose sample recording does nothing.

#include "app/bus/audio_enum.h"
#include "app/bus/AudioProperty.h"
#include "app/bus/audiotypes.h"
#include "app/bus/error_enum.h"
#include "app/bus/sampler_reports.h"
#include "sound/core/sound.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <atomic>


namespace dj::audio {

class BassSample3 : public QObject {
    Q_OBJECT
public:
    BassSample3(int slot, int deck, QObject* parent = nullptr);

    bool open(const QString& path, bool);
    bool openLoop(const QString& file, double start, double end);
    bool play();
    bool stop();
    // Rewinds a playing slot to its beginning (counted: the stand-in plays nothing).
    void restartSample();
    int restarts() const { return m_restarts; }
    bool isPlaying() const { return m_playing; }
    bool isLoaded() const { return !m_path.isEmpty(); }
    bool getLoop() const { return m_loop; }
    double getLength() const { return 0; }
    double getPos() const { return 0; }
    void setLoop(bool loop) { m_loop = loop; }
    void setVolume(float volume);
    // Keeps the name only: the stand-in records nothing to save.
    void saveSample(const QString& name) { m_savedName = name; }
    QString savedName() const { return m_savedName; }
    // The stretch of the file the slot's loop sample was cut from (seconds), -1 when the
    // slot holds a whole file.
    double loopStart() const { return m_loopStart; }
    double loopEnd() const { return m_loopEnd; }
    void sendProperties();
    void plugToMixer(bool);
    void unplugFromMixer(bool);
    void reAnalyzePeaks() {}
    void setBeatInfo(const AUDIOBPMResults&) {}
    // The deck's stretch ratio, for beat-synchronised playback (the stand-in plays
    // nothing to stretch).
    bool setStrechRatio(float) { return true; }
    void receiveBeatFromTrack(long long beat, double time);

    int channel() const { return m_deck * 1000 + m_slot; }
    QString filePath() const { return m_path; }
    QString displayName() const { return m_name; }
    snd::Handle encoderHandle() const { return 0; }
    AudioProperty volumeProperty{0, 100, 50};
    snd::Handle mixerHandle = 0;
    std::atomic<long long> lastBeat{-1};

signals:
    void sample_property_changed(AUDIOEnum property, int channel, QVariant value);
    void sample_error(DJErrorEnum error, int channel, QVariant value);

private:
    int m_slot;
    int m_deck;
    QString m_path;
    QString m_name;
    bool m_playing = false;
    bool m_loop = false;
    int m_restarts = 0;
    QString m_savedName;
    double m_loopStart = -1;
    double m_loopEnd = -1;
};

class ArrangerDeck : public QObject {
    Q_OBJECT
public:
    explicit ArrangerDeck(QObject* parent = nullptr) : QObject(parent) {}
    void init(int channelBase, snd::Handle mixer, int rate);
    void playArranger(float);
    void stopArranger();
    void plugToMixer(int) {}
    void unplugFromMixer(int) {}
    bool isPlaying() const { return m_playing; }

    static constexpr int kSamples = 4;
    static constexpr int kSteps = 16;
    // 0 to 1, clamped; reported as AUDIO_arranger_volume in percent.
    void setVolume(float volume);
    float volume() const { return m_volume; }
    // Switches one step of one sample on or off; sample 0 to 3, step 0 to 15, anything
    // else is refused (false). The changed pattern is reported.
    bool toggleBeat(int sample, int step);
    bool isBeatOn(int sample, int step) const;
    // Loads a file as one of the four samples (0 to 3); false for another index or an
    // empty path.
    bool openSample(const QString& path, int sample);
    QString samplePath(int sample) const;
    // Reports the volume, every sample's name and pattern again.
    void sendConfig();
    // The play position in steps (0 while stopped).
    double getPosition() const { return 0; }
    double stepsPerBeat() const { return m_stepsPerBeat; }

public slots:
    void receiveBeatFromTrack(long long, double) {}
    // Doubles or halves the step rate (kept between 1 and 16 steps per beat).
    void multiplyStepsPerBeat(double factor);

signals:
    void arranger_property_changed(AUDIOEnum property, int channel, QVariant value);
    void sample_error(DJErrorEnum error, int channel, QVariant value);

private:
    void sendPattern(int sample);
    void sendVolume();
    int m_channelBase = 0;
    bool m_playing = false;
    float m_volume = 0.5f;
    double m_stepsPerBeat = 4;
    std::array<QString, kSamples> m_paths;
    std::array<std::array<bool, kSteps>, kSamples> m_pattern{};
};

class TempoProvider : public QObject {
    Q_OBJECT
public:
    explicit TempoProvider(QObject* parent = nullptr) : QObject(parent) {}
    void setBeatInfo(double firstBeat, double interval, double sampleRate, double ratio);
    void setBeatSignalAvailable(bool available);
    void setManualBeats(bool manual);
    void startBeats(bool on);
    // The BPM of the deck's beat clock.
    bool setBPM(float bpm);
    float bpm() const { return m_bpm.load(); }
    // Render thread: keeps the beat; never waits.
    void receiveBeatFromTrack(long long beat, double time);

    bool manualBeats() const { return m_manual.load(); }
    bool beatSignalAvailable() const { return m_available.load(); }
    double ratio() const { return m_ratio.load(); }
    long long lastBeat() const { return m_beat.load(); }

signals:
    void beatSignal(long long beat, double time);

private:
    std::atomic<double> m_eighth{0};
    std::atomic<double> m_ratio{1.0};
    std::atomic<bool> m_available{false};
    std::atomic<bool> m_manual{false};
    std::atomic<bool> m_on{true};
    std::atomic<long long> m_beat{-1};
    std::atomic<double> m_time{0};
    std::atomic<float> m_bpm{0};
};

struct AudioMixer;

// The mix recorder, in its least form: it records the stored mixer's output into a WAV
// file in the recordings folder (written aside and renamed into place when finished),
// reports its state as AUDIO_recording_file and removes only the files it recorded. The
// Ogg Vorbis conversion and sample recording are not part of it.
class BassRecordStream : public QObject {
    Q_OBJECT
public:
    explicit BassRecordStream(QObject* parent = nullptr) : QObject(parent) {}
    ~BassRecordStream() override { encodeStop(); }
    bool recordSampleStart(BassSample3*, snd::Handle) { return false; }
    void recordSampleStop(BassSample3*, bool) {}

    // The mixer to record (none allowed); a running recording goes on with the mixer it
    // started on until it is stopped.
    void SetMixer(AudioMixer* mixer) { m_mixer = mixer; }
    bool encodeStart();
    void encodeStop();
    void close() { encodeStop(); }
    void removeRecordedFiles();
    void encodeVorbisStart(bool) {}
    bool isRecording() const { return m_encoder != 0; }
    QString currentFile() const { return m_file; }

signals:
    void send_audio_property_changed(dj::AUDIOEnum property, int channel, QVariant value);
    void recorder_property_changed(dj::DJErrorEnum error, int channel, QVariant value);

private:
    AudioMixer* m_mixer = nullptr;
    snd::Handle m_encoder = 0;
    QString m_file;
    QStringList m_recorded;
};

} // namespace dj::audio
